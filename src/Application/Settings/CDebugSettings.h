#pragma once

#include "quarn/io/xml/CTweakable.h"

#include <functional>
#include <utility>

// Debug switches, the material-tweaking texts and the profile toggles that
// switch parts of the update and rendering off. Read through instance().
class CDebugSettings : public quarn::debugger::CTweakable {
public:
    // Applies a material parameter value to every material under the scene's
    // root whose renderer name contains pattern.
    typedef std::function<void(const char* pattern, const char* parameterName, const char* value)>
        MaterialParameterSetter;

    explicit CDebugSettings(quarn::IDevice* device = 0);
    virtual ~CDebugSettings();

    // "matAttributeValue" applies matName, matAttributeName and matAttributeValue
    // to the scene; any other name does nothing.
    virtual void onSetValue(const quarn::core::stringc& name);

    // Clears the material-tweaking texts and UPDATE_SHADER.
    void SaveValues();

    // The scene side of onSetValue, installed once a scene manager exists.
    void setMaterialParameterSetter(MaterialParameterSetter setter) { m_materialParameterSetter = std::move(setter); }

    // The one instance, null outside its owner's lifetime.
    static CDebugSettings* instance() { return Singleton; }

    bool HAVE_AI;
    bool HAVE_GRID;
    bool HAVE_FOW;
    bool SHOW_NAME_ID;
    int TARGET_FPS;
    int ZOOM;
    bool GOD_MODE;
    bool DEBUG_INFO;
    bool FORCE_SCRIPT_LOW_END_DEVICE;
    bool STATIC_BATCHING;
    bool DISABLE_ALERTS;
    bool SHOW_TOUCH_RECTS;
    bool HIDE_REPLAY_CONTROLS;
    bool UPDATE_SHADER;
    quarn::core::stringc shaderName;
    quarn::core::stringc shaderVertex;
    quarn::core::stringc shaderFragment;
    quarn::core::stringc matName;
    quarn::core::stringc matAttributeName;
    quarn::core::stringc matAttributeValue;
    bool TERRAIN_RENDER;
    bool FOW_RENDER;
    bool LEVEL_RENDER;
    bool RENDER_STATIC;
    bool RENDER_ANIMATED;
    bool RENDER_UNITS;
    bool RENDER_EFFECTS;
    bool RENDER_TRIGGERS;
    bool RENDER_INTERFACE;
    bool LEVEL_UPDATE;
    bool GAME_UPDATE;
    bool PLAY_SOUNDS;
    bool RED_SHADOWS;

private:
    MaterialParameterSetter m_materialParameterSetter;
    static CDebugSettings* Singleton;
};
