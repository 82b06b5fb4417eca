#pragma once

#include "quarn/scene/IMeshSceneNode.h"

namespace quarn {
namespace scene {

// One static mesh in the scene graph. It registers for the solid pass, the
// transparent pass or both, by the blending of its buffers' materials (and
// for the shadow-receiver pass when marked a shadow caster), and each pass
// draws exactly the buffers that belong to it. The materials are the mesh's
// own: the node keeps none.
class CMeshSceneNode : public IMeshSceneNode {
public:
    // mesh may be null. Culled by box and frustum planes.
    CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, s32 id, const core::vector3df& position,
                   const core::quaternion& rotation, const core::vector3df& scale);

    // The node's attributes, then "Mesh": the mesh cache's name of the mesh
    // (empty when it is not registered).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // A "Mesh" naming another mesh loads it through the scene manager; an
    // empty or unloadable name keeps the current mesh.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    bool onRegisterSceneNode() override;
    // The transparent buffers in the transparent pass, the solid ones in
    // every other pass; all of them while the manager compiles batches.
    void render(void* renderData) override;
    // The mesh's box; without a mesh an empty box at the origin.
    const core::aabbox3df& getBoundingBox() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override;
    // Over a clone of the mesh (sharing buffers and materials).
    ISceneNode* clone() override;

    void setMesh(const boost::intrusive_ptr<IMesh>& mesh) override;
    boost::intrusive_ptr<IMesh> getMesh() const override { return m_mesh; }

private:
    boost::intrusive_ptr<IMesh> m_mesh;
};

} // namespace scene
} // namespace quarn
