#pragma once

// How each component type's record is laid out: its fields in file order.
// Every record reader and the typed views below read through this one
// table, so a layout is written down once.
enum E_COMPONENT_FIELD {
    ECF_I32,
    ECF_F32,
    ECF_BOOL,
    // Four bytes red, green, blue, alpha.
    ECF_COLOUR,
    // A 16-bit length and that many bytes.
    ECF_STRING,
    // A 32-bit count, then that many cover points (six floats, two flags);
    // a count of zero or below is an empty list.
    ECF_COVER_LIST,
    E_COMPONENT_FIELD_COUNT
};

struct SComponentLayout {
    enum { MAX_FIELDS = 16 };
    const char* name;
    int fieldCount;
    E_COMPONENT_FIELD fields[MAX_FIELDS];
};

// Null for a type id outside 0..E_COMPONENT_TYPE_COUNT-1.
const SComponentLayout* GetComponentLayout(int type);

// Field positions of the records the game interprets.
namespace ComponentField {
// Base: id, position, rotation (degrees), scale, visible.
enum { BASE_ID = 0, BASE_POSITION = 1, BASE_ROTATION = 4, BASE_SCALE = 7, BASE_VISIBLE = 10 };
enum { MESH_FILE = 0 };
enum { ANIMATED_FILE = 0, ANIMATED_NAME = 1, ANIMATED_SPEED = 2, ANIMATED_LOOP = 3, ANIMATED_FLAG_1 = 4, ANIMATED_FLAG_2 = 5 };
enum { VISIBILITY_EXEMPT = 0, VISIBILITY_DEVICE = 1, VISIBILITY_LAYER = 3 };
enum {
    TRIGGER_ID = 0,
    TRIGGER_POSITION = 1,
    TRIGGER_SIZE = 4,
    TRIGGER_KIND = 7,
    TRIGGER_START_ACTIVE = 8,
    TRIGGER_SCRIPT = 9,
    TRIGGER_WATCHED = 10,
    TRIGGER_PER_ENTITY = 11,
    TRIGGER_FIRE_ONCE = 12,
    TRIGGER_DELAY = 13
};
enum { WAYPOINT_ID = 0, WAYPOINT_POSITION = 1, WAYPOINT_NEXT = 4, WAYPOINT_BASE = 5, WAYPOINT_TEAM = 6 };
enum {
    CAMERA_ID = 0,
    CAMERA_POSITION = 1,
    CAMERA_NEXT = 4,
    CAMERA_TARGET = 5,
    CAMERA_NAME = 6,
    CAMERA_DURATION = 7,
    CAMERA_VALUE = 8
};
enum { ENTITY_HEALTH = 0, ENTITY_PLAYER = 1 };
enum {
    INFO_SCRIPT = 1,
    INFO_ENVIRONMENT = 2,
    INFO_CUSTOM_ENVIRONMENT = 3,
    INFO_MUSIC = 4,
    INFO_PLAYERS = 5,
    INFO_MIN_PLAYERS = 6,
    INFO_SKIRMISH = 7,
    INFO_MULTIPLAYER = 8,
    INFO_CAMPAIGN = 9,
    INFO_MENU = 10,
    INFO_UNLOCKED = 11,
    INFO_RACE = 12,
    INFO_CAMPAIGN_KEY = 13
};
enum { CUSTOM_NODE_KIND = 0 };
enum { SKYBOX_SCENE = 0 };
enum { EFFECT_NAME = 0 };
enum { TERRAIN_WIDTH = 0, TERRAIN_HEIGHT = 1, TERRAIN_PLAY_WIDTH = 2, TERRAIN_PLAY_HEIGHT = 3, TERRAIN_TILE = 4, TERRAIN_NAME = 5 };
} // namespace ComponentField
