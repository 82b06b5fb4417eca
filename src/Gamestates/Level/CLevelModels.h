#pragma once

#include <map>
#include <set>
#include <string>

class Entity;
class Game;

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The level's entities in its scene until their game objects draw them:
// one model node per entity, built from its template's model file through
// the game's Collada factory, placed at the entity's position. The nodes
// hang under one group node of this object's, which stays in the scene
// but is shown only while a frame that owns it draws (Sync to Hide), so
// that two frames of the same level never draw its entities twice. Hiding
// rather than taking the group out keeps its subtree's matrices from being
// rebuilt every frame; a hidden group is neither animated nor drawn. Sync builds the
// nodes of new entities, moves every node to its entity and lets go of the
// nodes of entities that are gone. A template with no model, or a model
// that cannot be read, is logged once and its entities draw nothing.
// Once every entity has its node, a frame allocates nothing. Main thread.
class CLevelModels {
public:
    CLevelModels();
    CLevelModels(const CLevelModels&) = delete;
    CLevelModels& operator=(const CLevelModels&) = delete;
    ~CLevelModels();

    // Brings the nodes in line with the match and shows the group under
    // parent. Nothing without a parent, a driver or an entity manager.
    void Sync(const Game& game, quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver);
    // Hides the group until the next Sync.
    void Hide();
    // Takes the group out of the scene.
    void Detach();
    // The group the nodes hang under.
    const quarn::scene::ISceneNode* GetGroup() const { return m_group; }
    // Lets every node go.
    void Clear();

    size_t GetCount() const { return m_nodes.size(); }
    // The node of the entity, or null.
    quarn::scene::ISceneNode* GetNode(int entityId) const;

    // The model file the entity's template names in the match's database;
    // empty when there is none.
    static std::string ModelFileOf(const Game& game, const Entity& entity);

private:
    quarn::scene::ISceneNode* m_group;
    struct SNode {
        quarn::scene::ISceneNode* node;
        unsigned seen; // the last Sync that found its entity
    };
    std::map<int, SNode> m_nodes;
    unsigned m_sync = 0;
    std::set<std::string> m_refused;
};
