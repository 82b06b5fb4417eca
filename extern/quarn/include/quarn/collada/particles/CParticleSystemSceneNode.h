#pragma once

#include "quarn/collada/particles/CColladaParticleNodeImpl.h"
#include "quarn/collada/particles/particleRecords.h"
#include "quarn/particlesystem/SParticle.h"

namespace quarn {
namespace collada {

// The older Collada particle node: a system over basic particles built
// from an emitter record. Its emission follows the parent's placement (read
// every frame), not its own. In mesh mode it keeps an index buffer of its
// own for the record's MaxParticles copies of the particle mesh.
class CParticleSystemSceneNode : public CColladaParticleNodeImpl<ps::SParticle, CParticleSystemSceneNode> {
public:
    static constexpr scene::E_SCENE_NODE_TYPE Type =
        static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeTypeCode('d', 'a', 'e', 'p'));
    // Mesh-mode vertices: position, texture coordinates and normal.
    static constexpr u32 MeshAttributes = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) |
                                          (1u << video::EVA_NORMAL);

    CParticleSystemSceneNode(const CColladaDatabase& database, const db::SEmitterFields& emitter,
                             const SRecordArray& forceUids, CRootSceneNode* root);

    void initParticleSystem(video::IVideoDriver* driver, bool billboards) override;
    // In mesh mode also builds the node's index buffer of MaxParticles
    // copies of the mesh's indices.
    void setParticleMesh(const boost::intrusive_ptr<scene::CMeshBuffer>& mesh) override;
    void init() override;
    void onAnimate(u32 timeMs) override;
    scene::E_SCENE_NODE_TYPE getType() const override { return Type; }
    const db::SEmitterFields& getEmitter() const { return m_emitter; }
    const boost::intrusive_ptr<video::IBuffer>& getMeshIndexBuffer() const { return m_meshIndices; }

    static SSharedBillboard& sharedBillboard();

private:
    void writeParameters();

    db::SEmitterFields m_emitter;
};

} // namespace collada
} // namespace quarn
