// The script host. Two rules keep a hostile script from taking the match
// down with it:
//  - Nothing the host does runs outside a protected call. Lua ends the
//    process on an error outside one, and any host access can raise: a
//    metatable on the globals runs script code on a lookup, any allocation
//    can fail at the memory bound or run a finaliser. So the host reads and
//    writes globals raw, and every access that allocates runs through
//    protect() (lua_cpcall); a failure there is logged and answered with
//    the call's neutral value.
//  - Every run of script code has an instruction budget: a count hook adds
//    up the instructions of the run (all coroutines together) and, once the
//    budget is spent, fails every further instruction, so that no pcall in
//    the script can catch its way on. The thread ends with a logged error
//    naming its function; the tick goes on. The count is deterministic.
// The memory bound is kept by the allocator over the sum of the state's
// blocks; shrinking and freeing always succeed. Lua 5.1 collects no
// garbage when an allocation fails, so the host's own work has a reserve
// above the scripts' bound: a full state can still be stopped and collected.
#include "Gameplay/Script/CLuaScriptManager.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Script/CLuaChunkVerifier.h"
#include "Gameplay/Script/ScriptFunctions.h"
#include "Gameplay/Script/ScriptValues.h"
#include "quarn/core/quarnMath.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

const unsigned char CLuaScriptManager::LuaHeader[CLuaScriptManager::kHeaderSize] = {
    0x1B, 'L', 'u', 'a', 0x51, 0x00, 0x01, sizeof(int), sizeof(size_t), 4, sizeof(lua_Number), 0x00};
static_assert(sizeof(lua_Number) == 4, "mission scripts need Lua built with float numbers");

CLuaScriptManager* CLuaScriptManager::Singleton = nullptr;
size_t CLuaScriptManager::s_ioBytesCount = 0;

namespace {

// The hook runs every this many instructions of a thread.
constexpr int kHookPeriod = 1000;
// A started function gets at most this many parameters (they are pushed
// onto the new coroutine without growing its stack).
constexpr int kMaxParams = 16;

SScriptRuntime& runtimeOf(lua_State* state) {
    void* data = nullptr;
    lua_getallocf(state, &data);
    return *static_cast<SScriptRuntime*>(data);
}

void* luaAllocator(void* data, void* block, size_t oldSize, size_t newSize) {
    SScriptRuntime& runtime = *static_cast<SScriptRuntime*>(data);
    const size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        runtime.bytesInUse -= old;
        return nullptr;
    }
    const size_t limit = runtime.limits.memoryBytes + (runtime.inScript ? 0 : runtime.limits.memoryBytes / 16);
    if (newSize > old && (runtime.bytesInUse > limit || newSize - old > limit - runtime.bytesInUse))
        return nullptr;
    void* moved = std::realloc(block, newSize);
    if (!moved)
        return nullptr;
    runtime.bytesInUse = runtime.bytesInUse - old + newSize;
    return moved;
}

void budgetHook(lua_State* state, lua_Debug*) {
    SScriptRuntime& runtime = runtimeOf(state);
    if (!runtime.budgetSpent) {
        runtime.instructionsRun += uint32_t(lua_gethookcount(state));
        if (runtime.instructionsRun < runtime.limits.instructions)
            return;
        runtime.budgetSpent = true;
    }
    lua_sethook(state, budgetHook, LUA_MASKCOUNT, 1);
    luaL_error(state, "the instruction budget of %d is spent", int(runtime.limits.instructions));
}

// Coroutines a script makes count their instructions in small steps: each
// is charged only for full periods, and a script could otherwise run
// many short ones uncounted.
constexpr int kCoroutineHookPeriod = 16;

// coroutine.create and coroutine.wrap around the library's own (upvalue
// 1): the new thread gets the budget hook with the short period.
int hookedCreate(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    if (lua_State* coroutine = lua_tothread(L, -1))
        lua_sethook(coroutine, budgetHook, LUA_MASKCOUNT, kCoroutineHookPeriod);
    return 1;
}

int hookedWrap(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    // The wrapping function keeps its thread as its one upvalue.
    if (lua_getupvalue(L, -1, 1)) {
        if (lua_State* coroutine = lua_tothread(L, -1))
            lua_sethook(coroutine, budgetHook, LUA_MASKCOUNT, kCoroutineHookPeriod);
        lua_pop(L, 1);
    }
    return 1;
}

// A new run of script code on the thread: a fresh budget.
void beginRun(lua_State* state) {
    SScriptRuntime& runtime = runtimeOf(state);
    runtime.instructionsRun = 0;
    runtime.budgetSpent = false;
    lua_sethook(state, budgetHook, LUA_MASKCOUNT, kHookPeriod);
}

// The text of an error value, without converting it (which allocates).
const char* errorText(lua_State* state, int index) {
    return lua_type(state, index) == LUA_TSTRING ? lua_tostring(state, index) : "(an error value that is not a text)";
}

// Runs body(state) in a protected call. The body must not own objects
// with destructors: an error unwinds it without them. On an error the
// message is logged with what and dropped.
template <typename Body>
bool protect(lua_State* state, const char* what, Body&& body) {
    typedef typename std::remove_reference<Body>::type BodyType;
    const lua_CFunction call = [](lua_State* inner) -> int {
        BodyType& run = *static_cast<BodyType*>(lua_touserdata(inner, 1));
        lua_settop(inner, 0);
        run(inner);
        return 0;
    };
    if (lua_cpcall(state, call, static_cast<void*>(&body)) == 0)
        return true;
    CGameLog::error("script: %s failed: %s", what, errorText(state, -1));
    lua_pop(state, 1);
    return false;
}

void rawGetGlobal(lua_State* state, const char* name) {
    lua_pushstring(state, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
}

// Sets the global to the value on top of the stack, which it pops.
void rawSetGlobal(lua_State* state, const char* name) {
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

int luaPanic(lua_State* state) {
    CGameLog::error("script: unprotected error: %s", errorText(state, -1));
    return 0;
}

// Scripts print nothing.
int luaPrint(lua_State*) { return 0; }

// Entity ids as integers, numbers as numbers; other kinds push nothing.
void pushParams(lua_State* state, int count, const ScriptParam* params) {
    for (int i = 0; i < count; ++i) {
        if (params[i].kind == ScriptParam::Integer) {
            lua_pushinteger(state, params[i].value.i);
        } else if (params[i].kind == ScriptParam::Number) {
            lua_pushnumber(state, params[i].value.f);
        }
    }
}

void setThis(lua_State* state, void* value) {
    protect(state, "setting \"this\"", [value](lua_State* L) {
        lua_pushlightuserdata(L, value);
        rawSetGlobal(L, "this");
    });
}

// The global name of the referenced function, for the log; "?" when no
// global holds it.
void functionName(lua_State* state, int funcRef, char* name, size_t size) {
    std::snprintf(name, size, "?");
    const int top = lua_gettop(state);
    if (!lua_checkstack(state, 3))
        return;
    lua_rawgeti(state, LUA_REGISTRYINDEX, funcRef);
    lua_pushnil(state);
    while (lua_next(state, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(state, -2) == LUA_TSTRING && lua_rawequal(state, -1, top + 1)) {
            std::snprintf(name, size, "%s", lua_tostring(state, -2));
            break;
        }
        lua_pop(state, 1);
    }
    lua_settop(state, top);
}

}  // namespace

// --- LuaThread

LuaThread::~LuaThread() {
    if (IsBusy()) {
        Release();
    }
}

void LuaThread::SetStatus(int status) {
    m_prevStatus = m_status;
    m_status = status;
}

void LuaThread::Release() {
    if (m_mainState && m_threadRef != LUA_NOREF && m_threadRef != LUA_REFNIL) {
        // The slot exists in the anchor table's array: no allocation.
        lua_rawgeti(m_mainState, LUA_REGISTRYINDEX, m_anchorRef);
        if (lua_istable(m_mainState, -1)) {
            lua_pushboolean(m_mainState, 0);
            lua_rawseti(m_mainState, -2, m_threadRef);
        }
        lua_pop(m_mainState, 1);
    }
    m_threadRef = LUA_NOREF;
    m_coroutine = nullptr;
}

void LuaThread::RestoreThis() { setThis(m_mainState, m_this); }

int LuaThread::Start(lua_State* state, int funcRef, int count, const ScriptParam* params) {
    m_mainState = state;
    if (count > kMaxParams) {
        CGameLog::error("script: %d parameters for one function; %d are passed", count, kMaxParams);
        count = kMaxParams;
    }
    bool found = false;
    // The coroutine, its anchor and its arguments; "TriggerEntity" is shared
    // by all threads.
    const bool prepared = protect(state, "starting a script function", [&](lua_State* L) {
        rawGetGlobal(L, "this");
        m_this = lua_touserdata(L, -1);
        lua_pop(L, 1);
        lua_State* coroutine = lua_newthread(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_anchorRef);
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, m_slot);
        m_threadRef = m_slot;
        m_coroutine = coroutine;
        m_funcRef = funcRef;
        lua_rawgeti(coroutine, LUA_REGISTRYINDEX, funcRef);
        if (lua_isnil(coroutine, -1)) {
            lua_pop(coroutine, 1);
            return;
        }
        // Lua resumes a coroutine after a yield only into a Lua function: a
        // native that yields as the thread's own function would be resumed
        // into nothing (coroutine.create refuses natives for that reason).
        if (lua_iscfunction(coroutine, -1)) {
            CGameLog::error("script: a native is started as a script function; it does not run");
            lua_pop(coroutine, 1);
            return;
        }
        found = true;
        pushParams(coroutine, count, params);
        if (count > 0) {
            // A number is truncated; one no integer can hold gives 0.
            const float f = params[0].value.f;
            lua_Integer trigger = params[0].value.i;
            if (params[0].kind == ScriptParam::Number) {
                trigger = (f > -2147483648.0f && f < 2147483648.0f) ? static_cast<lua_Integer>(f) : 0;
            }
            lua_pushinteger(L, trigger);
            rawSetGlobal(L, "TriggerEntity");
        }
    });
    if (!prepared || !found) {
        Release();
        return 1;
    }
    // Parameters of other kinds push nothing.
    Resume(lua_gettop(m_coroutine) - 1);
    return 0;
}

void LuaThread::Resume(int count) {
    lua_State* coroutine = m_coroutine;
    beginRun(coroutine);
    SScriptRuntime& runtime = runtimeOf(coroutine);
    runtime.inScript = true;
    int result = lua_resume(coroutine, count);
    runtime.inScript = false;
    if (result == LUA_YIELD) {
        HandleYield();
        return;
    }
    if (result != 0) {
        char name[64];
        functionName(m_mainState, m_funcRef, name, sizeof name);
        CGameLog::error("LUA ERROR: %s (in the script function %s)", errorText(coroutine, -1), name);
    }
    SetStatus(Idle);
    Release();
}

void LuaThread::HandleYield() {
    lua_State* coroutine = m_coroutine;
    int kind = ScriptInt(m_coroutine, -2);
    switch (kind) {
    case SCRIPT_WAIT_TIME: {
        int ms = ScriptInt(m_coroutine, -1);
        SetStatus(TimedWait);
        m_waitTime = ms;
        break;
    }
    case SCRIPT_WAIT_EVENT:
        SetStatus(EventWait);
        break;
    case SCRIPT_WAIT_CONDITION:
        SetStatus(ConditionWait);
        m_waitCondition = ScriptInt(m_coroutine, -1);
        break;
    default:
        // An unknown wait leaves the thread as it was. On a first run the
        // slot stays free; its abandoned coroutine is released here so that
        // nothing outlives the slot.
        if (m_status == Idle) {
            Release();
        }
        break;
    }
    lua_settop(coroutine, 0);
}

void LuaThread::Update(int elapsedMs, IScriptConditions* conditions) {
    if (m_status == TimedWait) {
        m_waitTime = quarn::core::subSaturated32(m_waitTime, elapsedMs);
        if (m_waitTime <= 0) {
            m_waitTime = 0;
            RestoreThis();
            Resume(0);
        }
        lua_settop(m_mainState, 0);
    } else if (m_status == ConditionWait) {
        int kind = m_waitCondition;
        bool met;
        int code = 0;
        if (kind == 9) {
            code = conditions ? conditions->CameraMovementCode() : 0;
            met = code != 0;
        } else if (kind >= 1 && kind <= 10) {
            met = conditions ? conditions->IsConditionMet(kind) : true;
        } else {
            met = false;  // an unknown condition waits for ever
        }
        if (!met) {
            return;
        }
        if (kind == 9) {
            lua_pushinteger(m_coroutine, code);
            Resume(1);
        } else {
            if (kind <= 8) {
                RestoreThis();
            }
            Resume(0);
        }
        lua_settop(m_mainState, 0);
    }
    if (m_status == Idle && m_prevStatus == EventWait) {
        m_prevStatus = Idle;  // no event subscription exists to drop
    }
}

void LuaThread::Stop() {
    if (IsBusy()) {
        m_waitTime = 0;
        Release();
        SetStatus(Idle);
    } else if (m_prevStatus == EventWait) {
        m_prevStatus = Idle;
    }
}

// --- CLuaScriptManager

CLuaScriptManager::CLuaScriptManager(const SScriptLimits& limits) {
    Singleton = this;
    m_runtime.limits = limits;
    if (m_runtime.limits.memoryBytes < SScriptLimits::kMinMemoryBytes) {
        CGameLog::error("script: a memory bound of %zu bytes is too small; %zu are used", limits.memoryBytes,
                        SScriptLimits::kMinMemoryBytes);
        m_runtime.limits.memoryBytes = SScriptLimits::kMinMemoryBytes;
    }
    m_state = lua_newstate(luaAllocator, &m_runtime);
    lua_atpanic(m_state, luaPanic);
    OpenSafeLibraries();
    m_threads = new LuaThread[kThreadCount];
    // One slot per thread, made now so that anchoring never allocates.
    protect(m_state, "making the script threads' anchors", [this](lua_State* L) {
        lua_createtable(L, kThreadCount, 0);
        for (int i = 1; i <= kThreadCount; ++i) {
            lua_pushboolean(L, 0);
            lua_rawseti(L, -2, i);
        }
        m_anchorRef = luaL_ref(L, LUA_REGISTRYINDEX);
    });
    for (int i = 0; i < kThreadCount; ++i) {
        m_threads[i].Bind(m_anchorRef, i + 1);
    }
    RegisterScriptFunctions();
    RegisterCFunction("print", luaPrint);
}

CLuaScriptManager::~CLuaScriptManager() {
    StopThreads();
    delete[] m_threads;
    lua_close(m_state);
    if (Singleton == this) {
        Singleton = nullptr;
    }
}

void CLuaScriptManager::OpenSafeLibraries() {
    protect(m_state, "opening the script libraries", [](lua_State* L) {
        static const luaL_Reg libraries[] = {
            {"", luaopen_base},
            {LUA_TABLIBNAME, luaopen_table},
            {LUA_STRLIBNAME, luaopen_string},
            {LUA_MATHLIBNAME, luaopen_math},
        };
        for (const luaL_Reg& library : libraries) {
            lua_pushcfunction(L, library.func);
            lua_pushstring(L, library.name);
            lua_call(L, 1, 0);
        }
        // The base library also opens "coroutine". Nothing may read files or
        // turn text into code.
        for (const char* name : {"dofile", "loadfile", "load", "loadstring", "module", "require"}) {
            lua_pushnil(L);
            rawSetGlobal(L, name);
        }
        rawGetGlobal(L, LUA_COLIBNAME);
        const struct {
            const char* name;
            lua_CFunction hooked;
        } makers[] = {{"create", hookedCreate}, {"wrap", hookedWrap}};
        for (const auto& maker : makers) {
            lua_getfield(L, -1, maker.name);
            lua_pushcclosure(L, maker.hooked, 1);
            lua_setfield(L, -2, maker.name);
        }
        lua_pop(L, 1);
    });
    lua_settop(m_state, 0);
}

void CLuaScriptManager::RegisterScriptFunctions() {
    RegisterFlowFunctions(*this);
    RegisterMatchFunctions(*this);
    RegisterEntityFunctions(*this);
    RegisterUnitTypeFunctions(*this);
    RegisterInterfaceFunctions(*this);
    RegisterLevelObjectFunctions(*this);
    RegisterAlertFunctions(*this);
    RegisterSignFunctions(*this);
    RegisterSoundFunctions(*this);
    RegisterMessageFunctions(*this);
    RegisterLookFunctions(*this);
    RegisterCinematicFunctions(*this);
    RegisterCameraFunctions(*this);
    RegisterLimitFunctions(*this);
    RegisterCommandFunctions(*this);
}

void CLuaScriptManager::StopThreads() {
    for (int i = 0; i < kThreadCount; ++i) {
        m_threads[i].Stop();
    }
    lua_settop(m_state, 0);
}

namespace {

// Leaves the text on top of the stack as an error message would be: under
// memory exhaustion Lua's own memory message stands in for it.
void pushMessage(lua_State* state, const char* text) {
    const lua_CFunction raise = [](lua_State* L) -> int {
        lua_pushstring(L, static_cast<const char*>(lua_touserdata(L, 1)));
        return lua_error(L);
    };
    lua_cpcall(state, raise, const_cast<char*>(text));
}

} // namespace

int CLuaScriptManager::LoadVerified(const unsigned char* chunk, size_t size, const char* name) {
    const SChunkVerdict verdict = CLuaChunkVerifier::Verify(chunk, size);
    if (!verdict.Ok()) {
        char message[160];
        std::snprintf(message, sizeof message, "%s: chunk refused: %s (function %d, instruction %d)", name,
                      CLuaChunkVerifier::FaultText(verdict.fault), verdict.function, verdict.pc);
        pushMessage(m_state, message);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(m_state, reinterpret_cast<const char*>(chunk), size, name);
}

int CLuaScriptManager::RunTop(int results) {
    beginRun(m_state);
    m_runtime.inScript = true;
    const int status = lua_pcall(m_state, 0, results, 0);
    m_runtime.inScript = false;
    return status;
}

int CLuaScriptManager::LoadFromBuffer(const void* bytes, size_t length, const char* name, bool run, bool addHeader) {
    name = name ? name : "";
    std::vector<unsigned char> chunk;
    const unsigned char* begin = static_cast<const unsigned char*>(bytes);
    if (addHeader) {
        if (length > chunk.max_size() - kHeaderSize) {
            pushMessage(m_state, "chunk too large");
            return LUA_ERRMEM;
        }
        chunk.reserve(length + kHeaderSize);
        chunk.insert(chunk.end(), LuaHeader, LuaHeader + kHeaderSize);
    }
    chunk.insert(chunk.end(), begin, begin + length);
    int status = LoadVerified(chunk.data(), chunk.size(), name);
    if (status != 0 || !run) {
        return status;
    }
    status = RunTop(0);
    lua_settop(m_state, 0);
    return status;
}

int CLuaScriptManager::LoadFromString(const char* source) {
    if (source[0] == LUA_SIGNATURE[0]) {
        CGameLog::error("script: binary chunk refused as source text");
        return 1;
    }
    int status = luaL_loadbuffer(m_state, source, std::strlen(source), "=script");
    if (status == 0) {
        status = RunTop(0);
    }
    if (status != 0) {
        CGameLog::error("script: %s", errorText(m_state, -1));
    }
    lua_settop(m_state, 0);
    return status == 0 ? 0 : 1;
}

int CLuaScriptManager::LoadFromFile(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        CGameLog::error("script: cannot open \"%s\"", path);
        pushMessage(m_state, "cannot open the file");
        return 1;
    }
    // No chunk that fits the scripts' memory can be larger than it.
    std::vector<unsigned char> bytes;
    const size_t limit = m_runtime.limits.memoryBytes;
    unsigned char piece[4096];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) {
        if (got > limit - bytes.size()) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), piece, piece + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge) {
        CGameLog::error("script: \"%s\" %s", path, failed ? "cannot be read" : "is larger than the scripts' memory");
        pushMessage(m_state, failed ? "cannot read the file" : "file too large");
        return 1;
    }
    const std::string name = std::string("@") + path;
    int status = 0;
    if (!bytes.empty() && bytes[0] == LUA_SIGNATURE[0]) {
        status = LoadVerified(bytes.data(), bytes.size(), name.c_str());
    } else {
        status = luaL_loadbuffer(m_state, reinterpret_cast<const char*>(bytes.data()), bytes.size(), name.c_str());
    }
    if (status == 0) {
        status = RunTop(LUA_MULTRET);
    }
    if (status != 0) {
        CGameLog::error("script: \"%s\": %s", path, errorText(m_state, -1));
        return 1;
    }
    return 0;
}

int CLuaScriptManager::Start() {
    int status = RunTop(0);
    if (status != 0) {
        CGameLog::error("script: the chunk failed: %s", errorText(m_state, -1));
    }
    lua_settop(m_state, 0);
    return status;
}

namespace {

// The dump writer of Export: counts every piece, writes it when there is
// a file; only a piece that could not be written fails.
int fileWriter(lua_State*, const void* piece, size_t size, void* data) {
    CLuaScriptManager::s_ioBytesCount += size;
    std::FILE* file = static_cast<std::FILE*>(data);
    if (!file || size == 0) {
        return 0;
    }
    return std::fwrite(piece, 1, size, file) == size ? 0 : 1;
}

} // namespace

long CLuaScriptManager::Export(std::FILE* file) {
    s_ioBytesCount = 0;
    const int status = lua_dump(m_state, fileWriter, file);
    if (status != 0) {
        return -long(status);
    }
    return long(s_ioBytesCount);
}

int CLuaScriptManager::GetFuncRef(const char* name) {
    int ref = LUA_NOREF;
    protect(m_state, "taking a script function", [&](lua_State* L) {
        rawGetGlobal(L, name);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    });
    if (ref >= 0)
        m_funcRefs.push_back(ref);
    return ref;
}

void CLuaScriptManager::ReleaseFuncRef(int ref) {
    for (size_t i = 0; i < m_funcRefs.size(); ++i) {
        if (m_funcRefs[i] == ref) {
            m_funcRefs.erase(m_funcRefs.begin() + long(i));
            break;
        }
    }
    protect(m_state, "dropping a script function", [ref](lua_State* L) { luaL_unref(L, LUA_REGISTRYINDEX, ref); });
}

int CLuaScriptManager::StartFunction(int funcRef, int count, const ScriptParam* params, bool allowDuplicate) {
    LuaThread* idle = nullptr;
    for (int i = 0; i < kThreadCount; ++i) {
        LuaThread& thread = m_threads[i];
        if (!thread.IsBusy()) {
            if (!idle) {
                idle = &thread;
            }
        } else if (thread.FuncRef() == funcRef && !allowDuplicate) {
            return AlreadyRunning;
        }
    }
    if (!idle) {
        lua_settop(m_state, 0);
        return NoFreeThread;
    }
    idle->Start(m_state, funcRef, count, params);
    lua_settop(m_state, 0);
    return Started;
}

bool CLuaScriptManager::IsFunctionRunning(int funcRef) const {
    for (int i = 0; i < kThreadCount; ++i) {
        if (m_threads[i].IsBusy() && m_threads[i].FuncRef() == funcRef) {
            return true;
        }
    }
    return false;
}

bool CLuaScriptManager::IsFunctionDefined(const char* name) {
    bool defined = false;
    protect(m_state, "looking up a script function", [&](lua_State* L) {
        rawGetGlobal(L, name);
        defined = lua_isfunction(L, -1);
    });
    return defined;
}

int CLuaScriptManager::CallFunction(const char* name, int count, const ScriptParam* params) {
    if (count > kMaxParams) {
        CGameLog::error("script: %d parameters for one function; %d are passed", count, kMaxParams);
        count = kMaxParams;
    }
    enum { CALLED, MISSING, FAILED } outcome = CALLED;
    int result = 0;
    const char* message = nullptr;
    protect(m_state, "calling a script function", [&](lua_State* L) {
        rawGetGlobal(L, name);
        if (!lua_isfunction(L, -1)) {
            outcome = MISSING;
            return;
        }
        pushParams(L, count, params);
        beginRun(L);
        m_runtime.inScript = true;
        const int status = lua_pcall(L, lua_gettop(L) - 1, 1, 0);
        m_runtime.inScript = false;
        if (status != 0) {
            outcome = FAILED;
            message = errorText(L, -1);
            // Logged here while the message is alive; the log never raises.
            CGameLog::error("script: \"%s\": %s", name, message);
        } else if (lua_isnumber(L, -1)) {
            result = ScriptInt(L, -1);
        }
    });
    if (outcome == MISSING) {
        CGameLog::error("script: the function \"%s\" is not defined", name);
    }
    lua_settop(m_state, 0);
    return result;
}

void CLuaScriptManager::Update(int elapsedMs) {
    for (int i = 0; i < kThreadCount; ++i) {
        m_threads[i].Update(elapsedMs, m_conditions ? m_conditions : &LevelScriptConditions());
    }
    lua_settop(m_state, 0);
}

int CLuaScriptManager::BusyThreadCount() const {
    int busy = 0;
    for (int i = 0; i < kThreadCount; ++i) {
        busy += m_threads[i].IsBusy() ? 1 : 0;
    }
    return busy;
}

bool CLuaScriptManager::GetGlobalBool(const char* name) {
    bool value = false;
    protect(m_state, "reading a script global", [&](lua_State* L) {
        rawGetGlobal(L, name);
        value = lua_toboolean(L, -1) != 0;
    });
    return value;
}

int CLuaScriptManager::GetGlobalInt(const char* name) {
    int value = 0;
    protect(m_state, "reading a script global", [&](lua_State* L) {
        rawGetGlobal(L, name);
        value = ScriptInt(L, -1);
    });
    return value;
}

float CLuaScriptManager::GetGlobalNumber(const char* name) {
    float value = 0.f;
    protect(m_state, "reading a script global", [&](lua_State* L) {
        rawGetGlobal(L, name);
        value = static_cast<float>(lua_tonumber(L, -1));
    });
    return value;
}

namespace {

// Sets a global to the value push() leaves on the stack.
template <typename Push>
void setGlobal(lua_State* state, const char* name, Push push) {
    protect(state, "setting a script global", [&](lua_State* L) {
        push(L);
        rawSetGlobal(L, name);
    });
}

} // namespace

void CLuaScriptManager::SetGlobal(const char* name, double value) {
    setGlobal(m_state, name, [value](lua_State* L) { lua_pushnumber(L, static_cast<lua_Number>(value)); });
}

void CLuaScriptManager::SetGlobal(const char* name, float value) {
    setGlobal(m_state, name, [value](lua_State* L) { lua_pushnumber(L, value); });
}

void CLuaScriptManager::SetGlobal(const char* name, int value) {
    setGlobal(m_state, name, [value](lua_State* L) { lua_pushinteger(L, value); });
}

void CLuaScriptManager::SetGlobal(const char* name, bool value) {
    setGlobal(m_state, name, [value](lua_State* L) { lua_pushboolean(L, value ? 1 : 0); });
}

void CLuaScriptManager::SetGlobal(const char* name, const char* value) {
    setGlobal(m_state, name, [value](lua_State* L) { lua_pushstring(L, value); });
}

void CLuaScriptManager::SetGlobal(const char* name, void* value) {
    setGlobal(m_state, name, [value](lua_State* L) { lua_pushlightuserdata(L, value); });
}

void CLuaScriptManager::ClearGlobals() {
    // Erasing the current key while walking is allowed; nothing is added.
    protect(m_state, "clearing the script globals", [](lua_State* L) {
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
            const int type = lua_type(L, -1);
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING && (type == LUA_TBOOLEAN || type == LUA_TNUMBER)) {
                lua_pushvalue(L, -1);
                lua_pushnil(L);
                lua_rawset(L, LUA_GLOBALSINDEX);
            }
        }
    });
    lua_settop(m_state, 0);
}

void CLuaScriptManager::CreateTable(const char* name, const std::vector<TableEntry>& entries) {
    const TableEntry* first = entries.data();
    const size_t count = entries.size();
    protect(m_state, "creating a script table", [&](lua_State* L) {
        lua_createtable(L, 0, static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) {
            lua_pushstring(L, first[i].name);
            lua_pushinteger(L, first[i].value);
            lua_rawset(L, -3);
        }
        rawSetGlobal(L, name);
    });
    lua_settop(m_state, 0);
}

void CLuaScriptManager::RegisterCFunction(const char* name, lua_CFunction function) {
    if (std::find(m_nativeNames.begin(), m_nativeNames.end(), name) == m_nativeNames.end())
        m_nativeNames.push_back(name);
    setGlobal(m_state, name, [function](lua_State* L) { lua_pushcfunction(L, function); });
}

int CLuaScriptManager::GarbageCollect() {
    int result = 0;
    protect(m_state, "collecting script garbage", [&](lua_State* L) {
        beginRun(L);
        result = lua_gc(L, LUA_GCCOLLECT, 0);
    });
    return result;
}

std::string CLuaScriptManager::GetErrorMsg() {
    const char* message = lua_type(m_state, -1) == LUA_TSTRING ? lua_tostring(m_state, -1) : nullptr;
    std::string text = message ? message : "";
    lua_pop(m_state, 1);
    return text;
}
