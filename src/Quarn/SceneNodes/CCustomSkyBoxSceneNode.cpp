// The sky draws in the sky-box pass, before the solid geometry, with the
// depth test off, so whatever the frame draws after covers it. Its meshes are
// drawn here, buffer by buffer, as a mesh node would draw them, but with the
// camera's position added to their world matrix: the sky stays centred on
// the viewer however far the camera travels, and never turns with it.
#include "Quarn/SceneNodes/CCustomSkyBoxSceneNode.h"

#include "Quarn/CCustomColladaFactory.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSceneNodeAnimator.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/collada/IMesh.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/scene/IMeshSceneNode.h"
#include "quarn/scene/ITimelineController.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>

using quarn::core::vector3df;
using quarn::scene::ISceneNode;

CCustomSkyBoxSceneNode::CCustomSkyBoxSceneNode(const char* fileName, int id, quarn::video::IVideoDriver* driver)
    : ISceneNode(id, vector3df(0, 0, 0), quarn::core::quaternion(0, 0, 0, 1), vector3df(1, 1, 1)) {
    // The bounding box lacks the camera offset that drawMesh adds, so a cull test against it could
    // drop a sky that surrounds the viewer.
    setAutomaticCulling(0);
    if (!fileName || !driver)
        return;
    m_sky = quarn::collada::CColladaDatabase::constructScene(driver, fileName, false, &g_customColladaFactory);
    quarn::collada::CSceneNodeAnimator* animator =
        quarn::collada::CColladaDatabase::constructAnimator(fileName, &g_customColladaFactory);
    // Without an animator the sky scene is kept and simply stands still.
    if (!animator)
        return;
    if (quarn::scene::ITimelineController* timeline = animator->getTimelineCtrl())
        timeline->setLoop(true);
    // The scene and the animator are built by separate calls, so either may be null without the
    // other.
    if (m_sky)
        m_sky->addAnimator(animator);
    // Gives up the constructor's own reference; a sky scene that took the animator holds its own.
    animator->drop();
}

// The sky scene is not a child of this node, so its reference has to be released here by hand.
CCustomSkyBoxSceneNode::~CCustomSkyBoxSceneNode() {
    if (m_sky)
        m_sky->drop();
}

bool CCustomSkyBoxSceneNode::onRegisterSceneNode() {
    quarn::scene::CSceneManager* manager = getSceneManager();
    // The value 1 has no effect on the drawing, because render ignores its argument.
    if (isVisible() && manager)
        manager->registerNodeForRendering(this, boost::intrusive_ptr<quarn::video::CMaterial>(),
                                          reinterpret_cast<void*>(1), quarn::scene::ESNRP_SKY_BOX, nullptr,
                                          quarn::scene::CSceneManager::NodeLayer);
    ISceneNode::onRegisterSceneNode();
    return true;
}

// The sky scene is outside the scene graph, so the time has to be passed on to it from here.
void CCustomSkyBoxSceneNode::onAnimate(quarn::u32 timeMs) {
    if (m_sky)
        m_sky->onAnimate(timeMs);
}

const quarn::core::aabbox3df& CCustomSkyBoxSceneNode::getBoundingBox() const {
    // Static because the method returns a reference, which must outlive the call.
    static const quarn::core::aabbox3df NoBox(vector3df(0, 0, 0));
    return m_sky ? m_sky->getBoundingBox() : NoBox;
}

// Appends to m_meshes without clearing it, so render has to start from an empty list. The null
// check also covers a sky that failed to load.
void CCustomSkyBoxSceneNode::collectMeshes(ISceneNode* node) {
    if (!node)
        return;
    if (node->getType() == quarn::collada::asSceneNodeType(quarn::collada::ECSNT_MESH))
        m_meshes.push_back(node);
    for (ISceneNode* child : node->getChildren())
        collectMeshes(child);
}

void CCustomSkyBoxSceneNode::render(void*) {
    quarn::scene::CSceneManager* manager = getSceneManager();
    const quarn::scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    quarn::video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    // Returns before anything is collected, so the list stays empty for the next frame.
    if (!camera || !driver)
        return;
    collectMeshes(m_sky);
    // With the depth test off, a later mesh covers an earlier one, so the layer decides what lies
    // on top. The sort is not stable: meshes that overlap need different layers for a fixed order.
    std::sort(m_meshes.begin(), m_meshes.end(), [](const ISceneNode* a, const ISceneNode* b) {
        return a->getRenderingLayer() < b->getRenderingLayer();
    });
    const vector3df eye = camera->getAbsolutePosition();
    for (ISceneNode* node : m_meshes)
        drawMesh(node, eye, *driver);
    // Pointers left here would make the next render draw the same meshes twice.
    m_meshes.clear();
}

void CCustomSkyBoxSceneNode::drawMesh(ISceneNode* node, const vector3df& eye, quarn::video::IVideoDriver& driver) {
    // The cast relies on collectMeshes, which picks nodes by the mesh type code.
    const auto* meshNode = static_cast<const quarn::scene::IMeshSceneNode*>(node);
    const boost::intrusive_ptr<quarn::scene::IMesh> plain = meshNode->getMesh();
    auto* mesh = dynamic_cast<quarn::collada::IMesh*>(plain.get());
    // A copy, so the node's own matrix is untouched. A mesh at x = 10 with the camera at x = 200
    // is drawn at 210; rotation and scale stay as the file has them.
    quarn::core::matrix4 world = node->getAbsoluteTransformation();
    world[12] += eye.X;
    world[13] += eye.Y;
    world[14] += eye.Z;
    driver.setTransform(quarn::video::ETS_WORLD, world);
    if (!mesh)
        return;
    // The mesh tracks the preparation of 32 buffers; the sky draws no more.
    for (quarn::u32 i = 0; i < mesh->getMeshBufferCount() && i < quarn::collada::IMesh::MAX_PREPARED_BUFFERS; ++i) {
        const boost::intrusive_ptr<quarn::scene::CMeshBuffer> buffer = mesh->getMeshBuffer(i);
        // Preparation comes before the buffer's material and streams are used, and is skipped once
        // the mesh reports it done.
        if (!mesh->isBufferPrepared(i))
            mesh->onPrepareBufferForRendering(quarn::collada::EPBS_DRAW, &driver, i);
        const boost::intrusive_ptr<quarn::video::CMaterial> material = mesh->getMaterial(i);
        const boost::intrusive_ptr<quarn::video::CMaterialVertexAttributeMap> map =
            mesh->getMaterialVertexAttributeMap(i);
        // The attribute map is looked up by technique, so it is used only when there is a material
        // to give one.
        const quarn::u8 technique = material ? material->getTechnique() : quarn::video::IVideoDriver::NO_TECHNIQUE;
        driver.setMaterial(material, technique, map && material ? &map->get(technique, 0) : nullptr);
        // Read after setMaterial and put back after the draw, so that switching the test off does
        // not leak into what the driver draws next.
        const bool depthTest = driver.getDepthTestEnable();
        driver.setDepthTestEnable(false);
        if (buffer && buffer->getVertexStreams())
            driver.draw(*buffer->getVertexStreams(), buffer->getPrimitiveStream(), nullptr, buffer.get());
        driver.setDepthTestEnable(depthTest);
    }
}
