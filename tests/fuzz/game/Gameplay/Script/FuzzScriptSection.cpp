// Arbitrary bytes as the script section of a saved game, read into a host
// whose level scripts are loaded (as a rebuilt level's are), so that the
// saved threads' function names resolve. A section the reader refuses must
// leave the host as it was; one it accepts must run: its threads are
// advanced (with a small memory bound and instruction budget, so that no
// input hangs or hoards) and the state is saved again.
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/CScriptSaveState.h"
#include "writers/SampleLevelScripts.h"

#include "Application/Data/RTSStream.h"
#include "driver/FuzzSeeds.h"

#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/fileFactories.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kFuzzMission =
    "function Mission() step = 1; Wait(3000); step = 2; Wait(100); step = 3 end\n"
    "function Helper(n) local t = {a = n, list = {n, n + 1}}; Wait(500); return t.a + t.list[2] end\n"
    "function Deep() local x = 5; local r = Helper(x); result = r + x end\n"
    "function Loop() for i = 1, 3 do count = i; Wait(100) end; looped = true end\n"
    "function Tail(n) return Wait(n) end\n"
    "function Vararg(...) local a, b = ...; Wait(a or 1); sum = (a or 0) + (b or 0) end\n"
    "shared = {v = 1, name = 'x', [3] = true}; alias = shared; num = 2.5\n";

SScriptLimits fuzzLimits() {
    SScriptLimits limits;
    limits.memoryBytes = size_t(8) << 20;
    limits.instructions = 20000;
    return limits;
}

// The host as the rebuilt level leaves it: the level's scripts loaded.
void prepare(CLuaScriptManager& host) {
    // Compiled once: every input starts from the same chunks.
    static const std::string chunks[] = {
        kvwriters::CompileScriptChunk(kvwriters::SKIRMISH_LEVEL_CHUNK_SOURCE, "seed"),
        kvwriters::CompileScriptChunk(kvwriters::SKIRMISH_DEFAULT_LEVEL_SCRIPT_SOURCE, "seed"),
    };
    host.LoadFromString(kFuzzMission);
    for (const std::string& chunk : chunks)
        host.LoadFromBuffer(chunk.data(), chunk.size(), "", true, true);
    host.SetGlobal("marker", 1);
}

std::vector<uint8_t> section(const CLuaScriptManager& host) {
    quarn::io::CMemoryWriteFile* file = new quarn::io::CMemoryWriteFile();
    {
        RTSStream out(file);
        CScriptSaveState::Write(out, host);
        out.Close();
    }
    const uint8_t* data = static_cast<const uint8_t*>(file->getBuffer());
    std::vector<uint8_t> bytes(data, data + file->getBufferSize());
    file->drop();
    return bytes;
}

void start(CLuaScriptManager& host, const char* name, int count = 0, const ScriptParam* params = nullptr) {
    host.StartFunction(host.GetFuncRef(name), count, params, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CLuaScriptManager host(fuzzLimits());
    prepare(host);
    kvfuzz::writeSeed("idle.sec", section(host));
    start(host, "Mission");
    start(host, "Deep");
    kvfuzz::writeSeed("two.sec", section(host));
    start(host, "Loop");
    const ScriptParam params[2] = {ScriptParam::integer(40), ScriptParam::number(1.5f)};
    start(host, "Tail", 1, params);
    start(host, "Vararg", 2, params);
    start(host, "DefaultWhileOut");
    host.Update(66);
    kvfuzz::writeSeed("many.sec", section(host));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLuaScriptManager host(fuzzLimits());
    prepare(host);
    start(host, "Mission");
    quarn::io::IReadFile* file = quarn::io::createMemoryReadFile(data, long(size), "fuzz", false);
    bool loaded = false;
    {
        RTSStream in(file);
        loaded = CScriptSaveState::Read(in, host);
    }
    file->drop();
    if (!loaded) {
        // Refused whole: the host is as it was.
        if (host.GetGlobalInt("marker") != 1 || host.BusyThreadCount() != 1 || host.Thread(0).WaitTime() != 3000)
            __builtin_trap();
        return 0;
    }
    for (int i = 0; i < 4; ++i)
        host.Update(1000);
    section(host);
    return 0;
}
