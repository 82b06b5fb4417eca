#pragma once

#include "quarn/collada/IObject.h"
#include "quarn/collada/particles/CParticleAnimations.h"
#include "quarn/collada/database/SRecord.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace collada {

class CRootSceneNode;

// The base of the two Collada particle nodes: the emitter's identity, the
// materials the database binds, the particle mesh (the template copied per
// particle), the force uids of the emitter instance and the root that
// attaches them. The particle system itself is the derived node's.
//
// Order on scene load: constructor, initParticleSystem (factory), the
// materials appended, the rendering layer, init, the node added under its
// parent, attach (the root's post-load).
class IParticleSystemSceneNode : public scene::ISceneNode, public collada::IObject {
public:
    // forceUids: the instance's list of texts (4-byte text pointers), each
    // a "#" and a node's uid. The root is borrowed and must outlive the node.
    IParticleSystemSceneNode(const CColladaDatabase& database, const SRecordArray& forceUids, CRootSceneNode* root);
    ~IParticleSystemSceneNode() override;

    // Builds the particle system and writes the record into its parameters;
    // billboards: camera-facing quads, else copies of the particle mesh.
    virtual void initParticleSystem(video::IVideoDriver* driver, bool billboards) = 0;
    virtual u32 getParticleCount() const = 0;
    // The storage of a named parameter of the system, null when unknown
    // or without a system.
    virtual void* getParticleSystemParameter(const char* name) = 0;
    virtual void setParticleMesh(const boost::intrusive_ptr<scene::CMeshBuffer>& mesh) = 0;
    // Binds the materials and animations to the system and starts it.
    virtual void init() = 0;
    // Binds the force nodes the emitter lists, found under root.
    virtual void attach(scene::ISceneNode* root) = 0;
    // False for a node whose record asked for a system the engine cannot
    // build: such a node stays in the scene but is inert.
    virtual bool hasParticleSystem() const = 0;

    // The four scale parameters a record may drive by curves over life; an
    // animator leaves channels of a set flag to the curve.
    enum E_SCALE_FLAG { ESF_SIZE = 0, ESF_SPEED, ESF_SPIN, ESF_MOTION_RANDOM, ESF_COUNT };
    bool getScaleFlag(E_SCALE_FLAG flag) const { return flag < ESF_COUNT && m_scaleFlags[flag]; }

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    // Null past the end.
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return static_cast<u32>(m_materials.size()); }
    // Particle nodes are not copied.
    scene::ISceneNode* clone() override { return 0; }
    const c8* getUID() const override { return m_uid; }

    // The database appends the instance's materials.
    void addMaterial(const boost::intrusive_ptr<video::CMaterial>& material) { m_materials.push_back(material); }
    const boost::intrusive_ptr<scene::CMeshBuffer>& getParticleMesh() const { return m_particleMesh; }
    CRootSceneNode* getRoot() const { return m_root; }
    u32 getLastTime() const { return m_lastTime; }
    const SRecordArray& getForceUids() const { return m_forceUids; }
    bool hasTextureTransformTrack() const { return m_hasTextureTransformTrack; }
    const CParticleAnimations& getAnimations() const { return m_animations; }

protected:
    const c8* m_uid;
    boost::intrusive_ptr<scene::CMeshBuffer> m_particleMesh;
    u32 m_lastTime;
    core::matrix4* m_viewMatrix;
    core::aabbox3df* m_boundingBox;
    SRecordArray m_forceUids;
    CRootSceneNode* m_root;
    std::vector<boost::intrusive_ptr<video::CMaterial>> m_materials;
    bool m_hasTextureTransformTrack;
    u16 m_diffuseColorId;
    bool m_scaleFlags[ESF_COUNT];
    CParticleAnimations m_animations;
};

} // namespace collada
} // namespace quarn
