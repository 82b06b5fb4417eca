#pragma once

#include "writers/GameDbWriter.h"
#include "writers/GlobalStringTableWriter.h"

#include <cstdint>
#include <vector>

namespace kvwriters {

// A game database of realistic shape: races, property records, commands with
// events and categories, capabilities, cursors, unit templates with their
// production, tech trees, researches, race equivalences, buffs, effects and
// unit effects, in an order where every record refers only to earlier ones.
// About 8 records per unit template.
struct GameDbSample {
    std::vector<uint8_t> database;
    std::vector<unsigned char> strings;
    int records = 0;
};

// With an animation file, unit template i has the model "unit<i>.bdae" and
// animates from that file (its animation key); without one, no template has
// a model.
GameDbSample BuildGameDbSample(int unitTemplates, const char* animationFile = nullptr);

} // namespace kvwriters
