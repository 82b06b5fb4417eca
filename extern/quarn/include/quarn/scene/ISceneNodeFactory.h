#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/scene/ESceneNodeTypes.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace gui {
class ICursorControl;
}
namespace io {
class IFileSystem;
}
namespace scene {

class CSceneManager;
class ISceneNode;

// Makes scene nodes by type code or type name. A scene manager asks its
// factories newest first.
class ISceneNodeFactory : public virtual IReferenceCounted {
public:
    // With a parent, the parent owns the node and the pointer is borrowed;
    // without one the caller gets the creation reference. Null for a type
    // this factory does not make.
    virtual ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent = 0) = 0;
    virtual ISceneNode* addSceneNode(const c8* typeName, ISceneNode* parent = 0) = 0;

    virtual u32 getCreatableSceneNodeTypeCount() const = 0;
    // ESNT_UNKNOWN when index is not below the count.
    virtual E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32 index) const = 0;
    // Null when index is not below the count.
    virtual const c8* getCreateableSceneNodeTypeName(u32 index) const = 0;
    // Null for a type this factory does not know.
    virtual const c8* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const = 0;
};

// The factory every scene manager registers first, a CDefaultSceneNodeFactory
// (count 1, the caller's). The manager and the cursor control are borrowed.
ISceneNodeFactory* createDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                                                 const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

} // namespace scene
} // namespace quarn
