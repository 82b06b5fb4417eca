#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

#include <map>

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
    size_t GetCount() const { return m_texts.size(); }
    bool IsEmpty() const { return m_texts.empty() && !m_loaded; }

private:
    std::map<quarn::u32, quarn::core::stringc> m_texts;
    bool m_loaded = false;
};
