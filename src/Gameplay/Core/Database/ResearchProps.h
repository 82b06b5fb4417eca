#pragma once

#include <cstdint>

struct BuildStatsProps;

// A research: up to three levels, each with its own build statistics.
struct ResearchProps {
    // The record's 72 bytes as loaded (zero past a shorter payload), for the
    // words that only their readers elsewhere interpret.
    uint8_t record[72] = {};

    const char* name = nullptr;
    int32_t ownIndex = 0; // handed to the button filter
    int16_t researcher = 0; // template index of the researcher
    int16_t iconFrame = 0;  // negative: none
    int16_t shownSlot = 0;  // written by the button refresh; -1 hidden
    int16_t homeSlot = 0;
    int32_t nameText = 0;
    // The research whose lock count this one raises on its building while it
    // runs (a local upgrade's partner); below 1 none.
    int16_t partner = 0;
    int16_t levelCostIndex[3] = {0, 0, 0}; // index 0 is the first record
    uint8_t levelCount = 0;
    // Non-zero: a player research, whose state the player keeps; zero: a
    // local upgrade of each building of the researcher template. The
    // research-purchase script function reads it too.
    uint8_t purchaseByte = 0;
    int16_t unlocksCommand = 0; // command template index; 0 or less: none
    int32_t purchaseWord = 0; // read by the research-purchase script function
    int32_t limit = 0;
    // Levels 1 to 3, then the first build-statistics record, which the level
    // look-up gives once every level is done.
    const BuildStatsProps* levelCosts[4] = {nullptr, nullptr, nullptr, nullptr};

    bool IsGlobal() const { return purchaseByte != 0; }
};
