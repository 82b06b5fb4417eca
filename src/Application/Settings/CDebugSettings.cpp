/*
 * Holds the debug and profile switches as public members and describes them to the tweakable base
 * through one table, s_rows. The constructor publishes the object as Singleton and registers the
 * rows on it. onSetValue reacts to a single setting name and forwards three texts to an installed
 * callback; the destructor blanks the material texts and withdraws Singleton. A new switch needs
 * both a member in the class and a row here.
 */
#include "Application/Settings/CDebugSettings.h"

#include "Application/Settings/SSettingRow.h"
#include "Application/Log/CGameLog.h"

// Constant-initialised, so it already reads null while other files' static objects are being
// constructed.
CDebugSettings* CDebugSettings::Singleton = 0;

namespace {

// Group, name, member, default, range, description; groups in this order.
const SSettingRow<CDebugSettings> s_rows[] = {
    {"Debug", "HAVE_AI", &CDebugSettings::HAVE_AI, false, "", "Toggle player AI on/off"},
    {"Debug", "HAVE_GRID", &CDebugSettings::HAVE_GRID, false, "", "Toggle terrain grid"},
    {"Debug", "HAVE_FOW", &CDebugSettings::HAVE_FOW, true, "", "Toggle Fog Of War"},
    {"Debug", "SHOW_NAME_ID", &CDebugSettings::SHOW_NAME_ID, false, "", "Toggle show entity name id"},
    {"Debug", "TARGET_FPS", &CDebugSettings::TARGET_FPS, 20, "[1, 60]", "Desired target FPS"},
    {"Debug", "ZOOM", &CDebugSettings::ZOOM, 0, "[0, 100]", "Debug Zoom"},
    {"Debug", "GOD_MODE", &CDebugSettings::GOD_MODE, false, "", "Toggle god mode"},
    {"Debug", "DEBUG_INFO", &CDebugSettings::DEBUG_INFO, false, "", "Toggle debug info"},
    {"Debug", "FORCE_SCRIPT_LOW_END_DEVICE", &CDebugSettings::FORCE_SCRIPT_LOW_END_DEVICE, false, "", "Toggle emulation of low end device for scripts"},
    {"Debug", "STATIC_BATCHING", &CDebugSettings::STATIC_BATCHING, false, "", "Toggle static batching (restart level to see effect"},
    {"Debug", "DISABLE_ALERTS", &CDebugSettings::DISABLE_ALERTS, false, "", "Toggle to disable event alerts (\"Units under attack\" etc.)"},
    {"Debug", "SHOW_TOUCH_RECTS", &CDebugSettings::SHOW_TOUCH_RECTS, false, "", "Toggle to display touch rectangles"},
    {"Debug", "HIDE_REPLAY_CONTROLS", &CDebugSettings::HIDE_REPLAY_CONTROLS, false, "", "Toggle to hide the replay control gfx (the touch will continue to work)"},
    {"Debug", "shaderName", &CDebugSettings::shaderName, 0, "", "ShaderName"},
    {"Debug", "shaderVertex", &CDebugSettings::shaderVertex, 0, "", "shaderVertex"},
    {"Debug", "shaderFragment", &CDebugSettings::shaderFragment, 0, "", "shaderFragment"},
    {"Debug", "matName", &CDebugSettings::matName, 0, "", "matName"},
    {"Debug", "matAttributeName", &CDebugSettings::matAttributeName, 0, "", "matAttributeName"},
    {"Debug", "matAttributeValue", &CDebugSettings::matAttributeValue, 0, "", "matAttributeValue"},
    {"Debug", "UPDATE_SHADER", &CDebugSettings::UPDATE_SHADER, false, "{button}", "Update shader when value changes"},
    {"Profile", "TERRAIN_RENDER", &CDebugSettings::TERRAIN_RENDER, true, "", "Toggle terrain render"},
    {"Profile", "FOW_RENDER", &CDebugSettings::FOW_RENDER, true, "", "Toggle FOW render"},
    {"Profile", "LEVEL_RENDER", &CDebugSettings::LEVEL_RENDER, true, "", "Level render"},
    {"Profile", "RENDER_STATIC", &CDebugSettings::RENDER_STATIC, true, "", "Render static objects"},
    {"Profile", "RENDER_ANIMATED", &CDebugSettings::RENDER_ANIMATED, true, "", "Render animated objects"},
    {"Profile", "RENDER_UNITS", &CDebugSettings::RENDER_UNITS, true, "", "Render units"},
    {"Profile", "RENDER_EFFECTS", &CDebugSettings::RENDER_EFFECTS, true, "", "Render effects"},
    {"Profile", "RENDER_TRIGGERS", &CDebugSettings::RENDER_TRIGGERS, true, "", "Render triggers?!?!?"},
    {"Profile", "RENDER_INTERFACE", &CDebugSettings::RENDER_INTERFACE, true, "", "Render interface"},
    {"Profile", "LEVEL_UPDATE", &CDebugSettings::LEVEL_UPDATE, true, "", "Level update"},
    {"Profile", "GAME_UPDATE", &CDebugSettings::GAME_UPDATE, true, "", "Game update"},
    {"Profile", "PLAY_SOUNDS", &CDebugSettings::PLAY_SOUNDS, true, "", "Play sounds"},
    {"Profile", "RED_SHADOWS", &CDebugSettings::RED_SHADOWS, false, "", "Show nodes named -shadow- in red"},
};

} // namespace

// The latest instance constructed takes over Singleton, and does so before its rows are
// registered, so instance() already returns this object during registration. The switches have no
// initialiser of their own; their defaults stand in s_rows.
CDebugSettings::CDebugSettings(quarn::IDevice* device) : quarn::debugger::CTweakable(device) {
    Singleton = this;
    m_instanceName = "Debug Settings";
    registerSettingRows(*this, s_rows);
}

CDebugSettings::~CDebugSettings() {
    SaveValues();
    // Tested so that destroying an older instance leaves a newer one in place: with A built and
    // then B, destroying A keeps B, and destroying B sets null.
    if (Singleton == this)
        Singleton = 0;
}

// Writes nothing to storage, and the settings not named here keep their values. The members are
// changed directly, without a call to onSetValue, so the scene is not touched.
void CDebugSettings::SaveValues() {
    shaderName.clear();
    shaderVertex.clear();
    shaderFragment.clear();
    matName.clear();
    matAttributeName.clear();
    matAttributeValue.clear();
    UPDATE_SHADER = false;
}

// The value is the trigger, so matName and matAttributeName have to be filled in before it. The
// text compared is the row's name in s_rows; renaming only one of the two would stop the material
// update.
void CDebugSettings::onSetValue(const quarn::core::stringc& name) {
    if (name != "matAttributeValue")
        return;
    // Calling an empty std::function would throw std::bad_function_call.
    if (!m_materialParameterSetter) {
        CGameLog::warning("Debug Settings: no scene to apply the material parameter to");
        return;
    }
    // The pointers belong to the member strings and hold only until those change, so a setter that
    // keeps a text has to copy it.
    m_materialParameterSetter(matName.c_str(), matAttributeName.c_str(), matAttributeValue.c_str());
}
