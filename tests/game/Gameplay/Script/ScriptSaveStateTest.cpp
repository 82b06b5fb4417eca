#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/CScriptSaveState.h"

#include "Application/Data/RTSStream.h"

#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/fileFactories.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// The script section alone, as a stream of its own would hold it.
bool saveSection(const CLuaScriptManager& host, Bytes& bytes) {
    quarn::io::CMemoryWriteFile* file = new quarn::io::CMemoryWriteFile();
    bool written = false;
    {
        RTSStream out(file);
        written = CScriptSaveState::Write(out, host);
        written = out.Close() && written;
    }
    const uint8_t* data = static_cast<const uint8_t*>(file->getBuffer());
    bytes.assign(data, data + file->getBufferSize());
    file->drop();
    return written;
}

bool loadSection(CLuaScriptManager& host, const Bytes& bytes) {
    quarn::io::IReadFile* file = quarn::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "section", false);
    RTSStream in(file);
    file->drop();
    return CScriptSaveState::Read(in, host);
}

void run(CLuaScriptManager& host, const std::string& source) { ASSERT_EQ(host.LoadFromString(source.c_str()), 0) << source; }

// A level's mission script, loaded into the saved host and, as the rebuilt
// level does before a saved game is read, into a fresh one.
const char* const kMission =
    "step = 0\n"
    "function Mission() step = 1; Wait(3000); step = 2; Wait(100); step = 3 end\n"
    "function Helper(n) local t = {a = n, list = {n, n + 1}}; Wait(500); return t.a + t.list[2] end\n"
    "function Deep() local x = 5; local r = Helper(x); result = r + x end\n"
    "function Loop() for i = 1, 3 do count = i; Wait(100) end; looped = true end\n"
    "function DefaultWhileOut() Wait(1980); ticks = (ticks or 0) + 1 end\n";

int start(CLuaScriptManager& host, const char* name) {
    const int ref = host.GetFuncRef(name);
    EXPECT_EQ(host.StartFunction(ref, 0, nullptr, false), CLuaScriptManager::Started) << name;
    return ref;
}

// Globals: values, nested tables and functions come back; the names the
// save leaves out at any level stay as the fresh state has them.
TEST(ScriptSaveState, GlobalsComeBackWithoutTheExcludedNames) {
    CLuaScriptManager saved;
    run(saved,
        "Obj3_OnEnter = function() return 1 end\n"
        "Obj3_Count = 4\n"
        "level_dontsave_value = 1\n"
        "DEF_THING = {A = 1}\n"
        "nested = {keep = 1, skip_dontsave = 2, DEF_X = 3, Obj1_WhileIn = 4, deeper = {n = 5, DEF_Y = 6}}\n"
        "flag = true; off = false; name = 'text'; num = 2.5\n"
        "numeric = {['10'] = 'ten', [3] = 'three'}\n"
        "shared = {v = 1}; alias = shared\n"
        "function Double(x) return x * 2 end\n"
        "t = {n = 1}; t.self = t\n");
    Bytes bytes;
    ASSERT_TRUE(saveSection(saved, bytes));

    CLuaScriptManager loaded;
    run(loaded, "Obj3_Count = 0; level_dontsave_value = 7; DEF_THING = {A = 9}; fresh = 1\n");
    ASSERT_TRUE(loadSection(loaded, bytes));
    run(loaded,
        "r = {}\n"
        "r[1] = Obj3_Count == 4 and level_dontsave_value == 7 and DEF_THING.A == 9 and fresh == 1\n"
        "r[2] = Obj3_OnEnter == nil\n"
        "r[3] = nested.keep == 1 and nested.skip_dontsave == nil and nested.DEF_X == nil and\n"
        "       nested.Obj1_WhileIn == nil and nested.deeper.n == 5 and nested.deeper.DEF_Y == nil\n"
        "r[4] = flag == true and off == false and name == 'text' and num == 2.5\n"
        "r[5] = numeric[10] == 'ten' and numeric['10'] == nil and numeric[3] == 'three'\n"
        "shared.v = 2\n"
        "r[6] = alias.v == 1 and alias ~= shared\n"
        "r[7] = Double(4) == 8\n"
        "r[8] = t.n == 1 and t.self == nil\n"
        "r[9] = type(Wait) == 'function' and type(string.format) == 'function'\n"
        "ok = 0; for i = 1, 9 do if r[i] then ok = ok + 1 else bad = i end end\n");
    EXPECT_EQ(loaded.GetGlobalInt("ok"), 9) << "case " << loaded.GetGlobalInt("bad");
}

// A fresh host: no global is saved (the libraries, the natives and print),
// and each idle thread is five i32 fields and a 0 byte.
TEST(ScriptSaveState, AnIdleHostIsAnEmptyTableAndFiftyIdleRecords) {
    CLuaScriptManager host;
    Bytes bytes;
    ASSERT_TRUE(saveSection(host, bytes));
    ASSERT_EQ(bytes.size(), 2u + 2u + 4u + 50u * 24u - 3u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[1], 0);
    uint32_t count = 0;
    std::memcpy(&count, &bytes[4], 4);
    EXPECT_EQ(count, 50u);
    const int32_t first[5] = {0, 0, 0, -1, 0};
    EXPECT_EQ(std::memcmp(&bytes[8], first, sizeof first), 0);
    EXPECT_EQ(bytes[28], 0);
}

// A thread with 3000 ms left resumes 3000 ms of match time after the load,
// not earlier; a thread deep in nested calls gets its locals, its tables
// and its callers back; a numeric loop goes on counting.
TEST(ScriptSaveState, WaitingThreadsResumeExactlyAfterALoad) {
    CLuaScriptManager saved;
    run(saved, kMission);
    start(saved, "Mission");
    start(saved, "Deep");
    start(saved, "Loop");
    saved.Update(100);  // Loop: count 2, waiting 100 ms
    Bytes bytes;
    ASSERT_TRUE(saveSection(saved, bytes));

    CLuaScriptManager loaded;
    run(loaded, kMission);
    ASSERT_TRUE(loadSection(loaded, bytes));
    EXPECT_EQ(loaded.BusyThreadCount(), 3);
    EXPECT_EQ(loaded.Thread(0).WaitTime(), 2900);
    loaded.Update(399);
    EXPECT_EQ(loaded.GetGlobalInt("count"), 3);
    EXPECT_EQ(loaded.GetGlobalInt("result"), 0);
    loaded.Update(1);
    EXPECT_EQ(loaded.GetGlobalInt("result"), 5 + 6 + 5);
    loaded.Update(100);
    EXPECT_TRUE(loaded.GetGlobalBool("looped"));
    loaded.Update(2399);
    EXPECT_EQ(loaded.GetGlobalInt("step"), 1);
    loaded.Update(1);
    EXPECT_EQ(loaded.GetGlobalInt("step"), 2);
    loaded.Update(100);
    EXPECT_EQ(loaded.GetGlobalInt("step"), 3);
    EXPECT_EQ(loaded.BusyThreadCount(), 0);
}

// The function a restored thread runs is the one the host's reference was
// taken for, so that a function that runs once at a time is not started a
// second time after a load (the level's per-tick function).
TEST(ScriptSaveState, ARestoredThreadKeepsItsFunctionRunning) {
    CLuaScriptManager saved;
    run(saved, kMission);
    start(saved, "DefaultWhileOut");
    start(saved, "Mission");
    Bytes bytes;
    ASSERT_TRUE(saveSection(saved, bytes));

    CLuaScriptManager loaded;
    run(loaded, kMission);
    const int perTick = loaded.GetFuncRef("DefaultWhileOut");
    const int mission = loaded.GetFuncRef("Mission");
    ASSERT_TRUE(loadSection(loaded, bytes));
    EXPECT_EQ(loaded.StartFunction(perTick, 0, nullptr, false), CLuaScriptManager::AlreadyRunning);
    EXPECT_EQ(loaded.StartFunction(mission, 0, nullptr, false), CLuaScriptManager::AlreadyRunning);
    loaded.Update(1980);
    EXPECT_EQ(loaded.GetGlobalInt("ticks"), 1);
    EXPECT_EQ(loaded.StartFunction(perTick, 0, nullptr, false), CLuaScriptManager::Started);
}

// Loaded in place over running threads: they are replaced, not doubled.
TEST(ScriptSaveState, ReadingInPlaceReplacesTheRunningThreads) {
    CLuaScriptManager host;
    run(host, kMission);
    start(host, "Mission");
    Bytes bytes;
    ASSERT_TRUE(saveSection(host, bytes));
    start(host, "Loop");
    host.Update(1000);
    ASSERT_TRUE(loadSection(host, bytes));
    EXPECT_EQ(host.BusyThreadCount(), 1);
    EXPECT_EQ(host.Thread(0).WaitTime(), 3000);
    EXPECT_FALSE(host.Thread(1).IsBusy());
}

// What the layout cannot hold refuses the save: a thread waiting in a
// function no global names, a function past the 16-bit length.
TEST(ScriptSaveState, UnsavableStatesRefuseTheSave) {
    {
        CLuaScriptManager host;
        run(host, "function Starter() local function helper() Wait(100) end; helper() end\n");
        start(host, "Starter");
        Bytes bytes;
        EXPECT_FALSE(saveSection(host, bytes));
    }
    {
        CLuaScriptManager host;
        std::string source = "function Big() return {";
        for (int i = 0; i < 1500; ++i)
            source += "'constant number " + std::to_string(i) + " of a long list', ";
        source += "} end\n";
        run(host, source);
        Bytes bytes;
        EXPECT_FALSE(saveSection(host, bytes));
    }
    {
        // A local holding a function without a name is no call of the
        // thread's: it loads as nil.
        CLuaScriptManager host;
        run(host, "function Keeper() local f = function() end; Wait(10); kept = (f == nil) end\n");
        start(host, "Keeper");
        Bytes bytes;
        ASSERT_TRUE(saveSection(host, bytes));
        CLuaScriptManager loaded;
        ASSERT_TRUE(loadSection(loaded, bytes));
        loaded.Update(10);
        EXPECT_TRUE(loaded.GetGlobalBool("kept"));
    }
}

// A damaged section is refused whole: the host keeps its globals and its
// threads as they were, whatever byte of the section was damaged.
TEST(ScriptSaveState, ADamagedSectionChangesNothing) {
    CLuaScriptManager saved;
    run(saved, kMission);
    run(saved, "marker = 2; extra = {1, 2, name = 'x'}\n");
    start(saved, "Deep");
    start(saved, "Loop");
    Bytes good;
    ASSERT_TRUE(saveSection(saved, good));

    CLuaScriptManager host;
    run(host, kMission);
    run(host, "marker = 1\n");
    start(host, "Mission");
    auto unchanged = [&host]() {
        return host.GetGlobalInt("marker") == 1 && host.BusyThreadCount() == 1 && host.Thread(0).WaitTime() == 3000;
    };
    // Cut short anywhere.
    for (size_t size = 0; size < good.size(); size += 7) {
        ASSERT_FALSE(loadSection(host, Bytes(good.begin(), good.begin() + long(size)))) << size;
        ASSERT_TRUE(unchanged()) << size;
    }
    // Every byte in turn set to values that break counts, kinds and indices.
    int refused = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF), uint8_t(good[at] + 1)}) {
            if (value == good[at])
                continue;
            Bytes bad = good;
            bad[at] = value;
            if (loadSection(host, bad)) {
                // Accepted (a value, a wait time): put the host back.
                host.StopThreads();
                run(host, kMission);
                run(host, "marker = 1\n");
                start(host, "Mission");
                continue;
            }
            ++refused;
            ASSERT_TRUE(unchanged()) << "byte " << at << " = " << int(value);
        }
    }
    EXPECT_GT(refused, 100);
    host.Update(3000);
    EXPECT_EQ(host.GetGlobalInt("step"), 2);
}

}  // namespace
