// The script section, as the layout gives it:
//   globals: a table block (u8 5, entries, u8 0); an entry is a key
//     (u8 3 + f32, or u8 4 + string) and a value (u8 1 + u8 boolean, u8 3 +
//     f32, u8 4 + string, a nested table block, or u8 6 + i16 L + L bytes
//     of a stripped chunk without its 12-byte header);
//   u32 50, then 50 thread records: five i32 (status, previous status,
//     wait time, event id, condition kind), u8 1 when a suspended coroutine
//     follows: i32 n, n slot entries (u8 Lua type, then its value; a
//     function by its global name; entry n, the top, is type -1), i32
//     current function slot and pc, i32 base and top, i32 m and m call
//     records of six i32 (CLuaThreadImage).
//
// Functions on a thread's stack are saved by name: the map from function to
// name is filled while the globals are written, every function under a
// string key at any level, a top-level name taking precedence, and a
// thread is only written when each function its call records run has a
// top-level global name holding it now. On load a name resolves against
// the saved globals first, then the running ones.
//
// A restored thread gets back the reference its function was started from
// when the host handed one out for that function (the level's per-tick
// function, a trigger's callback), so that a function that runs in one
// thread at a time is not started a second time after a load.
//
// Lua raises with longjmp, which skips C++ destructors: every protected body
// here keeps its containers in the context that the caller owns.
#include "Gameplay/Script/CScriptSaveState.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/CLuaThreadImage.h"
#include "Gameplay/Script/LuaStrip.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The script section reaches the host's threads and its verified loading.
struct CScriptSaveStateAccess {
    static lua_State* Coroutine(const LuaThread& t) { return t.m_coroutine; }
    static void Fields(const LuaThread& t, int32_t fields[5]) {
        fields[0] = t.m_status;
        fields[1] = t.m_prevStatus;
        fields[2] = t.m_waitTime;
        fields[3] = t.m_eventId;
        fields[4] = t.m_waitCondition;
    }
    static LuaThread& Thread(CLuaScriptManager& host, int index) { return host.m_threads[index]; }
    static const std::vector<int>& FuncRefs(const CLuaScriptManager& host) { return host.m_funcRefs; }
    static int LoadVerified(CLuaScriptManager& host, const unsigned char* chunk, size_t size, const char* name) {
        return host.LoadVerified(chunk, size, name);
    }
    // Makes the thread as the saved record says, idle or suspended on the
    // coroutine (already anchored in the thread's slot by the caller).
    static void Restore(LuaThread& t, lua_State* state, const int32_t fields[5], lua_State* coroutine, int funcRef) {
        t.Stop();
        t.m_mainState = state;
        t.m_status = fields[0];
        t.m_prevStatus = fields[1];
        t.m_waitTime = fields[2];
        t.m_eventId = fields[3];
        t.m_waitCondition = fields[4];
        t.m_this = nullptr;
        t.m_coroutine = coroutine;
        t.m_threadRef = coroutine ? t.m_slot : -1;
        t.m_funcRef = coroutine ? funcRef : -1;
    }
    static int AnchorRef(const LuaThread& t) { return t.m_anchorRef; }
    static int AnchorSlot(const LuaThread& t) { return t.m_slot; }
};

namespace script_save_state {

using quarn::s16;
using quarn::s32;
using quarn::u32;
using quarn::u8;

enum E_KIND : u8 { KIND_END = 0, KIND_BOOLEAN = 1, KIND_NUMBER = 3, KIND_STRING = 4, KIND_TABLE = 5, KIND_FUNCTION = 6 };
// Slot types of a thread record beside those: Lua's type codes.
const int SLOT_NONE = -1;
const int SLOT_NIL = 0;
const int SLOT_LIGHTUSERDATA = 2;
const int SLOT_USERDATA = 7;
const int SLOT_THREAD = 8;
const u32 THREAD_COUNT = u32(CLuaScriptManager::kThreadCount);
const size_t HEADER = size_t(CLuaScriptManager::kHeaderSize);
const size_t MAX_CHUNK_BODY = 32767;

// Runs body(state, data) in a protected call; false when Lua raised (the
// message is put into failure).
bool runProtected(lua_State* state, lua_CFunction body, void* data, std::string& failure) {
    if (lua_cpcall(state, body, data) == 0)
        return true;
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : "a script error";
    failure = std::string("Lua: ") + message;
    lua_pop(state, 1);
    return false;
}

// --- Writing

struct SName {
    std::string text;
    bool topLevel;
};

struct SWriter {
    RTSStream* out;
    lua_State* state;
    std::map<const void*, SName> names;
    std::vector<const void*> path;
    std::vector<unsigned char> dump;
    size_t entries;
    char failure[256];
    const CLuaScriptManager* host;
    int threadIndex;
    SLuaThreadImage image;
};

void fail(SWriter& w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fail(SWriter& w, const char* format, ...) {
    if (w.failure[0])
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(w.failure, sizeof w.failure, format, arguments);
    va_end(arguments);
}

int collectDump(lua_State*, const void* piece, size_t size, void* data) {
    std::vector<unsigned char>& dump = *static_cast<std::vector<unsigned char>*>(data);
    const unsigned char* bytes = static_cast<const unsigned char*>(piece);
    dump.insert(dump.end(), bytes, bytes + size);
    return 0;
}

// Whether the key of the entry at -2 is saved: a number (or a text that
// reads as one) or a name that is not left out.
bool keyIsSaved(lua_State* L) {
    const int type = lua_type(L, -2);
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, -2))) {
        if (!std::isnan(float(lua_tonumber(L, -2))))
            return true;
        CGameLog::warning("script save: the global \"%s\" is not saved (its name reads as a number that is none)",
                          lua_tostring(L, -2));
        return false;
    }
    return type == LUA_TSTRING && !CScriptSaveState::IsExcludedName(lua_tostring(L, -2));
}

// The key of the entry at -2, unless it stays out of the save.
bool writeKey(SWriter& w, lua_State* L) {
    if (!keyIsSaved(L))
        return false;
    if (lua_type(L, -2) == LUA_TNUMBER || lua_isnumber(L, -2)) {
        *w.out << u8(KIND_NUMBER) << float(lua_tonumber(L, -2));
        return true;
    }
    size_t length = 0;
    const char* name = lua_tolstring(L, -2, &length);
    *w.out << u8(KIND_STRING) << std::string(name, length);
    return true;
}

// The name of a function found under a string key; a top-level name is
// kept over a nested one, otherwise the later one wins.
void recordName(SWriter& w, lua_State* L, int depth) {
    const void* function = lua_topointer(L, -1);
    const char* name = lua_tostring(L, -2);
    auto found = w.names.find(function);
    if (found != w.names.end() && found->second.topLevel && depth > 0)
        return;
    w.names[function] = SName{name, depth == 0};
}

void writeFunction(SWriter& w, lua_State* L) {
    w.dump.clear();
    w.dump.reserve(512);
    lua_dump(L, collectDump, &w.dump);
    const size_t dumped = w.dump.size();
    const size_t stripped = lua_strip(w.dump.data(), dumped);
    const char* name = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "(a number key)";
    if (stripped < HEADER) {
        fail(w, "the function \"%s\" could not be stripped", name);
        return;
    }
    if (stripped - HEADER > MAX_CHUNK_BODY) {
        fail(w, "the function \"%s\" is %zu bytes without its debug information; at most %zu fit", name,
             stripped - HEADER, MAX_CHUNK_BODY);
        return;
    }
    CGameLog::debug("lua_strip: %zu -> %zu", dumped, stripped);
    const unsigned int body = unsigned(stripped - HEADER);
    *w.out << u8(KIND_FUNCTION) << s16(body);
    if (body > 0) {
        std::memcpy(w.out->Lock(body), w.dump.data() + HEADER, body);
        w.out->Unlock();
    }
}

void writeTable(SWriter& w, lua_State* L, int depth);

// The table at the top of the stack, as the value of the entry whose key
// is below it (-2 being the key), unless it is already on the path.
void writeNestedTable(SWriter& w, lua_State* L, int depth) {
    if (!keyIsSaved(L))
        return;
    const void* table = lua_topointer(L, -1);
    for (const void* outer : w.path) {
        if (outer == table) {
            CGameLog::warning("script save: a table holds itself (under \"%s\"); that entry is not saved",
                              lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "a number key");
            return;
        }
    }
    if (!writeKey(w, L))
        return;
    writeTable(w, L, depth + 1);
}

void writeTable(SWriter& w, lua_State* L, int depth) {
    if (depth > CScriptSaveState::kMaxTableDepth) {
        fail(w, "the script globals nest tables deeper than %d", CScriptSaveState::kMaxTableDepth);
        return;
    }
    luaL_checkstack(L, 4, "saving the script globals");
    w.path.push_back(lua_topointer(L, -1));
    *w.out << u8(KIND_TABLE);
    lua_pushnil(L);
    while (!w.failure[0] && lua_next(L, -2) != 0) {
        if (++w.entries > CScriptSaveState::kMaxEntries)
            fail(w, "the script globals hold more than %zu entries", CScriptSaveState::kMaxEntries);
        switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN:
            if (writeKey(w, L))
                *w.out << u8(KIND_BOOLEAN) << u8(lua_toboolean(L, -1) ? 1 : 0);
            break;
        case LUA_TNUMBER:
            if (writeKey(w, L))
                *w.out << u8(KIND_NUMBER) << float(lua_tonumber(L, -1));
            break;
        case LUA_TSTRING:
            if (writeKey(w, L)) {
                size_t length = 0;
                const char* text = lua_tolstring(L, -1, &length);
                *w.out << u8(KIND_STRING) << std::string(text, length);
            }
            break;
        case LUA_TTABLE:
            writeNestedTable(w, L, depth);
            break;
        case LUA_TFUNCTION:
            if (lua_type(L, -2) == LUA_TSTRING)
                recordName(w, L, depth);
            if (!lua_iscfunction(L, -1) && writeKey(w, L))
                writeFunction(w, L);
            break;
        default:
            break;
        }
        lua_pop(L, 1);
    }
    *w.out << u8(KIND_END);
    w.path.pop_back();
}

int writeGlobalsBody(lua_State* L) {
    SWriter& w = *static_cast<SWriter*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    writeTable(w, L, 0);
    return 0;
}

// The name a thread's function is saved under, when a top-level global of
// that name holds it now.
const char* globalNameOf(SWriter& w, lua_State* L) {
    auto found = w.names.find(lua_topointer(L, -1));
    if (found == w.names.end())
        return nullptr;
    lua_pushstring(L, found->second.text.c_str());
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool holds = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 1);
    return holds ? found->second.text.c_str() : nullptr;
}

void writeSlot(SWriter& w, lua_State* L, bool callFunction, int slot) {
    const int type = lua_type(L, -1);
    switch (type) {
    case LUA_TBOOLEAN:
        *w.out << u8(type) << u8(lua_toboolean(L, -1) ? 1 : 0);
        return;
    case LUA_TNUMBER:
        *w.out << u8(type) << float(lua_tonumber(L, -1));
        return;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        *w.out << u8(type) << std::string(text, length);
        return;
    }
    case LUA_TTABLE:
        *w.out << u8(type);
        w.path.clear();
        writeTable(w, L, 1);
        return;
    case LUA_TFUNCTION: {
        const char* name = globalNameOf(w, L);
        if (!name && callFunction) {
            fail(w, "script thread %d waits in a function that no global names (a local or anonymous function)",
                 w.threadIndex);
            return;
        }
        if (!name)
            CGameLog::warning("script save: thread %d holds a function that no global names in slot %d; it loads as nil",
                              w.threadIndex, slot);
        *w.out << u8(type) << (name ? name : "");
        return;
    }
    default:
        *w.out << u8(type);
        return;
    }
}

int writeThreadBody(lua_State* L) {
    SWriter& w = *static_cast<SWriter*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_State* co = CScriptSaveStateAccess::Coroutine(w.host->Thread(w.threadIndex));
    const SLuaThreadImage& image = w.image;
    *w.out << s32(image.slotCount);
    for (int slot = 1; slot <= image.slotCount && !w.failure[0]; ++slot) {
        if (slot == image.slotCount) {
            *w.out << u8(0xFF);
            break;
        }
        luaL_checkstack(L, 8, "saving a script thread");
        CLuaThreadImage::PushSlot(L, co, slot);
        writeSlot(w, L, CLuaThreadImage::IsCallFunction(image, slot), slot);
        lua_settop(L, 0);
    }
    *w.out << s32(image.currentSlot) << s32(image.currentPc) << s32(image.base) << s32(image.top)
           << s32(image.records.size());
    for (const SLuaCallRecord& r : image.records)
        *w.out << s32(r.base) << s32(r.func) << s32(r.top) << s32(r.results) << s32(r.tailCalls) << s32(r.pc);
    return 0;
}

// --- Reading: the section parsed whole before anything changes.

struct SValue;
struct SEntry;

struct SValue {
    int kind = SLOT_NIL;  // a table-block kind, or a slot type of a thread
    bool boolean = false;
    float number = 0.f;
    std::string text;  // a string, a function's name, or a chunk's body
    std::vector<SEntry> entries;
};

struct SEntry {
    SValue key;
    SValue value;
};

struct SThread {
    s32 status = 0, prevStatus = 0, waitTime = 0, eventId = -1, waitCondition = 0;
    bool suspended = false;
    std::vector<SValue> slots;  // slots 1 to n - 1
    SLuaThreadImage image;
};

struct SSection {
    SValue globals;
    SThread threads[CLuaScriptManager::kThreadCount];
};

struct SParser {
    RTSStream& in;
    size_t entries;
    std::string failure;

    bool refuse(const std::string& what) {
        if (failure.empty())
            failure = what;
        return false;
    }
};

bool parseTable(SParser& p, SValue& table, int depth);

bool parseValue(SParser& p, u8 kind, SValue& value, int depth) {
    value.kind = kind;
    switch (kind) {
    case KIND_BOOLEAN: {
        u8 flag = 0;
        p.in >> flag;
        value.boolean = flag != 0;
        return flag <= 1 || p.refuse("a boolean is neither 0 nor 1");
    }
    case KIND_NUMBER:
        p.in >> value.number;
        return true;
    case KIND_STRING:
        p.in >> value.text;
        return true;
    case KIND_TABLE:
        return parseTable(p, value, depth + 1);
    case KIND_FUNCTION: {
        s16 length = 0;
        p.in >> length;
        if (p.in.HasError() || length < 0)
            return p.refuse("a function's length");
        value.text.resize(size_t(length));
        if (length > 0) {
            std::memcpy(&value.text[0], p.in.Lock(unsigned(length)), size_t(length));
            p.in.Unlock();
        }
        return true;
    }
    default:
        return p.refuse("a value of kind " + std::to_string(kind));
    }
}

bool parseTable(SParser& p, SValue& table, int depth) {
    table.kind = KIND_TABLE;
    if (depth > CScriptSaveState::kMaxTableDepth)
        return p.refuse("tables nested deeper than " + std::to_string(CScriptSaveState::kMaxTableDepth));
    for (;;) {
        u8 keyKind = 0;
        p.in >> keyKind;
        if (p.in.HasError())
            return p.refuse("a table is cut short");
        if (keyKind == KIND_END)
            return true;
        if (++p.entries > CScriptSaveState::kMaxEntries)
            return p.refuse("more entries than a saved state holds");
        table.entries.emplace_back();
        SEntry& entry = table.entries.back();
        entry.key.kind = keyKind;
        if (keyKind == KIND_NUMBER) {
            p.in >> entry.key.number;
            if (std::isnan(entry.key.number))
                return p.refuse("a key that is not a number");
        } else if (keyKind == KIND_STRING) {
            p.in >> entry.key.text;
        } else {
            return p.refuse("a key of kind " + std::to_string(keyKind));
        }
        u8 valueKind = 0;
        p.in >> valueKind;
        if (p.in.HasError() || !parseValue(p, valueKind, entry.value, depth))
            return p.refuse("a table entry");
    }
}

bool parseThread(SParser& p, SThread& t, int index) {
    const std::string where = "thread " + std::to_string(index) + ": ";
    u8 flag = 0;
    p.in >> t.status >> t.prevStatus >> t.waitTime >> t.eventId >> t.waitCondition >> flag;
    if (p.in.HasError())
        return p.refuse(where + "the record is cut short");
    auto knownStatus = [](s32 s) {
        return s == LuaThread::Idle || s == LuaThread::TimedWait || s == LuaThread::EventWait ||
               s == LuaThread::ConditionWait;
    };
    if (!knownStatus(t.status) || !knownStatus(t.prevStatus) || flag > 1)
        return p.refuse(where + "its status");
    t.suspended = flag == 1;
    if (t.suspended != (t.status != LuaThread::Idle))
        return p.refuse(where + "its status does not match its coroutine flag");
    if (!t.suspended)
        return true;
    s32 n = 0;
    p.in >> n;
    if (p.in.HasError() || n < 1 || n > CLuaThreadImage::kMaxSlots)
        return p.refuse(where + "its slot count");
    t.image.slotCount = n;
    for (s32 slot = 1; slot <= n; ++slot) {
        u8 code = 0;
        p.in >> code;
        const int type = int(int8_t(code));
        if (p.in.HasError())
            return p.refuse(where + "its slots are cut short");
        if (slot == n) {
            if (type != SLOT_NONE)
                return p.refuse(where + "its top slot is not empty");
            break;
        }
        t.slots.emplace_back();
        SValue& value = t.slots.back();
        value.kind = SLOT_NIL;
        switch (type) {
        case SLOT_NONE:
        case SLOT_NIL:
        case SLOT_LIGHTUSERDATA:
        case SLOT_USERDATA:
        case SLOT_THREAD:
            break;
        case LUA_TBOOLEAN:
        case LUA_TNUMBER:
        case LUA_TSTRING:
            if (!parseValue(p, u8(type), value, 0))
                return p.refuse(where + "a slot's value");
            break;
        case LUA_TTABLE: {
            u8 open = 0;
            p.in >> open;
            if (open != KIND_TABLE || !parseTable(p, value, 1))
                return p.refuse(where + "a table in a slot");
            break;
        }
        case LUA_TFUNCTION:
            value.kind = LUA_TFUNCTION;
            p.in >> value.text;
            break;
        default:
            return p.refuse(where + "a slot of type " + std::to_string(type));
        }
    }
    s32 m = 0;
    p.in >> t.image.currentSlot >> t.image.currentPc >> t.image.base >> t.image.top >> m;
    if (p.in.HasError() || m < 1 || m > CLuaThreadImage::kMaxRecords)
        return p.refuse(where + "its call record count");
    t.image.records.resize(size_t(m));
    for (SLuaCallRecord& r : t.image.records)
        p.in >> r.base >> r.func >> r.top >> r.results >> r.tailCalls >> r.pc;
    if (p.in.HasError())
        return p.refuse(where + "its call records are cut short");
    return true;
}

bool parseSection(SParser& p, SSection& section) {
    u8 open = 0;
    p.in >> open;
    if (p.in.HasError() || open != KIND_TABLE)
        return p.refuse("the globals do not open with a table");
    if (!parseTable(p, section.globals, 0))
        return p.refuse("the globals");
    u32 count = 0;
    p.in >> count;
    if (p.in.HasError() || count != THREAD_COUNT)
        return p.refuse("the thread count is not " + std::to_string(THREAD_COUNT));
    for (u32 i = 0; i < THREAD_COUNT; ++i)
        if (!parseThread(p, section.threads[i], int(i)))
            return false;
    return true;
}

// --- Applying: everything built in Lua aside first, then laid in.

struct SApply {
    CLuaScriptManager* host;
    const SSection* section;
    std::vector<unsigned char> chunk;
    std::string refused;
    lua_State* coroutines[CLuaScriptManager::kThreadCount];
    int funcRefs[CLuaScriptManager::kThreadCount];
};

// Stack of the protected body: 1 the staged globals, 2 the rebuilt
// coroutines (by pool index + 1), 3 a thread's slot values.
const int STAGED = 1;
const int COROUTINES = 2;
const int SLOT_VALUES = 3;
// Once laid in: each function global the load replaced, by its new value.
const int REPLACED = 3;

void refuse(SApply& a, lua_State* L, const std::string& why) {
    if (a.refused.empty())
        a.refused = why;
    (void)L;
}

bool pushValue(SApply& a, lua_State* L, const SValue& value, const char* chunkName);

bool pushTable(SApply& a, lua_State* L, const SValue& table) {
    luaL_checkstack(L, 4, "loading the script globals");
    lua_createtable(L, 0, 0);
    for (const SEntry& entry : table.entries) {
        if (entry.key.kind == KIND_NUMBER)
            lua_pushnumber(L, entry.key.number);
        else
            lua_pushlstring(L, entry.key.text.data(), entry.key.text.size());
        if (!pushValue(a, L, entry.value, entry.key.kind == KIND_NUMBER ? "X" : entry.key.text.c_str()))
            return false;
        lua_rawset(L, -3);
    }
    return true;
}

bool pushChunk(SApply& a, lua_State* L, const SValue& value, const char* name) {
    a.chunk.assign(CLuaScriptManager::LuaHeader, CLuaScriptManager::LuaHeader + HEADER);
    a.chunk.insert(a.chunk.end(), value.text.begin(), value.text.end());
    if (CScriptSaveStateAccess::LoadVerified(*a.host, a.chunk.data(), a.chunk.size(), name) == 0)
        return true;
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    refuse(a, L, std::string("the function \"") + name + "\" does not load: " + message);
    return false;
}

bool pushValue(SApply& a, lua_State* L, const SValue& value, const char* chunkName) {
    switch (value.kind) {
    case KIND_BOOLEAN:
        lua_pushboolean(L, value.boolean ? 1 : 0);
        return true;
    case KIND_NUMBER:
        lua_pushnumber(L, value.number);
        return true;
    case KIND_STRING:
        lua_pushlstring(L, value.text.data(), value.text.size());
        return true;
    case KIND_TABLE:
        return pushTable(a, L, value);
    case KIND_FUNCTION:
        return pushChunk(a, L, value, chunkName);
    default:
        lua_pushnil(L);
        return true;
    }
}

// A thread's function by name: the staged global, else the running one;
// nil when neither is a function.
void pushFunctionByName(lua_State* L, const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, STAGED);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, LUA_GLOBALSINDEX);
    }
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

bool rebuildThread(SApply& a, lua_State* L, int index) {
    const SThread& t = a.section->threads[index];
    lua_settop(L, COROUTINES);
    lua_createtable(L, int(t.slots.size()), 0);
    for (size_t i = 0; i < t.slots.size(); ++i) {
        const SValue& slot = t.slots[i];
        if (slot.kind == LUA_TFUNCTION)
            pushFunctionByName(L, slot.text);
        else if (!pushValue(a, L, slot, "X"))
            return false;
        lua_rawseti(L, SLOT_VALUES, int(i) + 1);
    }
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, -1);
    lua_rawseti(L, COROUTINES, index + 1);
    if (const char* why = CLuaThreadImage::Rebuild(L, SLOT_VALUES, co, t.image)) {
        refuse(a, L, "thread " + std::to_string(index) + ": " + why);
        return false;
    }
    a.coroutines[index] = co;
    return true;
}

// The reference the host handed out for the function a thread started
// with (slot 1), or for the function that global held before the load
// replaced it; -1 when there is none.
int startedReference(SApply& a, lua_State* L, lua_State* co) {
    luaL_checkstack(L, 4, "loading a script thread");
    CLuaThreadImage::PushSlot(L, co, 1);
    lua_pushvalue(L, -1);
    lua_rawget(L, REPLACED);
    int found = -1;
    for (int ref : CScriptSaveStateAccess::FuncRefs(*a.host)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        const bool same = lua_rawequal(L, -1, -3) || (!lua_isnil(L, -2) && lua_rawequal(L, -1, -2));
        lua_pop(L, 1);
        if (same) {
            found = ref;
            break;
        }
    }
    lua_pop(L, 2);
    return found;
}

int stageBody(lua_State* L) {
    SApply& a = *static_cast<SApply*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_createtable(L, 0, 0);
    lua_createtable(L, CLuaScriptManager::kThreadCount, 0);
    for (const SEntry& entry : a.section->globals.entries) {
        if (entry.key.kind == KIND_NUMBER)
            lua_pushnumber(L, entry.key.number);
        else
            lua_pushlstring(L, entry.key.text.data(), entry.key.text.size());
        if (!pushValue(a, L, entry.value, entry.key.kind == KIND_NUMBER ? "X" : entry.key.text.c_str()))
            return 0;
        lua_rawset(L, STAGED);
    }
    for (int i = 0; i < CLuaScriptManager::kThreadCount; ++i) {
        a.coroutines[i] = nullptr;
        a.funcRefs[i] = -1;
        if (a.section->threads[i].suspended && !rebuildThread(a, L, i))
            return 0;
    }
    lua_settop(L, COROUTINES);
    // Checked and built: from here on it is laid in.
    lua_createtable(L, 0, 0);
    lua_pushnil(L);
    while (lua_next(L, STAGED) != 0) {
        lua_pushvalue(L, -2);
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (lua_isfunction(L, -1) && lua_isfunction(L, -2)) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, REPLACED);
        } else {
            lua_pop(L, 1);
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    for (int i = 0; i < CLuaScriptManager::kThreadCount; ++i) {
        LuaThread& thread = CScriptSaveStateAccess::Thread(*a.host, i);
        const SThread& saved = a.section->threads[i];
        const int32_t fields[5] = {saved.status, saved.prevStatus, saved.waitTime, saved.eventId, saved.waitCondition};
        lua_State* co = a.coroutines[i];
        const int funcRef = co ? startedReference(a, L, co) : -1;
        // Stopping the old thread frees its anchor slot; the new coroutine
        // takes it (an existing array slot: no allocation).
        CScriptSaveStateAccess::Restore(thread, L, fields, co, funcRef);
        if (!co)
            continue;
        lua_rawgeti(L, LUA_REGISTRYINDEX, CScriptSaveStateAccess::AnchorRef(thread));
        lua_rawgeti(L, COROUTINES, i + 1);
        lua_rawseti(L, -2, CScriptSaveStateAccess::AnchorSlot(thread));
        lua_pop(L, 1);
    }
    return 0;
}

} // namespace script_save_state

bool CScriptSaveState::IsExcludedName(const char* name) {
    static const char* const kExact[] = {"_VERSION", "_G",    "DEBUG", "package", "os",     "debug",
                                         "coroutine", "table", "math",  "io",      "string", "DefaultWhileOut"};
    for (const char* exact : kExact)
        if (std::strcmp(name, exact) == 0)
            return true;
    if (std::strstr(name, "_dontsave") || std::strncmp(name, "DEF_", 4) == 0)
        return true;
    if (std::strncmp(name, "Obj", 3) != 0)
        return false;
    for (const char* callback : {"_WhileIn", "_WhileOut", "_OnEnter", "_OnExit"})
        if (std::strstr(name, callback))
            return true;
    return false;
}

bool CScriptSaveState::Write(RTSStream& out, const CLuaScriptManager& host) {
    using namespace script_save_state;
    lua_State* L = host.State();
    SWriter w;
    w.out = &out;
    w.state = L;
    w.entries = 0;
    w.failure[0] = 0;
    w.host = &host;
    w.threadIndex = -1;
    std::string raised;
    lua_settop(L, 0);
    bool ok = runProtected(L, writeGlobalsBody, &w, raised);
    out << THREAD_COUNT;
    for (int i = 0; ok && !w.failure[0] && i < CLuaScriptManager::kThreadCount; ++i) {
        const LuaThread& thread = host.Thread(i);
        int32_t fields[5];
        CScriptSaveStateAccess::Fields(thread, fields);
        for (int32_t field : fields)
            out << s32(field);
        lua_State* co = CScriptSaveStateAccess::Coroutine(thread);
        if (!thread.IsBusy() || !co || lua_status(co) != LUA_YIELD) {
            out << u8(0);
            continue;
        }
        if (const char* why = CLuaThreadImage::Capture(co, w.image)) {
            fail(w, "script thread %d cannot be saved: %s", i, why);
            break;
        }
        out << u8(1);
        w.threadIndex = i;
        ok = runProtected(L, writeThreadBody, &w, raised);
    }
    lua_settop(L, 0);
    if (!ok || w.failure[0] || out.HasError()) {
        CGameLog::error("saved game not written: the script state: %s",
                        w.failure[0] ? w.failure : !raised.empty() ? raised.c_str() : "the stream failed");
        out.SetError();
        return false;
    }
    return true;
}

bool CScriptSaveState::Read(RTSStream& in, CLuaScriptManager& host) {
    using namespace script_save_state;
    SParser parser{in, 0, std::string()};
    std::unique_ptr<SSection> section(new SSection());
    if (!parseSection(parser, *section) || in.HasError()) {
        CGameLog::error("saved game refused: the script state is damaged or cut short (%s)",
                        parser.failure.empty() ? "the section" : parser.failure.c_str());
        in.SetError();
        return false;
    }
    std::unique_ptr<SApply> apply(new SApply());
    apply->host = &host;
    apply->section = section.get();
    std::string raised;
    lua_State* L = host.State();
    lua_settop(L, 0);
    const bool ran = runProtected(L, stageBody, apply.get(), raised);
    lua_settop(L, 0);
    if (!ran || !apply->refused.empty()) {
        CGameLog::error("saved game refused: the script state: %s",
                        !apply->refused.empty() ? apply->refused.c_str() : raised.c_str());
        in.SetError();
        return false;
    }
    return true;
}

RTSStream& operator<<(RTSStream& out, const CLuaScriptManager& host) {
    CScriptSaveState::Write(out, host);
    return out;
}

RTSStream& operator>>(RTSStream& in, CLuaScriptManager& host) {
    CScriptSaveState::Read(in, host);
    return in;
}
