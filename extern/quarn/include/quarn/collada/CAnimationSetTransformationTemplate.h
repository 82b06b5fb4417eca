#pragma once

#include "quarn/collada/IAnimationSetTemplate.h"

namespace quarn {
namespace collada {

// A template of the position, rotation and scale of every node of a tree:
// three entries a node, a node before its children.
class CAnimationSetTransformationTemplate : public IAnimationSetTemplate {
public:
    // Matches when channel's target is an entry's node and its type
    // (1 to 13) falls in the entry's group.
    bool isAnimationExist(const db::SChannelRecord& channel) override;
    bool getDefaultValue(const db::SChannelRecord& channel, const void*& value) const override;

    // The node and its Collada node descendants. A node without an id
    // cannot be a target and adds nothing (its children still do).
    void addTransformationTargets(const CSceneNode* node);
    // The node record of database and its child records.
    void addTransformationTargets(const CColladaDatabase& database, const db::SNodeRecord& node);
    // The top-level nodes of every visual scene of database, in order.
    void addTransformationTargets(const CColladaDatabase& database);

private:
    void addEntries(const CSceneNode* node, const char* target, const CColladaDatabase& database);
};

} // namespace collada
} // namespace quarn
