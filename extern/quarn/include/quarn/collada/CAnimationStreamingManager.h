#pragma once

#include "quarn/collada/CAnimationBlock.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace collada {

class CResFile;

// The process-wide keeper of animation key data blocks: a registry of the
// live blocks sorted by (database present, clip, segment start), and a
// first-in first-out cache of recently loaded segment data bounded by a
// byte size (0 from construction: nothing is cached until it is set).
//
// The device owns the one instance (not counted: it deletes it directly);
// constructing one registers it, destroying the registered one clears the
// registration.
class CAnimationStreamingManager {
public:
    CAnimationStreamingManager();
    ~CAnimationStreamingManager();
    CAnimationStreamingManager(const CAnimationStreamingManager&) = delete;
    CAnimationStreamingManager& operator=(const CAnimationStreamingManager&) = delete;

    // The registered manager; null when none lives.
    static CAnimationStreamingManager* getInstance() { return s_instance; }

    // Points block at the block covering key: the one held or its
    // neighbours first, else the registry's, else a new one. Left as it
    // was when the database has no animations.
    void getAnimationBlock(const SAnimationBlockSearchKey& key, boost::intrusive_ptr<CAnimationBlock>& block);
    // The registry's block for key, made when none covers it; not
    // referenced for the caller. Null for a database without animations.
    // A block covers the times the database reads from its segment.
    CAnimationBlock* getAnimationBlock(const SAnimationBlockSearchKey& key);

    void registerAnimationBlock(CAnimationBlock* block);
    void unregisterAnimationBlock(CAnimationBlock* block);
    // Keeps a freshly loaded segment's data in the cache (one more use).
    void cache(CAnimationBlock* block);
    // Evicts the oldest data nobody else uses until the cache fits.
    void checkMemoryUsage();
    // Gives back the cache entries of a resource file about to go.
    void release(const CResFile* file);

    void setMaxCacheSize(s32 bytes) { m_maxCacheSize = bytes; }
    s32 getMaxCacheSize() const { return m_maxCacheSize; }
    s32 getUsedCacheSize() const { return m_usedCacheSize; }
    u32 getBlockCount() const { return static_cast<u32>(m_registry.size()); }
    u32 getCacheEntryCount() const { return static_cast<u32>(m_cache.size()); }

    // Takes a segment's key data into use, and lets it go. Reading
    // on-demand data needs the database file's path (the root's source path).
    static void acquire(SAnimationSegmentData& data, const CColladaDatabase& database);
    static void releaseData(SAnimationSegmentData& data);

private:
    struct SegmentCacheEntry {
        s32 size;
        SAnimationSegmentData* data;
        const CResFile* tag;
    };
    // The first entry that does not sort before the block.
    std::vector<CAnimationBlock*>::iterator lowerBound(const CAnimationBlock* block);
    void evict(size_t entry);

    std::vector<CAnimationBlock*> m_registry;
    std::vector<SegmentCacheEntry> m_cache;
    s32 m_maxCacheSize = 0;
    s32 m_usedCacheSize = 0;

    static CAnimationStreamingManager* s_instance;
};

} // namespace collada
} // namespace quarn
