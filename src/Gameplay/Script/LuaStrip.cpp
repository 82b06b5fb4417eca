// The walk over Lua 5.1's chunk layout (lundump.c reads the same): a
// function is its source name, two line ints, four bytes, then the code,
// the constants, the nested functions, the line list, the local variables
// and the upvalue names. Stripping copies every kept field down to a write
// cursor that never passes the read cursor, so one buffer serves both.
#include "Gameplay/Script/LuaStrip.h"

#include <cstdint>
#include <cstring>

namespace lua_strip_walk {

// Deeper nesting than Lua's parser can produce is damage.
const int kMaxNesting = 200;

struct SSizes {
    size_t intSize;
    size_t sizeTSize;
    size_t instructionSize;
    size_t numberSize;
};

struct SCursor {
    const unsigned char* at;
    const unsigned char* end;
    bool failed;
};

bool take(SCursor& c, size_t n) {
    if (c.failed || size_t(c.end - c.at) < n) {
        c.failed = true;
        return false;
    }
    c.at += n;
    return true;
}

// An int of the chunk: an 8-byte int by its low 32 bits.
int64_t readInteger(const SSizes& sizes, SCursor& c) {
    const unsigned char* from = c.at;
    if (!take(c, sizes.intSize))
        return 0;
    uint32_t low = 0;
    for (size_t i = 0; i < 4 && i < sizes.intSize; ++i)
        low |= uint32_t(from[i]) << (8 * i);
    if (sizes.intSize == 2)
        return int16_t(low);
    return int32_t(low);
}

// A count of n elements of at least minBytes each.
int64_t readCount(const SSizes& sizes, SCursor& c, size_t minBytes) {
    const int64_t n = readInteger(sizes, c);
    if (c.failed || n < 0 || (minBytes > 0 && uint64_t(n) > size_t(c.end - c.at) / minBytes)) {
        c.failed = true;
        return 0;
    }
    return n;
}

void skipString(const SSizes& sizes, SCursor& c) {
    const unsigned char* from = c.at;
    if (!take(c, sizes.sizeTSize))
        return;
    uint64_t length = 0;
    for (size_t i = 0; i < sizes.sizeTSize; ++i)
        length |= uint64_t(from[i]) << (8 * i);
    if (length > uint64_t(c.end - c.at)) {
        c.failed = true;
        return;
    }
    take(c, size_t(length));
}

// Walks one function; with out, writes its stripped form there (out never
// passes c.at). Returns false on a fault.
bool walkFunction(const SSizes& sizes, SCursor& c, unsigned char** out, int depth) {
    if (depth > kMaxNesting)
        return false;
    auto keep = [&](const unsigned char* from) {
        if (out) {
            const size_t n = size_t(c.at - from);
            std::memmove(*out, from, n);
            *out += n;
        }
    };
    auto writeZero = [&](size_t width) {
        if (out) {
            std::memset(*out, 0, width);
            *out += width;
        }
    };
    skipString(sizes, c);
    writeZero(sizes.sizeTSize);
    const unsigned char* from = c.at;
    take(c, 2 * sizes.intSize + 4);
    const int64_t code = readCount(sizes, c, sizes.instructionSize);
    take(c, size_t(code) * sizes.instructionSize);
    const int64_t constants = readCount(sizes, c, 1);
    for (int64_t i = 0; i < constants && !c.failed; ++i) {
        const unsigned char* type = c.at;
        if (!take(c, 1))
            break;
        switch (*type) {
        case 0: break;
        case 1: take(c, 1); break;
        case 3: take(c, sizes.numberSize); break;
        case 4: skipString(sizes, c); break;
        default: c.failed = true; break;
        }
    }
    const int64_t nested = readCount(sizes, c, 1);
    keep(from);
    for (int64_t i = 0; i < nested && !c.failed; ++i)
        if (!walkFunction(sizes, c, out, depth + 1))
            return false;
    const int64_t lines = readCount(sizes, c, sizes.intSize);
    take(c, size_t(lines) * sizes.intSize);
    writeZero(sizes.intSize);
    const int64_t locals = readCount(sizes, c, 1);
    for (int64_t i = 0; i < locals && !c.failed; ++i) {
        skipString(sizes, c);
        take(c, 2 * sizes.intSize);
    }
    writeZero(sizes.intSize);
    const int64_t upvalues = readCount(sizes, c, 1);
    for (int64_t i = 0; i < upvalues && !c.failed; ++i)
        skipString(sizes, c);
    writeZero(sizes.intSize);
    return !c.failed;
}

} // namespace lua_strip_walk

size_t lua_strip(unsigned char* chunk, size_t size) {
    using namespace lua_strip_walk;
    enum { HEADER = 12 };
    if (!chunk || size < HEADER || std::memcmp(chunk, "\033Lua", 4) != 0 || chunk[4] != 0x51 || chunk[5] != 0 ||
        chunk[6] != 1)
        return 0;
    SSizes sizes = {chunk[7], chunk[8], chunk[9], chunk[10]};
    if (chunk[11] != 0)
        sizes.numberSize = sizes.intSize;
    const bool intReadable = sizes.intSize == 2 || sizes.intSize == 4 || sizes.intSize == 8;
    if (!intReadable || (sizes.sizeTSize != 4 && sizes.sizeTSize != 8) || sizes.instructionSize == 0)
        return 0;
    // The first walk only checks that the chunk lies inside the buffer, so
    // that a refused chunk stays as it was.
    SCursor check = {chunk + HEADER, chunk + size, false};
    if (!walkFunction(sizes, check, nullptr, 0))
        return 0;
    SCursor strip = {chunk + HEADER, chunk + size, false};
    unsigned char* out = chunk + HEADER;
    walkFunction(sizes, strip, &out, 0);
    return size_t(out - chunk);
}
