#pragma once

// Writes Lua 5.1 binary chunks of our build (float numbers, 4-byte int,
// 8-byte size_t, little-endian) from a plain description of each function,
// so that tests can build chunks the compiler never makes: a string
// constant without text, a jump out of the code, a debug list shorter than
// the code. Written from the published chunk layout, without Lua.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

// Instruction encodings of Lua 5.1 (opcode in the low 6 bits, A 8 bits,
// C 9 bits, B 9 bits; Bx is B and C together, sBx Bx biased by 131071).
inline uint32_t LuaABC(int op, int a, int b, int c) {
    return uint32_t(op) | uint32_t(a) << 6 | uint32_t(c) << 14 | uint32_t(b) << 23;
}
inline uint32_t LuaABx(int op, int a, int bx) { return uint32_t(op) | uint32_t(a) << 6 | uint32_t(bx) << 14; }
inline uint32_t LuaAsBx(int op, int a, int sbx) { return LuaABx(op, a, sbx + 131071); }

// Opcodes in Lua 5.1's order.
enum ELuaOp {
    LOP_MOVE, LOP_LOADK, LOP_LOADBOOL, LOP_LOADNIL, LOP_GETUPVAL, LOP_GETGLOBAL, LOP_GETTABLE, LOP_SETGLOBAL,
    LOP_SETUPVAL, LOP_SETTABLE, LOP_NEWTABLE, LOP_SELF, LOP_ADD, LOP_SUB, LOP_MUL, LOP_DIV, LOP_MOD, LOP_POW,
    LOP_UNM, LOP_NOT, LOP_LEN, LOP_CONCAT, LOP_JMP, LOP_EQ, LOP_LT, LOP_LE, LOP_TEST, LOP_TESTSET, LOP_CALL,
    LOP_TAILCALL, LOP_RETURN, LOP_FORLOOP, LOP_FORPREP, LOP_TFORLOOP, LOP_SETLIST, LOP_CLOSE, LOP_CLOSURE,
    LOP_VARARG
};

struct SLuaConstant {
    enum Kind { NIL = 0, BOOLEAN = 1, NUMBER = 3, STRING = 4 } kind = NIL;
    bool boolean = false;
    float number = 0.f;
    std::string text;
    // Written as the string's length when set (0 writes a string "without
    // text", as the format allows only for debug names).
    int64_t lengthOverride = -1;

    static SLuaConstant Nil() { return SLuaConstant(); }
    static SLuaConstant Number(float v) { SLuaConstant k; k.kind = NUMBER; k.number = v; return k; }
    static SLuaConstant String(const std::string& s) { SLuaConstant k; k.kind = STRING; k.text = s; return k; }
};

struct SLuaFunction {
    std::string source;
    uint8_t nups = 0, params = 0, vararg = 2, stack = 2;
    std::vector<uint32_t> code;
    std::vector<SLuaConstant> constants;
    std::vector<SLuaFunction> children;
    std::vector<int32_t> lines;
    std::vector<std::string> locals;  // each with start 0, end the code size
    std::vector<std::string> upvalueNames;
    // Written in place of the real counts when not negative.
    int32_t codeCountOverride = -1;
};

class CLuaChunkWriter {
public:
    static std::vector<uint8_t> Header() {
        return {0x1B, 'L', 'u', 'a', 0x51, 0x00, 0x01, 0x04, 0x08, 0x04, 0x04, 0x00};
    }
    // The chunk with its header.
    static std::vector<uint8_t> Write(const SLuaFunction& main) {
        std::vector<uint8_t> out = Header();
        Function(out, main);
        return out;
    }

private:
    static void Int(std::vector<uint8_t>& out, int32_t v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(u >> (8 * i)));
    }
    static void Size(std::vector<uint8_t>& out, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    static void String(std::vector<uint8_t>& out, const std::string& s, int64_t lengthOverride = -1) {
        if (lengthOverride >= 0) {
            Size(out, uint64_t(lengthOverride));
            out.insert(out.end(), s.begin(), s.end());
            return;
        }
        if (s.empty()) {
            Size(out, 0);
            return;
        }
        Size(out, s.size() + 1);
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    static void Function(std::vector<uint8_t>& out, const SLuaFunction& f) {
        String(out, f.source);
        Int(out, 0);
        Int(out, 0);
        out.push_back(f.nups);
        out.push_back(f.params);
        out.push_back(f.vararg);
        out.push_back(f.stack);
        Int(out, f.codeCountOverride >= 0 ? f.codeCountOverride : int32_t(f.code.size()));
        for (uint32_t word : f.code)
            Int(out, int32_t(word));
        Int(out, int32_t(f.constants.size()));
        for (const SLuaConstant& k : f.constants) {
            out.push_back(uint8_t(k.kind));
            if (k.kind == SLuaConstant::BOOLEAN) {
                out.push_back(k.boolean ? 1 : 0);
            } else if (k.kind == SLuaConstant::NUMBER) {
                uint32_t bits;
                std::memcpy(&bits, &k.number, 4);
                Int(out, int32_t(bits));
            } else if (k.kind == SLuaConstant::STRING) {
                String(out, k.text, k.lengthOverride);
            }
        }
        Int(out, int32_t(f.children.size()));
        for (const SLuaFunction& child : f.children)
            Function(out, child);
        Int(out, int32_t(f.lines.size()));
        for (int32_t line : f.lines)
            Int(out, line);
        Int(out, int32_t(f.locals.size()));
        for (const std::string& name : f.locals) {
            String(out, name);
            Int(out, 0);
            Int(out, int32_t(f.code.size()));
        }
        Int(out, int32_t(f.upvalueNames.size()));
        for (const std::string& name : f.upvalueNames)
            String(out, name);
    }
};

} // namespace kvtest
