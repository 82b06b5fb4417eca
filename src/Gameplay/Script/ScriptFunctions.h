#pragma once

#include <cstddef>

class CLuaScriptManager;
class Command;
class IScriptConditions;
struct lua_State;

// The natives of each family, registered by the host at construction.
void RegisterFlowFunctions(CLuaScriptManager& host);
// Players, resources, entities and the local player's outcome.
void RegisterMatchFunctions(CLuaScriptManager& host);
// Placing, turning and ordering single entities; what they make and where
// they stand.
void RegisterEntityFunctions(CLuaScriptManager& host);
// Unit types and researches, team counts, incomes and random start bases.
void RegisterUnitTypeFunctions(CLuaScriptManager& host);
// The selection lists, the interface and the fog of war.
void RegisterInterfaceFunctions(CLuaScriptManager& host);
// Level objects, triggers, the ground, laser fences and the checkpoint.
void RegisterLevelObjectFunctions(CLuaScriptManager& host);
// The condition wait of a scripted selection rectangle, over once the
// rectangle is no longer drawn.
const int SCRIPT_RECTANGLE_CONDITION = 1;
// The condition wait of a checkpoint, over once the level has saved it.
const int SCRIPT_CHECKPOINT_CONDITION = 8;
bool IsCheckpointWaitOver();
// The local player's alert switches, the objective arrows and the crates.
void RegisterAlertFunctions(CLuaScriptManager& host);
// The mission's objectives and the message box, on this device's HUD.
void RegisterSignFunctions(CLuaScriptManager& host);
// Sounds and the cutscene music.
void RegisterSoundFunctions(CLuaScriptManager& host);
// The cinematic mode and the local controller's camera.
void RegisterCameraFunctions(CLuaScriptManager& host);
// Whether a condition wait of the camera (the way-point travel) is over;
// true for the other kinds.
bool IsCameraWaitOver(int kind);
// The mission's limits on unit types and researches; the campaign's locks.
void RegisterLimitFunctions(CLuaScriptManager& host);
// The script message, the objective panel, the event texts and the painted
// sprites, on this device's HUD.
void RegisterMessageFunctions(CLuaScriptManager& host);
// The condition waits of the script message, of the objective panel's
// announcement and of the credits.
const int SCRIPT_MESSAGE_CONDITION = 3;
const int SCRIPT_PANEL_CONDITION = 6;
const int SCRIPT_CREDITS_CONDITION = 10;
bool IsMessageWaitOver(int kind);
// How entities and level objects look and sound: blinking, team colours,
// effects, material parameters, sounds at objects and their distances.
void RegisterLookFunctions(CLuaScriptManager& host);
// The movie bars and the credits.
void RegisterCinematicFunctions(CLuaScriptManager& host);
// Out of a command mode: the pending command dropped, the cursor back to its
// default (what ResetCursor does, and a cinematic's start unless told not).
void ResetScriptCursor();

// One function per command kind, of the kind's name.
void RegisterCommandFunctions(CLuaScriptManager& host);

// Runs the match's reusable command (reset) with the call's arguments at
// the current game time and leaves its answer on the emptied stack; the
// number of results (0 or 1). The match and its commander must exist.
int LuaExecuteCommand(Command& command, lua_State* L);

// A countdown's text, "MM:SS" (minutes not limited to two digits).
void FormatScriptTimer(int ms, char* text, size_t size);

// Ends a native that pushed its wait kind and argument: suspends the calling
// script thread, or drops the two values when called outside one.
int YieldScriptWait(lua_State* L);

// The twelve DEF_ tables of constants scripts pass as arguments; the level
// publishes them right after creating the host.
void CreateScriptConstantTables(CLuaScriptManager& host);

// The conditions of the waits when the host is given none: the level's
// message box ends ShowMessage's wait; the other waits end at the next
// update.
IScriptConditions& LevelScriptConditions();
