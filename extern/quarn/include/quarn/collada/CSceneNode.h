#pragma once

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/collada/IObject.h"
#include "quarn/scene/CEmptySceneNode.h"

namespace quarn {
namespace collada {

// The plain node of a scene built from a database: one node record's name,
// transform and identifiers in the scene graph. Draws nothing; the database
// hangs the record's instances and child nodes under it. The record is
// borrowed from the file, which the handle keeps loaded.
class CSceneNode : public scene::CEmptySceneNode, public collada::IObject {
public:
    // Id -1. Name, position, rotation and scale come from the record when
    // there is one; visibility and children are the builder's business.
    CSceneNode(const CColladaDatabase& database, const db::SNodeRecord& record);
    ~CSceneNode() override;

    // The record's id and scope id; "" without a record.
    const c8* getUID() const override;
    const c8* getScopeID() const override;
    // The record's user-property record, and the text it starts with; null
    // without one.
    const void* getUserProperty() const override;
    const c8* getUserPropertyStr() const override;
    scene::E_SCENE_NODE_TYPE getType() const override;
    // Back to the record's transform (a node without one keeps its own);
    // recursive resets every child, whatever its type.
    void resetTransform(bool recursive) override;
    // The box computeBoundingBox leaves, (-1, -1, -1) to (1, 1, 1) before.
    const core::aabbox3df& getBoundingBox() const override;

    // The node's box from its mesh and Collada node children, each in the
    // node's space (bottom-up through Collada nodes). Other children count
    // for nothing; with none that counts the box stays as it was.
    virtual void computeBoundingBox();
    // The world box of the meshes below into box; false, box untouched,
    // when there are none.
    bool computeBoundingBox(core::aabbox3df& box) const;

    const db::SNodeRecord& getNodeRecord() const { return m_record; }

protected:
    void setBoundingBox(const core::aabbox3df& box);

    // Mesh node kinds whose boxes count for a parent's box.
    static bool isMeshNodeType(u32 type);
    // The child as a Collada node when it is one.
    static const CSceneNode* asColladaNode(const scene::ISceneNode* node);
    static CSceneNode* asColladaNode(scene::ISceneNode* node);

private:
    void applyRecordTransform();

    db::SNodeRecord m_record;
    core::aabbox3df m_ownBox;
};

} // namespace collada
} // namespace quarn
