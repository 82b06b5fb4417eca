/*
 * Keeps a list of the transformations an animation set should cover, one entry per target and
 * transformation group. The targets come from walking a scene node tree or the visual scenes of a
 * database. Channels are then matched against the entries, which remember that they were found,
 * and rest values are looked up through the databases the entries hold.
 */
#include "quarn/collada/CAnimationSetTransformationTemplate.h"

#include "quarn/collada/CSceneNode.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

// The transformation group of a channel type, 0 for types outside 1 to 13.
u32 groupOf(u32 type) {
    // Component types fold into their group, so a channel for one scale axis matches the same
    // entry as one for the whole scale. This relies on the values of a group lying side by side.
    if (type >= CColladaDatabase::ECT_SCALE && type <= CColladaDatabase::ECT_SCALE_Z)
        return CColladaDatabase::ECT_SCALE;
    if (type >= CColladaDatabase::ECT_ROTATION && type <= CColladaDatabase::ECT_ROTATION_ANGLE_LAST)
        return CColladaDatabase::ECT_ROTATION;
    if (type >= CColladaDatabase::ECT_POSITION && type <= CColladaDatabase::ECT_POSITION_Z)
        return CColladaDatabase::ECT_POSITION;
    return 0;
}

} // namespace

// Besides answering, this marks the matching entry as added. The search stops at the first match,
// so of two entries with the same target and group only the earlier one is marked.
bool CAnimationSetTransformationTemplate::isAnimationExist(const db::SChannelRecord& channel) {
    const char* target = channel ? channel.target() : 0;
    const u32 group = channel ? groupOf(channel.type()) : 0;
    if (!target || !group)
        return false;
    for (const std::unique_ptr<SAnimationTemplate>& entry : m_entries) {
        if (entry->group == group && std::strcmp(entry->target, target) == 0) {
            entry->added = true;
            return true;
        }
    }
    return false;
}

bool CAnimationSetTransformationTemplate::getDefaultValue(const db::SChannelRecord& channel,
                                                          const void*& value) const {
    value = 0;
    // The entry's own target and group are not compared here: the first entry whose database has a
    // value for the channel answers.
    for (const std::unique_ptr<SAnimationTemplate>& entry : m_entries)
        if (entry->database.getDefaultValue(channel, value))
            return true;
    return false;
}

void CAnimationSetTransformationTemplate::addEntries(const CSceneNode* node, const char* target,
                                                     const CColladaDatabase& database) {
    if (!target || !*target)
        return;
    for (u32 group : {u32(CColladaDatabase::ECT_POSITION), u32(CColladaDatabase::ECT_ROTATION),
                      u32(CColladaDatabase::ECT_SCALE)}) {
        std::unique_ptr<SAnimationTemplate> entry(new SAnimationTemplate());
        entry->group = group;
        entry->node = node;
        entry->target = target;
        entry->database = database;
        m_entries.push_back(std::move(entry));
    }
}

// A node without a record adds no entries itself, but its children are still visited. A child that
// is not a CSceneNode becomes null in the cast and is skipped with everything below it.
void CAnimationSetTransformationTemplate::addTransformationTargets(const CSceneNode* node) {
    if (!node)
        return;
    addEntries(node, node->getNodeRecord() ? node->getUID() : 0, node->getDatabase());
    for (const scene::ISceneNode* child : node->getChildren())
        addTransformationTargets(dynamic_cast<const CSceneNode*>(child));
}

void CAnimationSetTransformationTemplate::addTransformationTargets(const CColladaDatabase& database,
                                                                   const db::SNodeRecord& node) {
    if (!node)
        return;
    addEntries(0, node.id(), database);
    const SRecordArray children = node.children();
    for (u32 i = 0; i < children.count; ++i) {
        db::SNodeRecord child;
        // The array yields plain records, so the base part is assigned to get a typed node record.
        static_cast<SRecord&>(child) = children[i];
        addTransformationTargets(database, child);
    }
}

void CAnimationSetTransformationTemplate::addTransformationTargets(const CColladaDatabase& database) {
    const CDatabaseImage* image = database.getDatabaseImage();
    const u32 scenes = image ? image->getLibrary(db::EL_VISUAL_SCENES).count : 0;
    for (u32 s = 0; s < scenes; ++s) {
        const SRecordArray nodes = database.getVisualScene(s).nodes();
        for (u32 i = 0; i < nodes.count; ++i) {
            db::SNodeRecord node;
            static_cast<SRecord&>(node) = nodes[i];
            addTransformationTargets(database, node);
        }
    }
}

} // namespace collada
} // namespace quarn
