#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Natives that suspend the calling thread the way the script API does.
int waitEvent(lua_State* L) {
    lua_pushinteger(L, SCRIPT_WAIT_EVENT);
    lua_pushstring(L, lua_tostring(L, 1));
    return lua_yield(L, 2);
}

int waitCondition(lua_State* L) {
    int kind = static_cast<int>(lua_tointeger(L, 1));
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, kind);
    return lua_yield(L, 2);
}

int waitUnknown(lua_State* L) {
    lua_pushinteger(L, 7);
    lua_pushinteger(L, 0);
    return lua_yield(L, 2);
}

class Conditions : public IScriptConditions {
public:
    bool met = false;
    int camera = 0;
    bool IsConditionMet(int) override { return met; }
    int CameraMovementCode() override { return camera; }
};

class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override {
        host.RegisterCFunction("WaitEvent", waitEvent);
        host.RegisterCFunction("WaitCondition", waitCondition);
        host.RegisterCFunction("WaitUnknown", waitUnknown);
        host.SetConditions(&conditions);
    }
    void run(const char* source) { ASSERT_EQ(host.LoadFromString(source), 0) << source; }

    CLuaScriptManager host;
    Conditions conditions;
};

TEST_F(ScriptHost, SingletonFollowsTheHost) {
    EXPECT_EQ(CLuaScriptManager::Singleton, &host);
    {
        CLuaScriptManager other;
        EXPECT_EQ(CLuaScriptManager::Singleton, &other);
    }
    EXPECT_EQ(CLuaScriptManager::Singleton, nullptr);
}

TEST_F(ScriptHost, OnlyTheSafeLibrariesAreOpen) {
    run("result = 0\n"
        "for _, name in ipairs({'io', 'os', 'package', 'debug', 'require', 'module', 'dofile', 'loadfile',"
        "                       'load', 'loadstring'}) do\n"
        "  if _G[name] ~= nil then result = result + 1 end\n"
        "end\n"
        "present = (type(table.insert) == 'function' and type(string.format) == 'function' and\n"
        "           type(math.floor) == 'function' and type(coroutine.yield) == 'function' and\n"
        "           type(pairs) == 'function' and type(tostring) == 'function')\n");
    EXPECT_EQ(host.GetGlobalInt("result"), 0);
    EXPECT_TRUE(host.GetGlobalBool("present"));
    // Numbers are floats: 2^24 + 1 is not representable.
    run("big = 16777216 + 1 == 16777216");
    EXPECT_TRUE(host.GetGlobalBool("big"));
    // "print" is silent and returns nothing.
    testing::internal::CaptureStdout();
    run("printed = select('#', print('visible?'))");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(host.GetGlobalInt("printed"), 0);
}

TEST_F(ScriptHost, BinaryChunksAreNeverTakenAsSourceText) {
    std::string chunk(reinterpret_cast<const char*>(CLuaScriptManager::LuaHeader), CLuaScriptManager::kHeaderSize);
    chunk += "garbage";
    EXPECT_EQ(host.LoadFromString(chunk.c_str()), 1);
    // Source text handed to the chunk loader is refused too, with a message.
    const char text[] = "x = 1";
    EXPECT_NE(host.LoadFromBuffer(text, sizeof text - 1, "", true, false), 0);
    EXPECT_NE(host.GetErrorMsg().find("not a chunk"), std::string::npos);
    EXPECT_EQ(host.GetGlobalInt("x"), 0);
}

TEST_F(ScriptHost, DuplicateStartsAndAFullPool) {
    run("function Loop() while true do Wait(1000) end end\n"
        "function Other() Wait(1000) end");
    int loop = host.GetFuncRef("Loop");
    EXPECT_EQ(host.StartFunction(loop, 0, nullptr, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.StartFunction(loop, 0, nullptr, false), CLuaScriptManager::AlreadyRunning);
    EXPECT_TRUE(host.IsFunctionRunning(loop));
    for (int i = 1; i < CLuaScriptManager::kThreadCount; ++i) {
        ASSERT_EQ(host.StartFunction(loop, 0, nullptr, true), CLuaScriptManager::Started) << i;
    }
    EXPECT_EQ(host.BusyThreadCount(), 50);
    int other = host.GetFuncRef("Other");
    EXPECT_EQ(host.StartFunction(other, 0, nullptr, true), CLuaScriptManager::NoFreeThread);
    EXPECT_FALSE(host.IsFunctionRunning(other));
    host.StopThreads();
    EXPECT_EQ(host.BusyThreadCount(), 0);
    EXPECT_EQ(host.StartFunction(other, 0, nullptr, false), CLuaScriptManager::Started);
}

TEST_F(ScriptHost, TimedWaitsResumeWhenTheirTimeIsUsed) {
    run("steps = 0\n"
        "function Timed(ms) steps = 1; Wait(ms); steps = 2 end");
    int timed = host.GetFuncRef("Timed");
    struct Case {
        int ms;
        int updatesBeforeResume;
    };
    for (Case c : {Case{100, 1}, Case{0, 0}, Case{66, 0}, Case{67, 1}, Case{200, 3}}) {
        ScriptParam ms = ScriptParam::integer(c.ms);
        ASSERT_EQ(host.StartFunction(timed, 1, &ms, false), CLuaScriptManager::Started);
        EXPECT_EQ(host.GetGlobalInt("steps"), 1);
        EXPECT_EQ(host.Thread(0).Status(), LuaThread::TimedWait);
        for (int i = 0; i < c.updatesBeforeResume; ++i) {
            host.Update(66);
            EXPECT_EQ(host.GetGlobalInt("steps"), 1) << c.ms << " ms, update " << i + 1;
        }
        host.Update(66);
        EXPECT_EQ(host.GetGlobalInt("steps"), 2) << c.ms << " ms";
        EXPECT_FALSE(host.Thread(0).IsBusy());
        EXPECT_EQ(host.GetGlobalInt("TriggerEntity"), c.ms);
    }
}

TEST_F(ScriptHost, EventWaitsNeverWakeAndStopFreesThem) {
    run("woke = false\nfunction OnEvent() WaitEvent('unit_died'); woke = true end");
    int ref = host.GetFuncRef("OnEvent");
    ASSERT_EQ(host.StartFunction(ref, 0, nullptr, false), CLuaScriptManager::Started);
    for (int i = 0; i < 100; ++i) {
        host.Update(66);
    }
    EXPECT_FALSE(host.GetGlobalBool("woke"));
    EXPECT_EQ(host.Thread(0).Status(), LuaThread::EventWait);
    host.StopThreads();
    EXPECT_FALSE(host.Thread(0).IsBusy());
    EXPECT_FALSE(host.GetGlobalBool("woke"));
}

TEST_F(ScriptHost, ConditionWaitsPollAndTheCameraCodeIsTheResult) {
    run("result = -1\n"
        "function Camera() result = WaitCondition(9) end\n"
        "function Message() WaitCondition(2); result = 100 end");
    int camera = host.GetFuncRef("Camera");
    ASSERT_EQ(host.StartFunction(camera, 0, nullptr, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.Thread(0).WaitCondition(), 9);
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("result"), -1);
    conditions.camera = 3;
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("result"), 3);
    EXPECT_FALSE(host.Thread(0).IsBusy());

    int message = host.GetFuncRef("Message");
    ASSERT_EQ(host.StartFunction(message, 0, nullptr, false), CLuaScriptManager::Started);
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("result"), 3);
    conditions.met = true;
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("result"), 100);
}

TEST_F(ScriptHost, FinishedFailedAndUnknownYieldsLeaveTheSlotFree) {
    run("function Quick(id) seen = id end\n"
        "function Broken() error('boom') end\n"
        "function Odd() WaitUnknown(); odd = true end\n"
        "function Long() Wait(5000) end");
    ScriptParam id = ScriptParam::integer(42);
    EXPECT_EQ(host.StartFunction(host.GetFuncRef("Quick"), 1, &id, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.GetGlobalInt("seen"), 42);
    EXPECT_EQ(host.GetGlobalInt("TriggerEntity"), 42);
    // A number parameter is truncated into "TriggerEntity"; one out of range gives 0.
    for (float value : {7.75f, 1e30f}) {
        ScriptParam number = ScriptParam::number(value);
        host.StartFunction(host.GetFuncRef("Quick"), 1, &number, false);
        EXPECT_EQ(host.GetGlobalInt("TriggerEntity"), value < 100 ? 7 : 0) << value;
    }
    EXPECT_EQ(host.BusyThreadCount(), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(host.StartFunction(host.GetFuncRef("Broken"), 0, nullptr, false), CLuaScriptManager::Started);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("LUA ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("boom"), std::string::npos) << log;
    EXPECT_EQ(host.BusyThreadCount(), 0);

    EXPECT_EQ(host.StartFunction(host.GetFuncRef("Odd"), 0, nullptr, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.BusyThreadCount(), 0);
    EXPECT_EQ(host.StartFunction(host.GetFuncRef("Long"), 0, nullptr, false), CLuaScriptManager::Started);
    EXPECT_TRUE(host.Thread(0).IsBusy());  // the odd thread's slot was taken again
    host.Update(66);
    EXPECT_FALSE(host.GetGlobalBool("odd"));

    // A reference to nothing starts nothing and still reports a start.
    EXPECT_EQ(host.StartFunction(host.GetFuncRef("Missing"), 0, nullptr, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.BusyThreadCount(), 1);
}

TEST_F(ScriptHost, CallingAnUndefinedFunctionIsAnErrorNamingIt) {
    run("function Twice(x) return x * 2 end");
    ScriptParam x = ScriptParam::number(10.75f);
    EXPECT_EQ(host.CallFunction("Twice", 1, &x), 21);
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.CallFunction("NotInThisLevel", 0, nullptr), 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("NotInThisLevel"), std::string::npos) << log;
    // A script calling a native that does not exist: the message names it.
    testing::internal::CaptureStdout();
    run("function Caller() NoSuchNative(1) end");
    host.StartFunction(host.GetFuncRef("Caller"), 0, nullptr, false);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("NoSuchNative"), std::string::npos) << log;
}

TEST_F(ScriptHost, GlobalsAndTables) {
    host.SetGlobal("flag", true);
    host.SetGlobal("count", 7);
    host.SetGlobal("ratio", 0.5f);
    host.SetGlobal("name", "abc");
    host.CreateTable("DEF_TEST", {{"ONE", 1}, {"TWO", 2}});
    run("sum = DEF_TEST.ONE + DEF_TEST.TWO + count\nfunction Keep() end\nlen = #name");
    EXPECT_EQ(host.GetGlobalInt("sum"), 10);
    EXPECT_EQ(host.GetGlobalInt("len"), 3);
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("ratio"), 0.5f);
    host.ClearGlobals();
    EXPECT_FALSE(host.GetGlobalBool("flag"));
    EXPECT_EQ(host.GetGlobalInt("count"), 0);
    EXPECT_TRUE(host.IsFunctionDefined("Keep"));
    run("kept = type(name) == 'string' and type(DEF_TEST) == 'table'");
    EXPECT_TRUE(host.GetGlobalBool("kept"));
}

// Chunks compiled by our luac carry the header the host puts back in front.
TEST_F(ScriptHost, ChunksFromOurLuacLoadWithoutTheirHeader) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kv_script_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream source(dir / "init.lua");
        source << "loaded = 1.5\nfunction Later() Wait(10); later = true end\n";
    }
    std::string command = std::string(KV_LUAC) + " -s -o " + (dir / "init.luac").string() + " " +
                          (dir / "init.lua").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir / "init.luac", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);

    const unsigned char expected[12] = {0x1B, 0x4C, 0x75, 0x61, 0x51, 0x00, 0x01, 0x04, 0x08, 0x04, 0x04, 0x00};
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12),
              std::vector<unsigned char>(expected, expected + 12));
    EXPECT_EQ(std::vector<unsigned char>(CLuaScriptManager::LuaHeader, CLuaScriptManager::LuaHeader + 12),
              std::vector<unsigned char>(expected, expected + 12));

    ASSERT_EQ(host.LoadFromBuffer(bytes.data() + 12, bytes.size() - 12, "", true, true), 0);
    EXPECT_FLOAT_EQ(host.GetGlobalNumber("loaded"), 1.5f);
    host.StartFunction(host.GetFuncRef("Later"), 0, nullptr, false);
    host.Update(66);
    EXPECT_TRUE(host.GetGlobalBool("later"));

    // A chunk cut short fails to load and leaves its message; nothing runs.
    EXPECT_NE(host.LoadFromBuffer(bytes.data() + 12, (bytes.size() - 12) / 2, "cut", true, true), 0);
    EXPECT_FALSE(host.GetErrorMsg().empty());
}

}  // namespace

namespace {

// A metatable on the globals whose every access raises: no host lookup or
// store reaches it (they are raw), so none can end the process, and each
// answers with what the globals really hold.
TEST_F(ScriptHost, AHostileGlobalsMetatableNeverReachesTheHost) {
    run("function Defined() return 7 end\n"
        "setmetatable(_G, {__index = function(_, k) error('read ' .. tostring(k)) end,\n"
        "                  __newindex = function(_, k) error('write ' .. tostring(k)) end})");
    EXPECT_TRUE(host.IsFunctionDefined("Defined"));
    EXPECT_FALSE(host.IsFunctionDefined("Missing"));
    EXPECT_EQ(host.GetFuncRef("Missing"), -1);
    EXPECT_FALSE(host.GetGlobalBool("Missing"));
    EXPECT_EQ(host.GetGlobalInt("Missing"), 0);
    EXPECT_EQ(host.GetGlobalNumber("Missing"), 0.f);
    EXPECT_EQ(host.CallFunction("Defined", 0, nullptr), 7);
    EXPECT_EQ(host.CallFunction("Missing", 0, nullptr), 0);
    host.SetGlobal("stored", 5);
    host.SetGlobal("named", "text");
    host.CreateTable("DEF_NEW", {{"A", 3}});
    host.RegisterCFunction("NewNative", waitUnknown);
    EXPECT_EQ(host.GetGlobalInt("stored"), 5);
    EXPECT_TRUE(host.IsFunctionDefined("NewNative"));
    run("rawset(_G, 'sum', rawget(_G, 'stored') + rawget(_G, 'DEF_NEW').A)");
    EXPECT_EQ(host.GetGlobalInt("sum"), 8);
    // Starting reads "this" and writes "TriggerEntity", both new globals.
    ScriptParam id = ScriptParam::integer(9);
    EXPECT_EQ(host.StartFunction(host.GetFuncRef("Defined"), 1, &id, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.GetGlobalInt("TriggerEntity"), 9);
    host.ClearGlobals();
    EXPECT_EQ(host.GetGlobalInt("stored"), 0);
}

// An endless loop ends its thread once its budget is spent, with an error
// naming the function, also when the loop catches its errors or spends its
// time in short coroutines of its own; the other threads and the next
// ticks go on.
TEST(ScriptHostBudget, AnEndlessLoopEndsItsThreadAndTheTickGoesOn) {
    SScriptLimits limits;
    limits.instructions = 200000;
    CLuaScriptManager host(limits);
    ASSERT_EQ(host.LoadFromString("function Spin() while true do end end\n"
                                  "function Catcher() while true do pcall(function() while true do end end) end end\n"
                                  "function Many() while true do coroutine.wrap(function() for i = 1, 50 do end end)()\n"
                                  "  coroutine.resume(coroutine.create(function() for i = 1, 50 do end end)) end end\n"
                                  "function Steady() while true do ticks = (ticks or 0) + 1; Wait(0) end end"),
              0);
    ASSERT_EQ(host.StartFunction(host.GetFuncRef("Steady"), 0, nullptr, false), CLuaScriptManager::Started);
    for (const char* name : {"Spin", "Catcher", "Many"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(host.StartFunction(host.GetFuncRef(name), 0, nullptr, false), CLuaScriptManager::Started);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("instruction budget"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("script function ") + name), std::string::npos) << log;
        EXPECT_EQ(host.BusyThreadCount(), 1) << name;
    }
    for (int i = 0; i < 3; ++i)
        host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("ticks"), 4);
    EXPECT_EQ(host.BusyThreadCount(), 1);
    // A chunk that never ends fails its load; a called function its call.
    EXPECT_EQ(host.LoadFromString("while true do end"), 1);
    ASSERT_EQ(host.LoadFromString("function Forever() while true do end end"), 0);
    EXPECT_EQ(host.CallFunction("Forever", 0, nullptr), 0);
}

// The default budget leaves a busy but finite function alone: it runs to
// its end exactly as without a budget.
TEST(ScriptHostBudget, TheDefaultBudgetDoesNotChangeANormalScript) {
    CLuaScriptManager host;
    ASSERT_EQ(host.LoadFromString("function Work()\n"
                                  "  local sum = 0\n"
                                  "  for i = 1, 300000 do sum = sum + i % 3 end\n"
                                  "  result = sum; Wait(10); result2 = sum + 1\n"
                                  "end"),
              0);
    ASSERT_EQ(host.StartFunction(host.GetFuncRef("Work"), 0, nullptr, false), CLuaScriptManager::Started);
    int expected = 0;
    for (int i = 1; i <= 300000; ++i)
        expected += i % 3;
    EXPECT_EQ(host.GetGlobalInt("result"), expected);
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("result2"), expected + 1);
}

// The state's memory is bounded as a whole: a script that piles up blocks
// or asks for one huge string fails its allocation at the bound, and the
// host goes on working: its own calls at the bound fail cleanly, and
// stopping the thread that holds the pile gives the memory back.
TEST(ScriptHostMemory, TheTotalIsBoundedAndTheHostSurvivesTheBound) {
    SScriptLimits limits;
    limits.memoryBytes = size_t(4) << 20;
    CLuaScriptManager host(limits);
    EXPECT_EQ(host.Limits().memoryBytes, limits.memoryBytes);
    // "full" exists before the pile: storing it then needs no new memory.
    ASSERT_EQ(host.LoadFromString("full = false\n"
                                  "function Hoard()\n"
                                  "  local pile = {}\n"
                                  "  full = not pcall(function()\n"
                                  "    for i = 1, 1e7 do pile[i] = string.rep('x', 1000) .. i end\n"
                                  "  end)\n"
                                  "  Wait(100000)\n"
                                  "end"),
              0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(host.StartFunction(host.GetFuncRef("Hoard"), 0, nullptr, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.Thread(0).Status(), LuaThread::TimedWait);
    EXPECT_LE(host.MemoryInUse(), limits.memoryBytes);
    EXPECT_GT(host.MemoryInUse(), limits.memoryBytes - (size_t(256) << 10));
    // The host's own allocations meet the bound: each fails or works, none ends the process.
    for (int i = 0; i < 200; ++i)
        host.SetGlobal(("name" + std::to_string(i)).c_str(), "a value that must be copied");
    host.CreateTable("DEF_FULL", {{"A", 1}, {"B", 2}});
    host.GetFuncRef("Hoard");
    host.StartFunction(host.GetFuncRef("Hoard"), 0, nullptr, true);
    host.StopThreads();
    testing::internal::GetCapturedStdout();
    host.GarbageCollect();
    EXPECT_LT(host.MemoryInUse(), size_t(1) << 20);
    EXPECT_EQ(host.LoadFromString("s = string.rep('x', 2^30)"), 1);
    EXPECT_LE(host.MemoryInUse(), limits.memoryBytes);
    EXPECT_EQ(host.LoadFromString("small = #string.rep('x', 1000)"), 0);
    EXPECT_EQ(host.GetGlobalInt("small"), 1000);
    EXPECT_TRUE(host.GetGlobalBool("full"));
}

// A script's wait of any length: negative ones wait as 0, the longest
// count down without overflowing.
TEST_F(ScriptHost, WaitsOfAnyLengthCountDownWithoutOverflow) {
    run("function Waiter(ms) Wait(ms); woke = (woke or 0) + 1 end");
    const int waiter = host.GetFuncRef("Waiter");
    for (float ms : {-2147483648.f, -1e30f, 2147483648.f, 1e30f}) {
        ScriptParam p = ScriptParam::number(ms);
        ASSERT_EQ(host.StartFunction(waiter, 1, &p, true), CLuaScriptManager::Started);
    }
    host.Update(66);
    EXPECT_EQ(host.GetGlobalInt("woke"), 2);
    EXPECT_EQ(host.Thread(2).WaitTime(), 2147483647 - 66);
    for (int i = 0; i < 3; ++i)
        host.Update(2147483647);
    EXPECT_EQ(host.GetGlobalInt("woke"), 4);
}

// A function exported as a binary chunk loads back from its file (the
// chunk passes the verifier), runs, and leaves its results; Start runs a
// loaded chunk; a missing file and a damaged one fail with 1.
TEST_F(ScriptHost, ExportLoadFromFileAndStart) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kv_script_export_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "exported.luac").string();

    run("function Make(x) made = (made or 0) + x; return made, 'done' end");
    lua_State* L = host.State();
    lua_getglobal(L, "Make");
    const long counted = host.Export(nullptr);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const long written = host.Export(file);
    std::fclose(file);
    lua_settop(L, 0);
    EXPECT_GT(written, 12);
    EXPECT_EQ(written, counted);
    EXPECT_EQ(size_t(written), CLuaScriptManager::s_ioBytesCount);
    EXPECT_EQ(fs::file_size(path), size_t(written));
    lua_pushnumber(L, 1);
    EXPECT_EQ(host.Export(nullptr), -1) << "only a Lua function is exported";
    lua_settop(L, 0);

    // The file holds the function's code: run as a chunk, it is Make with
    // no arguments (x is nil), and fails; called through Start it fails too.
    EXPECT_EQ(host.LoadFromFile(path.c_str()), 1);
    lua_settop(L, 0);
    {
        std::ofstream source(dir / "source.lua");
        source << "made = 40\nreturn Make(2)\n";
    }
    EXPECT_EQ(host.LoadFromFile((dir / "source.lua").string().c_str()), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tointeger(L, 1), 42);
    EXPECT_STREQ(lua_tostring(L, 2), "done");
    lua_settop(L, 0);

    std::vector<unsigned char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(host.LoadFromBuffer(bytes.data(), bytes.size(), "make", false, false), 0);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Reloaded");
    EXPECT_NE(host.Start(), 0) << "Make(nil) adds nil";
    EXPECT_EQ(lua_gettop(L), 0);
    ScriptParam three = ScriptParam::integer(3);
    EXPECT_EQ(host.CallFunction("Reloaded", 1, &three), 45);

    bytes[bytes.size() / 2] ^= 0xFF;
    bytes.resize(bytes.size() - 3);
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())); }
    EXPECT_EQ(host.LoadFromFile(path.c_str()), 1);
    EXPECT_NE(host.GetErrorMsg().find("refused"), std::string::npos);
    EXPECT_EQ(host.LoadFromFile((dir / "missing.lua").string().c_str()), 1);
    lua_settop(L, 0);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// A reference to a native (a level naming "Wait" as its callback) is no
// function a script thread can run: Lua resumes only Lua functions after
// a yield. The start leaves the thread idle.
TEST_F(ScriptHost, ANativeIsNeverStartedAsAScriptThread) {
    const int wait = host.GetFuncRef("Wait");
    EXPECT_EQ(host.StartFunction(wait, 0, nullptr, false), CLuaScriptManager::Started);
    EXPECT_EQ(host.BusyThreadCount(), 0);
    host.Update(66);
    host.Update(66);
    EXPECT_EQ(host.BusyThreadCount(), 0);
}

}  // namespace
