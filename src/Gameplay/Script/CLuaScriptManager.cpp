#include "Gameplay/Script/CLuaScriptManager.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Script/ScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdlib>
#include <cstring>

const unsigned char CLuaScriptManager::LuaHeader[CLuaScriptManager::kHeaderSize] = {
    0x1B, 'L', 'u', 'a', 0x51, 0x00, 0x01, sizeof(int), sizeof(size_t), 4, sizeof(lua_Number), 0x00};
static_assert(sizeof(lua_Number) == 4, "mission scripts need Lua built with float numbers");

CLuaScriptManager* CLuaScriptManager::Singleton = nullptr;

namespace {

// No script needs a block this large; a chunk's sizes are read before its
// bytes are, so a damaged chunk asks for one, and gets a memory error.
constexpr size_t kMaxScriptBlock = size_t(64) << 20;

void* luaAllocator(void*, void* block, size_t, size_t newSize) {
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    if (newSize > kMaxScriptBlock) {
        return nullptr;
    }
    return std::realloc(block, newSize);
}

int luaPanic(lua_State* state) {
    const char* message = lua_tostring(state, -1);
    CGameLog::error("script: unprotected error: %s", message ? message : "(no message)");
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
    lua_pushlightuserdata(state, value);
    lua_setglobal(state, "this");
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
        luaL_unref(m_mainState, LUA_REGISTRYINDEX, m_threadRef);
    }
    m_threadRef = LUA_NOREF;
    m_coroutine = nullptr;
}

void LuaThread::RestoreThis() { setThis(m_mainState, m_this); }

int LuaThread::Start(lua_State* state, int funcRef, int count, const ScriptParam* params) {
    lua_getglobal(state, "this");
    m_this = lua_touserdata(state, -1);
    lua_pop(state, 1);

    m_mainState = state;
    m_coroutine = lua_newthread(state);
    m_threadRef = luaL_ref(state, LUA_REGISTRYINDEX);
    m_funcRef = funcRef;

    lua_rawgeti(m_coroutine, LUA_REGISTRYINDEX, funcRef);
    if (lua_isnil(m_coroutine, -1)) {
        lua_pop(m_coroutine, 1);
        Release();
        return 1;
    }
    pushParams(m_coroutine, count, params);
    if (count > 0) {
        // A number is truncated; one no integer can hold gives 0.
        const float f = params[0].value.f;
        lua_Integer trigger = params[0].value.i;
        if (params[0].kind == ScriptParam::Number) {
            trigger = (f > -2147483648.0f && f < 2147483648.0f) ? static_cast<lua_Integer>(f) : 0;
        }
        lua_pushinteger(state, trigger);
        lua_setglobal(state, "TriggerEntity");
    }
    // Parameters of other kinds push nothing.
    Resume(lua_gettop(m_coroutine) - 1);
    return 0;
}

void LuaThread::Resume(int count) {
    lua_State* coroutine = m_coroutine;
    int result = lua_resume(coroutine, count);
    if (result == LUA_YIELD) {
        HandleYield();
        return;
    }
    if (result != 0) {
        const char* message = lua_tostring(coroutine, -1);
        CGameLog::error("LUA ERROR: %s", message ? message : "(no message)");
    }
    SetStatus(Idle);
    Release();
}

void LuaThread::HandleYield() {
    lua_State* coroutine = m_coroutine;
    int kind = static_cast<int>(lua_tointeger(m_coroutine, -2));
    switch (kind) {
    case SCRIPT_WAIT_TIME: {
        int ms = static_cast<int>(lua_tointeger(m_coroutine, -1));
        SetStatus(TimedWait);
        m_waitTime = ms;
        break;
    }
    case SCRIPT_WAIT_EVENT:
        SetStatus(EventWait);
        break;
    case SCRIPT_WAIT_CONDITION:
        SetStatus(ConditionWait);
        m_waitCondition = static_cast<int>(lua_tointeger(m_coroutine, -1));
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
        m_waitTime -= elapsedMs;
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

CLuaScriptManager::CLuaScriptManager() {
    Singleton = this;
    m_state = lua_newstate(luaAllocator, nullptr);
    lua_atpanic(m_state, luaPanic);
    OpenSafeLibraries();
    m_threads = new LuaThread[kThreadCount];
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
    static const luaL_Reg libraries[] = {
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
    };
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(m_state, library.func);
        lua_pushstring(m_state, library.name);
        lua_call(m_state, 1, 0);
    }
    // The base library also opens "coroutine". Nothing may read files or
    // turn text into code.
    for (const char* name : {"dofile", "loadfile", "load", "loadstring", "module", "require"}) {
        lua_pushnil(m_state);
        lua_setglobal(m_state, name);
    }
    lua_settop(m_state, 0);
}

void CLuaScriptManager::RegisterScriptFunctions() {
    RegisterFlowFunctions(*this);
    RegisterMatchFunctions(*this);
    RegisterAlertFunctions(*this);
    RegisterCommandFunctions(*this);
}

void CLuaScriptManager::StopThreads() {
    for (int i = 0; i < kThreadCount; ++i) {
        m_threads[i].Stop();
    }
    lua_settop(m_state, 0);
}

int CLuaScriptManager::LoadFromBuffer(const void* bytes, size_t length, const char* name, bool run, bool addHeader) {
    std::vector<unsigned char> chunk;
    const unsigned char* begin = static_cast<const unsigned char*>(bytes);
    if (addHeader) {
        if (length > chunk.max_size() - kHeaderSize) {
            lua_pushfstring(m_state, "%s: chunk too large", name ? name : "");
            return LUA_ERRMEM;
        }
        chunk.reserve(length + kHeaderSize);
        chunk.insert(chunk.end(), LuaHeader, LuaHeader + kHeaderSize);
    }
    chunk.insert(chunk.end(), begin, begin + length);
    if (chunk.size() < kHeaderSize || std::memcmp(chunk.data(), LuaHeader, kHeaderSize) != 0) {
        lua_pushfstring(m_state, "%s: not a chunk of this build's Lua", name ? name : "");
        return LUA_ERRSYNTAX;
    }
    int status = luaL_loadbuffer(m_state, reinterpret_cast<const char*>(chunk.data()), chunk.size(),
                                 name ? name : "");
    if (status != 0 || !run) {
        return status;
    }
    status = lua_pcall(m_state, 0, 0, 0);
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
        status = lua_pcall(m_state, 0, 0, 0);
    }
    if (status != 0) {
        CGameLog::error("script: %s", lua_tostring(m_state, -1));
    }
    lua_settop(m_state, 0);
    return status == 0 ? 0 : 1;
}

int CLuaScriptManager::GetFuncRef(const char* name) {
    lua_getglobal(m_state, name);
    return luaL_ref(m_state, LUA_REGISTRYINDEX);
}

void CLuaScriptManager::ReleaseFuncRef(int ref) { luaL_unref(m_state, LUA_REGISTRYINDEX, ref); }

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
    lua_getglobal(m_state, name);
    bool defined = lua_isfunction(m_state, -1);
    lua_pop(m_state, 1);
    return defined;
}

int CLuaScriptManager::CallFunction(const char* name, int count, const ScriptParam* params) {
    lua_getglobal(m_state, name);
    if (!lua_isfunction(m_state, -1)) {
        CGameLog::error("script: the function \"%s\" is not defined", name);
        lua_settop(m_state, 0);
        return 0;
    }
    pushParams(m_state, count, params);
    int result = 0;
    if (lua_pcall(m_state, lua_gettop(m_state) - 1, 1, 0) != 0) {
        CGameLog::error("script: \"%s\": %s", name, lua_tostring(m_state, -1));
    } else if (lua_isnumber(m_state, -1)) {
        result = static_cast<int>(lua_tointeger(m_state, -1));
    }
    lua_settop(m_state, 0);
    return result;
}

void CLuaScriptManager::Update(int elapsedMs) {
    for (int i = 0; i < kThreadCount; ++i) {
        m_threads[i].Update(elapsedMs, m_conditions);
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
    lua_getglobal(m_state, name);
    bool value = lua_toboolean(m_state, -1) != 0;
    lua_pop(m_state, 1);
    return value;
}

int CLuaScriptManager::GetGlobalInt(const char* name) {
    lua_getglobal(m_state, name);
    int value = static_cast<int>(lua_tointeger(m_state, -1));
    lua_pop(m_state, 1);
    return value;
}

float CLuaScriptManager::GetGlobalNumber(const char* name) {
    lua_getglobal(m_state, name);
    float value = static_cast<float>(lua_tonumber(m_state, -1));
    lua_pop(m_state, 1);
    return value;
}

void CLuaScriptManager::SetGlobal(const char* name, double value) {
    lua_pushnumber(m_state, static_cast<lua_Number>(value));
    lua_setglobal(m_state, name);
}

void CLuaScriptManager::SetGlobal(const char* name, float value) {
    lua_pushnumber(m_state, value);
    lua_setglobal(m_state, name);
}

void CLuaScriptManager::SetGlobal(const char* name, int value) {
    lua_pushinteger(m_state, value);
    lua_setglobal(m_state, name);
}

void CLuaScriptManager::SetGlobal(const char* name, bool value) {
    lua_pushboolean(m_state, value ? 1 : 0);
    lua_setglobal(m_state, name);
}

void CLuaScriptManager::SetGlobal(const char* name, const char* value) {
    lua_pushstring(m_state, value);
    lua_setglobal(m_state, name);
}

void CLuaScriptManager::SetGlobal(const char* name, void* value) {
    lua_pushlightuserdata(m_state, value);
    lua_setglobal(m_state, name);
}

void CLuaScriptManager::ClearGlobals() {
    std::vector<std::string> names;
    lua_pushnil(m_state);
    while (lua_next(m_state, LUA_GLOBALSINDEX) != 0) {
        int type = lua_type(m_state, -1);
        if (lua_type(m_state, -2) == LUA_TSTRING && (type == LUA_TBOOLEAN || type == LUA_TNUMBER)) {
            names.emplace_back(lua_tostring(m_state, -2));
        }
        lua_pop(m_state, 1);
    }
    for (const std::string& name : names) {
        lua_pushnil(m_state);
        lua_setglobal(m_state, name.c_str());
    }
    lua_settop(m_state, 0);
}

void CLuaScriptManager::CreateTable(const char* name, const std::vector<TableEntry>& entries) {
    lua_createtable(m_state, 0, static_cast<int>(entries.size()));
    for (const TableEntry& entry : entries) {
        lua_pushinteger(m_state, entry.value);
        lua_setfield(m_state, -2, entry.name);
    }
    lua_setglobal(m_state, name);
    lua_settop(m_state, 0);
}

void CLuaScriptManager::RegisterCFunction(const char* name, lua_CFunction function) {
    lua_pushcfunction(m_state, function);
    lua_setglobal(m_state, name);
}

int CLuaScriptManager::GarbageCollect() { return lua_gc(m_state, LUA_GCCOLLECT, 0); }

std::string CLuaScriptManager::GetErrorMsg() {
    const char* message = lua_tostring(m_state, -1);
    std::string text = message ? message : "";
    lua_pop(m_state, 1);
    return text;
}
