// The one file that reaches into Lua 5.1's internal structures (lstate.h,
// lobject.h, lopcodes.h, ldo.h). It stays out of unity batches, so that
// their macros (cast, lua_assert, ...) reach no other source.
//
// A script thread suspended by a native looks like this: call record 0 is
// the coroutine's base record (function slot 0, base 1); record 1 is the
// started Lua function in slot 1; each further record up to the one below
// the current is a Lua function called by the record below it through an
// OP_CALL whose register A is its function slot; the current record is
// the native that yielded, called through the OP_CALL or OP_TAILCALL just
// before the program counter of the record below it. Resuming finishes
// that call (luaD_poscall) and runs the Lua records above the base record,
// so Install checks each of these facts against the functions that the
// rebuilt slots hold: a register, a stack top, a program counter or a
// result count off by one would let the interpreter read or write outside
// the stack.
#include "Gameplay/Script/CLuaThreadImage.h"

extern "C" {
#include <lua.h>

#include <ldo.h>
#include <lapi.h>
#include <lobject.h>
#include <lopcodes.h>
#include <lstate.h>
#include <ltable.h>
}

namespace {

const Proto* luaProtoOf(const TValue* value) {
    if (!ttisfunction(value) || clvalue(value)->c.isC)
        return nullptr;
    return clvalue(value)->l.p;
}

bool isNative(const TValue* value) { return ttisfunction(value) && clvalue(value)->c.isC; }

// The instruction index of a saved counter inside the function's code, or -1.
int32_t pcIndex(const Proto* proto, const Instruction* pc) {
    if (!proto || !pc || pc < proto->code || pc >= proto->code + proto->sizecode)
        return -1;
    return int32_t(pc - proto->code);
}

// The largest slot index the image names.
int32_t highestSlot(const SLuaThreadImage& image) {
    int32_t highest = image.slotCount;
    for (const SLuaCallRecord& record : image.records)
        highest = record.top > highest ? record.top : highest;
    return highest;
}

} // namespace

const char* CLuaThreadImage::Capture(lua_State* co, SLuaThreadImage& image) {
    if (co->status != LUA_YIELD)
        return "its coroutine is not suspended by a yield";
    const int records = int(co->ci - co->base_ci) + 1;
    if (records < 3 || records > kMaxRecords)
        return "its call chain is not a started function waiting in a native";
    image.slotCount = int32_t(co->top - co->stack);
    if (image.slotCount > kMaxSlots)
        return "its stack is too large";
    image.base = int32_t(co->base - co->stack);
    image.top = image.slotCount;
    image.records.clear();
    for (int k = 0; k < records; ++k) {
        const CallInfo* ci = co->base_ci + k;
        SLuaCallRecord record;
        record.base = int32_t(ci->base - co->stack);
        record.func = int32_t(ci->func - co->stack);
        record.top = int32_t(ci->top - co->stack);
        record.results = ci->nresults;
        // Lua sets no tail-call count for a native's record.
        record.tailCalls = k > 0 && luaProtoOf(ci->func) ? ci->tailcalls : 0;
        record.pc = k == records - 1 ? -1 : pcIndex(luaProtoOf(ci->func), ci->savedpc);
        image.records.push_back(record);
        const bool current = k == records - 1;
        if (k > 0 && (current ? !isNative(ci->func) : !luaProtoOf(ci->func)))
            return "its call chain is not Lua functions waiting in a native";
    }
    // The Lua function owning the saved counter: the first record from the
    // current one down, else the first function slot from the base down.
    image.currentSlot = -1;
    for (int k = records - 1; k >= 0 && image.currentSlot < 0; --k) {
        const CallInfo* ci = co->base_ci + k;
        const int32_t pc = pcIndex(luaProtoOf(ci->func), co->savedpc);
        if (pc >= 0) {
            image.currentSlot = int32_t(ci->func - co->stack);
            image.currentPc = pc;
        }
    }
    for (StkId slot = co->base; slot > co->stack && image.currentSlot < 0; --slot) {
        const int32_t pc = slot < co->top ? pcIndex(luaProtoOf(slot), co->savedpc) : -1;
        if (pc >= 0) {
            image.currentSlot = int32_t(slot - co->stack);
            image.currentPc = pc;
        }
    }
    if (image.currentSlot < 0)
        return "no Lua function owns its program counter";
    return nullptr;
}

void CLuaThreadImage::PushSlot(lua_State* state, lua_State* co, int slot) { luaA_pushobject(state, co->stack + slot); }

bool CLuaThreadImage::IsCallFunction(const SLuaThreadImage& image, int slot) {
    for (size_t k = 1; k < image.records.size(); ++k)
        if (image.records[k].func == slot)
            return true;
    return false;
}

const char* CLuaThreadImage::Rebuild(lua_State* state, int valuesIndex, lua_State* co, const SLuaThreadImage& image) {
    const int32_t n = image.slotCount;
    const int32_t records = int32_t(image.records.size());
    if (n < 1 || n > kMaxSlots || image.top != n)
        return "its slot count does not match its top";
    if (records < 3 || records > kMaxRecords)
        return "its call records are too few or too many";
    for (const SLuaCallRecord& record : image.records)
        if (record.top < 0 || record.top > kMaxSlots)
            return "a call record's top lies outside the stack";
    if (!lua_istable(state, valuesIndex) || co->status != 0 || co->ci != co->base_ci || co->top != co->stack + 1)
        return "the coroutine is not fresh";
    // From here to the end nothing runs the collector, which would shrink
    // the coroutine's stack and records back to what it sees in use.
    const int slots = highestSlot(image) + LUA_MINSTACK;
    if (co->stacksize - EXTRA_STACK < slots)
        luaD_reallocstack(co, slots);
    const int calls = records * 2 + BASIC_CI_SIZE;
    if (co->size_ci < calls)
        luaD_reallocCI(co, calls);
    Table* values = static_cast<Table*>(const_cast<void*>(lua_topointer(state, valuesIndex)));
    for (int32_t i = 1; i < n; ++i)
        setobj2s(co, co->stack + i, luaH_getnum(values, i));
    co->top = co->stack + n;
    if (const char* refused = CheckRecords(co, image)) {
        for (int32_t i = 1; i < n; ++i)
            setnilvalue(co->stack + i);
        co->top = co->stack + 1;
        return refused;
    }
    Install(co, image);
    return nullptr;
}

const char* CLuaThreadImage::CheckRecords(lua_State* co, const SLuaThreadImage& image) {
    const int32_t n = image.slotCount;
    const int32_t records = int32_t(image.records.size());
    const SLuaCallRecord& first = image.records[0];
    if (first.func != 0 || first.base != 1 || first.top < 1 || first.pc != -1)
        return "its base record is not a coroutine's";
    for (int32_t k = 1; k < records; ++k) {
        const SLuaCallRecord& r = image.records[size_t(k)];
        const SLuaCallRecord& below = image.records[size_t(k - 1)];
        if (r.func < below.base || r.func >= n || r.base <= r.func || r.top < r.base || r.tailCalls < 0)
            return "a call record's slots are out of order";
        if (k == 1 && (r.func != 1 || r.results != LUA_MULTRET))
            return "its started function is not in slot 1";
        const TValue* function = co->stack + r.func;
        if (k == records - 1) {
            if (!isNative(function) || r.base != r.func + 1 || r.pc != -1 || r.top < n)
                return "its current record is not a waiting native";
            continue;
        }
        const Proto* proto = luaProtoOf(function);
        if (!proto)
            return "a call record's function is not a Lua function";
        if (proto->is_vararg ? r.base < r.func + 1 + proto->numparams : r.base != r.func + 1)
            return "a call record's base does not fit its function's parameters";
        if (r.top != r.base + proto->maxstacksize)
            return "a call record's top does not fit its function's registers";
        if (r.pc < 1 || r.pc >= proto->sizecode)
            return "a call record's program counter lies outside its function";
        const Instruction call = proto->code[r.pc - 1];
        const OpCode op = GET_OPCODE(call);
        const SLuaCallRecord& callee = image.records[size_t(k + 1)];
        const bool last = k == records - 2;
        if (op != OP_CALL && !(last && op == OP_TAILCALL))
            return "a call record's program counter does not follow a call";
        if (callee.func != r.base + GETARG_A(call))
            return "a called function is not in the register its call names";
        if (callee.results != (op == OP_CALL ? GETARG_C(call) - 1 : LUA_MULTRET))
            return "a call record's expected results do not match its call";
    }
    const SLuaCallRecord& caller = image.records[size_t(records - 2)];
    if (image.currentSlot != caller.func || image.currentPc != caller.pc)
        return "its program counter is not its caller's";
    if (image.base < image.records[size_t(records - 1)].base || image.base > n)
        return "its base lies outside its current record";
    return nullptr;
}

void CLuaThreadImage::Install(lua_State* co, const SLuaThreadImage& image) {
    const int32_t n = image.slotCount;
    const int32_t records = int32_t(image.records.size());
    const SLuaCallRecord& caller = image.records[size_t(records - 2)];
    for (int32_t k = 0; k < records; ++k) {
        const SLuaCallRecord& r = image.records[size_t(k)];
        CallInfo* ci = co->base_ci + k;
        ci->base = co->stack + r.base;
        ci->func = co->stack + r.func;
        ci->top = co->stack + r.top;
        ci->nresults = r.results;
        ci->tailcalls = r.tailCalls;
        const Proto* proto = r.pc >= 0 ? luaProtoOf(ci->func) : nullptr;
        ci->savedpc = proto ? proto->code + r.pc : nullptr;
    }
    co->ci = co->base_ci + (records - 1);
    co->savedpc = luaProtoOf(co->stack + caller.func)->code + caller.pc;
    co->base = co->stack + image.base;
    co->top = co->stack + n;
    co->status = LUA_YIELD;
}
