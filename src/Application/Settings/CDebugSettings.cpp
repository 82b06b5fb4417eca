#include "Application/Settings/CDebugSettings.h"

#include "quarn/core/Printer.h"

CDebugSettings* CDebugSettings::Singleton = 0;

CDebugSettings::CDebugSettings(quarn::IDevice* device)
    : quarn::debugger::CTweakable(device), m_materialParameterSetter(0) {
    Singleton = this;
    m_instanceName = "Debug Settings";

    pushGroup("Debug");
    registerVariable("HAVE_AI", HAVE_AI);
    HAVE_AI = false;
    setRangeDesc("HAVE_AI", "", "Toggle player AI on/off");
    registerVariable("HAVE_GRID", HAVE_GRID);
    HAVE_GRID = false;
    setRangeDesc("HAVE_GRID", "", "Toggle terrain grid");
    registerVariable("HAVE_FOW", HAVE_FOW);
    HAVE_FOW = true;
    setRangeDesc("HAVE_FOW", "", "Toggle Fog Of War");
    registerVariable("SHOW_NAME_ID", SHOW_NAME_ID);
    SHOW_NAME_ID = false;
    setRangeDesc("SHOW_NAME_ID", "", "Toggle show entity name id");
    registerVariable("TARGET_FPS", TARGET_FPS);
    TARGET_FPS = 20;
    setRangeDesc("TARGET_FPS", "[1, 60]", "Desired target FPS");
    registerVariable("ZOOM", ZOOM);
    ZOOM = 0;
    setRangeDesc("ZOOM", "[0, 100]", "Debug Zoom");
    registerVariable("GOD_MODE", GOD_MODE);
    GOD_MODE = false;
    setRangeDesc("GOD_MODE", "", "Toggle god mode");
    registerVariable("DEBUG_INFO", DEBUG_INFO);
    DEBUG_INFO = false;
    setRangeDesc("DEBUG_INFO", "", "Toggle debug info");
    registerVariable("FORCE_SCRIPT_LOW_END_DEVICE", FORCE_SCRIPT_LOW_END_DEVICE);
    FORCE_SCRIPT_LOW_END_DEVICE = false;
    setRangeDesc("FORCE_SCRIPT_LOW_END_DEVICE", "", "Toggle emulation of low end device for scripts");
    registerVariable("STATIC_BATCHING", STATIC_BATCHING);
    STATIC_BATCHING = false;
    setRangeDesc("STATIC_BATCHING", "", "Toggle static batching (restart level to see effect");
    registerVariable("DISABLE_ALERTS", DISABLE_ALERTS);
    DISABLE_ALERTS = false;
    setRangeDesc("DISABLE_ALERTS", "", "Toggle to disable event alerts (\"Units under attack\" etc.)");
    registerVariable("SHOW_TOUCH_RECTS", SHOW_TOUCH_RECTS);
    SHOW_TOUCH_RECTS = false;
    setRangeDesc("SHOW_TOUCH_RECTS", "", "Toggle to display touch rectangles");
    registerVariable("HIDE_REPLAY_CONTROLS", HIDE_REPLAY_CONTROLS);
    HIDE_REPLAY_CONTROLS = false;
    setRangeDesc("HIDE_REPLAY_CONTROLS", "", "Toggle to hide the replay control gfx (the touch will continue to work)");
    registerVariable("shaderName", shaderName);
    shaderName.clear();
    setRangeDesc("shaderName", "", "ShaderName");
    registerVariable("shaderVertex", shaderVertex);
    shaderVertex.clear();
    setRangeDesc("shaderVertex", "", "shaderVertex");
    registerVariable("shaderFragment", shaderFragment);
    shaderFragment.clear();
    setRangeDesc("shaderFragment", "", "shaderFragment");
    registerVariable("matName", matName);
    matName.clear();
    setRangeDesc("matName", "", "matName");
    registerVariable("matAttributeName", matAttributeName);
    matAttributeName.clear();
    setRangeDesc("matAttributeName", "", "matAttributeName");
    registerVariable("matAttributeValue", matAttributeValue);
    matAttributeValue.clear();
    setRangeDesc("matAttributeValue", "", "matAttributeValue");
    registerVariable("UPDATE_SHADER", UPDATE_SHADER);
    UPDATE_SHADER = false;
    setRangeDesc("UPDATE_SHADER", "{button}", "Update shader when value changes");
    popGroup();

    pushGroup("Profile");
    registerVariable("TERRAIN_RENDER", TERRAIN_RENDER);
    TERRAIN_RENDER = true;
    setRangeDesc("TERRAIN_RENDER", "", "Toggle terrain render");
    registerVariable("FOW_RENDER", FOW_RENDER);
    FOW_RENDER = true;
    setRangeDesc("FOW_RENDER", "", "Toggle FOW render");
    registerVariable("LEVEL_RENDER", LEVEL_RENDER);
    LEVEL_RENDER = true;
    setRangeDesc("LEVEL_RENDER", "", "Level render");
    registerVariable("RENDER_STATIC", RENDER_STATIC);
    RENDER_STATIC = true;
    setRangeDesc("RENDER_STATIC", "", "Render static objects");
    registerVariable("RENDER_ANIMATED", RENDER_ANIMATED);
    RENDER_ANIMATED = true;
    setRangeDesc("RENDER_ANIMATED", "", "Render animated objects");
    registerVariable("RENDER_UNITS", RENDER_UNITS);
    RENDER_UNITS = true;
    setRangeDesc("RENDER_UNITS", "", "Render units");
    registerVariable("RENDER_EFFECTS", RENDER_EFFECTS);
    RENDER_EFFECTS = true;
    setRangeDesc("RENDER_EFFECTS", "", "Render effects");
    registerVariable("RENDER_TRIGGERS", RENDER_TRIGGERS);
    RENDER_TRIGGERS = true;
    setRangeDesc("RENDER_TRIGGERS", "", "Render triggers?!?!?");
    registerVariable("RENDER_INTERFACE", RENDER_INTERFACE);
    RENDER_INTERFACE = true;
    setRangeDesc("RENDER_INTERFACE", "", "Render interface");
    registerVariable("LEVEL_UPDATE", LEVEL_UPDATE);
    LEVEL_UPDATE = true;
    setRangeDesc("LEVEL_UPDATE", "", "Level update");
    registerVariable("GAME_UPDATE", GAME_UPDATE);
    GAME_UPDATE = true;
    setRangeDesc("GAME_UPDATE", "", "Game update");
    registerVariable("PLAY_SOUNDS", PLAY_SOUNDS);
    PLAY_SOUNDS = true;
    setRangeDesc("PLAY_SOUNDS", "", "Play sounds");
    registerVariable("RED_SHADOWS", RED_SHADOWS);
    RED_SHADOWS = false;
    setRangeDesc("RED_SHADOWS", "", "Show nodes named -shadow- in red");
    popGroup();
}

CDebugSettings::~CDebugSettings() {
    SaveValues();
    Singleton = 0;
}

void CDebugSettings::SaveValues() {
    shaderName.clear();
    shaderVertex.clear();
    shaderFragment.clear();
    matName.clear();
    matAttributeName.clear();
    matAttributeValue.clear();
    UPDATE_SHADER = false;
}

void CDebugSettings::onSetValue(const quarn::core::stringc& name) {
    if (name != "matAttributeValue")
        return;
    if (!m_materialParameterSetter) {
        quarn::os::Printer::log("Debug Settings: no scene to apply the material parameter to", quarn::ELL_WARNING);
        return;
    }
    m_materialParameterSetter(matName.c_str(), matAttributeName.c_str(), matAttributeValue.c_str());
}
