#pragma once

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/collada/IObject.h"
#include "quarn/scene/CCameraSceneNode.h"

namespace quarn {
namespace collada {

// The engine's camera set up once from a camera record. A camera with a
// target node follows it each frame; without one it looks 100 units along
// its own -Z axis. A target among the camera's own ancestors (or the camera
// itself) keeps it alive already, so it is held without a reference (a
// reference would close a cycle and keep the scene and its file for good)
// and is dropped as soon as it is no longer one of them.
class CCameraSceneNode : public scene::CCameraSceneNode, public collada::IObject {
public:
    // Up vector from the file's up axis; perspective records give the
    // vertical field of view matching their horizontal one, orthographic
    // ones the magnification over the aspect ratio. A record whose aspect
    // ratio is not a positive number keeps the engine camera's field of
    // view and magnification (logged).
    CCameraSceneNode(const CColladaDatabase& database, const db::SCameraRecord& record);
    // Gives the target node back when it holds one.
    ~CCameraSceneNode() override;

    // Aims at the target node, or along -Z without one, then registers as
    // the engine camera does.
    bool onRegisterSceneNode() override;
    const c8* getUID() const override;
    scene::E_SCENE_NODE_TYPE getType() const override;
    // Null once an unheld target has left the camera's ancestors.
    const scene::ISceneNode* getTargetNode() const override;
    scene::ISceneNode* getTargetNode() override;
    // Aims at node (null for none), holding a reference unless node is the
    // camera or one of its ancestors; the previous target is given back.
    void setTargetNode(scene::ISceneNode* node);

    const db::SCameraRecord& getCameraRecord() const { return m_record; }

private:
    // True when node is this camera or lies on its way up to the root.
    bool isSelfOrAncestor(const scene::ISceneNode* node) const;
    // Brings the hold in line with where the target now is: a held target
    // that became an ancestor is let go, an unheld one that left is forgotten.
    void refreshTarget();

    scene::ISceneNode* m_targetNode;
    bool m_targetHeld = false;
    db::SCameraRecord m_record;
};

} // namespace collada
} // namespace quarn
