// The chunk verifier. A chunk is read once, front to back, as Lua's loader
// would read it, with every length checked against the bytes left before
// anything is sized from it; each function's code is checked once its
// constants and nested functions are known (they follow the code in the
// file). The code rules are those the interpreter relies on without
// checking at run time:
//  - every register an instruction names lies below the function's stack
//    size, every constant index below its constant count, every upvalue
//    index below its upvalue count, every closure's function in its list;
//  - jumps and skips land inside the code, never on the count word that a
//    table store with C = 0 keeps after itself (found in a first pass, so
//    that such a word is never decoded as an instruction);
//  - tests are followed by their jump, open results (calls and "..." with
//    a result count of 0) by an instruction that takes them, closures by
//    one capture instruction per upvalue of the new function;
//  - a numeric loop's prepare and loop instructions point at each other;
//  - the code ends in a return.
// The chunk layout and the instruction encoding are Lua 5.1's published
// format; the static checks below tie our constants to the Lua we link.
#include "Gameplay/Script/CLuaChunkVerifier.h"

#include "Gameplay/Script/CLuaScriptManager.h"

extern "C" {
#include <lopcodes.h>
#include <lobject.h>
}

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// --- Instruction encoding.
constexpr int kOpBits = 6;
constexpr int kABits = 8;
constexpr int kBBits = 9;
constexpr int kCBits = 9;
constexpr int kAShift = kOpBits;
constexpr int kCShift = kAShift + kABits;
constexpr int kBShift = kCShift + kCBits;
constexpr int kMaxBx = (1 << (kBBits + kCBits)) - 1;
constexpr int kBxBias = kMaxBx >> 1;
constexpr int kConstantBit = 1 << (kBBits - 1);
constexpr int kMaxStack = 250;
constexpr int kFieldsPerFlush = 50;
constexpr int kMaxNesting = 200;
constexpr int kMaxSetListCount = (INT32_MAX >> 1) / kFieldsPerFlush;
// A table constructor's sizes are Lua's "floating point byte"; exponents
// above this one overflow an int when Lua expands them.
constexpr int kMaxTableSizeExponent = 28;
constexpr uint8_t kVarargHasArg = 1;
constexpr uint8_t kVarargIsVararg = 2;
constexpr uint8_t kVarargNeedsArg = 4;
static_assert(kOpBits == SIZE_OP && kABits == SIZE_A && kBBits == SIZE_B && kCBits == SIZE_C, "Lua 5.1 encoding");
static_assert(kAShift == POS_A && kBShift == POS_B && kCShift == POS_C, "Lua 5.1 encoding");
static_assert(kMaxBx == MAXARG_Bx && kBxBias == MAXARG_sBx && kConstantBit == BITRK, "Lua 5.1 encoding");
static_assert(kMaxStack == MAXSTACK && kFieldsPerFlush == LFIELDS_PER_FLUSH, "Lua 5.1 limits");
static_assert(kVarargHasArg == VARARG_HASARG && kVarargIsVararg == VARARG_ISVARARG &&
                  kVarargNeedsArg == VARARG_NEEDSARG,
              "Lua 5.1 vararg flags");

// --- The opcodes, in Lua 5.1's order.
enum EOp : uint8_t {
    MOVE, LOADK, LOADBOOL, LOADNIL, GETUPVAL, GETGLOBAL, GETTABLE, SETGLOBAL, SETUPVAL, SETTABLE,
    NEWTABLE, SELF, ADD, SUB, MUL, DIV, MOD, POW, UNM, NOT, LEN, CONCAT, JMP, EQ, LT, LE, TEST,
    TESTSET, CALL, TAILCALL, RETURN, FORLOOP, FORPREP, TFORLOOP, SETLIST, CLOSE, CLOSURE, VARARG,
    OP_COUNT
};
static_assert(int(OP_COUNT) == NUM_OPCODES && int(MOVE) == int(OP_MOVE) && int(JMP) == int(OP_JMP) &&
                  int(CALL) == int(OP_CALL) && int(SETLIST) == int(OP_SETLIST) &&
                  int(CLOSURE) == int(OP_CLOSURE) && int(VARARG) == int(OP_VARARG),
              "the opcodes of the Lua we link");

// How an instruction's B or C operand is read.
enum EArg : uint8_t {
    ARG_UNUSED,    // must be 0
    ARG_VALUE,     // a count or flag: any value
    ARG_REGISTER,  // a register of the function
    ARG_RK,        // a register, or a constant index with the constant bit set
};
enum EFormat : uint8_t { FORMAT_ABC, FORMAT_ABX, FORMAT_ASBX };

struct SOpRule {
    EFormat format;
    EArg b;
    EArg c;
    bool test;  // the next instruction is its jump, skipped on a failed test
};

// One row per opcode, in order.
const SOpRule kRules[OP_COUNT] = {
    {FORMAT_ABC, ARG_REGISTER, ARG_UNUSED, false},  // MOVE
    {FORMAT_ABX, ARG_VALUE, ARG_VALUE, false},      // LOADK (Bx a constant)
    {FORMAT_ABC, ARG_VALUE, ARG_VALUE, false},      // LOADBOOL
    {FORMAT_ABC, ARG_REGISTER, ARG_UNUSED, false},  // LOADNIL
    {FORMAT_ABC, ARG_VALUE, ARG_UNUSED, false},     // GETUPVAL (B an upvalue)
    {FORMAT_ABX, ARG_VALUE, ARG_VALUE, false},      // GETGLOBAL (Bx a string constant)
    {FORMAT_ABC, ARG_REGISTER, ARG_RK, false},      // GETTABLE
    {FORMAT_ABX, ARG_VALUE, ARG_VALUE, false},      // SETGLOBAL (Bx a string constant)
    {FORMAT_ABC, ARG_VALUE, ARG_UNUSED, false},     // SETUPVAL (B an upvalue)
    {FORMAT_ABC, ARG_RK, ARG_RK, false},            // SETTABLE
    {FORMAT_ABC, ARG_VALUE, ARG_VALUE, false},      // NEWTABLE
    {FORMAT_ABC, ARG_REGISTER, ARG_RK, false},      // SELF
    {FORMAT_ABC, ARG_RK, ARG_RK, false},            // ADD
    {FORMAT_ABC, ARG_RK, ARG_RK, false},            // SUB
    {FORMAT_ABC, ARG_RK, ARG_RK, false},            // MUL
    {FORMAT_ABC, ARG_RK, ARG_RK, false},            // DIV
    {FORMAT_ABC, ARG_RK, ARG_RK, false},            // MOD
    {FORMAT_ABC, ARG_RK, ARG_RK, false},            // POW
    {FORMAT_ABC, ARG_REGISTER, ARG_UNUSED, false},  // UNM
    {FORMAT_ABC, ARG_REGISTER, ARG_UNUSED, false},  // NOT
    {FORMAT_ABC, ARG_REGISTER, ARG_UNUSED, false},  // LEN
    {FORMAT_ABC, ARG_REGISTER, ARG_REGISTER, false},  // CONCAT
    {FORMAT_ASBX, ARG_VALUE, ARG_VALUE, false},     // JMP
    {FORMAT_ABC, ARG_RK, ARG_RK, true},             // EQ
    {FORMAT_ABC, ARG_RK, ARG_RK, true},             // LT
    {FORMAT_ABC, ARG_RK, ARG_RK, true},             // LE
    {FORMAT_ABC, ARG_REGISTER, ARG_VALUE, true},    // TEST
    {FORMAT_ABC, ARG_REGISTER, ARG_VALUE, true},    // TESTSET
    {FORMAT_ABC, ARG_VALUE, ARG_VALUE, false},      // CALL
    {FORMAT_ABC, ARG_VALUE, ARG_VALUE, false},      // TAILCALL
    {FORMAT_ABC, ARG_VALUE, ARG_UNUSED, false},     // RETURN
    {FORMAT_ASBX, ARG_VALUE, ARG_VALUE, false},     // FORLOOP
    {FORMAT_ASBX, ARG_VALUE, ARG_VALUE, false},     // FORPREP
    {FORMAT_ABC, ARG_UNUSED, ARG_VALUE, true},      // TFORLOOP
    {FORMAT_ABC, ARG_VALUE, ARG_VALUE, false},      // SETLIST
    {FORMAT_ABC, ARG_UNUSED, ARG_UNUSED, false},    // CLOSE
    {FORMAT_ABX, ARG_VALUE, ARG_VALUE, false},      // CLOSURE (Bx a nested function)
    {FORMAT_ABC, ARG_VALUE, ARG_UNUSED, false},     // VARARG
};
static_assert(sizeof(kRules) / sizeof(kRules[0]) == OP_COUNT, "one rule per opcode");

struct SInstruction {
    int op, a, b, c, bx, sbx;
};

SInstruction decode(uint32_t word) {
    SInstruction i;
    i.op = int(word & ((1u << kOpBits) - 1));
    i.a = int((word >> kAShift) & ((1u << kABits) - 1));
    i.c = int((word >> kCShift) & ((1u << kCBits) - 1));
    i.b = int((word >> kBShift) & ((1u << kBBits) - 1));
    i.bx = int(word >> kCShift);
    i.sbx = i.bx - kBxBias;
    return i;
}

// --- Constants, as far as the code checks need them.
enum EConstant : uint8_t { K_NIL = 0, K_BOOLEAN = 1, K_NUMBER = 3, K_STRING = 4 };

// The smallest function the format can hold: an empty source name, two
// line numbers, four bytes, one instruction and five empty lists.
constexpr size_t kMinFunctionBytes = 8 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4;

// A failure unwinds the reading by returning false; the first one is kept.
class CChunkReader {
public:
    CChunkReader(const uint8_t* bytes, size_t size) : m_at(bytes), m_left(size) {}

    bool Fail(E_CHUNK_FAULT fault, int pc = -1) {
        if (m_verdict.fault == E_CHUNK_OK) {
            m_verdict.fault = fault;
            m_verdict.function = m_currentFunction;
            m_verdict.pc = pc;
        }
        return false;
    }
    const SChunkVerdict& Verdict() const { return m_verdict; }
    size_t Left() const { return m_left; }

    bool Skip(size_t n) {
        if (n > m_left)
            return Fail(E_CHUNK_TRUNCATED);
        m_at += n;
        m_left -= n;
        return true;
    }
    bool Byte(uint8_t& value) {
        if (m_left < 1)
            return Fail(E_CHUNK_TRUNCATED);
        value = *m_at;
        return Skip(1);
    }
    bool Word(uint32_t& value) {
        if (m_left < 4)
            return Fail(E_CHUNK_TRUNCATED);
        value = uint32_t(m_at[0]) | uint32_t(m_at[1]) << 8 | uint32_t(m_at[2]) << 16 | uint32_t(m_at[3]) << 24;
        return Skip(4);
    }
    // An int of the chunk, which Lua refuses when negative.
    bool Int(int32_t& value) {
        uint32_t word = 0;
        if (!Word(word))
            return false;
        std::memcpy(&value, &word, sizeof value);
        return value >= 0 || Fail(E_CHUNK_COUNT);
    }
    // A list count whose entries take at least entryBytes each.
    bool Count(int32_t& value, size_t entryBytes) {
        if (!Int(value))
            return false;
        return size_t(value) <= m_left / entryBytes || Fail(E_CHUNK_COUNT);
    }
    // A string: an 8-byte length counting the terminating zero, 0 for none.
    bool String(bool required) {
        if (m_left < 8)
            return Fail(E_CHUNK_TRUNCATED);
        uint64_t length = 0;
        for (int i = 7; i >= 0; --i)
            length = length << 8 | m_at[i];
        Skip(8);
        if (length == 0)
            return !required || Fail(E_CHUNK_STRING);
        if (length > m_left)
            return Fail(E_CHUNK_TRUNCATED);
        if (m_at[length - 1] != 0)
            return Fail(E_CHUNK_STRING);
        return Skip(size_t(length));
    }
    bool Number() {
        uint32_t word = 0;
        if (!Word(word))
            return false;
        float value;
        std::memcpy(&value, &word, sizeof value);
        return !std::isnan(value) || Fail(E_CHUNK_CONSTANT);
    }

    bool Function(int depth, uint8_t& nupsOut);

private:
    struct SFunction {
        uint8_t nups = 0, params = 0, vararg = 0, stack = 0;
        std::vector<uint32_t> code;
        std::vector<uint8_t> constants;
        std::vector<uint8_t> childUpvalues;
    };
    bool Code(SFunction& f);
    bool Constants(SFunction& f);
    bool Debug(const SFunction& f);
    bool CheckCode(const SFunction& f);
    bool CheckInstruction(const SFunction& f, const std::vector<bool>& data, int pc);

    const uint8_t* m_at;
    size_t m_left;
    SChunkVerdict m_verdict;
    int m_functions = 0;
    int m_currentFunction = 0;
};

bool CChunkReader::Function(int depth, uint8_t& nupsOut) {
    if (depth > kMaxNesting)
        return Fail(E_CHUNK_NESTING);
    const int index = m_functions++;
    m_currentFunction = index;
    SFunction f;
    int32_t lineDefined = 0, lastLine = 0;
    if (!String(false) || !Int(lineDefined) || !Int(lastLine) || !Byte(f.nups) || !Byte(f.params) ||
        !Byte(f.vararg) || !Byte(f.stack))
        return false;
    if (f.stack > kMaxStack || f.params + (f.vararg & kVarargHasArg) > f.stack || f.vararg > 7 ||
        ((f.vararg & kVarargNeedsArg) && !(f.vararg & kVarargHasArg)))
        return Fail(E_CHUNK_FUNCTION);
    if (!Code(f) || !Constants(f))
        return false;
    int32_t children = 0;
    if (!Count(children, kMinFunctionBytes))
        return false;
    f.childUpvalues.resize(size_t(children));
    for (int32_t i = 0; i < children; ++i) {
        if (!Function(depth + 1, f.childUpvalues[size_t(i)]))
            return false;
    }
    m_currentFunction = index;
    if (!Debug(f) || !CheckCode(f))
        return false;
    nupsOut = f.nups;
    return true;
}

bool CChunkReader::Code(SFunction& f) {
    int32_t count = 0;
    if (!Count(count, 4))
        return false;
    f.code.resize(size_t(count));
    for (uint32_t& word : f.code)
        Word(word);
    return true;
}

bool CChunkReader::Constants(SFunction& f) {
    int32_t count = 0;
    if (!Count(count, 1))
        return false;
    f.constants.resize(size_t(count));
    for (uint8_t& type : f.constants) {
        if (!Byte(type))
            return false;
        switch (type) {
        case K_NIL:
            break;
        case K_BOOLEAN: {
            uint8_t value = 0;
            if (!Byte(value))
                return false;
            if (value > 1)
                return Fail(E_CHUNK_CONSTANT);
            break;
        }
        case K_NUMBER:
            if (!Number())
                return false;
            break;
        case K_STRING:
            if (!String(true))
                return false;
            break;
        default:
            return Fail(E_CHUNK_CONSTANT);
        }
    }
    return true;
}

// Line numbers cover the whole code or are absent; the interpreter's error
// messages index them by instruction, and names by register or upvalue.
bool CChunkReader::Debug(const SFunction& f) {
    int32_t lines = 0;
    if (!Count(lines, 4))
        return false;
    if (lines != 0 && size_t(lines) != f.code.size())
        return Fail(E_CHUNK_DEBUG_INFO);
    if (!Skip(size_t(lines) * 4))
        return false;
    int32_t locals = 0;
    if (!Count(locals, 8 + 1 + 8))
        return false;
    for (int32_t i = 0; i < locals; ++i) {
        int32_t start = 0, end = 0;
        if (!String(true) || !Int(start) || !Int(end))
            return false;
    }
    int32_t upvalueNames = 0;
    if (!Count(upvalueNames, 8 + 1))
        return false;
    if (upvalueNames != 0 && upvalueNames != f.nups)
        return Fail(E_CHUNK_DEBUG_INFO);
    for (int32_t i = 0; i < upvalueNames; ++i) {
        if (!String(true))
            return false;
    }
    return true;
}

bool CChunkReader::CheckCode(const SFunction& f) {
    const int size = int(f.code.size());
    if (size == 0 || decode(f.code[size_t(size - 1)]).op != RETURN)
        return Fail(E_CHUNK_NO_RETURN);
    // The count words of table stores with C = 0: data, never instructions.
    std::vector<bool> data(size_t(size), false);
    for (int pc = 0; pc < size; ++pc) {
        const SInstruction i = decode(f.code[size_t(pc)]);
        if (i.op == SETLIST && i.c == 0) {
            if (pc + 1 >= size - 1)
                return Fail(E_CHUNK_SETLIST, pc);
            const uint32_t count = f.code[size_t(pc + 1)];
            // The store's first index, (count - 1) * 50 + 1, stays far inside an int.
            if (count == 0 || count > uint32_t(kMaxSetListCount))
                return Fail(E_CHUNK_SETLIST, pc);
            data[size_t(++pc)] = true;
        }
    }
    for (int pc = 0; pc < size; ++pc) {
        if (data[size_t(pc)])
            continue;
        if (!CheckInstruction(f, data, pc))
            return false;
    }
    return true;
}

bool CChunkReader::CheckInstruction(const SFunction& f, const std::vector<bool>& data, int pc) {
    const int size = int(f.code.size());
    const SInstruction i = decode(f.code[size_t(pc)]);
    if (i.op >= OP_COUNT)
        return Fail(E_CHUNK_OPCODE, pc);
    const SOpRule& rule = kRules[i.op];
    auto reg = [&](int r) { return r >= 0 && r < f.stack; };
    auto lands = [&](int target) { return target >= 0 && target < size && !data[size_t(target)]; };
    auto operand = [&](int value, EArg kind) {
        switch (kind) {
        case ARG_UNUSED:
            return value == 0 || Fail(E_CHUNK_OPERAND, pc);
        case ARG_VALUE:
            return true;
        case ARG_REGISTER:
            return reg(value) || Fail(E_CHUNK_REGISTER, pc);
        case ARG_RK:
            if (value & kConstantBit)
                return size_t(value & ~kConstantBit) < f.constants.size() || Fail(E_CHUNK_CONSTANT_INDEX, pc);
            return reg(value) || Fail(E_CHUNK_REGISTER, pc);
        }
        return false;
    };
    // The next instruction takes open results (their count is "up to the top").
    auto takesOpenResults = [&]() {
        if (pc + 1 >= size)
            return false;
        const SInstruction next = decode(f.code[size_t(pc + 1)]);
        return (next.op == CALL || next.op == TAILCALL || next.op == RETURN || next.op == SETLIST) && next.b == 0;
    };

    if (!reg(i.a))
        return Fail(E_CHUNK_REGISTER, pc);
    if (rule.format == FORMAT_ABC && (!operand(i.b, rule.b) || !operand(i.c, rule.c)))
        return false;
    if (rule.format == FORMAT_ASBX && !lands(pc + 1 + i.sbx))
        return Fail(E_CHUNK_JUMP, pc);
    if (rule.test) {
        if (pc + 2 >= size || decode(f.code[size_t(pc + 1)]).op != JMP || data[size_t(pc + 1)])
            return Fail(E_CHUNK_CONDITION, pc);
        if (!lands(pc + 2))
            return Fail(E_CHUNK_JUMP, pc);
    }

    switch (i.op) {
    case LOADK:
        return size_t(i.bx) < f.constants.size() || Fail(E_CHUNK_CONSTANT_INDEX, pc);
    case GETGLOBAL:
    case SETGLOBAL:
        if (size_t(i.bx) >= f.constants.size())
            return Fail(E_CHUNK_CONSTANT_INDEX, pc);
        return f.constants[size_t(i.bx)] == K_STRING || Fail(E_CHUNK_GLOBAL_NAME, pc);
    case LOADBOOL:
        return i.c == 0 || lands(pc + 2) || Fail(E_CHUNK_JUMP, pc);
    case GETUPVAL:
    case SETUPVAL:
        return i.b < f.nups || Fail(E_CHUNK_UPVALUE, pc);
    case NEWTABLE:
        return (((i.b >> 3) & 31) <= kMaxTableSizeExponent && ((i.c >> 3) & 31) <= kMaxTableSizeExponent) ||
               Fail(E_CHUNK_OPERAND, pc);
    case SELF:
        return reg(i.a + 1) || Fail(E_CHUNK_REGISTER, pc);
    case CONCAT:
        return i.b < i.c || Fail(E_CHUNK_CONCAT, pc);
    case CALL:
    case TAILCALL:
        if (i.b != 0 && !reg(i.a + i.b - 1))
            return Fail(E_CHUNK_REGISTER, pc);
        if (i.c == 0)
            return takesOpenResults() || Fail(E_CHUNK_OPEN_RESULTS, pc);
        return i.c == 1 || reg(i.a + i.c - 2) || Fail(E_CHUNK_REGISTER, pc);
    case RETURN:
        return i.b < 2 || reg(i.a + i.b - 2) || Fail(E_CHUNK_REGISTER, pc);
    case FORPREP: {
        const int loop = pc + 1 + i.sbx;
        const SInstruction l = decode(f.code[size_t(loop)]);
        if (!reg(i.a + 3))
            return Fail(E_CHUNK_REGISTER, pc);
        return (l.op == FORLOOP && l.a == i.a && loop + 1 + l.sbx == pc + 1) || Fail(E_CHUNK_FOR_LOOP, pc);
    }
    case FORLOOP: {
        const int prepare = pc + i.sbx;  // the loop jumps to just after its prepare
        if (!reg(i.a + 3))
            return Fail(E_CHUNK_REGISTER, pc);
        if (prepare < 0 || prepare >= size || data[size_t(prepare)])
            return Fail(E_CHUNK_FOR_LOOP, pc);
        const SInstruction p = decode(f.code[size_t(prepare)]);
        return (p.op == FORPREP && p.a == i.a && prepare + 1 + p.sbx == pc) || Fail(E_CHUNK_FOR_LOOP, pc);
    }
    case TFORLOOP:
        if (i.c < 1)
            return Fail(E_CHUNK_OPERAND, pc);
        return reg(i.a + 2 + i.c) || Fail(E_CHUNK_REGISTER, pc);
    case SETLIST:
        return i.b == 0 || reg(i.a + i.b) || Fail(E_CHUNK_REGISTER, pc);
    case CLOSURE: {
        if (size_t(i.bx) >= f.childUpvalues.size())
            return Fail(E_CHUNK_PROTOTYPE, pc);
        const int captures = f.childUpvalues[size_t(i.bx)];
        if (pc + captures >= size)
            return Fail(E_CHUNK_CLOSURE, pc);
        for (int j = 1; j <= captures; ++j) {
            const int op = decode(f.code[size_t(pc + j)]).op;
            if ((op != MOVE && op != GETUPVAL) || data[size_t(pc + j)])
                return Fail(E_CHUNK_CLOSURE, pc);
        }
        return true;
    }
    case VARARG:
        if (!(f.vararg & kVarargIsVararg) || (f.vararg & kVarargNeedsArg))
            return Fail(E_CHUNK_VARARG, pc);
        if (i.b == 0)
            return takesOpenResults() || Fail(E_CHUNK_OPEN_RESULTS, pc);
        return i.b == 1 || reg(i.a + i.b - 2) || Fail(E_CHUNK_REGISTER, pc);
    default:
        return true;
    }
}

} // namespace

SChunkVerdict CLuaChunkVerifier::Verify(const uint8_t* bytes, size_t size) {
    CChunkReader reader(bytes, size);
    if (size < size_t(CLuaScriptManager::kHeaderSize) ||
        std::memcmp(bytes, CLuaScriptManager::LuaHeader, CLuaScriptManager::kHeaderSize) != 0) {
        reader.Fail(E_CHUNK_HEADER);
        return reader.Verdict();
    }
    reader.Skip(CLuaScriptManager::kHeaderSize);
    uint8_t nups = 0;
    if (reader.Function(0, nups) && reader.Left() != 0)
        reader.Fail(E_CHUNK_TRAILING_BYTES);
    return reader.Verdict();
}

const char* CLuaChunkVerifier::FaultText(E_CHUNK_FAULT fault) {
    static const char* const texts[] = {
        "valid",                                   // E_CHUNK_OK
        "cut short",                               // E_CHUNK_TRUNCATED
        "not a chunk of this build's Lua",         // E_CHUNK_HEADER
        "bytes after the main function",           // E_CHUNK_TRAILING_BYTES
        "functions nested too deep",               // E_CHUNK_NESTING
        "a count larger than the chunk",           // E_CHUNK_COUNT
        "a string without text or terminator",     // E_CHUNK_STRING
        "a constant of no valid value",            // E_CHUNK_CONSTANT
        "a function of impossible shape",          // E_CHUNK_FUNCTION
        "debug lists that do not match the code",  // E_CHUNK_DEBUG_INFO
        "code that does not end in a return",      // E_CHUNK_NO_RETURN
        "an unknown instruction",                  // E_CHUNK_OPCODE
        "an unused operand that is not 0",         // E_CHUNK_OPERAND
        "a register out of range",                 // E_CHUNK_REGISTER
        "a constant index out of range",           // E_CHUNK_CONSTANT_INDEX
        "a global name that is not a string",      // E_CHUNK_GLOBAL_NAME
        "an upvalue index out of range",           // E_CHUNK_UPVALUE
        "a jump out of the code",                  // E_CHUNK_JUMP
        "a test without its jump",                 // E_CHUNK_CONDITION
        "a closure of a missing function",         // E_CHUNK_PROTOTYPE
        "a closure without its captures",          // E_CHUNK_CLOSURE
        "open results nothing takes",              // E_CHUNK_OPEN_RESULTS
        "a table store without a valid count",     // E_CHUNK_SETLIST
        "varargs in a fixed function",             // E_CHUNK_VARARG
        "a numeric loop out of pairs",             // E_CHUNK_FOR_LOOP
        "a concatenation of fewer than two",       // E_CHUNK_CONCAT
    };
    static_assert(sizeof(texts) / sizeof(texts[0]) == E_CHUNK_FAULT_COUNT, "one text per fault");
    return fault < E_CHUNK_FAULT_COUNT ? texts[fault] : "unknown fault";
}
