#pragma once

// The researches (ids of the game database's research table) that the
// special abilities wait for, for the commands that cast them and for the
// computer players that decide to.
enum E_ABILITY_RESEARCH {
    RESEARCH_RAZE = 1,
    RESEARCH_LASER_ARRAY = 2,
    RESEARCH_PLACE_BOMB = 30,
    RESEARCH_EMP_BLAST = 31,
    RESEARCH_DROP_BOMB = 34,
    RESEARCH_SHOCKER_TRANSFORM = 38,
    RESEARCH_DEATH_DIVE = 40,
    RESEARCH_GUARDIAN_TRANSFORM = 42,
    RESEARCH_CHRONOSPHERE = 43,
    RESEARCH_AEGIS_SHIELD = 44,
    RESEARCH_DISGORGE = 49
};
