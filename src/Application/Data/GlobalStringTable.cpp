/*
 * Parses a block of keyed texts and answers look-ups by key. Both Load overloads end in the
 * callback version; the memory one wraps the block in a cursor that its callbacks advance.
 * ReadEntries appends texts and (key, offset) pairs in file order, then IndexEntries sorts them,
 * drops duplicate keys and, for dense keys, builds a direct table. GetString depends on that
 * order, so entries must not be added without indexing again.
 */
#include "Application/Data/GlobalStringTable.h"

#include "Application/Log/CGameLog.h"
#include "quarn/core/byteOrder.h"

#include <algorithm>
#include <cstring>

using quarn::u32;
using quarn::u8;

namespace {

// position never exceeds size, so size - position is the number of bytes left and cannot wrap.
// Both callbacks rely on this and move nothing when they refuse a request.
struct SMemoryCursor {
    const u8* data;
    unsigned int size;
    unsigned int position;
};

bool readMemory(void* user, void* buffer, unsigned int n) {
    SMemoryCursor* cursor = static_cast<SMemoryCursor*>(user);
    if (n > cursor->size - cursor->position)
        return false;
    std::memcpy(buffer, cursor->data + cursor->position, n);
    cursor->position += n;
    return true;
}

bool skipMemory(void* user, unsigned int n) {
    SMemoryCursor* cursor = static_cast<SMemoryCursor*>(user);
    if (n > cursor->size - cursor->position)
        return false;
    cursor->position += n;
    return true;
}

bool readU32(GlobalStringTable::ReadCallback read, void* user, u32& value) {
    u8 bytes[4];
    if (!read(user, bytes, 4))
        return false;
    value = quarn::core::readLE32(bytes);
    return true;
}

} // namespace

bool GlobalStringTable::Load(const void* block, unsigned int size) {
    if (!block) {
        CGameLog::error("string table: no data");
        return false;
    }
    SMemoryCursor cursor = {static_cast<const u8*>(block), size, 0};
    return Load(readMemory, skipMemory, &cursor);
}

bool GlobalStringTable::Load(ReadCallback read, SkipCallback skip, void* user) {
    if (!IsEmpty()) {
        CGameLog::error("string table: already loaded");
        return false;
    }
    // What was read before a failure is kept, so the index is built either way.
    const bool complete = ReadEntries(read, skip, user);
    IndexEntries();
    return complete;
}

bool GlobalStringTable::ReadEntries(ReadCallback read, SkipCallback skip, void* user) {
    u8 tag[4];
    // Four bytes are compared, so the zero after the letters must match as well.
    if (!read(user, tag, 4) || std::memcmp(tag, "CST", 4) != 0) {
        CGameLog::error("string table: no CST tag");
        return false;
    }
    u32 headerSize = 0;
    u32 count = 0;
    u32 dataSize = 0;
    // The 8 bytes already read, tag and size field, are part of headerSize. A value of 12
    // therefore skips 4 more, and anything below 8 would wrap the subtraction.
    if (!readU32(read, user, headerSize) || headerSize < 8 || !skip(user, headerSize - 8) ||
        !readU32(read, user, count) || !readU32(read, user, dataSize)) {
        CGameLog::error("string table: header short or bad");
        return false;
    }
    // Set once the header is read: a bad header leaves the table free for another Load, while a
    // later failure makes IsEmpty false even without entries.
    m_loaded = true;

    // The data block grows with what was actually read, so a hostile size
    // cannot make us allocate more than the input holds.
    quarn::core::stringc data;
    const u32 chunk = 65536;
    // Reads in pieces of at most 64 KB: 150000 bytes arrive as 65536, 65536 and 18928.
    for (u32 done = 0; done < dataSize;) {
        u32 n = dataSize - done < chunk ? dataSize - done : chunk;
        size_t old = data.size();
        data.resize(old + n);
        if (!read(user, &data[old], n)) {
            CGameLog::error("string table: data block short");
            return false;
        }
        done += n;
    }

    // Texts and one zero each; the count is the file's word, so it is not trusted further than the data.
    m_texts.reserve(size_t(dataSize) + std::min(count, dataSize));
    u32 offset = 0;
    bool fits = true;
    for (u32 k = 0; k < count; ++k) {
        u8 entry[6];
        if (!read(user, entry, 6)) {
            CGameLog::error("string table: entries short");
            return false;
        }
        u32 key = quarn::core::readLE32(entry);
        u32 length = quarn::core::readLE16(entry + 4);
        // offset stays at or below dataSize, so the subtraction cannot wrap. After a text that
        // does not fit, offset moves to the end: later entries with a length are dropped too,
        // those of length 0 still get an empty text, and the load reports failure.
        if (length > dataSize - offset) {
            fits = false;
            offset = dataSize;
            continue;
        }
        const char* text = data.data() + offset;
        size_t shown = length;
        // Padding is cut from the stored copy only, and offset still advances by the full length.
        // Six bytes holding three letters and three zeros are stored as three letters and one
        // zero.
        while (shown > 0 && text[shown - 1] == '\0')
            --shown;
        m_entries.emplace_back(key, u32(m_texts.size()));
        m_texts.insert(m_texts.end(), text, text + shown);
        m_texts.push_back('\0');
        offset += length;
    }
    if (!fits || offset != dataSize) {
        CGameLog::error("string table: lengths do not add up to the data size");
        return false;
    }
    return true;
}

void GlobalStringTable::IndexEntries() {
    // Entries are mostly in key order already; among equal keys the later
    // text (the larger offset) wins.
    if (!std::is_sorted(m_entries.begin(), m_entries.end()))
        std::sort(m_entries.begin(), m_entries.end());
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Steps back so that the later entry overwrites the earlier one: (5,0), (5,4), (7,9)
        // becomes (5,4), (7,9). The dropped text stays in m_texts, which keeps the other offsets
        // valid.
        if (kept > 0 && m_entries[kept - 1].first == m_entries[i].first)
            --kept;
        m_entries[kept++] = m_entries[i];
    }
    m_entries.resize(kept);
    m_byKey.clear();
    if (m_entries.empty())
        return;
    // A direct table when it costs at most about twice the entries.
    const u32 first = m_entries.front().first;
    // Computed in 64 bits because keys 0 and 0xFFFFFFFF span 2^32, which would wrap to 0 in 32.
    const uint64_t span = uint64_t(m_entries.back().first) - first + 1;
    // With 3 entries the limit is 70 slots: keys 100 to 169 get the table, keys 100 to 170 are
    // left to the binary search.
    if (span > 2 * uint64_t(kept) + 64)
        return;
    m_firstKey = first;
    m_byKey.assign(size_t(span), 0);
    for (const std::pair<u32, u32>& entry : m_entries)
        m_byKey[entry.first - first] = entry.second + 1;
}

const char* GlobalStringTable::GetString(u32 key) const {
    if (!m_byKey.empty()) {
        // A key below m_firstKey wraps to a value beyond the table, so the one comparison rejects
        // both sides. With a first key of 100, key 99 gives 0xFFFFFFFF.
        const u32 at = key - m_firstKey;
        if (at >= m_byKey.size() || m_byKey[at] == 0)
            return nullptr;
        return m_texts.data() + (m_byKey[at] - 1);
    }
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                        [](const std::pair<u32, u32>& entry, u32 k) { return entry.first < k; });
    return found == m_entries.end() || found->first != key ? nullptr : m_texts.data() + found->second;
}
