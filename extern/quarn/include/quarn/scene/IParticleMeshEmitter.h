#pragma once

#include "quarn/scene/IParticleEmitter.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {

class IMesh;

// An emitter tied to a mesh. Its settings are kept and reported; it emits
// nothing.
class IParticleMeshEmitter : public IParticleEmitter {
public:
    virtual void setMesh(const boost::intrusive_ptr<const IMesh>& mesh) = 0;
    virtual void setUseNormalDirection(bool useNormalDirection) = 0;
    virtual void setNormalDirectionModifier(f32 modifier) = 0;
    virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
    virtual const boost::intrusive_ptr<const IMesh>& getMesh() const = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual f32 getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_MESH; }
};

} // namespace scene
} // namespace quarn
