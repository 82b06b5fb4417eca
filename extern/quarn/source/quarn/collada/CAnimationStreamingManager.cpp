#include "quarn/collada/CAnimationStreamingManager.h"

#include "quarn/collada/COnDemandReader.h"
#include "quarn/collada/CResFile.h"
#include "quarn/core/Printer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"

#include <algorithm>

namespace quarn {
namespace collada {

CAnimationStreamingManager* CAnimationStreamingManager::s_instance = 0;

namespace {

bool hasDatabase(const CColladaDatabase& database) { return database.isValid(); }

// Where a block stands in the registry, and where a key would: blocks
// without a database first, then by the address of the clip record, then
// by the start of the segment.
struct SRegistryKey {
    bool hasDatabase;
    const u8* clip;
    s32 segmentStart;
};

SRegistryKey registryKeyOf(const CAnimationBlock* block) {
    return SRegistryKey{hasDatabase(block->getDatabase()), block->getClip().data, block->getSegment().start()};
}

bool keyBefore(const SRegistryKey& a, const SRegistryKey& b) {
    if (a.hasDatabase != b.hasDatabase)
        return !a.hasDatabase;
    if (a.clip != b.clip)
        return a.clip < b.clip;
    return a.segmentStart < b.segmentStart;
}

bool blockBeforeKey(const CAnimationBlock* block, const SRegistryKey& key) { return keyBefore(registryKeyOf(block), key); }

bool blockBeforeBlock(const CAnimationBlock* a, const CAnimationBlock* b) {
    return keyBefore(registryKeyOf(a), registryKeyOf(b));
}

// The clip a key plays: its own, else the database's whole range, as the
// blocks store it.
db::SAnimationClipRecord clipOf(const SAnimationBlockSearchKey& key) {
    if (key.clip)
        return key.clip;
    const CDatabaseImage* image = key.database.getDatabaseImage();
    return image ? image->getWholeRangeClip() : db::SAnimationClipRecord();
}

// The segment that follows segment in time (the one of the next higher
// start); null when it starts last.
db::SSegmentRecord followingSegment(const CColladaDatabase& database, const db::SSegmentRecord& segment) {
    db::SSegmentRecord following;
    const CDatabaseImage* image = database.getDatabaseImage();
    const SRecordArray segments = image ? image->getSegments() : SRecordArray();
    for (u32 i = 0; i < segments.count; ++i) {
        db::SSegmentRecord s;
        static_cast<SRecord&>(s) = segments[i];
        if (s.start() > segment.start() && (!following || s.start() < following.start()))
            following = s;
    }
    return following;
}

// Reads on-demand data from the database file into a view whose source
// table fits what was read; false (logged) when the file or the bytes
// cannot be had.
bool readOnDemand(SAnimationSegmentData& data, const CColladaDatabase& database) {
    CResFile* file = database.getResFile();
    CResFileManager* manager = CResFileManager::Inst;
    const char* path = file && !file->getSourcePath().empty() ? file->getSourcePath().c_str() : 0;
    if (!path || !manager || !manager->getFileSystem()) {
        os::Printer::log("Animation data kept in the file, but the database file is not known",
                         database.getFileName() ? database.getFileName() : "", ELL_ERROR);
        return false;
    }
    io::IReadFile* read = manager->getFileSystem()->createAndOpenFile(path);
    if (!read) {
        os::Printer::log("Could not open the database file for its animation data", path, ELL_ERROR);
        return false;
    }
    COnDemandReader reader(read);
    bool ok = u64(data.fileOffset) + data.byteSize <= u64(reader.getSize());
    if (ok) {
        data.buffer.resize(data.byteSize);
        ok = reader.read(s32(data.byteSize), s32(data.fileOffset), data.buffer.data()) == s32(data.byteSize);
        if (ok)
            data.keyData = db::SKeyDataRecord::standalone(data.buffer.data(), data.byteSize);
        ok = ok && data.keyData;
    }
    read->drop();
    if (!ok) {
        os::Printer::log("Animation data outside the database file or unreadable", path, ELL_ERROR);
        data.keyData = db::SKeyDataRecord();
        std::vector<u8>().swap(data.buffer);
    }
    return ok;
}

} // namespace

CAnimationStreamingManager::CAnimationStreamingManager() { s_instance = this; }

CAnimationStreamingManager::~CAnimationStreamingManager() {
    // Blocks only the registry holds (prepared successors nobody used) go
    // with the manager; blocks in use are their users' to let go.
    for (size_t i = m_registry.size(); i-- > 0;)
        if (i < m_registry.size() && m_registry[i]->getReferenceCount() == 1)
            CAnimationBlock::free(m_registry[i]);
    while (!m_cache.empty())
        evict(0);
    if (s_instance == this)
        s_instance = 0;
}

void CAnimationStreamingManager::acquire(SAnimationSegmentData& data, const CColladaDatabase& database) {
    if (!data.embedded && data.useCount == 0) {
        // The first holder reads the data. Data that cannot be read still
        // counts its holder, so that every release matches an acquire.
        readOnDemand(data, database);
        data.useCount = 1;
        return;
    }
    if (data.embedded && !data.relocated) {
        // Embedded positions were checked when the image loaded; they are
        // read where they lie, so taking the data into use only counts.
        data.relocated = true;
        data.useCount = 2;
        return;
    }
    ++data.useCount;
}

void CAnimationStreamingManager::releaseData(SAnimationSegmentData& data) {
    if (--data.useCount > 0)
        return;
    data.keyData = db::SKeyDataRecord();
    std::vector<u8>().swap(data.buffer);
}


std::vector<CAnimationBlock*>::iterator CAnimationStreamingManager::lowerBound(const CAnimationBlock* block) {
    return std::lower_bound(m_registry.begin(), m_registry.end(), block, blockBeforeBlock);
}

void CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockSearchKey& key,
                                                   boost::intrusive_ptr<CAnimationBlock>& block) {
    CAnimationBlock* found = block ? block->getBlock(key) : 0;
    if (!found)
        found = getAnimationBlock(key);
    if (!found || found == block.get())
        return;
    // The new block is held before the old one goes, so that a chain they
    // share stays.
    block = found;
}

// A block covers a key when it holds the segment the database reads for the
// key's time (the nearest one where no segment holds the time), so that
// every time of a clip has exactly one block and lookups, prefetch and
// construction agree on it.
CAnimationBlock* CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockSearchKey& key) {
    const CDatabaseImage* image = key.database.getDatabaseImage();
    if (!image || image->getLibrary(db::EL_ANIMATIONS).count == 0 || image->getSegments().count == 0)
        return 0;
    const db::SAnimationClipRecord clip = clipOf(key);
    const db::SSegmentRecord segment = key.database.getAnimationSegment(key.time);
    const SRegistryKey wanted{true, clip.data, segment.start()};
    const bool outsideClip = key.clip && (key.time < key.clip.start() || key.time > key.clip.end());
    std::vector<CAnimationBlock*>::iterator at =
        std::lower_bound(m_registry.begin(), m_registry.end(), wanted, blockBeforeKey);
    // Segments of one start may sit side by side: look at each of them.
    for (std::vector<CAnimationBlock*>::iterator i = at; i != m_registry.end() && !keyBefore(wanted, registryKeyOf(*i));
         ++i)
        if ((*i)->getSegment().data == segment.data)
            return *i;
    if (outsideClip && at != m_registry.end() && hasDatabase((*at)->getDatabase()) && (*at)->getClip().data == clip.data)
        return *at;
    return new CAnimationBlock(key.database, clip, key.time);
}

void CAnimationStreamingManager::registerAnimationBlock(CAnimationBlock* block) {
    m_registry.insert(lowerBound(block), block);
    block->grab();
    if (block->getSegmentData() && !block->getSegmentData()->embedded && block->getSegmentData()->useCount == 1)
        cache(block);
}

void CAnimationStreamingManager::unregisterAnimationBlock(CAnimationBlock* block) {
    // Equal keys may sit side by side: find this very block among them.
    for (std::vector<CAnimationBlock*>::iterator at = lowerBound(block); at != m_registry.end(); ++at) {
        if (*at == block) {
            m_registry.erase(at);
            block->unregistered();
            return;
        }
        if (blockBeforeBlock(block, *at))
            break;
    }
}

void CAnimationStreamingManager::cache(CAnimationBlock* block) {
    SAnimationSegmentData* data = block->getSegmentData();
    if (m_maxCacheSize <= 0 || !data)
        return;
    checkMemoryUsage();
    const s32 size = s32(data->byteSize);
    m_usedCacheSize += size;
    checkMemoryUsage();
    ++data->useCount;
    SegmentCacheEntry entry;
    entry.size = size;
    entry.data = data;
    entry.tag = block->getDatabase().getResFile();
    m_cache.push_back(entry);
}

void CAnimationStreamingManager::evict(size_t entry) {
    m_usedCacheSize -= m_cache[entry].size;
    SAnimationSegmentData* data = m_cache[entry].data;
    m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(entry));
    releaseData(*data);
}

void CAnimationStreamingManager::checkMemoryUsage() {
    size_t i = 0;
    while (m_usedCacheSize > m_maxCacheSize) {
        if (i >= m_cache.size()) {
            os::Printer::log("AnimationStreamingManager : Memory usage exceed maximum cache size", ELL_WARNING);
            return;
        }
        if (m_cache[i].data->useCount == 1)
            evict(i);
        else
            ++i;
    }
}

void CAnimationStreamingManager::release(const CResFile* file) {
    for (size_t i = 0; i < m_cache.size();) {
        if (m_cache[i].tag == file)
            evict(i);
        else
            ++i;
    }
}

// ---- blocks ----

CAnimationBlock::CAnimationBlock(const CColladaDatabase& database, const db::SAnimationClipRecord& clip, s32 time)
    : m_database(database), m_clip(clip) {
    const CDatabaseImage* image = database.getDatabaseImage();
    const SRecordArray segments = image ? image->getSegments() : SRecordArray();
    m_segment = database.getAnimationSegment(time);
    if (m_segment && segments.count)
        m_segmentIndex = s32((m_segment.stored - segments.stored) / db::ERS_SEGMENT);
    CResFile* file = database.getResFile();
    m_data = file && m_segmentIndex >= 0 ? file->getSegmentData(u32(m_segmentIndex)) : 0;
    if (m_data)
        CAnimationStreamingManager::acquire(*m_data, database);
    // Before registering, so that the registry sorts the block by its clip.
    if (!m_clip && image)
        m_clip = image->getWholeRangeClip();
    if (CAnimationStreamingManager* manager = CAnimationStreamingManager::getInstance())
        manager->registerAnimationBlock(this);
}

CAnimationBlock::~CAnimationBlock() {
    if (m_data)
        CAnimationStreamingManager::releaseData(*m_data);
}

CAnimationBlock* CAnimationBlock::getBlock(const SAnimationBlockSearchKey& key) {
    if (hasDatabase(key.database) != hasDatabase(m_database) || clipOf(key).data != m_clip.data)
        return 0;
    const db::SSegmentRecord wanted = m_database.getAnimationSegment(key.time);
    const CDatabaseImage* image = m_database.getDatabaseImage();
    // A chain has at most one block per segment; the bound keeps a walk
    // that turns back and forth from going on.
    u32 steps = image ? image->getSegments().count + 1 : 1;
    CAnimationBlock* c = this;
    do {
        if (c->m_segment.data == wanted.data)
            return c;
        c = c->m_segment.start() > wanted.start() ? c->m_previous : c->m_next;
    } while (c && c != this && steps-- > 0);
    return 0;
}

void CAnimationBlock::grab() {
    ++m_count;
    if (m_count == 2 && !m_next)
        prepareNextBlock();
}

void CAnimationBlock::drop() {
    --m_count;
    if (m_count != 1)
        return;
    if (!m_previous || m_previous->m_count == 1) {
        free(this);
        return;
    }
    // Kept as the prepared successor of a block in use.
    if (m_next && m_next != this && m_next->m_count == 1)
        free(m_next);
}

void CAnimationBlock::free(CAnimationBlock* block) {
    if (CAnimationStreamingManager* manager = CAnimationStreamingManager::getInstance())
        manager->unregisterAnimationBlock(block);
    else
        block->unregistered();
    CAnimationBlock* next = block->m_next;
    if (next && next != block) {
        next->m_previous = 0;
        if (next->m_count == 1)
            free(next);
    }
    CAnimationBlock* previous = block->m_previous;
    if (previous && previous != block)
        previous->m_next = 0;
    delete block;
}

void CAnimationBlock::prepareNextBlock() {
    CAnimationStreamingManager* manager = CAnimationStreamingManager::getInstance();
    if (!manager || !m_clip || !m_segment)
        return;
    // The following segment when the clip goes on past its start, else the
    // clip's start (the loop back). A clip that ends where a segment starts
    // loops: its last millisecond is read from whichever block holds it.
    const db::SSegmentRecord following = followingSegment(m_database, m_segment);
    const s32 t = following && following.start() < m_clip.end() ? following.start() : m_clip.start();
    SAnimationBlockSearchKey key;
    key.database = m_database;
    key.clip = m_clip;
    key.time = std::min(std::max(t, m_clip.start()), m_clip.end());
    if (m_database.getAnimationSegment(key.time).data == m_segment.data) {
        // The clip goes on in this segment only.
        m_next = this;
        return;
    }
    CAnimationBlock* next = manager->getAnimationBlock(key);
    if (!next || next == this)
        return;
    // A block is the prepared successor of one block at most: a block that
    // prepared it before lets go of it, so that no link outlives it.
    if (next->m_previous && next->m_previous != this && next->m_previous->m_next == next)
        next->m_previous->m_next = 0;
    m_next = next;
    next->m_previous = this;
}

} // namespace collada
} // namespace quarn
