/*
 * Gathers the tuning numbers for camera, fog range, sound distances, flow speeds and touch sizes
 * in one table and binds each to a member of the settings object. A row stores a pointer to
 * member, not an address, so the table itself belongs to no instance; the constructor joins the
 * two by passing *this and s_rows to registerSettingRows. Flow speeds are one member per worker
 * count, not a formula: the resource rows run 2, 3, 4, 5, 7, 10, 13, 16 for 0 to 7 workers, and
 * the energy rows repeat the first four. Extending either series takes a new member and a new row.
 */
#include "Application/Settings/CDesignSettings.h"

#include "Application/Settings/SSettingRow.h"

// Set by the constructor and cleared by the destructor, so it is null before the first instance
// exists. The null is a constant initialiser, in place before any static object's constructor
// runs. It does not own the object: whoever creates the settings also destroys them.
CDesignSettings* CDesignSettings::Singleton = 0;

namespace {

// Group, name, member, default, range, description; groups in this order.
const SSettingRow<CDesignSettings> s_rows[] = {
    {"Camera", "CAMERA_PITCH", &CDesignSettings::CAMERA_PITCH, 330, "[270.0, 359.0]", "Camera pitch angle"},
    {"Camera", "CAMERA_YAW", &CDesignSettings::CAMERA_YAW, 0, "[0.0, 360.0]", "Camera yaw angle"},
    {"Camera", "CAMERA_HEIGHT", &CDesignSettings::CAMERA_HEIGHT, 6105, "[0.0, 10000.0]", "Camera height"},
    {"Camera", "CAMERA_FOV", &CDesignSettings::CAMERA_FOV, 40, "[0.0, 180.0]", "Camera FOV"},
    {"Camera", "CAMERA_HEIGHT_IPAD", &CDesignSettings::CAMERA_HEIGHT_IPAD, 8000, "[0.0, 10000.0]", "Camera height iPad"},
    {"Camera", "CAMERA_FOV_IPAD", &CDesignSettings::CAMERA_FOV_IPAD, 32.9, "[0.0, 180.0]", "Camera FOV iPad"},
    {"Camera", "CAMERA_HEIGHT_OPENGL11", &CDesignSettings::CAMERA_HEIGHT_OPENGL11, 4500, "[0.0, 10000.0]", "Camera height for 2G/3G"},
    {"Camera", "CAMERA_PITCH_ZOOM", &CDesignSettings::CAMERA_PITCH_ZOOM, 310, "[270.0, 359.0]", "Camera pitch angle for max zoom"},
    {"Camera", "CAMERA_HEIGHT_ZOOM", &CDesignSettings::CAMERA_HEIGHT_ZOOM, 3520, "[0.0, 10000.0]", "Camera height for max zoom"},
    {"Camera", "CAMERA_HEIGHT_ZOOM_OPENGL11", &CDesignSettings::CAMERA_HEIGHT_ZOOM_OPENGL11, 3000, "[0.0, 10000.0]", "Camera height for max zoom on 2G/3G"},
    {"Camera", "CAMERA_FOV_ZOOM", &CDesignSettings::CAMERA_FOV_ZOOM, 40, "[0.0, 180.0]", "Camera FOV for max zoom"},
    {"Camera", "CAMERA_DEFAULT_ZOOM", &CDesignSettings::CAMERA_DEFAULT_ZOOM, 0.33, "[0.0, 1.0]", "Camera default zoom"},
    {"Camera", "SCROLL_SPEED", &CDesignSettings::SCROLL_SPEED, 0.15, "[0.5, 5.0]", "Scroll speed"},
    {"Camera", "SCROLL_DECEL", &CDesignSettings::SCROLL_DECEL, 0.1, "[0.01, 1.0]", "Scroll decel"},
    {"Entities", "FOW_RANGE", &CDesignSettings::FOW_RANGE, 8, "[1, 20]", "Entity FOW range"},
    {"SFX", "SFX_MIN_DISTANCE_CLOSE", &CDesignSettings::SFX_MIN_DISTANCE_CLOSE, 1500, "[500.0, 4000.0]", "Close SFX ref distance - Attack & death"},
    {"SFX", "SFX_MAX_DISTANCE_CLOSE", &CDesignSettings::SFX_MAX_DISTANCE_CLOSE, 2500, "[500.0, 4000.0]", "Close SFX max distance - Attack & death"},
    {"SFX", "SFX_MIN_DISTANCE_FAR", &CDesignSettings::SFX_MIN_DISTANCE_FAR, 10000, "[1000.0, 40000.0]", "Far VFX ref distance - Spawn, command & select"},
    {"SFX", "SFX_MAX_DISTANCE_FAR", &CDesignSettings::SFX_MAX_DISTANCE_FAR, 25000, "[1000.0, 40000.0]", "Far VFX max distance - Spawn, command & select"},
    {"SFX", "SFX_MIN_DISTANCE_CUTSCENE_DEFAULT", &CDesignSettings::SFX_MIN_DISTANCE_CUTSCENE_DEFAULT, 1000, "[1000.0, 40000.0]", "Default cutscene ref distance"},
    {"SFX", "SFX_MAX_DISTANCE_CUTSCENE_DEFAULT", &CDesignSettings::SFX_MAX_DISTANCE_CUTSCENE_DEFAULT, 10000, "[1000.0, 40000.0]", "Default cutscene max distance"},
    {"Resource flow speed", "FLOW_SPEED_RES_0", &CDesignSettings::FLOW_SPEED_RES_0, 2, "", "Resource flow workers num. 0"},
    {"Resource flow speed", "FLOW_SPEED_RES_1", &CDesignSettings::FLOW_SPEED_RES_1, 3, "", "Resource flow workers num. 1"},
    {"Resource flow speed", "FLOW_SPEED_RES_2", &CDesignSettings::FLOW_SPEED_RES_2, 4, "", "Resource flow workers num. 2"},
    {"Resource flow speed", "FLOW_SPEED_RES_3", &CDesignSettings::FLOW_SPEED_RES_3, 5, "", "Resource flow workers num. 3"},
    {"Resource flow speed", "FLOW_SPEED_RES_4", &CDesignSettings::FLOW_SPEED_RES_4, 7, "", "Resource flow workers num. 4"},
    {"Resource flow speed", "FLOW_SPEED_RES_5", &CDesignSettings::FLOW_SPEED_RES_5, 10, "", "Resource flow workers num. 5"},
    {"Resource flow speed", "FLOW_SPEED_RES_6", &CDesignSettings::FLOW_SPEED_RES_6, 13, "", "Resource flow workers num. 6"},
    {"Resource flow speed", "FLOW_SPEED_RES_7", &CDesignSettings::FLOW_SPEED_RES_7, 16, "", "Resource flow workers num. 7"},
    {"Energy flow speed", "FLOW_SPEED_ENERGY_0", &CDesignSettings::FLOW_SPEED_ENERGY_0, 2, "", "Energy flow workers num. 0"},
    {"Energy flow speed", "FLOW_SPEED_ENERGY_1", &CDesignSettings::FLOW_SPEED_ENERGY_1, 3, "", "Energy flow workers num. 1"},
    {"Energy flow speed", "FLOW_SPEED_ENERGY_2", &CDesignSettings::FLOW_SPEED_ENERGY_2, 4, "", "Energy flow workers num. 2"},
    {"Energy flow speed", "FLOW_SPEED_ENERGY_3", &CDesignSettings::FLOW_SPEED_ENERGY_3, 5, "", "Energy flow workers num. 3"},
    {"Touch screen", "TOUCH_SIZE_HI_RES_BIG", &CDesignSettings::TOUCH_SIZE_HI_RES_BIG, 40, "", "Size of hires touch rectangle"},
    {"Touch screen", "TOUCH_SIZE_HI_RES_SMALL", &CDesignSettings::TOUCH_SIZE_HI_RES_SMALL, 0, "", "Size of inner hires touch romb"},
    {"Touch screen", "TOUCH_SIZE_LOW_RES", &CDesignSettings::TOUCH_SIZE_LOW_RES, 18, "", "Size of lowres touch rectangle"},
};

} // namespace

// Singleton is set first, so it already points here while the rows are being registered, when some
// members may not have their values yet. A second instance takes the pointer over from the first
// without destroying it. The defaults are written in s_rows alone; to change a starting value,
// edit its row and not this constructor.
CDesignSettings::CDesignSettings(quarn::IDevice* device) : quarn::debugger::CTweakable(device) {
    Singleton = this;
    m_instanceName = "Design Settings";
    registerSettingRows(*this, s_rows);
}

// Clears the pointer only if it still names this object. If A is built, then B, destroying A
// leaves Singleton at B; if B goes first, Singleton becomes null although A still exists. No value
// is reset or stored here, unlike in the debug settings, whose destructor blanks its texts first.
CDesignSettings::~CDesignSettings() {
    if (Singleton == this)
        Singleton = 0;
}
