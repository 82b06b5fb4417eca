/*
 * Places a mesh in the scene and draws its buffers with their materials. During registration the
 * node enters itself for the passes its materials call for, and the scene manager's current pass
 * then decides which buffers render draws. A static compile is the exception: one registration and
 * one render call cover every buffer. The mesh is also written and read back as an attribute, by
 * its name in the mesh cache.
 */
#include "quarn/scene/CMeshSceneNode.h"

#include "meshNodeDrawing.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace scene {

namespace {

const c8* const MeshAttribute = "Mesh";
const core::aabbox3df NoBox(0, 0, 0, 0, 0, 0);

} // namespace

CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, s32 id, const core::vector3df& position,
                               const core::quaternion& rotation, const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), m_mesh(mesh) {
    setAutomaticCulling(ECT_FRUSTUM_BOX);
}

void CMeshSceneNode::setMesh(const boost::intrusive_ptr<IMesh>& mesh) {
    m_mesh = mesh;
    // The bounding box is read from the mesh, so anything derived from the old one is out of date
    // now.
    markBoxDirty();
}

bool CMeshSceneNode::onRegisterSceneNode() {
    if (!m_mesh)
        return true;
    const IMesh& mesh = *m_mesh;
    // A static compile draws every buffer in one call of render, so once is
    // enough; the first material lets the solid order group alike nodes, so
    // that their draws share batches.
    if (getSceneManager() && getSceneManager()->isCompiling()) {
        // Stops at the first buffer that has a material. If none has one, the node is still
        // registered, with a null material.
        boost::intrusive_ptr<video::CMaterial> first;
        for (u32 i = 0; i < mesh.getMeshBufferCount() && !first; ++i)
            first = mesh.getMaterial(i);
        getSceneManager()->registerNodeForRendering(this, first, 0, ESNRP_SOLID);
        return true;
    }
    detail::registerMeshPasses(*this, mesh.getMeshBufferCount(), isShadowCaster(),
                               [&mesh](u32 i) { return mesh.getMaterial(i); });
    return true;
}

void CMeshSceneNode::render(void*) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getCurrentDriver() : 0;
    if (!m_mesh || !driver)
        return;
    // A mesh can mix solid and transparent buffers, so outside a compile each call draws only the
    // kind that fits the pass. With two solid buffers and one transparent, the transparent pass
    // draws one and any other pass draws two.
    const bool transparentPass = manager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    const bool everyBuffer = manager->isCompiling();
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    for (u32 i = 0; i < m_mesh->getMeshBufferCount(); ++i) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(i);
        if (!buffer)
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(i);
        if (!material)
            continue;
        if (!everyBuffer && detail::isTransparentMaterial(*material) != transparentPass)
            continue;
        detail::drawMeshBuffer(*driver, material, m_mesh->getMaterialVertexAttributeMap(i), buffer.get());
    }
}

// Returns a reference, so the box used without a mesh has to be a constant that outlives the call.
const core::aabbox3df& CMeshSceneNode::getBoundingBox() const { return m_mesh ? m_mesh->getBoundingBox() : NoBox; }

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(u32 index) const {
    if (!m_mesh || index >= m_mesh->getMeshBufferCount())
        return boost::intrusive_ptr<video::CMaterial>();
    return m_mesh->getMaterial(index);
}

u32 CMeshSceneNode::getMaterialCount() const { return m_mesh ? m_mesh->getMeshBufferCount() : 0; }

E_SCENE_NODE_TYPE CMeshSceneNode::getType() const { return ESNT_MESH; }

ISceneNode* CMeshSceneNode::clone() {
    // The copy gets a clone of the mesh, not the same mesh object, while a node without a mesh
    // yields a copy without one.
    CMeshSceneNode* copy = new CMeshSceneNode(m_mesh ? m_mesh->clone() : boost::intrusive_ptr<IMesh>(), getID(),
                                              getPosition(), getRotation(), getScale());
    copy->cloneMembers(this);
    return copy;
}

void CMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (out)
        out->addString(MeshAttribute, detail::cachedMeshName(*this, m_mesh.get()), false);
}

void CMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    CSceneManager* manager = getSceneManager();
    if (in && manager) {
        const core::stringc name = in->getString(MeshAttribute);
        // The mesh is fetched only when the stored name differs from the current one. If nothing
        // is found under that name, or it has no frame 0, the node keeps the mesh it has.
        if (!name.empty() && std::strcmp(name.c_str(), detail::cachedMeshName(*this, m_mesh.get())) != 0) {
            const boost::intrusive_ptr<IAnimatedMesh> animated = manager->getMesh(name.c_str());
            const boost::intrusive_ptr<IMesh> frame = animated ? animated->getMesh(0) : boost::intrusive_ptr<IMesh>();
            if (frame)
                setMesh(frame);
        }
    }
    // Runs even without a manager or input, since only the mesh lookup depends on them.
    ISceneNode::deserializeAttributes(in, options);
}

} // namespace scene
} // namespace quarn
