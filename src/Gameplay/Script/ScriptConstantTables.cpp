/*
 * Gives scripts names for the plain numbers that natives take and return, one host table per group
 * of related values. The function keeps no state and reads none: it makes a fixed run of
 * CreateTable calls on the host it is handed, and no table depends on another.
 */
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptFunctions.h"

// The values are written out as literals, so a change to a number the engine uses has to be
// repeated here by hand.
void CreateScriptConstantTables(CLuaScriptManager& host) {
    host.CreateTable("DEF_FACE", {{"INFO", 147}, {"GUNNER", 148}, {"VEGA", 149}, {"CLAVIS", 150}, {"ECKS", 151},
                                  {"GUARDIAN", 152}, {"CHRONOMANCER", 153}, {"CHRONOMANCER_HERO", 154},
                                  {"MIRANDA", 155}, {"MYRIAD_ICON", 156}, {"TUTORIAL_ICON", 157}, {"LANCER", 158},
                                  {"METACORTEX", 159}, {"SQUADRON", 160}, {"SQUADRON_LEADER", 161}});
    host.CreateTable("DEF_EVENT", {{"AET_NO_EVENT", 0}, {"AET_UNIT_READY", 1}, {"AET_BUILDING_COMPLETE", 2},
                                   {"AET_RESEARCH_COMPLETE", 3}, {"AET_UNIT_UNDER_ATTACK", 4},
                                   {"AET_BUILDING_UNDER_ATTACK", 5}, {"AET_MINERALS_LOW", 6},
                                   {"AET_MINERALS_DEPLETED", 7}, {"AET_ENERGY_LOW", 8}, {"AET_ENERGY_DEPLETED", 9},
                                   {"AET_WORKER_IDLE", 10}});
    // MM5 comes before MM4.
    host.CreateTable("DEF_ACHIEVEMENT", {{"CM1", 26}, {"CM2", 27}, {"CM3", 28}, {"CM4", 29}, {"CM5", 30},
                                         {"CM6", 31}, {"CM7", 32}, {"CM8", 33}, {"MM1", 34}, {"MM2", 35},
                                         {"MM3", 36}, {"MM5", 37}, {"MM4", 38}, {"WM1", 39}, {"WM2", 40},
                                         {"WM3", 41}});
    host.CreateTable("DEF_RELATION", {{"ENEMIES", 0}, {"ALLIED", 1}, {"NEUTRAL", 2}});
    // Names are scoped by their table and don't carry over: GREEN is 0 here but 2 in DEF_COLOR,
    // and WHITE is 2 here but 6 there.
    host.CreateTable("DEF_PINGTYPE", {{"GREEN", 0}, {"RED", 1}, {"WHITE", 2}});
    // The numbers have gaps and must not be closed up: the unit entries are 1, 5 and 9, the
    // research entries 2 and 6.
    host.CreateTable("DEF_LIMIT", {{"ENABLE_UNIT", 1}, {"ENABLE_RESEARCH", 2}, {"DISABLE_UNIT", 5},
                                   {"DISABLE_RESEARCH", 6}, {"LIMIT_UNIT", 9}});
    host.CreateTable("DEF_GAMEMODE",
                     {{"UNKNOWN", 0}, {"SKIRMISH", 1}, {"CAMPAIGN", 2}, {"MULTIPLAYER", 3}, {"TIMEDEMO", 4}});
    host.CreateTable("DEF_MUSIC", {{"NEUTRAL_1", 0}, {"NEUTRAL_2", 1}, {"NEUTRAL_3", 2}, {"DRAMATIC_1", 3},
                                   {"DRAMATIC_2", 4}, {"LEVEL_MUSIC", 5}, {"CALM_VICTORY", 6},
                                   {"GLORIOUS_VICTORY", 7}, {"END_CUTSCENE", 8}});
    host.CreateTable("DEF_MUSIC_STATE", {{"IDLE", 0}, {"ACTION", 1}});
    // PollCameraMovement stores 0, the value of NONE, before it waits. Lua treats 0 as true, so a
    // script has to compare its answer with NONE.
    host.CreateTable("DEF_CAMERA_MOVEMENT",
                     {{"NONE", 0}, {"DRAG", 1}, {"FOLLOW", 2}, {"MINIMAP", 3}, {"EVENT_ALERT", 4}});
    // Numbering starts at 1, so 0 matches no name in this table.
    host.CreateTable("DEF_RACE", {{"CONSORTIUM", 1}, {"MYRIAD", 2}, {"WARDENS", 3}});
    host.CreateTable("DEF_COLOR",
                     {{"BLUE", 0}, {"RED", 1}, {"GREEN", 2}, {"YELLOW", 3}, {"VIOLET", 4}, {"BLACK", 5}, {"WHITE", 6}});
}
