/*
 * Sorts a level record's type number into the kind that tells which members the record carries.
 */
#include "Gameplay/Core/Level/SLevelRecord.h"

SLevelRecord::E_KIND SLevelRecord::KindOf(int type) {
    switch (type) {
    case ELR_ANIMATED_OBJECT:
    case ELR_TRIGGER_OBJECT:
    case ELR_EFFECT_OBJECT:
    case ELR_STATIC_OBJECT:
        return OBJECT;
    case ELR_SKY_BOX:
        return SKY_BOX;
    case ELR_SPAWN_POINT:
        return SPAWN_POINT;
    case ELR_IGNORED_SPAWN_POINT:
        return IGNORED_SPAWN_POINT;
    case ELR_TERRAIN:
        return TERRAIN;
    case ELR_WAY_POINT:
        return WAY_POINT;
    case ELR_CAMERA_WAY_POINT:
        return CAMERA_WAY_POINT;
    // ELR_END lands here too, so a reader must test for the end marker first.
    default:
        return ENTITY;
    }
}
