#pragma once

#include "quarn/collada/IMesh.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/scene/CMeshBuffer.h"

#include <vector>

namespace quarn {
namespace video {
class CDriverBinding;
}
namespace collada {
class CRootSceneNode;

// The mesh of a morph controller: positions (and normals where every party
// has them) blended from a base mesh and its targets by weight, written
// into vertex memory the driver provides when a buffer is prepared. Every
// other attribute and the indices are the base's, shared. Animations write
// the target weights directly (getWeight), after finding the mesh in its
// root's registry by name.
//
// Entries that could not be built (a base or target the database does not
// have) are logged at construction and read as contributing nothing; a
// mesh without a base has no buffers.
class CMorphingMesh : public IMesh {
public:
    struct STarget {
        boost::intrusive_ptr<IMesh> mesh;
        f32 weight;
    };

    CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const db::SControllerRecord& controller,
                  CRootSceneNode* root);
    ~CMorphingMesh() override;

    E_MESH_TYPE getType() const override { return EMT_MORPHING; }
    boost::intrusive_ptr<scene::IMesh> clone() const override { return boost::intrusive_ptr<scene::IMesh>(); }
    u32 getMeshBufferCount() const override { return static_cast<u32>(m_buffers.size()); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 index) const override { return m_buffers[index].meshBuffer; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override { return m_buffers[index].material; }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override {
        return m_buffers[index].attributeMap;
    }
    // The base gets the pair first.
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // The base's: blending does not move it.
    const core::aabbox3df& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3df&) override {}

    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver, u32 buffer) override;
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;
    void init(video::IVideoDriver* driver, bool perDraw) override;

    // Blends buffer i into its output streams.
    void morph(u32 buffer);
    // count vectors of three floats: weight 0 leaves the destination, 1 copies.
    static void setWeightedVertex(u8* destination, u32 destinationStride, const u8* source, u32 sourceStride,
                                  f32 weight, u32 count);

    // Entry 0 is the base, entry n + 1 target n.
    const std::vector<STarget>& getTargets() const { return m_targets; }
    // Target n's weight, where animations write; null past the targets.
    f32* getWeight(u32 target) { return target + 1 < m_targets.size() ? &m_targets[target + 1].weight : 0; }
    // The root went first: nothing to remove the mesh from any more.
    void detachRoot() { m_root = 0; }

private:
    struct SBuffer {
        boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
        video::CDriverBinding* binding = 0;
    };

    void instanciateMesh(video::IVideoDriver* driver, CRootSceneNode* root);
    u32 processMask(u32 buffer) const;
    u32 getProcessBuffer(video::IVideoDriver* driver, u32 buffer, bool kept);

    std::vector<SBuffer> m_buffers;
    std::vector<STarget> m_targets;
    db::SMorphRecord m_morph;
    CRootSceneNode* m_root;
    u32 m_morphPending = 0xFFFFFFFFu;
};

} // namespace collada
} // namespace quarn
