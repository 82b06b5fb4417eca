#pragma once

#include <vector>

namespace quarn {
namespace scene {
class CBatchSceneNode;
class CSceneManager;
class ISceneNode;
} // namespace scene
} // namespace quarn

// The level's static batch: the nodes of the level file's static decoration
// drawn once into the scene manager's batch-recording driver, in world
// space, as one batch scene node that hangs where the objects hung (the
// game-object host's group, so that the level's frame shows and hides it
// with them). Each draw call of the sources becomes one segment (no
// clustering); batches fill until an append buffer is full.
// What cannot go into the batch stays out of it whole: a source holding a
// procedural body (those never draw themselves, so the recording would miss
// them) or a node of the refraction layer (drawn by a pass of its own) is
// never compiled, and a source with geometry the recording driver
// refuses (it logs which) is dropped and the rest compiled again, so that no
// source is drawn both by the batch and by its own nodes. A new compile
// replaces the batch; nothing of it is saved. Main thread, between frames.
class CLevelStaticBatch {
public:
    CLevelStaticBatch() = default;
    CLevelStaticBatch(const CLevelStaticBatch&) = delete;
    CLevelStaticBatch& operator=(const CLevelStaticBatch&) = delete;
    ~CLevelStaticBatch() { Release(); }

    // Compiles the sources (each a subtree of parent, visible) in the scene
    // and hangs the batch under parent; for each source whether the batch
    // holds it. The sources stay where they are: taking the held ones out
    // is the caller's. Nothing is held without a scene or a parent; the
    // scene's culling is off for the compile and as it was after it.
    std::vector<bool> Compile(quarn::scene::CSceneManager& scene, quarn::scene::ISceneNode& parent,
                              const std::vector<quarn::scene::ISceneNode*>& sources);
    // Takes the batch out of the scene and lets it go.
    void Release();

    // Null until a compile held a source.
    quarn::scene::CBatchSceneNode* GetNode() const { return m_node; }

private:
    quarn::scene::CBatchSceneNode* m_node = nullptr;
};
