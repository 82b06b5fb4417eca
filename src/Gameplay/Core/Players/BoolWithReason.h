#pragma once

// The answer of the build and research checks: type 0 allowed, otherwise
// why not, with the value the reason names (a limit, a template, a research).
struct BoolWithReason {
    // The reasons the checks give.
    enum E_TYPE {
        E_OK = 0,
        E_LIMIT = 1,
        E_MISSING_UNIT = 3,
        E_MISSING_RESEARCH = 4,
        E_IN_PROGRESS = 5,
        E_ALL_LEVELS_DONE = 8
    };

    int type;
    int value;

    bool IsOk() const { return type == E_OK; }
    bool operator==(const BoolWithReason& other) const { return type == other.type && value == other.value; }
};
