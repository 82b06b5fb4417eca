#pragma once

#include "writers/GameDbWriter.h"
#include "writers/GlobalStringTableWriter.h"

#include <cstdint>
#include <string>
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

// With an animation file, every unit template animates from that file (its
// animation key). With modelFiles (one per unit template, in template order),
// each template names its file as its model (scale 1); with only an animation
// file, template i has the model "unit<i>.bdae"; with neither, templates have
// no model and the bytes are those of the plain sample.
GameDbSample BuildGameDbSample(int unitTemplates, const char* animationFile = nullptr,
                               const std::vector<std::string>* modelFiles = nullptr);

} // namespace kvwriters
