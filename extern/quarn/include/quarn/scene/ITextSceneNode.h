/*
 * Joins settable coloured text to a scene graph node; IText has no reference count, so lifetime is
 * managed through ISceneNode.
 */
#pragma once

#include "quarn/scene/ISceneNode.h"
#include "quarn/scene/IText.h"

namespace quarn {
namespace scene {

class ITextSceneNode : public IText, public ISceneNode {
public:
    ITextSceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
                   const core::vector3df& scale)
        : ISceneNode(id, position, rotation, scale) {}
};

} // namespace scene
} // namespace quarn
