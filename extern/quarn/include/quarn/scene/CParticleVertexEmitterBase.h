#pragma once

#include "quarn/scene/CParticleEmitterBase.h"

namespace quarn {
namespace scene {

// The settings of an emitter tied to mesh vertices, over its interface. They
// are stored and reported only: these emitters produce no particles, so no
// vertex is chosen and no normal read. They write and read no attributes.
template <class Interface>
class CParticleVertexEmitterBase : public CParticleEmitterBase<Interface> {
public:
    // Never emits; out is left untouched.
    s32 emitt(u32, u32, SParticle*&) override { return 0; }

    void setUseNormalDirection(bool useNormalDirection) override { m_useNormalDirection = useNormalDirection; }
    void setNormalDirectionModifier(f32 modifier) override { m_normalDirectionModifier = modifier; }
    void setEveryMeshVertex(bool everyMeshVertex) override { m_everyMeshVertex = everyMeshVertex; }
    bool isUsingNormalDirection() const override { return m_useNormalDirection; }
    f32 getNormalDirectionModifier() const override { return m_normalDirectionModifier; }
    bool getEveryMeshVertex() const override { return m_everyMeshVertex; }

    bool getUseNormalDirection() const { return m_useNormalDirection; }
    // No setter: fixed at construction.
    s32 getMBNumber() const { return m_mbNumber; }

protected:
    CParticleVertexEmitterBase(bool useNormalDirection, f32 normalDirectionModifier, s32 mbNumber,
                               bool everyMeshVertex, const SParticleEmitterSettings& settings)
        : CParticleEmitterBase<Interface>(settings), m_mbNumber(mbNumber), m_everyMeshVertex(everyMeshVertex),
          m_useNormalDirection(useNormalDirection), m_normalDirectionModifier(normalDirectionModifier) {}

private:
    s32 m_mbNumber;
    bool m_everyMeshVertex;
    bool m_useNormalDirection;
    f32 m_normalDirectionModifier;
};

} // namespace scene
} // namespace quarn
