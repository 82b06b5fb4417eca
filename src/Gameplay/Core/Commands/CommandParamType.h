#pragma once

#include <cstdint>

// Type codes of command parameters and results, as the game database stores
// them (one byte per parameter). Codes outside the named ones behave as
// integers.
struct CommandParamType {
    enum ParamType : uint8_t {
        NONE = 0,        // as a result type: no result slot
        TEMPLATE = 1,    // unit template index
        ENTITY_LIST = 2, // entity ids
        ENTITY = 3,      // one entity id
        INTEGER = 4,
        POSITION = 5, // world x, y, z
        INTEGER_B = 6,
        FLOAT = 7,
        STRING_ID = 8, // text id of the string tables
        BOOLEAN = 9,
        INTEGER_C = 10,
        COOLDOWN = 11 // milliseconds
    };

    // How a template's default value for a parameter of a type is stored in
    // the database record.
    enum E_DEFAULT_FORM { DEFAULT_NONE, DEFAULT_INT, DEFAULT_FLOAT, DEFAULT_BYTE };

    static E_DEFAULT_FORM GetDefaultForm(uint8_t type) {
        switch (type) {
        case ENTITY_LIST:
        case POSITION:
        case STRING_ID:
            return DEFAULT_NONE;
        case FLOAT:
            return DEFAULT_FLOAT;
        case BOOLEAN:
            return DEFAULT_BYTE;
        default:
            return DEFAULT_INT;
        }
    }
};
