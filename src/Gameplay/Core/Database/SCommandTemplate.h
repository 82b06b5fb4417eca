#pragma once

#include "Gameplay/Core/Database/CArenaAllocator.h"
#include "Gameplay/Core/Database/CParamNames.h"

#include <cstdint>
#include <vector>

struct SCommandEventTemplate;

// A parameter's default as the template gives it: an int, a float or a byte,
// by the parameter's type. Lists and positions always start empty.
struct SCommandParamDefault {
    int32_t intValue = 0;
    float floatValue = 0.0f;
    uint8_t byteValue = 0;
};

// A command of the game database: its id on the wire, its typed parameters
// with their defaults, its enable bit and cooldown.
//
// The database's templates keep their parameter lists in the command
// tables' arena (one block for every template of a load instead of three
// per template); a template made without an arena, or copied, keeps them on
// the heap.
struct SCommandTemplate {
    typedef std::vector<SCommandParamDefault, CArenaAllocator<SCommandParamDefault>> Defaults;
    typedef std::vector<uint8_t, CArenaAllocator<uint8_t>> ParamTypes;

    SCommandTemplate() = default;
    explicit SCommandTemplate(CByteArena* storage)
        : defaults(Defaults::allocator_type(storage)), paramTypes(ParamTypes::allocator_type(storage)),
          paramNames(storage) {}

    int32_t id = 0;             // position in the commander's table and wire index
    const char* name = nullptr; // the key by which a command kind finds it
    uint8_t resultType = 0;     // parameter type of the result, 0 = none
    Defaults defaults;
    ParamTypes paramTypes;
    CParamNames paramNames; // a repeated name keeps the last position
    uint8_t global = 0; // offered to every entity
    uint8_t secondFlag = 0;
    int16_t enabledIndex = -1; // -1: always enabled
    int32_t cooldown = 0;      // ms, 0 = none; set when the commands are linked
    const SCommandEventTemplate* event = nullptr;

    // Enable bits handed out so far in this match.
    static int16_t enabledIndexCount;
};
