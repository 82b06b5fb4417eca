// Arbitrary bytes as a binary chunk for the script host: the verifier
// judges them, and the host loads and runs what it accepts (with a small
// memory bound and instruction budget, so that no input hangs or hoards).
// A chunk the verifier refuses must never reach Lua; one it accepts may
// still fail Lua's own checks or raise while running, but nothing may
// crash.
#include "Gameplay/Script/CLuaChunkVerifier.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "writers/SampleLevelScripts.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* const sources[] = {
        kvwriters::SAMPLE_LEVEL_CHUNK_SOURCE,
        kvwriters::SAMPLE_DEFAULT_LEVEL_SCRIPT_SOURCE,
        kvwriters::SKIRMISH_LEVEL_CHUNK_SOURCE,
        kvwriters::SKIRMISH_DEFAULT_LEVEL_SCRIPT_SOURCE,
        "local t = {1, 2, x = 3, ...}\n"
        "for i = 1, 3 do t[i] = i * 2 end\n"
        "for k, v in pairs(t) do s = (s or '') .. k .. v end\n"
        "local function up(a) return function(...) a = a + select('#', ...); return a end end\n"
        "r = up(1)(1, 2) + #t; if r > 3 and not q or r <= 2 then r = -r % 7 end\n"
        "return #t > 0 and 1 or 2\n",
    };
    int index = 0;
    for (const char* source : sources) {
        const std::string bare = kvwriters::CompileScriptChunk(source, "seed");
        std::string chunk(reinterpret_cast<const char*>(CLuaScriptManager::LuaHeader), CLuaScriptManager::kHeaderSize);
        kvfuzz::writeSeed("chunk" + std::to_string(index++) + ".luac", chunk + bare);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SChunkVerdict verdict = CLuaChunkVerifier::Verify(data, size);
    SScriptLimits limits;
    limits.memoryBytes = size_t(8) << 20;
    limits.instructions = 20000;
    CLuaScriptManager host(limits);
    const int status = host.LoadFromBuffer(data, size, "fuzz", true, false);
    // Refused chunks are refused by the host, before Lua sees them.
    if (!verdict.Ok() && status == 0)
        __builtin_trap();
    host.Update(66);
    return 0;
}
