/*
 * Builds a mesh from a geometry record, with one mesh buffer for each group of the matching mesh
 * in the database image. The record's index in the image's geometry list leads both to that mesh
 * and, when sharing, to the file's buffer slots. A slot is filled by the first mesh that needs it
 * and reused by later ones.
 */
#include "quarn/collada/CMesh.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/core/Printer.h"

namespace quarn {
namespace collada {

CMesh::CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const db::SGeometryRecord& geometry,
             const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig, bool sharing)
    : IMesh(database, geometry ? geometry.id() : 0) {
    const CDatabaseImage* image = database.getDatabaseImage();
    // Stays -1 without an image, which also keeps the next line from using a null image.
    const s32 index = image ? image->getIndex(db::EL_GEOMETRIES, geometry) : -1;
    SMesh* mesh = index < 0 ? 0 : image->getMesh(static_cast<u32>(index));
    if (!mesh || !driver) {
        os::Printer::logf(ELL_ERROR, "Collada mesh %s: %s; no buffers", getObjectId(),
                          !mesh ? "no mesh records for the geometry" : "no video driver");
        // Leaves the mesh with an empty buffer list and without the box from the file.
        return;
    }
    CResFile* file = database.getResFile();
    // A mesh buffer kept in the file's slot must not hold the file as well,
    // or neither would ever go: this mesh's handle keeps the file for it.
    const boost::intrusive_ptr<const IReferenceCounted> asset(file);
    m_buffers.reserve(mesh->groupCount);
    for (u32 i = 0; i < mesh->groupCount; ++i) {
        boost::intrusive_ptr<scene::CMeshBuffer>* slot =
            sharing ? file->getSharedMeshBufferSlot(static_cast<u32>(index), i) : 0;
        scene::CMeshBufferList::SEntry buffer;
        if (slot && *slot) {
            // A reused buffer keeps the configurations it was created with; those passed to this
            // constructor do not affect it.
            buffer.meshBuffer = *slot;
        } else {
            buffer.meshBuffer = new scene::CMeshBuffer(driver, *mesh, i, vertexConfig, indexConfig,
                                                       slot ? boost::intrusive_ptr<const IReferenceCounted>() : asset);
            if (slot)
                *slot = buffer.meshBuffer;
        }
        m_buffers.add(buffer);
    }
    // The box lies in the mesh record: minimum corner at bytes 20, 24 and 28, maximum at 32, 36
    // and 40.
    const SRecord box = geometry.pointer(12, db::ERS_MESH);
    m_box = core::aabbox3df(core::vector3df(box.f32At(20), box.f32At(24), box.f32At(28)),
                            core::vector3df(box.f32At(32), box.f32At(36), box.f32At(40)));
}

// Copies the buffer list and box instead of building them again; the copy has an empty object id.
CMesh::CMesh(const CMesh& other) : IMesh(other.getDatabase(), ""), m_buffers(other.m_buffers), m_box(other.m_box) {}

CMesh::~CMesh() {}

boost::intrusive_ptr<scene::IMesh> CMesh::clone() const { return new CMesh(*this); }

} // namespace collada
} // namespace quarn
