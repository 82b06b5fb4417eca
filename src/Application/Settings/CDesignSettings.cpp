#include "Application/Settings/CDesignSettings.h"

CDesignSettings* CDesignSettings::Singleton = 0;

CDesignSettings::CDesignSettings(quarn::IDevice* device) : quarn::debugger::CTweakable(device) {
    Singleton = this;
    m_instanceName = "Design Settings";

    pushGroup("Camera");
    registerVariable("CAMERA_PITCH", CAMERA_PITCH);
    CAMERA_PITCH = 330.0f;
    setRangeDesc("CAMERA_PITCH", "[270.0, 359.0]", "Camera pitch angle");
    registerVariable("CAMERA_YAW", CAMERA_YAW);
    CAMERA_YAW = 0.0f;
    setRangeDesc("CAMERA_YAW", "[0.0, 360.0]", "Camera yaw angle");
    registerVariable("CAMERA_HEIGHT", CAMERA_HEIGHT);
    CAMERA_HEIGHT = 6105.0f;
    setRangeDesc("CAMERA_HEIGHT", "[0.0, 10000.0]", "Camera height");
    registerVariable("CAMERA_FOV", CAMERA_FOV);
    CAMERA_FOV = 40.0f;
    setRangeDesc("CAMERA_FOV", "[0.0, 180.0]", "Camera FOV");
    registerVariable("CAMERA_HEIGHT_IPAD", CAMERA_HEIGHT_IPAD);
    CAMERA_HEIGHT_IPAD = 8000.0f;
    setRangeDesc("CAMERA_HEIGHT_IPAD", "[0.0, 10000.0]", "Camera height iPad");
    registerVariable("CAMERA_FOV_IPAD", CAMERA_FOV_IPAD);
    CAMERA_FOV_IPAD = 32.9f;
    setRangeDesc("CAMERA_FOV_IPAD", "[0.0, 180.0]", "Camera FOV iPad");
    registerVariable("CAMERA_HEIGHT_OPENGL11", CAMERA_HEIGHT_OPENGL11);
    CAMERA_HEIGHT_OPENGL11 = 4500.0f;
    setRangeDesc("CAMERA_HEIGHT_OPENGL11", "[0.0, 10000.0]", "Camera height for 2G/3G");
    registerVariable("CAMERA_PITCH_ZOOM", CAMERA_PITCH_ZOOM);
    CAMERA_PITCH_ZOOM = 310.0f;
    setRangeDesc("CAMERA_PITCH_ZOOM", "[270.0, 359.0]", "Camera pitch angle for max zoom");
    registerVariable("CAMERA_HEIGHT_ZOOM", CAMERA_HEIGHT_ZOOM);
    CAMERA_HEIGHT_ZOOM = 3520.0f;
    setRangeDesc("CAMERA_HEIGHT_ZOOM", "[0.0, 10000.0]", "Camera height for max zoom");
    registerVariable("CAMERA_HEIGHT_ZOOM_OPENGL11", CAMERA_HEIGHT_ZOOM_OPENGL11);
    CAMERA_HEIGHT_ZOOM_OPENGL11 = 3000.0f;
    setRangeDesc("CAMERA_HEIGHT_ZOOM_OPENGL11", "[0.0, 10000.0]", "Camera height for max zoom on 2G/3G");
    registerVariable("CAMERA_FOV_ZOOM", CAMERA_FOV_ZOOM);
    CAMERA_FOV_ZOOM = 40.0f;
    setRangeDesc("CAMERA_FOV_ZOOM", "[0.0, 180.0]", "Camera FOV for max zoom");
    registerVariable("CAMERA_DEFAULT_ZOOM", CAMERA_DEFAULT_ZOOM);
    CAMERA_DEFAULT_ZOOM = 0.33f;
    setRangeDesc("CAMERA_DEFAULT_ZOOM", "[0.0, 1.0]", "Camera default zoom");
    registerVariable("SCROLL_SPEED", SCROLL_SPEED);
    SCROLL_SPEED = 0.15f;
    setRangeDesc("SCROLL_SPEED", "[0.5, 5.0]", "Scroll speed");
    registerVariable("SCROLL_DECEL", SCROLL_DECEL);
    SCROLL_DECEL = 0.1f;
    setRangeDesc("SCROLL_DECEL", "[0.01, 1.0]", "Scroll decel");
    popGroup();

    pushGroup("Entities");
    registerVariable("FOW_RANGE", FOW_RANGE);
    FOW_RANGE = 8;
    setRangeDesc("FOW_RANGE", "[1, 20]", "Entity FOW range");
    popGroup();

    pushGroup("SFX");
    registerVariable("SFX_MIN_DISTANCE_CLOSE", SFX_MIN_DISTANCE_CLOSE);
    SFX_MIN_DISTANCE_CLOSE = 1500.0f;
    setRangeDesc("SFX_MIN_DISTANCE_CLOSE", "[500.0, 4000.0]", "Close SFX ref distance - Attack & death");
    registerVariable("SFX_MAX_DISTANCE_CLOSE", SFX_MAX_DISTANCE_CLOSE);
    SFX_MAX_DISTANCE_CLOSE = 2500.0f;
    setRangeDesc("SFX_MAX_DISTANCE_CLOSE", "[500.0, 4000.0]", "Close SFX max distance - Attack & death");
    registerVariable("SFX_MIN_DISTANCE_FAR", SFX_MIN_DISTANCE_FAR);
    SFX_MIN_DISTANCE_FAR = 10000.0f;
    setRangeDesc("SFX_MIN_DISTANCE_FAR", "[1000.0, 40000.0]", "Far VFX ref distance - Spawn, command & select");
    registerVariable("SFX_MAX_DISTANCE_FAR", SFX_MAX_DISTANCE_FAR);
    SFX_MAX_DISTANCE_FAR = 25000.0f;
    setRangeDesc("SFX_MAX_DISTANCE_FAR", "[1000.0, 40000.0]", "Far VFX max distance - Spawn, command & select");
    registerVariable("SFX_MIN_DISTANCE_CUTSCENE_DEFAULT", SFX_MIN_DISTANCE_CUTSCENE_DEFAULT);
    SFX_MIN_DISTANCE_CUTSCENE_DEFAULT = 1000.0f;
    setRangeDesc("SFX_MIN_DISTANCE_CUTSCENE_DEFAULT", "[1000.0, 40000.0]", "Default cutscene ref distance");
    registerVariable("SFX_MAX_DISTANCE_CUTSCENE_DEFAULT", SFX_MAX_DISTANCE_CUTSCENE_DEFAULT);
    SFX_MAX_DISTANCE_CUTSCENE_DEFAULT = 10000.0f;
    setRangeDesc("SFX_MAX_DISTANCE_CUTSCENE_DEFAULT", "[1000.0, 40000.0]", "Default cutscene max distance");
    popGroup();

    pushGroup("Resource flow speed");
    registerVariable("FLOW_SPEED_RES_0", FLOW_SPEED_RES_0);
    FLOW_SPEED_RES_0 = 2.0f;
    setRangeDesc("FLOW_SPEED_RES_0", "", "Resource flow workers num. 0");
    registerVariable("FLOW_SPEED_RES_1", FLOW_SPEED_RES_1);
    FLOW_SPEED_RES_1 = 3.0f;
    setRangeDesc("FLOW_SPEED_RES_1", "", "Resource flow workers num. 1");
    registerVariable("FLOW_SPEED_RES_2", FLOW_SPEED_RES_2);
    FLOW_SPEED_RES_2 = 4.0f;
    setRangeDesc("FLOW_SPEED_RES_2", "", "Resource flow workers num. 2");
    registerVariable("FLOW_SPEED_RES_3", FLOW_SPEED_RES_3);
    FLOW_SPEED_RES_3 = 5.0f;
    setRangeDesc("FLOW_SPEED_RES_3", "", "Resource flow workers num. 3");
    registerVariable("FLOW_SPEED_RES_4", FLOW_SPEED_RES_4);
    FLOW_SPEED_RES_4 = 7.0f;
    setRangeDesc("FLOW_SPEED_RES_4", "", "Resource flow workers num. 4");
    registerVariable("FLOW_SPEED_RES_5", FLOW_SPEED_RES_5);
    FLOW_SPEED_RES_5 = 10.0f;
    setRangeDesc("FLOW_SPEED_RES_5", "", "Resource flow workers num. 5");
    registerVariable("FLOW_SPEED_RES_6", FLOW_SPEED_RES_6);
    FLOW_SPEED_RES_6 = 13.0f;
    setRangeDesc("FLOW_SPEED_RES_6", "", "Resource flow workers num. 6");
    registerVariable("FLOW_SPEED_RES_7", FLOW_SPEED_RES_7);
    FLOW_SPEED_RES_7 = 16.0f;
    setRangeDesc("FLOW_SPEED_RES_7", "", "Resource flow workers num. 7");
    popGroup();

    pushGroup("Energy flow speed");
    registerVariable("FLOW_SPEED_ENERGY_0", FLOW_SPEED_ENERGY_0);
    FLOW_SPEED_ENERGY_0 = 2.0f;
    setRangeDesc("FLOW_SPEED_ENERGY_0", "", "Energy flow workers num. 0");
    registerVariable("FLOW_SPEED_ENERGY_1", FLOW_SPEED_ENERGY_1);
    FLOW_SPEED_ENERGY_1 = 3.0f;
    setRangeDesc("FLOW_SPEED_ENERGY_1", "", "Energy flow workers num. 1");
    registerVariable("FLOW_SPEED_ENERGY_2", FLOW_SPEED_ENERGY_2);
    FLOW_SPEED_ENERGY_2 = 4.0f;
    setRangeDesc("FLOW_SPEED_ENERGY_2", "", "Energy flow workers num. 2");
    registerVariable("FLOW_SPEED_ENERGY_3", FLOW_SPEED_ENERGY_3);
    FLOW_SPEED_ENERGY_3 = 5.0f;
    setRangeDesc("FLOW_SPEED_ENERGY_3", "", "Energy flow workers num. 3");
    popGroup();

    pushGroup("Touch screen");
    registerVariable("TOUCH_SIZE_HI_RES_BIG", TOUCH_SIZE_HI_RES_BIG);
    TOUCH_SIZE_HI_RES_BIG = 40.0f;
    setRangeDesc("TOUCH_SIZE_HI_RES_BIG", "", "Size of hires touch rectangle");
    registerVariable("TOUCH_SIZE_HI_RES_SMALL", TOUCH_SIZE_HI_RES_SMALL);
    TOUCH_SIZE_HI_RES_SMALL = 0.0f;
    setRangeDesc("TOUCH_SIZE_HI_RES_SMALL", "", "Size of inner hires touch romb");
    registerVariable("TOUCH_SIZE_LOW_RES", TOUCH_SIZE_LOW_RES);
    TOUCH_SIZE_LOW_RES = 18.0f;
    setRangeDesc("TOUCH_SIZE_LOW_RES", "", "Size of lowres touch rectangle");
    popGroup();
}

CDesignSettings::~CDesignSettings() { Singleton = 0; }
