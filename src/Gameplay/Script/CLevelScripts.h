#pragma once

#include <string>

class CLuaScriptManager;

// The level's script calls on the Lua host: a trigger's chunk is run in the
// host's state, a callback name becomes a registry reference, and a
// reference is started on a script thread. The level and the script host
// may not see each other, so whoever assembles the level joins them here.
class CLevelScripts {
public:
    explicit CLevelScripts(CLuaScriptManager& host) : m_host(host) {}

    // Runs a compiled chunk, with or without our Lua's header; false (logged
    // with the chunk's name) when it does not load or fails while running.
    bool LoadChunk(const std::string& chunk, const char* chunkName);
    // The reference of a global function, -1 (logged with the name) when the
    // scripts define no function of that name.
    int GetFunction(const std::string& name);
    // Starts the function with its argument as "TriggerEntity"; with
    // singleInstance not while the same function still runs.
    void StartFunction(int reference, int argument, bool singleInstance);
    // Starts the function without arguments, not while it still runs.
    void StartFunction(int reference);
    // Whether a global function of the name exists (nothing is logged).
    bool IsDefined(const std::string& name);

private:
    CLuaScriptManager& m_host;
};
