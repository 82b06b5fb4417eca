#pragma once

#include <cstddef>

class CLevel;

namespace quarn {
namespace scene {
class CSceneManager;
class ISceneNode;
} // namespace scene
} // namespace quarn

// The level's game objects in a frame's scene. Their nodes are built by the
// installed game-object host (CGameObjectSceneHost) as the level spawns and
// binds its objects, and put in the scene under the host's group; a frame
// shows that group under its parent for its update and drawing only (Sync
// to Hide), so that two frames of the same level never draw its objects
// twice. Hiding rather than taking the group out keeps its subtree's
// matrices from being rebuilt every frame; a hidden group is neither
// animated nor drawn. Without an installed host nothing is shown.
// The level objects' procedural bodies (box, cylinder, plane) never queue
// themselves: the host's group, as the frame's walk registers it, puts
// each visible, unculled one in the frame's lists (QueueGeometry), its
// opaque faces with the opaque material and its translucent ones with the
// blended one, so that they sort into the solid and the transparent passes
// with everything else. Main thread.
class CLevelModels {
public:
    CLevelModels() {}
    CLevelModels(const CLevelModels&) = delete;
    CLevelModels& operator=(const CLevelModels&) = delete;
    ~CLevelModels();

    // Shows the host's group under parent. Nothing without a parent or a host.
    void Sync(quarn::scene::ISceneNode* parent);
    // Hides the group until the next Sync.
    void Hide();
    // Takes the group out of the scene when this frame put it there.
    void Detach();
    // Queues the procedural nodes right under group into the frame the
    // scene is registering (from the group's own registration); returns
    // how many entries it queued.
    static int QueueGeometry(quarn::scene::CSceneManager& scene, const quarn::scene::ISceneNode& group);
    // The group the nodes hang under; null without a host.
    const quarn::scene::ISceneNode* GetGroup() const;

    // The number of the level's entities whose game object has a node.
    static size_t GetCount(const CLevel& level);
    // The scene node of the entity's game object, or null.
    static quarn::scene::ISceneNode* GetNode(const CLevel& level, int entityId);

private:
    quarn::scene::ISceneNode* m_parent = nullptr;
};
