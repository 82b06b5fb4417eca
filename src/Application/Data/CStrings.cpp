/*
 * Keeps a pack of indexed texts plus a list of names, and finds a text by position or by name.
 * LoadStringPack copies the text file into one buffer and the start of each string into a table,
 * so GetString only adds an offset to a pointer. LoadStringMap fills the names, and a name's
 * position doubles as its string index. LoadStringPack clears the names as well, so the map has to
 * be loaded after the pack. Pointers from GetString lead into the buffer and die when a load,
 * FillFrom or FreeMemory replaces it.
 */
#include "Application/Data/CStrings.h"

#include "Application/Log/CGameLog.h"
#include "quarn/core/byteOrder.h"
#include "quarn/io/file/IReadFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <new>

using quarn::u16;
using quarn::u8;
using quarn::io::IReadFile;

namespace {

// Reads exactly count bytes, looping over short reads.
bool readExactly(IReadFile* file, void* buffer, unsigned int count) {
    u8* out = static_cast<u8*>(buffer);
    while (count > 0) {
        int got = file->read(out, count);
        // Zero counts as failure too: at the end of the file the loop would otherwise never
        // finish.
        if (got <= 0)
            return false;
        out += got;
        count -= unsigned(got);
    }
    return true;
}

bool readU16(IReadFile* file, u16& value) {
    u8 bytes[2];
    if (!readExactly(file, bytes, 2))
        return false;
    value = quarn::core::readLE16(bytes);
    return true;
}

} // namespace

CStrings::CStrings() : m_count(0), m_texts(nullptr), m_offsets(nullptr), m_textsSize(0) {}

CStrings::~CStrings() { FreeMemory(); }

// Leaves the names alone, so FillFrom can swap the texts beneath them. Nulling the pointers makes
// a repeated call harmless, as when the destructor follows a failed load.
void CStrings::freeTexts() {
    delete[] m_texts;
    delete[] m_offsets;
    m_texts = nullptr;
    m_offsets = nullptr;
    m_count = 0;
    m_textsSize = 0;
}

void CStrings::FreeMemory() {
    freeTexts();
    m_names.clear();
}

int CStrings::LoadStringPack(IReadFile* texts, IReadFile* offsets) {
    if (!texts || !offsets) {
        CGameLog::error("string pack: file missing");
        return -1;
    }
    FreeMemory();

    u16 count = 0;
    long size = texts->getSize();
    // The upper bound leaves room for the extra terminator and keeps the size within m_textsSize,
    // an int.
    if (!readU16(offsets, count) || size < 0 || size >= 0x7FFFFFFF) {
        CGameLog::error("string pack: bad offset count or text size");
        return -1;
    }
    // One spare zero so that the last string is terminated whatever the file holds.
    m_texts = new (std::nothrow) char[size_t(size) + 1];
    m_offsets = new (std::nothrow) u16[size_t(count) + 1];
    if (!m_texts || !m_offsets) {
        CGameLog::error("string pack: out of memory");
        freeTexts();
        return -1;
    }
    m_offsets[0] = 0;
    for (unsigned int i = 1; i <= count; ++i) {
        // An offset equal to size is accepted: it lands on the terminator added below and reads as
        // an empty string.
        if (!readU16(offsets, m_offsets[i]) || m_offsets[i] > size) {
            CGameLog::error("string pack: offset table short or out of range");
            freeTexts();
            return -1;
        }
    }
    if (!texts->seek(0) || !readExactly(texts, m_texts, unsigned(size))) {
        CGameLog::error("string pack: text file short");
        freeTexts();
        return -1;
    }
    m_texts[size] = 0;
    m_count = count;
    m_textsSize = int(size);
    return 0;
}

int CStrings::LoadStringMap(IReadFile* map) {
    m_names.clear();
    if (!map) {
        CGameLog::error("string map: file missing");
        return -1;
    }
    u16 count = 0;
    if (!readU16(map, count)) {
        CGameLog::error("string map: no count");
        return -1;
    }
    for (unsigned int k = 0; k < count; ++k) {
        u16 length = 0;
        if (!readU16(map, length)) {
            CGameLog::error("string map: ends early");
            return -1;
        }
        quarn::core::stringc name(length, '\0');
        // An empty name is still stored, since dropping it would shift the index of each name
        // after it.
        if (length > 0 && !readExactly(map, &name[0], length)) {
            CGameLog::error("string map: ends early");
            return -1;
        }
        m_names.push_back(name);
    }
    return 0;
}

// Builds the merged texts completely before touching the members, so each early return leaves this
// pack unchanged. The names are not extended.
int CStrings::FillFrom(const CStrings& fallback) {
    const int count = std::max(GetStringCount(), fallback.GetStringCount());
    if (count == 0)
        return 0;
    std::string joined;
    std::vector<u16> starts;
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        const char* own = GetString(i);
        const char* text = own;
        if (!own || !*own) {
            const char* other = fallback.GetString(i);
            if (other && *other) {
                text = other;
                ++taken;
            }
        }
        // Only the start of a string has to fit 16 bits. A text starting at 65535 may run past
        // that, but no other can follow it.
        if (joined.size() > 0xFFFF)
            return -1;
        starts.push_back(u16(joined.size()));
        joined += text ? text : "";
        joined += '\0';
    }
    if (taken == 0)
        return 0;
    char* texts = new (std::nothrow) char[joined.size() + 1];
    u16* offsets = new (std::nothrow) u16[starts.size()];
    if (!texts || !offsets) {
        delete[] texts;
        delete[] offsets;
        return -1;
    }
    std::memcpy(texts, joined.data(), joined.size());
    texts[joined.size()] = 0;
    std::copy(starts.begin(), starts.end(), offsets);
    freeTexts();
    m_texts = texts;
    m_offsets = offsets;
    // m_count holds the last index, not the number of strings: three strings give 2, and a full
    // 65536 still fits as 65535.
    m_count = u16(count - 1);
    m_textsSize = int(joined.size());
    return taken;
}

int CStrings::GetStringIdFromName(const char* name) const {
    if (!name)
        return -1;
    for (size_t k = 0; k < m_names.size(); ++k) {
        if (m_names[k] == name)
            return int(k);
    }
    return -1;
}

const char* CStrings::GetString(int index) const {
    // The index may equal m_count, because string 0 is not included in that count.
    if (!m_texts || index < 0 || index > int(m_count))
        return nullptr;
    return m_texts + m_offsets[index];
}

const char* CStrings::GetStringName(int index) const {
    if (index < 0 || size_t(index) >= m_names.size())
        return nullptr;
    return m_names[size_t(index)].c_str();
}
