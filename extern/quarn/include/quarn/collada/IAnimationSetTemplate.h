#pragma once

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/database/databaseRecords.h"

#include <memory>
#include <vector>

namespace quarn {
namespace collada {

class CSceneNode;
class IAnimationTrackEx;

// One value a template covers: a transformation group (position, rotation
// or scale) of one node. The node's id and database are copied when the
// entry is made, so the entry never reads the node again and keeps the
// database, where the rest values lie, loaded.
struct SAnimationTemplate {
    // An animation or a channel of the template already covers the entry.
    bool added = false;
    // ECT_POSITION, ECT_ROTATION or ECT_SCALE.
    u32 group = 0;
    // The scene node the entry was made from; null for a template built
    // from a database. Not dereferenced.
    const CSceneNode* node = 0;
    // The node's id (inside database's image) and the database that holds
    // its rest values.
    const char* target = 0;
    CColladaDatabase database;
    // The channel addChannels made for the entry (null before); its bytes
    // are channelBytes and stay where they are while the template lives.
    db::SChannelRecord channel;
    u8 channelBytes[db::ERS_CHANNEL] = {};
};

// The targets an animation set covers whether or not its databases animate
// them, and where their rest values come from. The set attaches it before
// compile: only animations the template accepts are registered, and every
// entry no animation covers gets a channel of its own. Channels handed to
// the set point into the entries, so the template must outlive every use
// of the compiled set (the set keeps it until it dies).
class IAnimationSetTemplate {
public:
    virtual ~IAnimationSetTemplate() {}

    // Whether channel drives an entry; marks that entry covered.
    virtual bool isAnimationExist(const db::SChannelRecord& channel) = 0;
    // A rest value for channel from the entries' databases; false, value
    // null, when none has one.
    virtual bool getDefaultValue(const db::SChannelRecord& channel, const void*& value) const = 0;

    // Clears every entry's covered mark; channels already made stay made.
    void setUnAdded();
    // Appends a channel and its track for every entry not yet covered.
    void addChannels(std::vector<db::SChannelRecord>& channels, std::vector<IAnimationTrackEx*>& tracks);

    u32 getEntryCount() const { return u32(m_entries.size()); }
    const SAnimationTemplate& getEntry(u32 index) const { return *m_entries[index]; }

protected:
    std::vector<std::unique_ptr<SAnimationTemplate>> m_entries;
};

} // namespace collada
} // namespace quarn
