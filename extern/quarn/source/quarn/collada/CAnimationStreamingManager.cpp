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

// A block sorts before a key when it has no database (and the key has
// one), lies in an earlier clip, or in the key's clip ends before the time.
bool blockBeforeKey(const CAnimationBlock* block, const SAnimationBlockSearchKey& key) {
    const bool blockHas = hasDatabase(block->getDatabase()), keyHas = hasDatabase(key.database);
    if (blockHas != keyHas)
        return !blockHas;
    if (block->getClip().data != key.clip.data)
        return block->getClip().data < key.clip.data;
    return block->getSegment().end() < key.time;
}

bool blockBeforeBlock(const CAnimationBlock* a, const CAnimationBlock* b) {
    const bool aHas = hasDatabase(a->getDatabase()), bHas = hasDatabase(b->getDatabase());
    if (aHas != bHas)
        return !aHas;
    if (a->getClip().data != b->getClip().data)
        return a->getClip().data < b->getClip().data;
    return a->getSegment().start() < b->getSegment().start();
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

std::vector<CAnimationBlock*>::iterator CAnimationStreamingManager::lowerBound(const SAnimationBlockSearchKey& key) {
    return std::lower_bound(m_registry.begin(), m_registry.end(), key, blockBeforeKey);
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

CAnimationBlock* CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockSearchKey& key) {
    const CDatabaseImage* image = key.database.getDatabaseImage();
    if (!image || image->getLibrary(db::EL_ANIMATIONS).count == 0 || image->getSegments().count == 0)
        return 0;
    std::vector<CAnimationBlock*>::iterator at = lowerBound(key);
    if (at != m_registry.end()) {
        CAnimationBlock* first = *at;
        const db::SSegmentRecord& segment = first->getSegment();
        const bool outsideClip = key.clip && (key.time < key.clip.start() || key.time > key.clip.end());
        if (hasDatabase(first->getDatabase()) && first->getClip().data == key.clip.data &&
            ((segment.start() <= key.time && key.time <= segment.end()) || outsideClip))
            return first;
    }
    return new CAnimationBlock(key.database, key.clip, key.time);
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
    if (hasDatabase(key.database) != hasDatabase(m_database) || key.clip.data != m_clip.data)
        return 0;
    CAnimationBlock* c = this;
    do {
        if (c->m_segment.start() > key.time)
            c = c->m_previous;
        else if (c->m_segment.end() >= key.time)
            return c;
        else
            c = c->m_next;
    } while (c && c != this);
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
    s32 t;
    if (m_clip.end() > m_segment.end()) {
        t = m_segment.end() + 1;
    } else {
        if (m_segment.start() <= m_clip.start()) {
            // The whole clip lies in this segment.
            m_next = this;
            return;
        }
        t = m_clip.start();
    }
    SAnimationBlockSearchKey key;
    key.database = m_database;
    key.clip = m_clip;
    key.time = std::min(std::max(t, m_clip.start()), m_clip.end());
    CAnimationBlock* next = manager->getAnimationBlock(key);
    if (!next || next == this)
        return;
    m_next = next;
    next->m_previous = this;
}

} // namespace collada
} // namespace quarn
