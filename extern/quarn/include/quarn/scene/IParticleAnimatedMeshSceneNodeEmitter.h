#pragma once

#include "quarn/scene/IParticleEmitter.h"

namespace quarn {
namespace scene {

class IAnimatedMeshSceneNode;

// An emitter tied to an animated-mesh scene node. Its settings are kept and
// reported; it emits nothing.
class IParticleAnimatedMeshSceneNodeEmitter : public IParticleEmitter {
public:
    // Borrowed: the caller keeps the node alive.
    virtual void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) = 0;
    virtual void setUseNormalDirection(bool useNormalDirection) = 0;
    virtual void setNormalDirectionModifier(f32 modifier) = 0;
    virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
    virtual IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual f32 getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_ANIMATED_MESH; }
};

} // namespace scene
} // namespace quarn
