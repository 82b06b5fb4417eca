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
// no model and the bytes are those of the plain sample. With modelFiles and
// modelsAnimate (and no animation file), each template animates from its
// own model file. With a laser template (0 to unitTemplates - 1), that
// template's weapon shoots a laser beam (SAMPLE_LASER_*) instead of its
// plain shot. With withSkirmish and SKIRMISH_FIRST_TEMPLATE plain templates,
// the skirmish's templates, production, researches and first command slots
// follow (as in BuildSkirmishGameDb, one projectile a shot), modelFiles
// naming their models too from its entry SKIRMISH_FIRST_TEMPLATE on.
GameDbSample BuildGameDbSample(int unitTemplates, const char* animationFile = nullptr,
                               const std::vector<std::string>* modelFiles = nullptr, bool modelsAnimate = false,
                               int laserTemplate = -1, bool withSkirmish = false);
// The sample laser: a beam (projectile kind 2) of the laser warhead (7)
// that burns for SAMPLE_LASER_MS before it hits.
enum : int { SAMPLE_LASER_PROJECTILE = 2, SAMPLE_LASER_WARHEAD = 7, SAMPLE_LASER_MS = 400 };

// The skirmish level's database: the plain sample of SKIRMISH_FIRST_TEMPLATE
// templates followed by the skirmish's own (first a race's headquarters,
// worker, refinery, factory and combat unit for race 1, then their race 2
// equivalents, then the mineral field, then race 1's garrison and race 2's
// equivalent, which workers build, their infantry, then the factories'
// units with special abilities: race 1's artillery that razes, bomber that
// drops bombs and raider that stuns, race 2's diver and spitter), whose
// unique ids are 10000 plus their index.
enum : int {
    SKIRMISH_FIRST_TEMPLATE = 24,
    SKIRMISH_RACE2 = 5,
    SKIRMISH_HQ = SKIRMISH_FIRST_TEMPLATE,
    SKIRMISH_WORKER,
    SKIRMISH_REFINERY,
    SKIRMISH_FACTORY,
    SKIRMISH_GUNNER,
    SKIRMISH_MINERAL = SKIRMISH_FIRST_TEMPLATE + 2 * SKIRMISH_RACE2,
    SKIRMISH_GARRISON,
    SKIRMISH_GARRISON_RACE2,
    SKIRMISH_INFANTRY,
    SKIRMISH_INFANTRY_RACE2,
    SKIRMISH_EARTHSHAKER,
    SKIRMISH_RIPPER,
    SKIRMISH_PROWLER,
    SKIRMISH_BANEKITE,
    SKIRMISH_BATTLEMITE,
    SKIRMISH_LAST_TEMPLATE = SKIRMISH_BATTLEMITE,
    SKIRMISH_UNIQUE_ID_BASE = 10000
};
// Every weapon's record declares projectilesPerShot projectiles a shot: a
// shot launches one projectile for 0 and 1 alike, but the computer players'
// battle estimate counts the declared projectiles, so that with 0 it sees
// no damage and never expects to win a fight. The contested skirmish's
// database (see BuildSkirmishLevel) has refineries of 45 hit points and
// combat units of twice the damage. The computer players' database (for
// their match of BuildSkirmishLevel with forward fields) gives the
// skirmish's templates 8 tiles of sight, its armed units' weapons 24 more
// damage on buildings, its refineries 100 hit points (the contested one's
// keep 45, and its units, which hit twice as hard, no bonus), the bomb a
// blast of 500, and its researches a build time of 1 s.
GameDbSample BuildSkirmishGameDb(int projectilesPerShot = 1, bool contested = false, bool computerPlayers = false);
// Whether the skirmish template of that index stands where it is put (its
// buildings and the mineral field); false for its units and for any other
// index.
bool SkirmishTemplateStands(int index);

// The command panel's icons on the interface sheet: command kind c's event
// shows frame SAMPLE_COMMAND_ICONS + 3 c when it can be given, the next
// while held down and the one after while it cannot be given.
enum : int { SAMPLE_COMMAND_ICONS = 448 };
// The sample's command kinds, in kind order.
int SampleCommandCount();
const char* SampleCommandName(int kind);

} // namespace kvwriters
