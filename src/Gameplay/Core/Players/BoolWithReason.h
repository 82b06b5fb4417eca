#pragma once

// The answer of the build and research checks: type 0 allowed, otherwise
// why not, with the value the reason names (a limit, a template, a research).
struct BoolWithReason {
    // The reasons the checks give.
    enum E_TYPE {
        E_OK = 0,
        // A unit limit reached (value: the limit), or a research that is not
        // available (-1).
        E_LIMIT = 1,
        // What the interface starts from before it asks the selected buildings.
        E_NO_CANDIDATE = 2,
        E_MISSING_UNIT = 3,
        E_MISSING_RESEARCH = 4,
        E_IN_PROGRESS = 5,
        // The building does not offer the upgrade.
        E_NOT_OFFERED = 6,
        // A partner upgrade runs or ran on the building.
        E_LOCKED = 7,
        E_ALL_LEVELS_DONE = 8
    };

    int type;
    int value;

    bool IsOk() const { return type == E_OK; }
    bool operator==(const BoolWithReason& other) const { return type == other.type && value == other.value; }

    // False wins: the first failure stays.
    BoolWithReason& operator&=(const BoolWithReason& other) {
        if (IsOk())
            *this = other;
        return *this;
    }
    // True wins: when both fail, the later reason stays.
    BoolWithReason& operator|=(const BoolWithReason& other) {
        if (!IsOk())
            *this = other;
        return *this;
    }
};
