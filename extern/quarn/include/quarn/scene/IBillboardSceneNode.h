/*
 * Joins the size and colour interface of a billboard to a scene node's placement, leaving both
 * setters abstract.
 */
#pragma once

#include "quarn/scene/IBillboard.h"
#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace scene {

class IBillboardSceneNode : public IBillboard, public ISceneNode {
public:
    // Forwards everything to ISceneNode; IBillboard has no state, so a derived class must
    // initialise size and colours itself.
    IBillboardSceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
                        const core::vector3df& scale)
        : ISceneNode(id, position, rotation, scale) {}
};

} // namespace scene
} // namespace quarn
