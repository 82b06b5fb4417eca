#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

#include <cstddef>
#include <utility>
#include <vector>

// Texts by 32-bit key, loaded from a "CST" block of the level data.
//
// Layout (little-endian, read in order): "CST\0"; header size (whole header,
// tag and this field included; the rest is skipped); entry count; data size;
// the data block; per entry a 4-byte key and a 2-byte text length. Entry k's
// text follows the texts of entries 0..k-1 in the data block.
class GlobalStringTable {
public:
    // Read n bytes into buffer / skip n bytes; each returns false on failure.
    typedef bool (*ReadCallback)(void* user, void* buffer, unsigned int n);
    typedef bool (*SkipCallback)(void* user, unsigned int n);

    GlobalStringTable() {}

    // False when the table already holds data, the tag is not "CST", a read
    // fails, or the lengths do not add up to the data size; the entries read
    // before a failure are kept.
    bool Load(const void* block, unsigned int size);
    bool Load(ReadCallback read, SkipCallback skip, void* user);

    // The text of the key (trailing zero bytes dropped), or null.
    const char* GetString(quarn::u32 key) const;
    size_t GetCount() const { return m_entries.size(); }
    // The keys in ascending order, one per text: index 0 .. GetCount() - 1.
    quarn::u32 GetKeyAt(size_t index) const { return index < m_entries.size() ? m_entries[index].first : 0; }
    bool IsEmpty() const { return m_entries.empty() && !m_loaded; }

private:
    bool ReadEntries(ReadCallback read, SkipCallback skip, void* user);
    void IndexEntries();

    // Every text once, each ended by a zero, in entry order.
    std::vector<char> m_texts;
    // (key, offset of its text), sorted by key, one per key: the last entry wins.
    std::vector<std::pair<quarn::u32, quarn::u32>> m_entries;
    // When the keys are dense: offset + 1 of the text of key m_firstKey + i at
    // i, 0 for none; otherwise empty, and a look-up searches m_entries.
    std::vector<quarn::u32> m_byKey;
    quarn::u32 m_firstKey = 0;
    bool m_loaded = false;
};
