// The game's scene manager: the engine's frame, culled against the frustum
// list the global root hands over each frame, with the refraction layer
// kept for a pass of its own after the post effects, and the front end's
// model displays drawn with a camera of their own.
//
// The frustum list is a borrowed pointer: the global root's own list from
// its first registration on (the root lives as long as the manager), a
// list on DrawMenuScene's stack while the displays register, then null
// again. Refraction entries hold their node and material until the lists
// are emptied, which every drawAllRefraction does, drawing or not.
#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/IGameSceneHooks.h"
#include "Quarn/SceneManager/IMenuDisplay.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/video/driver/IVideoDriver.h"

using quarn::core::aabbox3df;
using quarn::core::vector3df;
using quarn::scene::ICameraSceneNode;
using quarn::scene::ISceneNode;
using quarn::scene::SViewFrustum;

const float CHaldenSceneManager::MenuCameraFov = 0.7853982f;
const float CHaldenSceneManager::MenuCameraNear = 20.f;
const float CHaldenSceneManager::MenuCameraFar = 10000.f;

namespace {
namespace haldenScene {

bool cullsByBox(int type) {
    return type == quarn::scene::ECT_BOX || type == quarn::scene::ECT_FRUSTUM_BOX ||
           type == quarn::scene::ECT_FRUSTUM_BOX_3;
}

// Touching counts as overlapping; written as "inside" so that a NaN culls.
bool boxesOverlap(const aabbox3df& box, const aabbox3df& view) {
    return box.MinEdge.X <= view.MaxEdge.X && box.MinEdge.Y <= view.MaxEdge.Y && box.MinEdge.Z <= view.MaxEdge.Z &&
           box.MaxEdge.X >= view.MinEdge.X && box.MaxEdge.Y >= view.MinEdge.Y && box.MaxEdge.Z >= view.MinEdge.Z;
}

// The corner nearest the plane's inner side is not outside it.
bool cornerInside(const aabbox3df& box, const quarn::core::plane3df& plane) {
    const vector3df corner(plane.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X,
                           plane.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y,
                           plane.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z);
    return plane.Normal.dotProduct(corner) + plane.D <= 0;
}

} // namespace haldenScene
} // namespace

CHaldenSceneManager::CHaldenSceneManager(quarn::video::IVideoDriver* driver,
                                         const boost::intrusive_ptr<quarn::io::IFileSystem>& fileSystem,
                                         quarn::gui::ICursorControl* cursorControl,
                                         quarn::scene::IMeshCache* meshCache,
                                         quarn::gui::IGUIEnvironment* guiEnvironment)
    : CSceneManager(driver, fileSystem, cursorControl, meshCache, guiEnvironment),
      m_globalRoot(new CGlobalRootSceneNode(0)),
      m_menuCamera(new quarn::scene::CCameraSceneNode(-1, vector3df(0, 0, 0), vector3df(0, 0, 100), false)) {
    // The manager keeps its creation reference; the scene root takes another.
    getRootSceneNode()->addChild(m_globalRoot);
}

CHaldenSceneManager::~CHaldenSceneManager() {
    m_globalRoot->drop();
    if (m_menuCamera->getParent())
        m_menuCamera->remove();
    m_menuCamera->drop();
    releaseRefraction();
    m_frustums = nullptr;
}

void CHaldenSceneManager::drawAll(ISceneNode* node) {
    if (!getVideoDriver())
        return;
    CSceneManager::drawAll(node);
    if (m_hooks)
        m_hooks->DrawFrameOverlays(*getVideoDriver());
}

bool CHaldenSceneManager::registerNodeForRendering(ISceneNode* node,
                                                   const boost::intrusive_ptr<quarn::video::CMaterial>& material,
                                                   void* renderData, quarn::scene::E_SCENE_NODE_RENDER_PASS pass,
                                                   const vector3df* position, quarn::s32 layer) {
    using namespace quarn::scene;
    const bool refractionPass = pass == ESNRP_AUTOMATIC || pass == ESNRP_SOLID || pass == ESNRP_TRANSPARENT;
    if (!node || !refractionPass || node->getRenderingLayer() != REFRACTION_LAYER)
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    const SDefaultNodeEntry entry{node, renderData, material, layer == NodeLayer ? node->getRenderingLayer() : layer};
    const bool solid = pass == ESNRP_SOLID || (pass == ESNRP_AUTOMATIC && isCompiling());
    (solid ? m_solidRefraction : m_transparentRefraction).push_back(entry);
    node->grab();
    m_refractionHeld.push_back(node);
    return true;
}

void CHaldenSceneManager::setupCamera() {
    CSceneManager::setupCamera();
    if (m_hooks)
        m_hooks->OnCameraSetUp();
}

void CHaldenSceneManager::clear() {
    for (IMenuDisplay* display : m_menuDisplays)
        if (display)
            display->Clear();
    m_globalRoot->removeAll();
    CSceneManager::clear();
    getRootSceneNode()->addChild(m_globalRoot);
}

bool CHaldenSceneManager::FrustumAccepts(const SViewFrustum& frustum, const aabbox3df& box, int cullingType) {
    using namespace haldenScene;
    if (!boxesOverlap(box, frustum.BoundingBox))
        return false;
    if (cullingType == quarn::scene::ECT_FRUSTUM_BOX) {
        for (int i = 0; i < SViewFrustum::EP_COUNT; ++i)
            if (!cornerInside(box, frustum.Planes[i]))
                return false;
    } else if (cullingType == quarn::scene::ECT_FRUSTUM_BOX_3) {
        static const SViewFrustum::E_PLANE Reduced[] = {SViewFrustum::EP_FAR, SViewFrustum::EP_LEFT,
                                                        SViewFrustum::EP_RIGHT};
        for (SViewFrustum::E_PLANE plane : Reduced)
            if (!cornerInside(box, frustum.Planes[plane]))
                return false;
    }
    return true;
}

bool CHaldenSceneManager::isCulled(const ISceneNode* node) const {
    if (!isCullingEnabled())
        return false;
    const int type = node->getAutomaticCulling();
    if (!haldenScene::cullsByBox(type))
        return false;
    const aabbox3df& box = node->getTransformedBoundingBox();
    if (!m_frustums) {
        // Before the global root's first registration: the camera's own
        // three-plane test, whatever the node's type.
        return getActiveCamera() != nullptr && CSceneManager::isCulled(box, quarn::scene::ECT_FRUSTUM_BOX_3);
    }
    for (const SViewFrustum& frustum : *m_frustums)
        if (FrustumAccepts(frustum, box, type))
            return false;
    return true;
}

void CHaldenSceneManager::drawAllRefraction(bool draw) {
    using namespace quarn::scene;
    if (draw && (!m_solidRefraction.empty() || !m_transparentRefraction.empty())) {
        if (ICameraSceneNode* camera = getActiveCamera())
            camera->onRegisterSceneNode();
        drawCameraPass();
        drawInSolidOrder(m_solidRefraction, ESNRP_SOLID);
        drawInSolidOrder(m_transparentRefraction, ESNRP_SOLID);
    }
    clearCameraPass();
    releaseRefraction();
}

void CHaldenSceneManager::releaseRefraction() {
    m_solidRefraction.clear();
    m_transparentRefraction.clear();
    // A node's last drop may run code that registers another one.
    while (!m_refractionHeld.empty()) {
        ISceneNode* node = m_refractionHeld.back();
        m_refractionHeld.pop_back();
        node->drop();
    }
}

ICameraSceneNode* CHaldenSceneManager::enterMenuCamera() {
    ICameraSceneNode* previous = getActiveCamera();
    if (previous)
        previous->grab();
    m_menuCamera->setUpVector(vector3df(0, 0, 1));
    m_menuCamera->setFOV(MenuCameraFov);
    m_menuCamera->setPosition(vector3df(0, 0, 0));
    m_menuCamera->setTarget(vector3df(0, 1, 0));
    m_menuCamera->setFarValue(MenuCameraFar);
    m_menuCamera->setNearValue(MenuCameraNear);
    if (m_menuCamera->getParent() != getRootSceneNode())
        getRootSceneNode()->addChild(m_menuCamera);
    setActiveCamera(m_menuCamera);
    return previous;
}

void CHaldenSceneManager::restoreCamera(ICameraSceneNode* previous) {
    setActiveCamera(previous);
    if (previous)
        previous->drop();
    m_menuCamera->remove();
}

void CHaldenSceneManager::UpdateMenuScene(int timeMs) {
    ICameraSceneNode* previous = enterMenuCamera();
    const quarn::u32 time = timeMs > 0 ? quarn::u32(timeMs) : 0u;
    m_menuCamera->onAnimate(time);
    for (IMenuDisplay* display : m_menuDisplays)
        if (display && display->IsActive())
            display->Update(timeMs);
    restoreCamera(previous);
}

void CHaldenSceneManager::DrawMenuScene() {
    quarn::video::IVideoDriver* driver = getVideoDriver();
    if (!driver)
        return;
    driver->beginScene();
    driver->clearBuffers(CLEAR_DEPTH);
    ICameraSceneNode* previous = enterMenuCamera();
    // The engine's set-up only: the menus have no terrain window.
    CSceneManager::setupCamera();
    std::vector<SViewFrustum> frustums(1, *m_menuCamera->getViewFrustum());
    m_frustums = &frustums;
    driver->setTransform(quarn::video::ETS_WORLD, quarn::core::matrix4());
    for (IMenuDisplay* display : m_menuDisplays) {
        ISceneNode* centre = display && display->IsActive() ? display->GetNode() : nullptr;
        if (!centre)
            continue;
        centre->setVisible(true);
        registerSceneNodes(centre);
        centre->setVisible(false);
    }
    renderLists(driver);
    restoreCamera(previous);
    driver->endScene();
    m_frustums = nullptr;
}

void CHaldenSceneManager::SetMenuDisplay(int slot, IMenuDisplay* display) {
    if (slot >= 0 && slot < MENU_DISPLAYS)
        m_menuDisplays[slot] = display;
}

IMenuDisplay* CHaldenSceneManager::GetMenuDisplay(int slot) const {
    return slot >= 0 && slot < MENU_DISPLAYS ? m_menuDisplays[slot] : nullptr;
}
