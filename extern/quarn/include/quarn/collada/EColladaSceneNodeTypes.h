#pragma once

#include "quarn/scene/ESceneNodeTypes.h"

namespace quarn {
namespace collada {

// Type codes of the nodes built from databases, packed as the engine's own.
enum E_COLLADA_SCENE_NODE_TYPE : u32 {
    ECSNT_NODE = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'n'),
    ECSNT_MESH = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'm'),
    ECSNT_SKINNED_MESH = scene::makeSceneNodeTypeCode('d', 'a', 'e', 's'),
    ECSNT_MODULAR_SKINNED_MESH = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'M'),
    ECSNT_ROOT = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'r'),
    ECSNT_CAMERA = scene::makeSceneNodeTypeCode('d', 'a', 'e', 'c'),
    ECSNT_CORONAS = scene::makeSceneNodeTypeCode('c', 'r', 'n', 's'),
};

static_assert(ECSNT_NODE == 0x6E656164u && ECSNT_CAMERA == 0x63656164u, "node and camera codes");

// As the scene graph's type.
constexpr scene::E_SCENE_NODE_TYPE asSceneNodeType(E_COLLADA_SCENE_NODE_TYPE type) {
    return static_cast<scene::E_SCENE_NODE_TYPE>(static_cast<u32>(type));
}

} // namespace collada
} // namespace quarn
