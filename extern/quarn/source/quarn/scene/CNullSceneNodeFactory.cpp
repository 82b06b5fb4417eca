#include "quarn/scene/ISceneNodeFactory.h"

namespace quarn {
namespace scene {

namespace {

// The default factory before the standard node types exist: it lists none
// and makes none, so a manager's addSceneNode answers null until a factory
// that knows the type is registered.
class CNullSceneNodeFactory : public ISceneNodeFactory {
public:
    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE, ISceneNode*) override { return 0; }
    ISceneNode* addSceneNode(const c8*, ISceneNode*) override { return 0; }
    u32 getCreatableSceneNodeTypeCount() const override { return 0; }
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32) const override { return ESNT_UNKNOWN; }
    const c8* getCreateableSceneNodeTypeName(u32) const override { return 0; }
    const c8* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE) const override { return 0; }
};

} // namespace

ISceneNodeFactory* createDefaultSceneNodeFactory(CSceneManager*, gui::ICursorControl*,
                                                 const boost::intrusive_ptr<io::IFileSystem>&) {
    return new CNullSceneNodeFactory();
}

} // namespace scene
} // namespace quarn
