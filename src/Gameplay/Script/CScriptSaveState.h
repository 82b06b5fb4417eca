#pragma once

#include <cstddef>

class CLuaScriptManager;
class RTSStream;

// The script state's section of a saved game: the script globals (values,
// nested tables and the Lua functions scripts defined, each a stripped
// chunk), then the 50 script threads, each with the whole suspended state
// of its coroutine.
//
// Writing refuses (false, logged, the stream put in error so that no file
// replaces the last good one) a state the layout cannot hold: a thread
// waiting in a function that no global names, a function whose stripped
// chunk passes the 16-bit length, a string too long for the stream, tables
// nested deeper than kMaxTableDepth or more entries than kMaxEntries. A
// table that holds itself on its own path (t.self = t) is written without
// that entry, logged.
//
// Reading trusts nothing and changes nothing until all of it is checked:
// the section is parsed whole, its chunks verified and loaded, its threads'
// coroutines rebuilt and checked against the functions they run; only then
// are the globals laid over the running ones and the threads replaced. A
// refused section (false) leaves the scripts as they were, with one log
// line naming what was damaged.
class CScriptSaveState {
public:
    static constexpr int kMaxTableDepth = 64;
    static constexpr size_t kMaxEntries = size_t(1) << 20;

    static bool Write(RTSStream& out, const CLuaScriptManager& host);
    static bool Read(RTSStream& in, CLuaScriptManager& host);
    // Whether a global of this name (at any nesting level) stays out of
    // saved games: the libraries, the level's constant tables, the trigger
    // callbacks, the per-tick function and names containing "_dontsave".
    static bool IsExcludedName(const char* name);
};

// The section as the match's save and load call it; a refusal puts the
// stream in error.
RTSStream& operator<<(RTSStream& out, const CLuaScriptManager& host);
RTSStream& operator>>(RTSStream& in, CLuaScriptManager& host);
