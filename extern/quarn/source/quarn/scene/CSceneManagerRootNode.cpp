#include "CSceneManagerRootNode.h"

namespace quarn {
namespace scene {

namespace {
const E_SCENE_NODE_TYPE RootNodeType = (E_SCENE_NODE_TYPE)makeSceneNodeTypeCode('s', 'm', 'g', 'r');
static_assert(makeSceneNodeTypeCode('s', 'm', 'g', 'r') == 1919380851u, "the root's type is \"smgr\"");
} // namespace

CSceneManagerRootNode::CSceneManagerRootNode() : CEmptySceneNode(-1) {}

E_SCENE_NODE_TYPE CSceneManagerRootNode::getType() const { return RootNodeType; }

} // namespace scene
} // namespace quarn
