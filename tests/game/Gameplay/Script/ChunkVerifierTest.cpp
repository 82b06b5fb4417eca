/*
 * Checks that the Lua chunk verifier accepts what the script compiler produces and refuses damaged
 * chunks with the matching fault. Chunks come by two routes: Lua source compiled and given a
 * header, or a small hand-built function that a test alters before CLuaChunkWriter turns it into
 * bytes. Both end as byte vectors handed to the verifier, whose verdict carries the fault and the
 * place where it arose. The last test goes through CLuaScriptManager instead, to show that the
 * host applies the check before it runs a chunk.
 */
#include "Gameplay/Script/CLuaChunkVerifier.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "support/LuaChunkWriter.h"
#include "writers/SampleLevelScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kvtest;

std::vector<uint8_t> withHeader(const std::string& bare) {
    std::vector<uint8_t> chunk = CLuaChunkWriter::Header();
    chunk.insert(chunk.end(), bare.begin(), bare.end());
    return chunk;
}

// A compile error is recorded as a test failure, but the function still returns the header plus
// whatever came back. It has to be EXPECT, because the ASSERT macros only work in functions that
// return void.
std::vector<uint8_t> compile(const std::string& source) {
    std::string why;
    const std::string bare = kvwriters::CompileScriptChunk(source, "test", &why);
    EXPECT_TRUE(why.empty()) << why;
    return withHeader(bare);
}

SChunkVerdict verify(const std::vector<uint8_t>& chunk) { return CLuaChunkVerifier::Verify(chunk.data(), chunk.size()); }

// print(1.5): a global read, a constant, a call and the final return.
SLuaFunction printCall() {
    SLuaFunction f;
    // Two registers are just enough: 0 for the function and 1 for its argument. Several cases
    // below count on this tight size; a MOVE into register 2, for example, is already out of
    // range.
    f.stack = 2;
    f.constants = {SLuaConstant::String("print"), SLuaConstant::Number(1.5f)};
    // CALL's operand 2 means one argument (count plus one) and its 1 means no results. The cases
    // below replace these words by index, so the order of load, call and return must stay.
    f.code = {LuaABx(LOP_GETGLOBAL, 0, 0), LuaABx(LOP_LOADK, 1, 1), LuaABC(LOP_CALL, 0, 2, 1),
              LuaABC(LOP_RETURN, 0, 1, 0)};
    return f;
}

// Every construct the compiler emits, with and without debug names, passes;
// so does a table constructor long enough for its store to need the extra
// count word.
TEST(ChunkVerifier, ChunksOfOurCompilerPass) {
    // Lua stores table items in batches of 50, and the batch number has to fit a 9-bit operand, at
    // most 511. That covers 511 * 50 = 25550 items; 26000 items reach batch 520, so batches from
    // 512 on need the extra word.
    std::string big = "big = {";
    for (int i = 0; i < 26000; ++i)
        big += "0,";
    big += "}\n";
    const std::vector<std::string> sources = {
        kvwriters::SAMPLE_LEVEL_CHUNK_SOURCE,
        kvwriters::SAMPLE_DEFAULT_LEVEL_SCRIPT_SOURCE,
        kvwriters::SKIRMISH_LEVEL_CHUNK_SOURCE,
        kvwriters::SKIRMISH_DEFAULT_LEVEL_SCRIPT_SOURCE,
        "local a, b = 1, 2\n"
        "local t = {1, 2, 3, x = 4, [5] = 6, ...}\n"
        "for i = 1, 10, 2 do a = a + i end\n"
        "for k, v in pairs(t) do b = b .. tostring(k) .. v end\n"
        "while a < 100 do a = a * 2 % 7 ^ 2 / 3 - 1 end\n"
        "repeat a = a - 1 until a < 50\n"
        "local function f(...) local n = select('#', ...) return n, ... end\n"
        "local function g(x) return function() x = x + 1; return x end end\n"
        "local s = 'a' .. 'b' .. a\n"
        "if a == b or a <= b and not (a > b) then a = -a end\n"
        "local u = #t; local c = t.x and t[1] or false\n"
        "local o = {m = function(self, ...) return self, {...} end}; o:m(1, 2)\n"
        "do local z = 1; local h = function() return z end end\n"
        "return f(1, 2, 3), g(1)()\n",
        big,
    };
    for (const std::string& source : sources) {
        const SChunkVerdict verdict = verify(compile(source));
        EXPECT_TRUE(verdict.Ok()) << CLuaChunkVerifier::FaultText(verdict.fault) << " in function "
                                  << verdict.function << " at " << verdict.pc << ":\n"
                                  << source.substr(0, 200);
    }
}

// One rule broken per case, on a small valid function; each is refused by
// the rule's own name.
TEST(ChunkVerifier, EachBrokenRuleIsRefusedByName) {
    // The unbroken function has to pass first; otherwise a case could be refused for a fault of
    // the base and not for the one it introduces.
    ASSERT_TRUE(verify(CLuaChunkWriter::Write(printCall())).Ok());
    struct Case {
        const char* what;
        std::function<void(SLuaFunction&)> breakIt;
        E_CHUNK_FAULT fault;
    };
    // Jumps count from the following instruction: at index 1 an offset of -3 leads to 1 + 1 - 3 =
    // -1, and 100 leads to 102 in a function of four words. RK operands from 256 up name
    // constants, so 256 + 9 asks for constant 9 of a list of two. A call at register 0 with
    // operand 4 spans registers 0 to 3, where the stack has two.
    const Case cases[] = {
        // Constants.
        {"a global named by a string without text", [](SLuaFunction& f) { f.constants[0].lengthOverride = 0; },
         E_CHUNK_STRING},
        {"a string without its terminator",
         [](SLuaFunction& f) { f.constants[0].lengthOverride = 5; }, E_CHUNK_STRING},
        {"a string longer than the chunk", [](SLuaFunction& f) { f.constants[0].lengthOverride = 1 << 20; },
         E_CHUNK_TRUNCATED},
        {"a string longer than any memory",
         [](SLuaFunction& f) { f.constants[0].lengthOverride = INT64_MAX; }, E_CHUNK_TRUNCATED},
        {"a constant of type 2", [](SLuaFunction& f) { f.constants[1].kind = SLuaConstant::Kind(2); },
         E_CHUNK_CONSTANT},
        {"a NaN constant", [](SLuaFunction& f) { f.constants[1].number = std::nanf(""); }, E_CHUNK_CONSTANT},
        {"a global named by a number", [](SLuaFunction& f) { f.code[0] = LuaABx(LOP_GETGLOBAL, 0, 1); },
         E_CHUNK_GLOBAL_NAME},
        {"a constant past the list", [](SLuaFunction& f) { f.code[1] = LuaABx(LOP_LOADK, 1, 2); },
         E_CHUNK_CONSTANT_INDEX},
        {"an RK constant past the list",
         [](SLuaFunction& f) { f.code[1] = LuaABC(LOP_ADD, 1, 0, 256 + 9); }, E_CHUNK_CONSTANT_INDEX},
        // Sizes.
        {"a code count larger than the chunk", [](SLuaFunction& f) { f.codeCountOverride = 1 << 30; },
         E_CHUNK_COUNT},
        {"no code", [](SLuaFunction& f) { f.code.clear(); }, E_CHUNK_NO_RETURN},
        {"code that does not end in a return", [](SLuaFunction& f) { f.code.pop_back(); }, E_CHUNK_NO_RETURN},
        {"a stack of 251", [](SLuaFunction& f) { f.stack = 251; }, E_CHUNK_FUNCTION},
        {"more parameters than stack", [](SLuaFunction& f) { f.params = 3; }, E_CHUNK_FUNCTION},
        {"line numbers for part of the code", [](SLuaFunction& f) { f.lines = {1, 1}; }, E_CHUNK_DEBUG_INFO},
        {"upvalue names without upvalues", [](SLuaFunction& f) { f.upvalueNames = {"x"}; }, E_CHUNK_DEBUG_INFO},
        {"a local without a name", [](SLuaFunction& f) { f.locals = {""}; }, E_CHUNK_STRING},
        // Instructions.
        {"an opcode past VARARG", [](SLuaFunction& f) { f.code[1] = LuaABC(40, 0, 0, 0); }, E_CHUNK_OPCODE},
        {"a register past the stack", [](SLuaFunction& f) { f.code[1] = LuaABC(LOP_MOVE, 2, 0, 0); },
         E_CHUNK_REGISTER},
        {"a call's arguments past the stack", [](SLuaFunction& f) { f.code[2] = LuaABC(LOP_CALL, 0, 4, 1); },
         E_CHUNK_REGISTER},
        {"an unused operand set", [](SLuaFunction& f) { f.code[1] = LuaABC(LOP_MOVE, 1, 0, 1); }, E_CHUNK_OPERAND},
        {"an upvalue of a function without any", [](SLuaFunction& f) { f.code[1] = LuaABC(LOP_GETUPVAL, 1, 0, 0); },
         E_CHUNK_UPVALUE},
        {"a jump past the end", [](SLuaFunction& f) { f.code[1] = LuaAsBx(LOP_JMP, 0, 100); }, E_CHUNK_JUMP},
        {"a jump before the start", [](SLuaFunction& f) { f.code[1] = LuaAsBx(LOP_JMP, 0, -3); }, E_CHUNK_JUMP},
        {"a test without its jump", [](SLuaFunction& f) { f.code[1] = LuaABC(LOP_EQ, 0, 0, 1); }, E_CHUNK_CONDITION},
        {"a closure of no function", [](SLuaFunction& f) { f.code[1] = LuaABx(LOP_CLOSURE, 1, 0); },
         E_CHUNK_PROTOTYPE},
        {"a closure without its capture",
         [](SLuaFunction& f) {
             SLuaFunction child;
             // One upvalue obliges CLOSURE to be followed by one capture word, a MOVE or a
             // GETUPVAL. The word after it here is still the CALL at index 2.
             child.nups = 1;
             child.code = {LuaABC(LOP_RETURN, 0, 1, 0)};
             f.children.push_back(child);
             f.code[1] = LuaABx(LOP_CLOSURE, 1, 0);
         },
         E_CHUNK_CLOSURE},
        {"open results nothing takes", [](SLuaFunction& f) { f.code[2] = LuaABC(LOP_CALL, 0, 2, 0); },
         E_CHUNK_OPEN_RESULTS},
        {"a store without its count word",
         [](SLuaFunction& f) { f.code[2] = LuaABC(LOP_SETLIST, 0, 1, 0); }, E_CHUNK_SETLIST},
        {"a jump onto a store's count word",
         [](SLuaFunction& f) {
             // The word after the store is its count (1), never an instruction.
             f.code = {LuaAsBx(LOP_JMP, 0, 2), LuaABC(LOP_NEWTABLE, 0, 0, 0), LuaABC(LOP_SETLIST, 0, 1, 0), 1,
                       LuaABC(LOP_RETURN, 0, 1, 0)};
         },
         E_CHUNK_JUMP},
        {"varargs in a fixed function",
         [](SLuaFunction& f) {
             f.vararg = 0;
             f.code[1] = LuaABC(LOP_VARARG, 1, 2, 0);
         },
         E_CHUNK_VARARG},
        {"a loop prepare without its loop", [](SLuaFunction& f) {
             // A numeric loop uses four registers from its base, here 0 to 3, so the stack grows
             // to 4 to keep the register rule out of the case. Offset 0 then leads to the CALL at
             // index 2, where a FORLOOP is required.
             f.stack = 4;
             f.code[1] = LuaAsBx(LOP_FORPREP, 0, 0);
         },
         E_CHUNK_FOR_LOOP},
        {"a concatenation of one", [](SLuaFunction& f) { f.code[1] = LuaABC(LOP_CONCAT, 1, 1, 1); }, E_CHUNK_CONCAT},
    };
    for (const Case& c : cases) {
        SLuaFunction f = printCall();
        c.breakIt(f);
        const SChunkVerdict verdict = verify(CLuaChunkWriter::Write(f));
        EXPECT_EQ(c.fault, verdict.fault) << c.what << ": " << CLuaChunkVerifier::FaultText(verdict.fault);
    }
}

// Faults of the whole chunk: its header, its end, its nesting, and every
// prefix of a valid chunk.
TEST(ChunkVerifier, HeaderEndAndNestingOfTheChunk) {
    const std::vector<uint8_t> valid = compile("function Later(x) return function() return x end end");
    ASSERT_TRUE(verify(valid).Ok());

    std::vector<uint8_t> doubles = valid;
    doubles[10] = 8;  // numbers of 8 bytes: another build's chunk
    EXPECT_EQ(E_CHUNK_HEADER, verify(doubles).fault);
    std::vector<uint8_t> longer = valid;
    longer.push_back(0);
    EXPECT_EQ(E_CHUNK_TRAILING_BYTES, verify(longer).fault);
    // The loop stops one byte short of the full size, which is the valid chunk. No particular
    // fault is expected, because it depends on where the cut falls.
    for (size_t size = 0; size < valid.size(); ++size) {
        const SChunkVerdict verdict = CLuaChunkVerifier::Verify(valid.data(), size);
        EXPECT_FALSE(verdict.Ok()) << size;
    }

    // The chain grows from the inside out: each pass makes the function so far the only child of a
    // new one that does nothing but return. After 201 passes, 202 functions are nested in a row.
    SLuaFunction deep = printCall();
    for (int depth = 0; depth < 201; ++depth) {
        SLuaFunction outer;
        outer.code = {LuaABC(LOP_RETURN, 0, 1, 0)};
        outer.children.push_back(deep);
        deep = outer;
    }
    EXPECT_EQ(E_CHUNK_NESTING, verify(CLuaChunkWriter::Write(deep)).fault);
}

// The chunk that crashed the interpreter: a global read through a string
// constant without text. The host refuses it before Lua reads a byte, with
// the verifier's reason as its message; nothing runs and the host goes on.
TEST(ChunkVerifier, TheHostRefusesAChunkThatFailsVerification) {
    SLuaFunction f = printCall();
    // A length of 0 is how Lua writes an absent string: it loads as a null pointer, not as empty
    // text.
    f.constants[0].lengthOverride = 0;
    // The store replaces the call and names its global by constant 0 too, so the name without text
    // is used for a read and a write.
    f.code[2] = LuaABx(LOP_SETGLOBAL, 1, 0);
    const std::vector<uint8_t> chunk = CLuaChunkWriter::Write(f);
    CLuaScriptManager host;
    EXPECT_NE(0, host.LoadFromBuffer(chunk.data(), chunk.size(), "hostile", true, false));
    const std::string message = host.GetErrorMsg();
    EXPECT_NE(std::string::npos, message.find("hostile: chunk refused: a string without text")) << message;
    // Without its header, as level files keep chunks, the same.
    EXPECT_NE(0, host.LoadFromBuffer(chunk.data() + 12, chunk.size() - 12, "bare", true, true));
    EXPECT_NE(std::string::npos, host.GetErrorMsg().find("refused")) << message;
    // A refusal must leave the host usable: ordinary source still loads, runs and sets its global.
    EXPECT_EQ(0, host.LoadFromString("ok = 1"));
    EXPECT_EQ(1, host.GetGlobalInt("ok"));
}

} // namespace
