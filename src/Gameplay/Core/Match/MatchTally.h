#pragma once

#include <array>

// What ran in the match being played, for the headless runner's per-match
// summary: the command kinds that reached their effect, the orders given to
// entities and the computer players' actions started, each by type, and a
// few events (researches completed, abilities cast, attack waves
// launched). The simulation counts as things happen and never reads the
// counts back, so they stay outside the state hash and the saved game; a
// new match starts from zero (Game::Init).
class MatchTally {
public:
    enum E_KIND { COMMAND_KIND, ORDER_TYPE, AI_ACTION_TYPE, KIND_COUNT };
    enum E_EVENT { RESEARCH_COMPLETED, ABILITY_CAST, ATTACK_WAVE, EVENT_COUNT };
    // Types at or above this are counted in the last slot.
    enum { TYPE_SLOTS = 64 };

    // The one tally of the process (one match plays at a time).
    static MatchTally& Current() {
        static MatchTally s_tally;
        return s_tally;
    }

    void Reset() { *this = MatchTally(); }
    void Count(E_KIND kind, int type) { ++m_types[kind][Slot(type)]; }
    void Count(E_EVENT event) { ++m_events[event]; }
    int Get(E_KIND kind, int type) const { return m_types[kind][Slot(type)]; }
    int Get(E_EVENT event) const { return m_events[event]; }

private:
    static int Slot(int type) { return type < 0 ? 0 : type >= TYPE_SLOTS ? TYPE_SLOTS - 1 : type; }

    std::array<std::array<int, TYPE_SLOTS>, KIND_COUNT> m_types{};
    std::array<int, EVENT_COUNT> m_events{};
};
