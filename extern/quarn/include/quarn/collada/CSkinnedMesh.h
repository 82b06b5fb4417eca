#pragma once

#include "quarn/collada/ISkinnedMesh.h"
#include "quarn/collada/SSkinCache.h"
#include "quarn/collada/database/databaseRecords.h"

#include <memory>
#include <vector>

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace collada {
class CRootSceneNode;

// The mesh of a skin controller: a source mesh (a geometry, or a morph
// controller's mesh) whose vertices follow joints of the scene, found by
// scope id once the mesh is attached to its root. The source is never
// changed: every source buffer gets a proxy buffer, which is what the mesh
// hands out. Each buffer is deformed by the first of four techniques that
// its material technique can use: bone texture, bone matrices, dual
// quaternions (in the vertex shader), or software (on the processor, into
// process memory). The four share one cache with a dirty bit per result, so
// each result is computed at most once a frame however many buffers use it.
//
// A skin that cannot be drawn safely is refused when it is built (logged,
// isValid false, no buffers): a source that is missing or has more than 32
// buffers, influence data that does not cover the source's vertices, or an
// influence naming a joint past the joint count. Joints that the scene does
// not have are refused when the mesh is attached (logged once): the mesh is
// then never registered for drawing.
class CSkinnedMesh : public ISkinnedMesh {
public:
    CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const db::SControllerRecord& controller,
                 CRootSceneNode* root);
    ~CSkinnedMesh() override;

    bool isValid() const { return m_valid; }
    // False before attach, and after an attach that missed a joint.
    bool hasAllJoints() const { return m_cache.jointsComplete; }

    E_MESH_TYPE getType() const override { return EMT_SKINNED; }
    // Skinned meshes are not copied.
    boost::intrusive_ptr<scene::IMesh> clone() const override { return boost::intrusive_ptr<scene::IMesh>(); }
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_buffers.size()); }
    // Null until the buffer's technique was first initialised.
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 index) const override { return m_buffers[index].proxy; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override { return m_buffers[index].material; }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override {
        return m_buffers[index].attributeMap;
    }
    // Makes the next use choose and initialise the buffer's technique again;
    // the source gets the same pair.
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // In world space while skinning; recomputed when the joints moved.
    const core::aabbox3df& getBoundingBox() const override;

    void onAnimate(u32 timeMs) override;
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver, u32 buffer) override;
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;
    void init(video::IVideoDriver* driver, bool perDraw) override;
    void setTransform(video::IVideoDriver* driver, const core::matrix4& world) override;

    void updateTechnique(u32 buffer) override;
    void skin(u32 buffer) override;
    bool needOutputBuffer() override;
    void setIsSkinningEnabled(bool enabled) override;
    // With skinning off, world x bind shape: where the undeformed source is drawn.
    core::matrix4 getTransform(const core::matrix4& world) const override;

    // Finds the joints under root (logging the ones missing); every cached
    // result is stale afterwards.
    void attach(scene::ISceneNode* root);
    // Chooses buffer's technique when the material's technique index changed.
    void reverifySkinTechnique(SSkinBuffer& buffer);

    const db::SSkinRecord& getSkin() const { return m_skin; }
    const SSkinCache& getCache() const { return m_cache; }
    const SSkinBuffer& getSkinBuffer(u32 index) const { return m_buffers[index]; }
    const boost::intrusive_ptr<IMesh>& getSource() const { return m_source; }
    // The technique a buffer uses, for tests and tools: 0 texture, 1 matrix,
    // 2 dual quaternion, 3 software; -1 when none is chosen.
    s32 getTechniqueIndex(u32 buffer) const;

private:
    bool instanciateMesh(video::IVideoDriver* driver, CRootSceneNode* root, const db::SControllerRecord& controller);
    bool checkInfluences() const;
    // The driver the buffers were initialised with.
    video::IVideoDriver* driverOf(const SSkinBuffer& buffer) const;

    db::SSkinRecord m_skin;
    bool m_valid = false;
    bool m_perDraw = true;
    bool m_sourceReleasePending = false;
    mutable core::aabbox3df m_box;
    std::unique_ptr<detail::IColladaSkinTechnique> m_techniques[4];
    std::vector<SSkinBuffer> m_buffers;
    boost::intrusive_ptr<IMesh> m_source;
    scene::ISceneNode* m_root = 0;
    video::IVideoDriver* m_driver = 0;
    mutable SSkinCache m_cache;
};

} // namespace collada
} // namespace quarn
