#pragma once

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/SViewFrustum.h"

#include <vector>

class CGlobalRootSceneNode;
class IGameSceneHooks;
class IMenuDisplay;

namespace quarn {
namespace scene {
class CCameraSceneNode;
}
} // namespace quarn

// The scene manager the whole game draws through (g_sceneManager): the
// engine's frame with five changes.
//  - A permanent "GlobalRoot" node under the scene root holds everything a
//    level makes; clear() empties it but keeps it.
//  - Culling tests a node against every frustum of the frustum list the
//    global root hands over each frame, not the camera alone. Only culling
//    types 1 (box), 2 (frustum box) and 8 (three planes) ever cull; before
//    the first registration the active camera's three-plane test stands in
//    for all three, and a list in force but empty culls all three.
//  - Nodes on the refraction layer (10000) registered for pass 3, 4 or 8
//    are kept out of the engine's lists and drawn (or dropped) later by
//    drawAllRefraction, after the post-effect stage of the level's frame.
//  - Camera set-up also refreshes the local player's visible terrain
//    window, and the frame ends with the level's in-world overlays, both
//    through the level's hooks (IGameSceneHooks) when it installs them.
//  - It updates and draws the front end's model displays with a private
//    menu camera (UpdateMenuScene, DrawMenuScene).
// Call order of a level frame: drawAll, hasRefractionObjects,
// drawAllRefraction(true or false). Main thread only.
class CHaldenSceneManager : public quarn::scene::CSceneManager {
public:
    enum {
        REFRACTION_LAYER = 10000,
        MENU_DISPLAYS = 3,
        // The depth bit of the driver's clearBuffers flags.
        CLEAR_DEPTH = 2
    };
    // The menu camera's view (the game camera's near and far planes).
    static const float MenuCameraFov;  // pi / 4
    static const float MenuCameraNear; // 20
    static const float MenuCameraFar;  // 10000

    // As the engine's manager; builds the global root and the menu camera.
    CHaldenSceneManager(quarn::video::IVideoDriver* driver,
                        const boost::intrusive_ptr<quarn::io::IFileSystem>& fileSystem,
                        quarn::gui::ICursorControl* cursorControl = 0, quarn::scene::IMeshCache* meshCache = 0,
                        quarn::gui::IGUIEnvironment* guiEnvironment = 0);
    ~CHaldenSceneManager() override;

    // The engine's frame from node (the whole scene when null) with this
    // manager's camera set-up and culling, then the level's overlays.
    // Nothing without a video driver.
    void drawAll(quarn::scene::ISceneNode* node = 0) override;
    using quarn::scene::CSceneManager::drawAll;
    // Refraction-layer nodes of pass 3, 4 or 8 go to the refraction lists
    // (layer NodeLayer stored as the node's own layer); the rest to the
    // engine's lists.
    bool registerNodeForRendering(quarn::scene::ISceneNode* node,
                                  const boost::intrusive_ptr<quarn::video::CMaterial>& material, void* renderData,
                                  quarn::scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const quarn::core::vector3df* position = 0, quarn::s32 layer = NodeLayer) override;
    // The engine's set-up, then the hooks' terrain window refresh.
    void setupCamera() override;
    // Empties the menu displays, the global root and the scene; the global
    // root stays (with no children) under the scene root.
    void clear() override;
    // True when the node is to be skipped this frame (rules above). The
    // engine's registration walk asks it; game objects ask it in their
    // update too.
    bool isCulled(const quarn::scene::ISceneNode* node) const override;

    // True when the solid refraction list holds an entry (the transparent
    // one is not asked).
    bool hasRefractionObjects() const { return !m_solidRefraction.empty(); }
    // With draw: the camera pass, then the solid and the transparent
    // refraction lists in the solid order (pass 4). Always empties them.
    void drawAllRefraction(bool draw);

    // Updates every active menu display with the menu camera active (the
    // level's camera is put back after).
    void UpdateMenuScene(int timeMs);
    // Draws every active menu display over what the frame drew: a scene of
    // its own with only the depth buffer cleared, the menu camera and its
    // frustum, the displays' subtrees only.
    void DrawMenuScene();
    // Slot 0 campaign carousel, 1 faction carousel, 2 none; null empties a
    // slot. Not owned. Out-of-range slots are ignored.
    void SetMenuDisplay(int slot, IMenuDisplay* display);
    IMenuDisplay* GetMenuDisplay(int slot) const;

    // The level's frame hooks, not owned; null removes them.
    void SetHooks(IGameSceneHooks* hooks) { m_hooks = hooks; }
    IGameSceneHooks* GetHooks() const { return m_hooks; }

    CGlobalRootSceneNode* GetGlobalRoot() const { return m_globalRoot; }
    quarn::scene::CCameraSceneNode* GetMenuCamera() const { return m_menuCamera; }
    // Null until the global root first registers; the global root's list
    // after that, a temporary one while DrawMenuScene runs.
    const std::vector<quarn::scene::SViewFrustum>* GetFrustumList() const { return m_frustums; }
    // Called by the global root as it registers.
    void SetFrustumList(const std::vector<quarn::scene::SViewFrustum>* frustums) { m_frustums = frustums; }

    // Whether a frustum accepts a box for a culling type (1, 2 or 8): the
    // boxes overlap on all three axes (touching counts), and for type 2
    // every plane, for type 8 planes 0, 2 and 3, has the box's corner on
    // its inner side not outside.
    static bool FrustumAccepts(const quarn::scene::SViewFrustum& frustum, const quarn::core::aabbox3df& box,
                               int cullingType);

private:
    void releaseRefraction();
    // The menu camera set up under the scene root as the active camera;
    // the camera it replaced comes back with restoreCamera.
    quarn::scene::ICameraSceneNode* enterMenuCamera();
    void restoreCamera(quarn::scene::ICameraSceneNode* previous);

    IMenuDisplay* m_menuDisplays[MENU_DISPLAYS] = {};
    CGlobalRootSceneNode* m_globalRoot;
    const std::vector<quarn::scene::SViewFrustum>* m_frustums = nullptr;
    std::vector<SDefaultNodeEntry> m_solidRefraction;
    std::vector<SDefaultNodeEntry> m_transparentRefraction;
    // The nodes of the refraction entries, held until the lists empty, so a
    // node that leaves the scene after registering is still safe to draw.
    std::vector<quarn::scene::ISceneNode*> m_refractionHeld;
    quarn::scene::CCameraSceneNode* m_menuCamera;
    IGameSceneHooks* m_hooks = nullptr;
};
