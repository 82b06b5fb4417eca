#pragma once

#include "quarn/scene/ISceneNode.h"

#include <vector>

namespace quarn {
namespace collada {
class CRootSceneNode;
}
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The level's sky: the scene of a binary Collada file, kept out of the scene
// graph and drawn by this node in the sky-box pass around the camera, with
// the depth test off. Only the camera's position moves the sky; its
// orientation, rotation and scale come from the sky file alone. Every mesh
// of the sky scene is drawn, hidden ones too, the lowest rendering layer
// first. The node is never culled. A file that cannot be read leaves a node
// that draws nothing (the resource manager logs the file). The sky file's
// animation, when it has one, loops from construction on. Main thread.
class CCustomSkyBoxSceneNode : public quarn::scene::ISceneNode {
public:
    // The sky scene built with the driver through the game's Collada factory.
    CCustomSkyBoxSceneNode(const char* fileName, int id, quarn::video::IVideoDriver* driver);
    ~CCustomSkyBoxSceneNode() override;

    // Registers for the sky-box pass while visible; always true.
    bool onRegisterSceneNode() override;
    // Animates the sky scene only (not this node's animators or children).
    void onAnimate(quarn::u32 timeMs) override;
    void render(void* renderData) override;
    // The sky scene's box; an empty box at the origin without one.
    const quarn::core::aabbox3df& getBoundingBox() const override;
    quarn::scene::E_SCENE_NODE_TYPE getType() const override { return quarn::scene::ESNT_SKY_BOX; }
    // A sky is never cloned: null.
    quarn::scene::ISceneNode* clone() override { return nullptr; }

    // Null when the file could not be read.
    quarn::collada::CRootSceneNode* getSkyScene() const { return m_sky; }

private:
    // The sky scene's mesh nodes, depth first, the node before its children.
    void collectMeshes(quarn::scene::ISceneNode* node);
    void drawMesh(quarn::scene::ISceneNode* node, const quarn::core::vector3df& cameraPosition,
                  quarn::video::IVideoDriver& driver);

    quarn::collada::CRootSceneNode* m_sky = nullptr;
    // Rebuilt, drawn and emptied by every render; its storage stays.
    std::vector<quarn::scene::ISceneNode*> m_meshes;
};
