#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// Writes a global string table block: "CST\0", header size, count, data size
// (u32 little-endian), the texts, then per entry a u32 key and a u16 length.
class GlobalStringTableWriter {
public:
    // Keys handed out by addNext start here.
    explicit GlobalStringTableWriter(uint32_t firstKey = 1) : m_nextKey(firstKey) {}

    void add(uint32_t key, const std::string& text) { m_entries.emplace_back(key, text); }
    // Adds the text under the next free key of the sequence and returns it.
    uint32_t addNext(const std::string& text) {
        add(m_nextKey, text);
        return m_nextKey++;
    }

    // withTerminator: each text's length counts a trailing zero byte.
    // headerPadding: extra header bytes the reader must skip.
    std::vector<unsigned char> build(bool withTerminator = true, uint32_t headerPadding = 0) const;

private:
    std::vector<std::pair<uint32_t, std::string> > m_entries;
    uint32_t m_nextKey;
};

} // namespace kvwriters
