#pragma once

#include <cstdint>
#include <vector>

struct lua_State;

// One call record of a suspended coroutine by slot indices (slot 0 is the
// bottom of its stack): the record's base, function and top, the results
// its caller expects, its lost tail calls, and its saved program counter as
// an instruction index into its function (-1 for none).
struct SLuaCallRecord {
    int32_t base = 0;
    int32_t func = 0;
    int32_t top = 0;
    int32_t results = 0;
    int32_t tailCalls = 0;
    int32_t pc = -1;
};

// A coroutine suspended by a native's yield, as a saved game holds it
// besides its slot values: slots 1 to slotCount - 1 are in use (slotCount
// is the top), the Lua function and instruction where it stopped, its
// current base, and its call records from the outermost to the current.
struct SLuaThreadImage {
    int32_t slotCount = 0;
    int32_t currentSlot = 0;
    int32_t currentPc = 0;
    int32_t base = 0;
    int32_t top = 0;
    std::vector<SLuaCallRecord> records;
};

// Reads and rebuilds the internal state of Lua 5.1 coroutines (value stack,
// call records, program counters), which the public interface does not
// reach. The only shape it takes or makes is the one a script thread has
// when a native suspended it: the started Lua function in slot 1, Lua
// functions calling each other, the native on top. Rebuilding trusts
// nothing: every index, record and program counter is checked against the
// functions that the slots really hold before Lua may run the coroutine.
class CLuaThreadImage {
public:
    // More than a coroutine of the scripts can hold between two waits.
    static constexpr int kMaxSlots = 8000;
    static constexpr int kMaxRecords = 2000;

    // The image of a coroutine that a native's yield suspended; null, or
    // why it cannot be saved.
    static const char* Capture(lua_State* coroutine, SLuaThreadImage& image);
    // Pushes the value in a slot of the coroutine (below its top) onto the
    // state, which must have room for it.
    static void PushSlot(lua_State* state, lua_State* coroutine, int slot);
    // Whether the value in a slot is a function that a call record runs.
    static bool IsCallFunction(const SLuaThreadImage& image, int slot);
    // Rebuilds a coroutine fresh from lua_newthread from the image, with
    // the value of slot i at key i of the table at valuesIndex of the state
    // (nil where the table has none): checks the image against the
    // functions those slots hold and, when it holds, makes the coroutine
    // suspended as the image says. Null, or why the image was refused (the
    // coroutine is then left as it was made). Raises Lua's memory error.
    static const char* Rebuild(lua_State* state, int valuesIndex, lua_State* coroutine, const SLuaThreadImage& image);

private:
    // Whether the filled coroutine's slots and the image's records agree.
    static const char* CheckRecords(lua_State* coroutine, const SLuaThreadImage& image);
    static void Install(lua_State* coroutine, const SLuaThreadImage& image);
};
