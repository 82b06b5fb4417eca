/*
 * Gives the manager's root node its type code and passes attribute reading and writing on to the
 * node's scene manager; on a node that has no manager yet, both calls do nothing.
 */
#include "CSceneManagerRootNode.h"

#include "quarn/scene/CSceneManager.h"

namespace quarn {
namespace scene {

namespace {
const E_SCENE_NODE_TYPE RootNodeType = (E_SCENE_NODE_TYPE)makeSceneNodeTypeCode('s', 'm', 'g', 'r');
// The first character sits in the lowest byte: 0x72676d73 is 1919380851.
static_assert(makeSceneNodeTypeCode('s', 'm', 'g', 'r') == 1919380851u, "the root's type is \"smgr\"");
} // namespace

CSceneManagerRootNode::CSceneManagerRootNode() : CEmptySceneNode(-1) {}

E_SCENE_NODE_TYPE CSceneManagerRootNode::getType() const { return RootNodeType; }

void CSceneManagerRootNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    if (getSceneManager())
        getSceneManager()->serializeAttributes(out, options);
}

void CSceneManagerRootNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (getSceneManager())
        getSceneManager()->deserializeAttributes(in, options);
}

} // namespace scene
} // namespace quarn
