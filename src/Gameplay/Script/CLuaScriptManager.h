#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
typedef int (*lua_CFunction)(lua_State*);

// One argument of a started script function: an entity id (integer) or a number.
struct ScriptParam {
    enum Kind : uint8_t { Integer = 0, Number = 1 };
    uint8_t kind = Integer;
    union {
        int32_t i;
        float f;
    } value = {0};

    static ScriptParam integer(int32_t v) { ScriptParam p; p.kind = Integer; p.value.i = v; return p; }
    static ScriptParam number(float v) { ScriptParam p; p.kind = Number; p.value.f = v; return p; }
};

// The state of the level that condition waits poll (message boxes, camera,
// pending saves...). Without one, a condition wait ends on the next update,
// except the camera-movement wait, which has no camera to watch.
class IScriptConditions {
public:
    virtual ~IScriptConditions() = default;
    // Whether the wait of this kind (1 to 10) is over.
    virtual bool IsConditionMet(int kind) = 0;
    // The camera movement code (1 to 4) once a movement ended, else 0.
    virtual int CameraMovementCode() = 0;
};

// What a native pushes as the first of its two yielded values.
enum EScriptWait { SCRIPT_WAIT_TIME = 2, SCRIPT_WAIT_EVENT = 3, SCRIPT_WAIT_CONDITION = 4 };

// A script thread: one coroutine running a started function until it ends.
class LuaThread {
public:
    enum Status { Idle = 0, TimedWait = 2, EventWait = 3, ConditionWait = 4 };

    LuaThread() = default;
    ~LuaThread();
    LuaThread(const LuaThread&) = delete;
    LuaThread& operator=(const LuaThread&) = delete;

    // 0 started, 1 the reference names no value.
    int Start(lua_State* state, int funcRef, int count, const ScriptParam* params);
    void Update(int elapsedMs, IScriptConditions* conditions);
    void Stop();

    bool IsBusy() const { return m_status != Idle; }
    int Status() const { return m_status; }
    int PrevStatus() const { return m_prevStatus; }
    int WaitTime() const { return m_waitTime; }
    int WaitCondition() const { return m_waitCondition; }
    int FuncRef() const { return m_funcRef; }

private:
    void Resume(int count);
    void HandleYield();
    void SetStatus(int status);
    void Release();
    void RestoreThis();

    int m_status = Idle;
    int m_prevStatus = Idle;
    int m_waitTime = 0;
    int m_eventId = -1;
    int m_waitCondition = 0;
    lua_State* m_coroutine = nullptr;
    lua_State* m_mainState = nullptr;
    int m_funcRef = -1;
    int m_threadRef = -1;
    void* m_this = nullptr;
};

// The host of the mission scripts: one Lua state with the safe libraries
// (base without file or text loading, table, string, math, coroutine), the
// natives, and a fixed pool of 50 script threads advanced once per tick.
// Main thread only.
class CLuaScriptManager {
public:
    static constexpr int kThreadCount = 50;
    static constexpr int kHeaderSize = 12;
    // The chunk header of our Lua build (float numbers, 8-byte size_t).
    static const unsigned char LuaHeader[kHeaderSize];
    static CLuaScriptManager* Singleton;

    enum EStartResult { Started = 1, AlreadyRunning = 2, NoFreeThread = 3 };

    CLuaScriptManager();
    ~CLuaScriptManager();
    CLuaScriptManager(const CLuaScriptManager&) = delete;
    CLuaScriptManager& operator=(const CLuaScriptManager&) = delete;

    void Init() { StopThreads(); }
    void StopThreads();

    // Loads a binary chunk (with or without our 12-byte header; chunks from
    // files come without) and, with run, calls it. Text is refused: chunks
    // here come from the read-only data or our own saves. Returns the Lua
    // status; a failed load leaves its message on the stack.
    int LoadFromBuffer(const void* bytes, size_t length, const char* name, bool run, bool addHeader);
    // Runs Lua source text; binary chunks are refused. 0 or 1 on failure
    // (logged).
    int LoadFromString(const char* source);

    int GetFuncRef(const char* name);
    void ReleaseFuncRef(int ref);
    int StartFunction(int funcRef, int count, const ScriptParam* params, bool allowDuplicate);
    bool IsFunctionRunning(int funcRef) const;
    // Calls a global function synchronously with one result; its integer
    // value when it is a number, else 0. A name the scripts do not define
    // or a failing call is logged with its name and gives 0.
    int CallFunction(const char* name, int count, const ScriptParam* params);
    bool IsFunctionDefined(const char* name);

    void Update(int elapsedMs);

    bool GetGlobalBool(const char* name);
    int GetGlobalInt(const char* name);
    float GetGlobalNumber(const char* name);
    void SetGlobal(const char* name, double value);
    void SetGlobal(const char* name, float value);
    void SetGlobal(const char* name, int value);
    void SetGlobal(const char* name, bool value);
    void SetGlobal(const char* name, const char* value);
    void SetGlobal(const char* name, void* value);
    void ClearGlobals();

    struct TableEntry {
        const char* name;
        int32_t value;
    };
    void CreateTable(const char* name, const std::vector<TableEntry>& entries);
    void RegisterCFunction(const char* name, lua_CFunction function);
    int GarbageCollect();
    // The message at the top of the stack (the last error), popped.
    std::string GetErrorMsg();

    void SetConditions(IScriptConditions* conditions) { m_conditions = conditions; }
    lua_State* State() const { return m_state; }
    const LuaThread& Thread(int index) const { return m_threads[index]; }
    int BusyThreadCount() const;

private:
    void OpenSafeLibraries();
    void RegisterScriptFunctions();

    lua_State* m_state = nullptr;
    LuaThread* m_threads = nullptr;
    IScriptConditions* m_conditions = nullptr;
};
