#pragma once

#include <cstdint>

// Data codes of the game database's records; every other code is skipped.
enum E_GAMEDB_RECORD : int16_t {
    GDB_WEAPON = 0x400,
    GDB_SPECIALS = 0x401,
    GDB_BUILD_STATS = 0x402,
    GDB_MOVEMENT = 0x403,
    GDB_GFX = 0x404,
    GDB_UNIT = 0x500,
    GDB_SELECTION_CAPABILITY = 0x501,
    GDB_UNIT_CATEGORY = 0x502,
    GDB_COMMAND = 0x503,
    GDB_INTERFACE_EVENT = 0x504,
    GDB_CURSOR = 0x505,
    GDB_TRAINING_BUILD = 0x508,
    GDB_TECH_TREE = 0x509,
    GDB_RACE = 0x50A,
    GDB_CHANGE_RACE = 0x50B,
    GDB_BUFF = 0x50C,
    GDB_RESEARCH = 0x50D,
    GDB_UNIT_EFFECT = 0x50E,
    GDB_EFFECT = 0x50F
};

// What became of one record. Every refusal leaves the tables as they were.
enum E_GAMEDB_STATUS {
    GDB_STORED,
    GDB_SKIPPED_UNKNOWN_CODE,
    GDB_SKIPPED_AFTER_LINKING, // commands, events, categories or capabilities once the match linked them
    GDB_REFUSED_SHORT,         // payload smaller than the fields it must hold
    GDB_REFUSED_TOO_LONG,      // payload larger than the record can hold
    GDB_REFUSED_BAD_INDEX,     // an index names no record loaded before it
    GDB_REFUSED_BAD_VALUE,     // a count, id or number outside what it can be
    GDB_REFUSED_NO_RACES,      // a race equivalence before the races
    E_GAMEDB_STATUS_COUNT
};

// A short fixed text for logs and tests.
const char* GetGameDbStatusName(E_GAMEDB_STATUS status);
// Whether the record was refused (not stored and not merely skipped).
inline bool IsGameDbRefusal(E_GAMEDB_STATUS status) {
    return status != GDB_STORED && status != GDB_SKIPPED_UNKNOWN_CODE && status != GDB_SKIPPED_AFTER_LINKING;
}
