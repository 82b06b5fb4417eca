#pragma once

#include <vector>

namespace kvwriters {

// A small level and its object library: a terrain of side x side tiles
// (a blocked ring round its edge), two spawn points, a way-point chain,
// camera way points, a sky box, a static and an animated object, and
// `entities` entities cycling through the given unit-template unique ids,
// owned by players 1 and 2 in turn.
// The library ids of the level's object pools, in pool order: the sample
// object library holds an entry for each.
const int SamplePoolLibraryIds[] = {8006,  6001,  10003, 8007,  10001, 10005, 6002,  6003,  6004,  6005, 6006,
                                    10009, 6007,  6008,  6009,  6010,  6011,  6012,  6013,  6014,  10007, 10008,
                                    10010, 10011, 10012, 10013, 10014, 10015, 8009,  6021,  6025};
// The first pool's entry: the holder of named effects (an effect component
// and no model).
const int SampleEffectHolderId = SamplePoolLibraryIds[0];
// The second pool's entry: the beam of lightnings and lasers (a custom
// "Laser" node and no model).
const int SampleBeamId = SamplePoolLibraryIds[1];

// Whether the terrain grid holds a side of that many tiles whole: a power
// of two from 4 to 128 (the sample terrains are square).
inline bool TerrainSideFitsGrid(long side) { return side >= 4 && side <= 128 && (side & (side - 1)) == 0; }

struct SampleLevel {
    std::vector<unsigned char> level;
    std::vector<unsigned char> library;
};

// With trigger, the level and its library also hold the trigger object
// below.
SampleLevel BuildSampleLevel(int side, int entities, const std::vector<int>& uniqueIds, bool trigger = false);
// The same with its trigger and a field of `rocks` static rocks of the
// library's "rock.bdae": the first the sample level's own (id 41), the k-th
// of the others (id SAMPLE_ROCK_FIELD_ID + k) in rows of four
// SampleRockSpacing apart along +x and +y from it.
enum : int { SAMPLE_ROCK_FIELD_ID = 300 };
const float SampleRockSpacing = 150.f;
SampleLevel BuildSampleRockField(int side, int entities, const std::vector<int>& uniqueIds, int rocks);

// The sample level's trigger object, in its far corner: an inactive trigger
// (no script) whose area is drawn as a box of unit size scaled to the
// trigger's, standing on the ground; its top face in SAMPLE_BOX_TOP, its
// sides in SAMPLE_BOX_SIDE (0xRRGGBBAA).
enum : int { SAMPLE_TRIGGER_OBJECT = 8002, SAMPLE_BOX_ID = 51 };
const float SampleBoxPlace[3] = {1100.f, 1100.f, 0.f};
const float SampleBoxSize[3] = {120.f, 120.f, 160.f};
const unsigned SAMPLE_BOX_TOP = 0xC828C8FFu;
const unsigned SAMPLE_BOX_SIDE = 0x2828C8FFu;

// A skirmish map of the menus: the sample level with each player's units in
// a block of rows of five, 100 apart, 700 inside the entity grid's corner,
// player 2's mirrored into the far corner so that the sides do not meet at
// the start. The start spawn point, where the player's camera starts, lies
// in the middle of player 1's block so that the first view shows it there.
// Player 2's block is an outpost worn down by an earlier fight: its units
// start at SkirmishOutpostHealth percent of their health, so that the
// player's whole block, sent against it, wins.
// With players 3 or 4, the entities go to players 1 to 4 in turn, player
// 3's block in the corner of high x and low y, player 4's in the one of low
// x and high y, and every block starts at full health.
// With playerBase, player 1 of a two-player map also has a small base of the
// skirmish's templates (those of BuildSkirmishGameDb, which the level's
// database must hold): a factory, a worker and, beyond them, a mineral field
// and a second worker beside its block, in the first view too.
const float SkirmishOutpostHealth = 30.f;
enum : int { SkirmishMapFactoryId = 1900, SkirmishMapWorkerId = 1901, SkirmishMapFieldId = 1902, SkirmishMapFieldWorkerId = 1903 };
SampleLevel BuildSampleSkirmishMap(int side, int entities, const std::vector<int>& uniqueIds, int players = 2,
                                   bool playerBase = false);
// The menus' skirmish maps' unit kind: a ground combat unit that the tap
// orders move and send to attack, the same for every race (a race takes the
// kinds of the sample's other unit templates as equivalents of its own,
// among them a turret that no order moves).
const int SkirmishMapUnitKind = 10002;

// The campaign's opening level: the small terrain of side 16 with the sample
// level's spawn points, way points and objects, player 1's squad of six
// units (unique id 10002, entities 101 to 106) in two rows near the low
// corner, and player 2's outpost guard of three such units (entities 201
// to 203) towards the high corner, just beyond either side's sight. Its
// opening cinematic's two way points: one over the outpost's guard, the
// other on the start spawn point, where the player's view starts.
const int CampaignSquadFirstId = 101, CampaignSquadSize = 6;
const int CampaignOutpostFirstId = 201, CampaignOutpostSize = 3;
const int CampaignOutpostViewPoint = 71, CampaignSquadViewPoint = 72;
SampleLevel BuildCampaignOpeningLevel();

// The skirmish: a 32-tile terrain where players 1 and 2 start in opposite
// corners, each with a headquarters, three workers and two mineral fields
// (the first placed for the player, so that the level brings its refinery,
// the second free), on the templates of BuildSkirmishGameDb. The entity
// ids and way points below are the ones its mission script names.
enum : int {
    SKIRMISH_HQ_ID = 100,           // player p's: 100 p
    SKIRMISH_FIRST_WORKER_ID = 101, // three, from 100 p + 1
    SKIRMISH_WORKERS = 3,
    SKIRMISH_FIELD_ID = 110,        // brings its refinery: 100 p + 10
    SKIRMISH_FREE_FIELD_ID = 111,   // 100 p + 11
    SKIRMISH_FACTORY_SITE = 50,     // way point of player p's factory: 50 + p
    SKIRMISH_BASE_POINT = 60,       // way point in the middle of player p's base: 60 + p
    SKIRMISH_FORWARD_FIELD_ID = 120, // with forward fields, player p's two: 100 p + 20 and 21
    SKIRMISH_CENTRE_FIELD_ID = 300  // the contested skirmish's two: 300 and 301
};
// The contested skirmish adds two free mineral fields near the centre of the
// map, between the bases, where both players' refineries stand in the way of
// the other's army. With forward fields, each player also starts owning two
// mineral fields by the other's headquarters, 500 from it on either axis
// towards the centre, which bring their refineries: the computer players'
// match, where a side that loses the battles still razes the refineries the
// other holds by its base.
SampleLevel BuildSkirmishLevel(bool contested = false, bool withForwardFields = false);

} // namespace kvwriters
