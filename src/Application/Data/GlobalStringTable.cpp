#include "Application/Data/GlobalStringTable.h"

#include "Application/Log/CGameLog.h"
#include "quarn/core/byteOrder.h"

#include <cstring>

using quarn::u32;
using quarn::u8;

namespace {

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
    u8 tag[4];
    if (!read(user, tag, 4) || std::memcmp(tag, "CST", 4) != 0) {
        CGameLog::error("string table: no CST tag");
        return false;
    }
    u32 headerSize = 0;
    u32 count = 0;
    u32 dataSize = 0;
    if (!readU32(read, user, headerSize) || headerSize < 8 || !skip(user, headerSize - 8) ||
        !readU32(read, user, count) || !readU32(read, user, dataSize)) {
        CGameLog::error("string table: header short or bad");
        return false;
    }
    m_loaded = true;

    // The data block grows with what was actually read, so a hostile size
    // cannot make us allocate more than the input holds.
    quarn::core::stringc data;
    const u32 chunk = 65536;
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
        if (length > dataSize - offset) {
            fits = false;
            offset = dataSize;
            continue;
        }
        const char* text = data.data() + offset;
        size_t shown = length;
        while (shown > 0 && text[shown - 1] == '\0')
            --shown;
        m_texts[key].assign(text, shown);
        offset += length;
    }
    if (!fits || offset != dataSize) {
        CGameLog::error("string table: lengths do not add up to the data size");
        return false;
    }
    return true;
}

const char* GlobalStringTable::GetString(u32 key) const {
    std::map<u32, quarn::core::stringc>::const_iterator found = m_texts.find(key);
    return found == m_texts.end() ? nullptr : found->second.c_str();
}
