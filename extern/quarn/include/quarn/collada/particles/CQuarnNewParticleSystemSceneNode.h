#pragma once

#include "quarn/collada/particles/CColladaParticleNodeImpl.h"
#include "quarn/collada/particles/particleRecords.h"
#include "quarn/particlesystem/QNPSParticle.h"

namespace quarn {
namespace collada {

// The newer Collada particle node: a system over QNPS particles built from
// a QNPS emitter record. The root lists it twice (once from each
// constructor level), so its attach runs twice after a load and every
// force it names acts twice per update.
class CQuarnNewParticleSystemSceneNode
    : public CColladaParticleNodeImpl<ps::QNPSParticle, CQuarnNewParticleSystemSceneNode> {
public:
    static constexpr scene::E_SCENE_NODE_TYPE Type =
        static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeTypeCode('d', 'a', 'e', 'q'));

    CQuarnNewParticleSystemSceneNode(const CColladaDatabase& database, const db::SQNPSEmitterFields& emitter,
                                     const SRecordArray& forceUids, CRootSceneNode* root);

    void initParticleSystem(video::IVideoDriver* driver, bool billboards) override;
    // In mesh mode also builds the node's index buffer of MaxParticles
    // (and its variation) copies of the mesh's indices.
    void setParticleMesh(const boost::intrusive_ptr<scene::CMeshBuffer>& mesh) override;
    void init() override;
    // Advances the system to the scene time in seconds; the view rotation
    // follows the active camera (the identity without one).
    void onAnimate(u32 timeMs) override;
    scene::E_SCENE_NODE_TYPE getType() const override { return Type; }
    const db::SQNPSEmitterFields& getEmitter() const { return m_emitter; }

    static SSharedBillboard& sharedBillboard();

private:
    void writeParameters();

    db::SQNPSEmitterFields m_emitter;
    core::matrix4* m_viewRotationMatrix;
};

} // namespace collada
} // namespace quarn
