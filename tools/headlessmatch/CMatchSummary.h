#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class Game;
class MatchTally;

// What each player of a headless match did, read from the match after the
// load and after each tick without touching it: buildings finished after
// the load, minerals gathered, units trained, units and buildings lost, and
// what is left. A unit is trained when it is new to the map without having
// come out of a building that held it: a worker let out of a refinery has
// a new id, and each worker fewer in a standing building is one new unit
// less (a construction's builder is used up as it finishes). A unit that leaves the map by going into a building
// is not a loss: workers are left out of the losses.
class CMatchSummary {
public:
    struct SPlayer {
        int id = 0;
        int buildingsCompleted = 0;
        int mineralsMined = 0;
        int unitsTrained = 0;
        int unitsLost = 0;
        int buildingsLost = 0;
        int unitsLeft = 0;
        int buildingsLeft = 0;
    };

    // The first call takes the match as loaded; its buildings are not counted
    // as completed.
    void Observe(const Game& game);
    // In player order.
    const std::vector<SPlayer>& GetPlayers() const { return m_players; }
    // One line a player: "summary player <id> buildings <n> minerals <n>
    // trained <n> units-lost <n> buildings-lost <n> units-left <n>
    // buildings-left <n>".
    std::string Format() const;
    // What ran in the match, one line: "tally researches <n> abilities <n>
    // attack-waves <n> commands <kind>:<n>,.. orders <type>:<n>,..
    // ai-actions <type>:<n>,.." (researches completed, abilities cast,
    // attack waves launched; then the command kinds that reached their
    // effect by name, the orders given to entities and the computer
    // players' actions started by type number, "-" for none).
    static std::string FormatTally(const MatchTally& tally);

private:
    struct SSeen {
        int player;
        bool building;
        bool worker;
        int stored; // workers inside a building
        bool constructing;
    };
    bool m_started = false;
    std::vector<SPlayer> m_players;
    // Ids of units and buildings alive at the last look, and of the
    // buildings counted (or present at the start).
    std::map<int, SSeen> m_alive;
    std::set<int> m_finished;
};
