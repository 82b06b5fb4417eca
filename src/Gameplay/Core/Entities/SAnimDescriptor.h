#pragma once

#include <vector>

// The basic animation kinds an entity plays; the names are in
// g_animBasics, used for clip matching and in sound event names.
enum E_ANIM_BASICS {
    ANIM_IDLE = 0,
    ANIM_ATTACK,
    ANIM_DEATH,
    ANIM_WALK,
    ANIM_GATHER,
    ANIM_CONSTRUCTION,
    ANIM_JUMP,
    ANIM_SELFDESTRUCT,
    ANIM_RANGE,
    ANIM_TRANSFORM,
    ANIM_DESTROYED,
    ANIM_ONSMOKE,
    ANIM_ONFIRE,
    ANIM_FLASH,
    ANIM_PUKE,
    E_ANIM_BASICS_COUNT
};

extern const char* const g_animBasics[E_ANIM_BASICS_COUNT];

// The clips of one kind: ids and durations (ms), index for index.
struct SAnimClipSet {
    std::vector<int> clipIds;
    std::vector<int> durations;
};

// Clips per kind, shared by every entity of one model; a kind without clips
// has no set. The key pair is a unit template's (string ids).
struct SAnimDescriptor {
    int animKey = 0;
    int modelName = 0;
    const SAnimClipSet* sets[E_ANIM_BASICS_COUNT] = {};
};
