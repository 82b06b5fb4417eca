#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// What the scripts of one host may use. The memory bound is a setting; the
// instruction budget is the same on every peer (scripts are part of the
// match), far above what a script runs between two waits.
struct SScriptLimits {
    static constexpr size_t kDefaultMemoryBytes = size_t(64) << 20;
    // Below this the state itself and its libraries do not fit.
    static constexpr size_t kMinMemoryBytes = size_t(1) << 20;
    static constexpr uint32_t kDefaultInstructions = 10000000;

    // All the blocks of the state together; an allocation of script code
    // past it fails with Lua's memory error. The host's own work (a lookup,
    // a collection, starting a thread) may go a sixteenth beyond it, so
    // that scripts that filled their memory can still be stopped and
    // collected.
    size_t memoryBytes = kDefaultMemoryBytes;
    // Lua instructions of one resume of a script thread, or of one call of
    // the host into the scripts (a chunk, a called function), counting the
    // coroutines the script runs meanwhile; then the running function ends
    // with an error.
    uint32_t instructions = kDefaultInstructions;
};

// The host's bookkeeping that Lua's callbacks reach through the state's
// allocator data: the memory in use and the budget of the current run.
struct SScriptRuntime {
    SScriptLimits limits;
    size_t bytesInUse = 0;
    uint64_t instructionsRun = 0;
    bool budgetSpent = false;
    // Script code is running (a resume, a chunk, a called function).
    bool inScript = false;
};

// A script thread: one coroutine running a started function until it ends.
class LuaThread {
public:
    enum Status { Idle = 0, TimedWait = 2, EventWait = 3, ConditionWait = 4 };

    LuaThread() = default;
    ~LuaThread();
    LuaThread(const LuaThread&) = delete;
    LuaThread& operator=(const LuaThread&) = delete;

    // The table slot that anchors the thread's coroutine while it is busy
    // (a slot of a table the host made once: storing into it never
    // allocates, so stopping a thread cannot fail at the memory bound).
    void Bind(int anchorRef, int slot) {
        m_anchorRef = anchorRef;
        m_slot = slot;
    }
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
    friend struct CScriptSaveStateAccess;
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
    int m_anchorRef = -1;
    int m_slot = 0;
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
    // The bytes the last Export wrote (or, without a file, counted).
    static size_t s_ioBytesCount;

    enum EStartResult { Started = 1, AlreadyRunning = 2, NoFreeThread = 3 };

    explicit CLuaScriptManager(const SScriptLimits& limits = SScriptLimits());
    ~CLuaScriptManager();
    CLuaScriptManager(const CLuaScriptManager&) = delete;
    CLuaScriptManager& operator=(const CLuaScriptManager&) = delete;

    void Init() { StopThreads(); }
    void StopThreads();

    // Loads a binary chunk (with or without our 12-byte header; chunks from
    // files come without) and, with run, calls it. Text is refused: chunks
    // here come from the read-only data or our own saves. Every chunk passes
    // CLuaChunkVerifier before Lua reads it. Returns the Lua status; a
    // failed load leaves its message (the verifier's reason) on the stack.
    int LoadFromBuffer(const void* bytes, size_t length, const char* name, bool run, bool addHeader);
    // Runs Lua source text; binary chunks are refused. 0 or 1 on failure
    // (logged).
    int LoadFromString(const char* source);
    // Loads a file of Lua source or a binary chunk with its header (which
    // is verified) and runs it; its results stay on the stack. 1 when the
    // file cannot be read, is refused or fails (its message left on top).
    int LoadFromFile(const char* path);
    // Runs the chunk on top of the stack without arguments or results and
    // empties the stack; the run's Lua status.
    int Start();
    // Writes the Lua function on top of the stack as a binary chunk (with
    // its header) to the file, or only counts the bytes without one; the
    // byte count, or the negated dump status when nothing could be written.
    long Export(std::FILE* file);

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
    // Every name published by RegisterCFunction, in registration order.
    const std::vector<std::string>& NativeNames() const { return m_nativeNames; }
    int GarbageCollect();
    // The message at the top of the stack (the last error), popped.
    std::string GetErrorMsg();

    void SetConditions(IScriptConditions* conditions) { m_conditions = conditions; }
    lua_State* State() const { return m_state; }
    const LuaThread& Thread(int index) const { return m_threads[index]; }
    int BusyThreadCount() const;
    // The memory the state holds now.
    size_t MemoryInUse() const { return m_runtime.bytesInUse; }
    const SScriptLimits& Limits() const { return m_runtime.limits; }

private:
    friend struct CScriptSaveStateAccess;
    void OpenSafeLibraries();
    void RegisterScriptFunctions();
    int LoadVerified(const unsigned char* chunk, size_t size, const char* name);
    int RunTop(int results);

    SScriptRuntime m_runtime;
    lua_State* m_state = nullptr;
    int m_anchorRef = -1;
    LuaThread* m_threads = nullptr;
    IScriptConditions* m_conditions = nullptr;
    // The function references handed out and not released, oldest first: a
    // thread restored from a saved game takes back the one of its function.
    std::vector<int> m_funcRefs;
    std::vector<std::string> m_nativeNames;
};
