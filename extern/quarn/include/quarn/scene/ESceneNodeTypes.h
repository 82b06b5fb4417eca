#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace scene {

// Four-character codes, the first character in the lowest byte.
constexpr u32 makeSceneNodeTypeCode(char a, char b, char c, char d) {
    return (u32)(u8)a | ((u32)(u8)b << 8) | ((u32)(u8)c << 16) | ((u32)(u8)d << 24);
}

enum E_SCENE_NODE_TYPE : u32 {
    ESNT_EMPTY = makeSceneNodeTypeCode('e', 'm', 't', 'y'),
    ESNT_DUMMY_TRANSFORMATION = makeSceneNodeTypeCode('d', 'm', 'm', 'y'),
    ESNT_CAMERA = makeSceneNodeTypeCode('c', 'a', 'm', '_'),
    ESNT_LIGHT = makeSceneNodeTypeCode('l', 'g', 'h', 't'),
    ESNT_MESH = makeSceneNodeTypeCode('m', 'e', 's', 'h'),
    ESNT_ANIMATED_MESH = makeSceneNodeTypeCode('a', 'm', 's', 'h'),
    ESNT_BILLBOARD = makeSceneNodeTypeCode('b', 'i', 'l', 'l'),
    ESNT_TERRAIN = makeSceneNodeTypeCode('t', 'e', 'r', 'r'),
    // Both text node kinds.
    ESNT_TEXT = makeSceneNodeTypeCode('t', 'e', 'x', 't'),
    ESNT_SKY_BOX = makeSceneNodeTypeCode('s', 'k', 'y', '_'),
    ESNT_UNKNOWN = makeSceneNodeTypeCode('u', 'n', 'k', 'n'),
    // Matches every node in the type searches.
    ESNT_ANY = makeSceneNodeTypeCode('a', 'n', 'y', '_'),

    // Rows of the node factory: it makes the shapes as mesh nodes and the
    // camera rows as cameras, shadow volumes never.
    ESNT_CUBE = makeSceneNodeTypeCode('c', 'u', 'b', 'e'),
    ESNT_SPHERE = makeSceneNodeTypeCode('s', 'p', 'h', 'r'),
    ESNT_SHADOW_VOLUME = makeSceneNodeTypeCode('s', 'h', 'd', 'w'),
    ESNT_PARTICLE_SYSTEM = makeSceneNodeTypeCode('p', 't', 'c', 'l'),
    ESNT_CAMERA_MAYA = makeSceneNodeTypeCode('c', 'a', 'm', 'M'),
    ESNT_CAMERA_FPS = makeSceneNodeTypeCode('c', 'a', 'm', 'F')
};

static_assert(ESNT_UNKNOWN == 0x6E6B6E75u, "the unknown type is \"unkn\"");
static_assert(ESNT_ANY == 0x5F796E61u, "the wildcard type is \"any_\"");
static_assert(ESNT_LIGHT == 1952999276u && ESNT_MESH == 0x6873656Du && ESNT_ANIMATED_MESH == 0x68736D61u,
              "light and mesh node codes");
static_assert(ESNT_TEXT == 0x74786574u && ESNT_SKY_BOX == 0x5F796B73u, "text and sky box node codes");
static_assert(ESNT_CUBE == 0x65627563u && ESNT_SPHERE == 0x72687073u && ESNT_SHADOW_VOLUME == 0x77646873u &&
                  ESNT_PARTICLE_SYSTEM == 0x6C637470u && ESNT_CAMERA_MAYA == 0x4D6D6163u &&
                  ESNT_CAMERA_FPS == 0x466D6163u,
              "factory-only codes");
static_assert(ESNT_EMPTY == 0x79746D65u && ESNT_DUMMY_TRANSFORMATION == 0x796D6D64u, "grouping node codes");

} // namespace scene
} // namespace quarn
