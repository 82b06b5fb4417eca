#pragma once

#include <cstddef>
#include <cstdint>

// Why a binary chunk was refused. Every rule of the verifier has its own
// name, so a test can ask which rule caught a chunk.
enum E_CHUNK_FAULT : uint8_t {
    E_CHUNK_OK = 0,
    E_CHUNK_TRUNCATED,        // a field runs past the end of the bytes
    E_CHUNK_HEADER,           // not the 12-byte header of our Lua build
    E_CHUNK_TRAILING_BYTES,   // bytes after the main function
    E_CHUNK_NESTING,          // functions nested deeper than Lua loads
    E_CHUNK_COUNT,            // a count negative or larger than the bytes left can hold
    E_CHUNK_STRING,           // a constant or debug name without text or terminator
    E_CHUNK_CONSTANT,         // a constant of no Lua type, a boolean not 0 or 1, a NaN
    E_CHUNK_FUNCTION,         // stack size, parameter count or vararg flags out of shape
    E_CHUNK_DEBUG_INFO,       // line or upvalue-name lists that do not match the code
    E_CHUNK_NO_RETURN,        // empty code, or code that does not end in a return
    E_CHUNK_OPCODE,           // an instruction no Lua 5.1 has
    E_CHUNK_OPERAND,          // an operand that must be 0 is not
    E_CHUNK_REGISTER,         // a register at or past the function's stack size
    E_CHUNK_CONSTANT_INDEX,   // a constant index past the function's constants
    E_CHUNK_GLOBAL_NAME,      // a global accessed through a constant that is not a string
    E_CHUNK_UPVALUE,          // an upvalue index past the function's upvalues
    E_CHUNK_JUMP,             // a jump or skip outside the code or onto a data word
    E_CHUNK_CONDITION,        // a test not followed by its jump
    E_CHUNK_PROTOTYPE,        // a closure of a function the chunk does not hold
    E_CHUNK_CLOSURE,          // a closure without one capture instruction per upvalue
    E_CHUNK_OPEN_RESULTS,     // open results not taken by the next instruction
    E_CHUNK_SETLIST,          // a table store whose count word is missing or out of range
    E_CHUNK_VARARG,           // "..." in a function without varargs
    E_CHUNK_FOR_LOOP,         // a numeric loop's two instructions do not pair up
    E_CHUNK_CONCAT,           // a concatenation of fewer than two registers
    E_CHUNK_FAULT_COUNT
};

// The verdict on one chunk: the rule it broke, and where (the function in
// the order the chunk holds them, the main one 0, and the instruction;
// -1 where the fault lies outside the code).
struct SChunkVerdict {
    E_CHUNK_FAULT fault = E_CHUNK_OK;
    int function = -1;
    int pc = -1;

    bool Ok() const { return fault == E_CHUNK_OK; }
};

// Checks a Lua 5.1 binary chunk of our build (float numbers, 8-byte size_t)
// before Lua sees it. Lua's own loader trusts the layout and its code
// check lets through what crashes the interpreter (a string constant
// without text named by a global access, debug lists shorter than the
// code), so every chunk passes this first: the header is ours, every
// count and length fits the bytes that are present, every constant is a
// valid value, and every instruction's registers, constants, upvalues,
// jumps and nested functions lie inside its own function. Pure: no Lua
// state, no allocation beyond the size of the input.
class CLuaChunkVerifier {
public:
    // The chunk with its 12-byte header.
    static SChunkVerdict Verify(const uint8_t* bytes, size_t size);
    // A short text for the log ("register out of range").
    static const char* FaultText(E_CHUNK_FAULT fault);
};
