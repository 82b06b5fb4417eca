#pragma once

#include "quarn/io/xml/CTweakable.h"

// The game's named global tunables: compiled-in defaults, registered for a
// tuning tool. Game code reads the members through instance().
class CDesignSettings : public quarn::debugger::CTweakable {
public:
    // The device is only kept by the registry; the settings need none.
    explicit CDesignSettings(quarn::IDevice* device = 0);
    virtual ~CDesignSettings();

    // The one instance, null outside its owner's lifetime.
    static CDesignSettings* instance() { return Singleton; }

    float CAMERA_PITCH;
    float CAMERA_YAW;
    float CAMERA_HEIGHT;
    float CAMERA_FOV;
    float CAMERA_HEIGHT_IPAD;
    float CAMERA_FOV_IPAD;
    float CAMERA_PITCH_ZOOM;
    float CAMERA_HEIGHT_ZOOM;
    float CAMERA_FOV_ZOOM;
    float CAMERA_DEFAULT_ZOOM;
    float CAMERA_HEIGHT_OPENGL11;
    float CAMERA_HEIGHT_ZOOM_OPENGL11;
    float SCROLL_SPEED;
    float SCROLL_DECEL;
    int FOW_RANGE;
    float SFX_MIN_DISTANCE_CLOSE;
    float SFX_MAX_DISTANCE_CLOSE;
    float SFX_MIN_DISTANCE_FAR;
    float SFX_MAX_DISTANCE_FAR;
    float SFX_MIN_DISTANCE_CUTSCENE_DEFAULT;
    float SFX_MAX_DISTANCE_CUTSCENE_DEFAULT;
    float FLOW_SPEED_RES_0;
    float FLOW_SPEED_RES_1;
    float FLOW_SPEED_RES_2;
    float FLOW_SPEED_RES_3;
    float FLOW_SPEED_RES_4;
    float FLOW_SPEED_RES_5;
    float FLOW_SPEED_RES_6;
    float FLOW_SPEED_RES_7;
    float FLOW_SPEED_ENERGY_0;
    float FLOW_SPEED_ENERGY_1;
    float FLOW_SPEED_ENERGY_2;
    float FLOW_SPEED_ENERGY_3;
    float TOUCH_SIZE_HI_RES_BIG;
    float TOUCH_SIZE_HI_RES_SMALL;
    float TOUCH_SIZE_LOW_RES;

private:
    static CDesignSettings* Singleton;
};
