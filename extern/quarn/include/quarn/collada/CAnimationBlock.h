#pragma once

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/SAnimationSegmentData.h"

namespace quarn {
namespace collada {

// What a player asks the streaming manager for: the database, the clip
// being played (null: the whole-range clip) and the time within it.
struct SAnimationBlockSearchKey {
    CColladaDatabase database;
    db::SAnimationClipRecord clip;
    s32 time = 0;
};

// One segment of one clip of one database while it is in use: creating it
// takes the segment's key data into use (reading it from the file when it
// is kept there), and its first user prepares the block of the following
// segment (or of the clip's start, at its end) so that playback moves on
// without waiting. The registry holds one reference; a block is freed when
// its last user lets go, unless it is the prepared successor of a block in
// use. Made only by the streaming manager.
class CAnimationBlock {
public:
    CAnimationBlock(const CColladaDatabase& database, const db::SAnimationClipRecord& clip, s32 time);
    CAnimationBlock(const CAnimationBlock&) = delete;
    CAnimationBlock& operator=(const CAnimationBlock&) = delete;

    // This block or one linked to it that covers the key; null when none does.
    CAnimationBlock* getBlock(const SAnimationBlockSearchKey& key);

    void grab();
    void drop();
    // Out of the registry and destroyed, with the unused prepared blocks
    // chained behind it.
    static void free(CAnimationBlock* block);

    s32 getReferenceCount() const { return m_count; }
    const CColladaDatabase& getDatabase() const { return m_database; }
    const db::SAnimationClipRecord& getClip() const { return m_clip; }
    const db::SSegmentRecord& getSegment() const { return m_segment; }
    s32 getSegmentIndex() const { return m_segmentIndex; }
    // The segment's key data; null when it could not be had.
    db::SKeyDataRecord getKeyData() const { return m_data ? m_data->keyData : db::SKeyDataRecord(); }
    SAnimationSegmentData* getSegmentData() const { return m_data; }
    CAnimationBlock* getNext() const { return m_next; }
    CAnimationBlock* getPrevious() const { return m_previous; }

private:
    friend class CAnimationStreamingManager;
    ~CAnimationBlock();
    void prepareNextBlock();
    // The registry drops its reference without further effect.
    void unregistered() { --m_count; }

    s32 m_count = 0;
    CColladaDatabase m_database;
    db::SAnimationClipRecord m_clip;
    db::SSegmentRecord m_segment;
    s32 m_segmentIndex = -1;
    SAnimationSegmentData* m_data = 0;
    CAnimationBlock* m_next = 0;
    CAnimationBlock* m_previous = 0;
};

inline void intrusive_ptr_add_ref(CAnimationBlock* block) { block->grab(); }
inline void intrusive_ptr_release(CAnimationBlock* block) { block->drop(); }

} // namespace collada
} // namespace quarn
