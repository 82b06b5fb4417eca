#pragma once

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/collada/IObject.h"
#include "quarn/scene/CCameraSceneNode.h"

namespace quarn {
namespace collada {

// The engine's camera set up once from a camera record. A camera with a
// target node follows it each frame; without one it looks 100 units along
// its own -Z axis.
class CCameraSceneNode : public scene::CCameraSceneNode, public collada::IObject {
public:
    // Up vector from the file's up axis; perspective records give the
    // vertical field of view matching their horizontal one, orthographic
    // ones the magnification over the aspect ratio. A record whose aspect
    // ratio is not a positive number keeps the engine camera's field of
    // view and magnification (logged).
    CCameraSceneNode(const CColladaDatabase& database, const db::SCameraRecord& record);
    // Gives the target node back.
    ~CCameraSceneNode() override;

    // Aims at the target node, or along -Z without one, then registers as
    // the engine camera does.
    bool onRegisterSceneNode() override;
    const c8* getUID() const override;
    scene::E_SCENE_NODE_TYPE getType() const override;
    const scene::ISceneNode* getTargetNode() const override;
    scene::ISceneNode* getTargetNode() override;
    // Holds a reference to the node (null for none), giving the previous one back.
    void setTargetNode(scene::ISceneNode* node);

    const db::SCameraRecord& getCameraRecord() const { return m_record; }

private:
    scene::ISceneNode* m_targetNode;
    db::SCameraRecord m_record;
};

} // namespace collada
} // namespace quarn
