#pragma once

#include "quarn/collada/IMesh.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/scene/IMeshSceneNode.h"

namespace quarn {
namespace collada {

// Shows a database mesh. Each buffer registers on its own, in the solid or
// the transparent pass by its material, with its index + 1 as render data,
// and is drawn alone when the scene manager calls back with it; the mesh
// prepares each buffer first (skinned meshes skin there). Buffers without a
// material are neither registered nor drawn. The node's reference to the
// mesh keeps the database file, and with it the memory the buffers read,
// loaded.
class CMeshSceneNode : public scene::IMeshSceneNode {
public:
    // record may be null (the factory's default passes none).
    CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const db::SNodeRecord& record, s32 id,
                   const core::vector3df& position, const core::quaternion& rotation, const core::vector3df& scale);

    bool onRegisterSceneNode() override;
    // Only a visible node animates its animators, its children and its mesh.
    void onAnimate(u32 timeMs) override;
    void render(void* renderData) override;
    // The vertex count of the buffer's stream set.
    s32 getRenderVertexCount(void* renderData) const override;
    const core::aabbox3df& getBoundingBox() const override;
    // The node record's id, else the mesh's.
    const c8* getUID() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    scene::E_SCENE_NODE_TYPE getType() const override;

    // The mesh is fixed at construction: this does nothing.
    void setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh) override;
    boost::intrusive_ptr<scene::IMesh> getMesh() const override { return m_mesh; }
    const boost::intrusive_ptr<IMesh>& getColladaMesh() const { return m_mesh; }

    // Render data for buffer i and back.
    static void* renderDataOf(u32 buffer) { return reinterpret_cast<void*>(static_cast<uintptr_t>(buffer) + 1); }
    static u32 bufferOf(void* renderData) { return static_cast<u32>(reinterpret_cast<uintptr_t>(renderData) - 1); }

private:
    db::SNodeRecord m_record;
    boost::intrusive_ptr<IMesh> m_mesh;
};

} // namespace collada
} // namespace quarn
