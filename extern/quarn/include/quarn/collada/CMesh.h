#pragma once

#include "quarn/collada/IMesh.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/collada/records/SBufferConfig.h"
#include "quarn/scene/CMeshBufferList.h"

namespace quarn {
namespace collada {

// The static mesh of a geometry record: one buffer per primitive group, in
// record order. The mesh buffers wrap the file's memory; with sharing on,
// every mesh built from the same geometry uses the same mesh buffers (kept
// by the file until it unloads), while materials and attribute maps stay
// each mesh's own. The database handle it holds keeps the file loaded as
// long as the mesh lives.
class CMesh : public IMesh {
public:
    // A geometry the database refused, or one of a kind that is not built,
    // gives a mesh without buffers (logged).
    CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const db::SGeometryRecord& geometry,
          const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig, bool sharing);
    ~CMesh() override;

    E_MESH_TYPE getType() const override { return EMT_STATIC; }

    // Same buffers, materials and maps, an empty id.
    boost::intrusive_ptr<scene::IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return m_buffers.size(); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 index) const override {
        return m_buffers.getMeshBuffer(index);
    }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override { return m_buffers.getMaterial(index); }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override {
        return m_buffers.getMaterialVertexAttributeMap(index);
    }
    // The mesh buffer is left alone, so meshes sharing it keep their own materials.
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override {
        m_buffers.setMaterial(index, material, attributeMap);
    }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const core::aabbox3df& box) override { m_box = box; }

private:
    // For clone.
    explicit CMesh(const CMesh& other);

    scene::CMeshBufferList m_buffers;
    core::aabbox3df m_box;
};

} // namespace collada
} // namespace quarn
