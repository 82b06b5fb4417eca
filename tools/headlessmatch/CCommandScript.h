#pragma once

#include <string>
#include <vector>

// The orders a headless match is given at set ticks, read from text: one
// order a line, blank lines and '#' comments skipped.
//
//     <tick> move player:<id> <x> <y>     every unit of the player
//     <tick> move <id>,<id>,... <x> <y>   the listed entities
//     <tick> attack ...                   the same, as an attack-move
//
// Each order becomes the player's Move or AttackArea command (one per
// owner of the listed entities), given as this device's input just before
// the tick with that number runs (the first tick is 1): it takes effect in
// that tick.
class CCommandScript {
public:
    struct SMoveOrder {
        int tick = 0;
        // The player whose units move; 0 when ids lists the entities.
        int playerId = 0;
        std::vector<int> ids;
        float x = 0.f;
        float y = 0.f;
        // An attack-move rather than a move.
        bool attack = false;
    };

    // Reads the whole text; false (the script left empty, one log line
    // naming the line and the reason) on the first line that is not an order.
    bool Parse(const std::string& text);
    // Parse on the file's bytes; false when it cannot be read.
    bool Load(const std::string& path);

    // In tick order; orders of one tick keep the order of their lines.
    const std::vector<SMoveOrder>& GetOrders() const { return m_orders; }

private:
    std::vector<SMoveOrder> m_orders;
};
