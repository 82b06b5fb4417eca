/*
 * Puts a Collada mesh into the scene and draws it one buffer at a time. Registration asks the mesh
 * about each buffer that has a material and queues the usable ones, with the buffer's index packed
 * into the render data. The scene manager later passes that data to render, which unpacks the
 * index, prepares the buffer if that is still to be done, draws it and releases what the
 * preparation took.
 */
#include "quarn/collada/CMeshSceneNode.h"

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/scene/ESceneNodeRenderPass.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/SRenderState.h"

namespace quarn {
namespace collada {

namespace {

// Decides by the first pass of the current technique alone; later passes do not count. The
// material must have a renderer.
bool isBlended(const video::CMaterial& material) {
    return material.getMaterialRenderer()
        ->getPass(material.getTechnique(), 0)
        .state.getFlag(video::detail::renderpass::SRenderState::BlendEnable);
}

} // namespace

CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const db::SNodeRecord& record, s32 id,
                               const core::vector3df& position, const core::quaternion& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), m_record(record), m_mesh(mesh) {
    setAutomaticCulling(scene::ECT_FRUSTUM_BOX);
}

bool CMeshSceneNode::onRegisterSceneNode() {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    // Returns true on every path, even when nothing could be queued.
    if (!m_mesh || !driver)
        return true;
    const u32 count = m_mesh->getMeshBufferCount();
    for (u32 i = 0; i < count; ++i) {
        if (!m_mesh->getMeshBuffer(i))
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(i);
        if (!material)
            continue;
        // Asked at the register stage; render asks again at the draw stage for a buffer that is
        // not prepared by then. Buffers with other answers than the ones handled below are not
        // queued.
        const u32 answer = m_mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver, i);
        if (answer == EPBR_PROCESS_BUFFER || answer == EPBR_READY) {
            const scene::E_SCENE_NODE_RENDER_PASS pass =
                isBlended(*material) ? scene::ESNRP_TRANSPARENT : scene::ESNRP_SOLID;
            // The render data must be non-null for index 0 as well, since render takes null to
            // mean that there is no buffer to draw.
            manager->registerNodeForRendering(this, material, renderDataOf(i), pass, 0,
                                              scene::CSceneManager::NodeLayer);
            // Queues the same buffer a second time with the same render data, so render can be
            // called more than once for it.
            if (isShadowCaster())
                manager->registerNodeForRendering(this, material, renderDataOf(i), scene::ESNRP_SHADOW_RECEIVER, 0,
                                                  scene::CSceneManager::NodeLayer);
        } else if (answer == EPBR_BOX_ONLY) {
            // A mesh that keeps its box up to date on demand does it now.
            m_mesh->getBoundingBox();
        }
    }
    return true;
}

void CMeshSceneNode::onAnimate(u32 timeMs) {
    // While the node is hidden, neither its own animation nor the mesh's moves on.
    if (!isVisible())
        return;
    IMeshSceneNode::onAnimate(timeMs);
    if (m_mesh)
        m_mesh->onAnimate(timeMs);
}

void CMeshSceneNode::render(void* renderData) {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getCurrentDriver() : 0;
    if (!m_mesh || !driver)
        return;
    // The node's own matrix: skinned nodes report another one.
    m_mesh->setTransform(driver, ISceneNode::getAbsoluteTransformation());
    // With null render data the call only hands the node's transformation to the mesh.
    if (!renderData)
        return;
    const u32 i = bufferOf(renderData);
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = m_mesh->getMeshBuffer(i);
    const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(i);
    if (!buffer || !material)
        return;
    // An already prepared buffer counts as EPBR_READY without asking the mesh again; the answer is
    // kept for the release after the draw.
    const u32 prepared =
        m_mesh->isBufferPrepared(i) ? u32(EPBR_READY) : m_mesh->onPrepareBufferForRendering(EPBS_DRAW, driver, i);
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = m_mesh->getMaterialVertexAttributeMap(i);
    const u8 technique = material->getTechnique();
    // Takes the attribute map of pass 0 of the current technique; without a map for the material
    // the driver gets a null pointer.
    driver->setMaterial(material, technique, map ? &map->get(technique, 0) : 0);
    if (buffer->getVertexStreams())
        driver->draw(*buffer->getVertexStreams(), buffer->getPrimitiveStream());
    // Must follow the draw, which may still need what the preparation set up.
    if (prepared & EPBR_PROCESS_BUFFER)
        m_mesh->releaseProcessBuffer(driver, i);
}

s32 CMeshSceneNode::getRenderVertexCount(void* renderData) const {
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer =
        m_mesh && renderData ? m_mesh->getMeshBuffer(bufferOf(renderData)) : boost::intrusive_ptr<scene::CMeshBuffer>();
    // Null render data, a missing mesh or buffer, and a buffer without streams all count as 0
    // vertices.
    return buffer && buffer->getVertexStreams() ? static_cast<s32>(buffer->getVertexStreams()->getVertexCount()) : 0;
}

const core::aabbox3df& CMeshSceneNode::getBoundingBox() const {
    // Static because a reference to it is returned and has to outlive the call; it is a single
    // point at the origin.
    static const core::aabbox3df NoBox(core::vector3df(0, 0, 0));
    return m_mesh ? m_mesh->getBoundingBox() : NoBox;
}

const c8* CMeshSceneNode::getUID() const {
    // The node record's id goes first; the mesh's object id serves only nodes without a record.
    if (m_record)
        return m_record.id();
    return m_mesh ? m_mesh->getObjectId() : "";
}

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(u32 index) const {
    return m_mesh ? m_mesh->getMaterial(index) : boost::intrusive_ptr<video::CMaterial>();
}

// One material per mesh buffer, so material and buffer indices are the same.
u32 CMeshSceneNode::getMaterialCount() const { return m_mesh ? m_mesh->getMeshBufferCount() : 0; }

scene::E_SCENE_NODE_TYPE CMeshSceneNode::getType() const { return asSceneNodeType(ECSNT_MESH); }

// Ignores its argument: the node keeps the mesh it was constructed with.
void CMeshSceneNode::setMesh(const boost::intrusive_ptr<scene::IMesh>&) {}

} // namespace collada
} // namespace quarn
