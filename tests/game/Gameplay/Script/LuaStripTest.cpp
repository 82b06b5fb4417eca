#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/LuaStrip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// A source with debug information at three levels: locals, upvalues, line
// numbers and a nested function inside a nested function.
const char* const kNestedSource =
    "local base = 10\n"
    "function Outer(a, b)\n"
    "  local sum = a + b + base\n"
    "  local function middle(x)\n"
    "    local function inner(y) return y * 2 + sum end\n"
    "    return inner(x) + 0.5\n"
    "  end\n"
    "  return middle(sum), 'text', true, nil\n"
    "end\n"
    "result = Outer(1, 2)\n";

// The chunk our luac makes of the source, with or without (-s) debug
// information.
Bytes compile(const std::string& source, bool strip) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kv_strip_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "in.lua");
        out << source;
    }
    const std::string command = std::string(KV_LUAC) + (strip ? " -s" : "") + " -o " + (dir / "out.luac").string() +
                                " " + (dir / "in.lua").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir / "out.luac", std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    return bytes;
}

// Stripping our own chunk gives byte for byte what luac's -s gives, at
// every nesting level, and the result loads and runs.
TEST(LuaStrip, MatchesTheCompilersStripAtEveryLevel) {
    Bytes full = compile(kNestedSource, false);
    const Bytes expected = compile(kNestedSource, true);
    ASSERT_GT(full.size(), expected.size());
    const size_t size = lua_strip(full.data(), full.size());
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(Bytes(full.begin(), full.begin() + long(size)), expected);

    CLuaScriptManager host;
    ASSERT_EQ(host.LoadFromBuffer(full.data(), size, "stripped", true, false), 0);
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("result"), 39.5f);
}

TEST(LuaStrip, AStrippedChunkStripsToItself) {
    Bytes chunk = compile(kNestedSource, true);
    const Bytes before = chunk;
    EXPECT_EQ(lua_strip(chunk.data(), chunk.size()), before.size());
    EXPECT_EQ(chunk, before);
}

TEST(LuaStrip, RefusedChunksAreLeftAsTheyWere) {
    const Bytes good = compile(kNestedSource, false);
    struct Case {
        const char* what;
        size_t offset;
        unsigned char value;
    } cases[] = {
        {"signature", 1, 'l'},       {"version 0x50", 4, 0x50},   {"format 1", 5, 1},
        {"big-endian", 6, 0},        {"int of 3 bytes", 7, 3},    {"size_t of 2 bytes", 8, 2},
    };
    for (const Case& c : cases) {
        Bytes chunk = good;
        chunk[c.offset] = c.value;
        const Bytes before = chunk;
        EXPECT_EQ(lua_strip(chunk.data(), chunk.size()), 0u) << c.what;
        EXPECT_EQ(chunk, before) << c.what;
    }
    // Cut anywhere inside the function: refused, nothing changed.
    for (size_t size : {size_t(0), size_t(11), size_t(12), size_t(20), good.size() / 2, good.size() - 1}) {
        Bytes chunk = good;
        EXPECT_EQ(lua_strip(chunk.data(), size), 0u) << size;
        EXPECT_EQ(chunk, good) << size;
    }
    // A count that claims more than the bytes hold.
    Bytes chunk = good;
    // The source name's length (8-byte size_t) set far past the end.
    chunk[12 + 7] = 0x7F;
    EXPECT_EQ(lua_strip(chunk.data(), chunk.size()), 0u);
    EXPECT_EQ(lua_strip(nullptr, 100), 0u);
}

// A chunk of another build: 4-byte ints, 8-byte numbers, but the integral
// flag set, so that its numeric constants take the size of an int.
TEST(LuaStrip, TheIntegralFlagMakesNumbersIntSized) {
    Bytes chunk = {0x1B, 'L', 'u', 'a', 0x51, 0x00, 0x01, 4, 4, 4, 8, 1};
    auto int32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            chunk.push_back(uint8_t(v >> (8 * i)));
    };
    int32(3);  // source name "@a" with its zero
    chunk.insert(chunk.end(), {'@', 'a', 0});
    int32(0);
    int32(0);
    chunk.insert(chunk.end(), {0, 0, 2, 2});
    int32(1);  // code: one instruction
    int32(0x0080001E);
    int32(2);  // constants: a number of 4 bytes (an int), a boolean
    chunk.push_back(3);
    int32(7);
    chunk.insert(chunk.end(), {1, 1});
    int32(0);  // no nested functions
    int32(1);  // one line
    int32(1);
    int32(0);  // no locals
    int32(0);  // no upvalues
    const size_t stripped = lua_strip(chunk.data(), chunk.size());
    // Gone: the name's 3 bytes and the one line's 4.
    EXPECT_EQ(stripped, chunk.size() - 3 - 4);
}

}  // namespace
