// Script natives of the free-form script message, the objective panel, the
// flashed event texts and the sprites a script paints on the screen. All of
// it is this device's presentation, reached through the level's services;
// the one exception is the event text's id, which the level keeps because
// it decides how a mission ends. Scripts place things on a 480 x 320
// reference screen for the message, and in screen pixels for the sprites.
// No text of a script is ever used as a format, and a sheet name that could
// leave the data folder is refused.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The reference screen of the script message's position and width.
const int REFERENCE_WIDTH = 480;
const int REFERENCE_HEIGHT = 320;
// The longest text a message holds (the level's buffer of 500).
const size_t MESSAGE_TEXT_LIMIT = 499;
// Times, positions, counts and flags a script can ask for.
const int LONGEST_MS = 3600000;
const int FARTHEST = 100000;
const int MOST_PLAYS = 10000;
const int LAST_PAINT_FLAG = 0xFFFF;
// The objective panel's animation of the interface sheet.
const char* const PANEL_SHEET = "rts_interface.bsprite";
const int PANEL_ANIMATION = 7;
const int DEFAULT_PANEL_MS = 1000;
const int JAPANESE = 5;
// The two event texts that end a mission, and their music.
const int DEFEAT_TEXT = 1359;
const int VICTORY_TEXT = 1360;
const int EVENT_TEXT_EXTRA_MS = 1000;
const int LAST_ALERT_TYPE = 10;

CLevel* MessageLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

bool Truth(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

int PushConditionWait(lua_State* L, int condition) {
    lua_settop(L, 0);
    lua_pushinteger(L, SCRIPT_WAIT_CONDITION);
    lua_pushinteger(L, condition);
    return YieldScriptWait(L);
}

int Scaled(int value, int screen, int reference) { return int(int64_t(value) * screen / reference); }

// ShowMessageEx (text, time, x, y, split width, background, letter by
// letter, vertical = "A_LEFT", horizontal = "A_TOP", wait = true). The
// defaults' names are swapped, and both read as top left.
int ShowMessageEx(lua_State* L) {
    CLevel* level = MessageLevel("ShowMessageEx");
    if (!level)
        return 0;
    const int count = lua_gettop(L);
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    if (!name) {
        CGameLog::error("script: ShowMessageEx: no text");
        return 0;
    }
    ILevelServices& services = level->Services();
    SScriptMessage message;
    const int id = services.GetStringIdFromName(name);
    message.text = id >= 0 ? services.GetString(id) : std::string(name, length);
    if (message.text.size() > MESSAGE_TEXT_LIMIT)
        message.text.resize(MESSAGE_TEXT_LIMIT);
    message.timeMs = ScriptIntInRange(L, 2, 0, LONGEST_MS);
    const int x = ScriptIntInRange(L, 3, -FARTHEST, FARTHEST);
    const int y = ScriptIntInRange(L, 4, -FARTHEST, FARTHEST);
    const int split = ScriptIntInRange(L, 5, 0, FARTHEST);
    message.background = Truth(L, 6);
    message.letterByLetter = Truth(L, 7);
    const char* vertical = count > 7 ? lua_tostring(L, 8) : nullptr;
    const char* horizontal = count > 8 ? lua_tostring(L, 9) : nullptr;
    const bool wait = count > 9 ? Truth(L, 10) : true;
    if (!vertical)
        vertical = "A_LEFT";
    if (!horizontal)
        horizontal = "A_TOP";
    CGameLog::log("ShowMessageEx(string \"%.200s\", time %d, posX %d, posY %d, splitWidth %d, withBackground %s, "
                  "letterByLetter %s, VAlign %.32s, HAlign %.32s, wait %s)",
                  name, message.timeMs, x, y, split, message.background ? "true" : "false",
                  message.letterByLetter ? "true" : "false", vertical, horizontal, wait ? "true" : "false");
    const int width = services.GetScreenWidth();
    const int height = services.GetScreenHeight();
    message.x = Scaled(x, width, REFERENCE_WIDTH);
    message.y = Scaled(y, height, REFERENCE_HEIGHT);
    message.splitWidth = Scaled(split, width, REFERENCE_WIDTH);
    if (std::strcmp(vertical, "A_VCENTER") == 0)
        message.alignment |= 0x10;
    else if (std::strcmp(vertical, "A_BOTTOM") == 0)
        message.alignment |= 0x20;
    if (std::strcmp(horizontal, "A_HCENTER") == 0)
        message.alignment |= 0x01;
    else if (std::strcmp(horizontal, "A_RIGHT") == 0)
        message.alignment |= 0x02;
    services.ShowScriptMessage(message);
    return wait ? PushConditionWait(L, SCRIPT_MESSAGE_CONDITION) : 0;
}

int EndShowMessageEx(lua_State*) {
    if (CLevel* level = MessageLevel("EndShowMessageEx"))
        level->Services().EndScriptMessage();
    return 0;
}

// Where the objective panel puts its text on the screens the game knows.
void PanelTextPlace(int width, int height, int language, int& x, int& y) {
    y = height * 145 / 320;
    if (width == 800) {
        x = 376;
    } else if (width == 854) {
        x = 377;
    } else if (width == 1024) {
        x = width * 212 / 480 + 45;
        y += language == JAPANESE ? 14 : 20;
    } else {
        x = width * 250 / 480;
    }
}

// AddPanelObjective (name, time): the time counts only as the second of
// exactly two arguments.
int AddPanelObjective(lua_State* L) {
    CLevel* level = MessageLevel("AddPanelObjective");
    if (!level)
        return 0;
    const int ms = lua_gettop(L) == 2 ? ScriptIntInRange(L, 2, 0, LONGEST_MS) : DEFAULT_PANEL_MS;
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    ILevelServices& services = level->Services();
    const int id = name ? services.GetStringIdFromName(name) : -1;
    if (id < 0)
        return 0;
    services.ShowScriptAnimation(PANEL_SHEET, PANEL_ANIMATION, 0, 0, 0, 1);
    int x = 0, y = 0;
    PanelTextPlace(services.GetScreenWidth(), services.GetScreenHeight(), services.GetInterfaceLanguage(), x, y);
    services.ShowPanelObjective(id, x, y, ms);
    services.PlayScriptSoundAt(std::string(name, length), quarn::core::vector3df(0.f, 0.f, 0.f));
    return PushConditionWait(L, SCRIPT_PANEL_CONDITION);
}

// DisplayEventStringFromScript (name, time): every alert is switched off,
// the level keeps the text's id, and the thread waits out the text (a
// second more unless it is the victory or the defeat text).
int DisplayEventStringFromScript(lua_State* L) {
    CLevel* level = MessageLevel("DisplayEventStringFromScript");
    if (!level)
        return 0;
    const char* name = lua_tostring(L, 1);
    ILevelServices& services = level->Services();
    const int id = name ? services.GetStringIdFromName(name) : -1;
    const int ms = ScriptIntInRange(L, 2, 0, LONGEST_MS);
    if (Game* game = Game::s_game)
        for (int type = 0; type <= LAST_ALERT_TYPE; ++type)
            game->SetEventOnOff(type, false);
    level->SetEventText(id, ms);
    services.ShowEventText(id, ms);
    if (id == VICTORY_TEXT)
        services.PlayOutcomeMusic(true);
    else if (id == DEFEAT_TEXT)
        services.PlayOutcomeMusic(false);
    lua_settop(L, 0);
    lua_pushinteger(L, SCRIPT_WAIT_TIME);
    lua_pushinteger(L, id == VICTORY_TEXT || id == DEFEAT_TEXT ? ms : ms + EVENT_TEXT_EXTRA_MS);
    return YieldScriptWait(L);
}

// The interface's own nudges of a few animations on the narrow screens.
void CorrectAnimationPlace(int animation, int width, int height, int& x, int& y) {
    if (animation == 20) {
        if (width == 800) {
            x += 10;
        } else if (width == 854) {
            x += 135;
            if (x > 426) {
                x += 2;
                y -= 5;
            }
        }
    } else if (animation == 21 && width == 854) {
        if (x <= 426) {
            x += 5;
        } else {
            x += 12;
            if (y >= height / 2)
                ++y;
        }
    } else if (animation == 18 && width == 854) {
        y += 3;
    }
}

bool EnoughArguments(lua_State* L, int needed, const char* line) {
    const int given = lua_gettop(L);
    if (given >= needed)
        return true;
    CGameLog::log(line, given);
    return false;
}

// The screen point of a way point; false (logged) when there is none.
bool WayPointOnScreen(CLevel& level, int id, const char* function, int& x, int& y) {
    const CWayPointObject* point = level.GetWayPoint(id);
    if (!point) {
        CGameLog::error("script: %s: no way point %d", function, id);
        return false;
    }
    const quarn::core::vector3df at(point->m_position[0], point->m_position[1], point->m_position[2]);
    level.Services().ProjectToScreen(at, x, y);
    return true;
}

int Flags(lua_State* L, int index) {
    return lua_gettop(L) >= index ? ScriptIntInRange(L, index, 0, LAST_PAINT_FLAG) : 0;
}
int Plays(lua_State* L, int index) { return lua_gettop(L) >= index ? ScriptIntInRange(L, index, 0, MOST_PLAYS) : 1; }

// PaintAnimPosition (sheet, animation, x, y, flags = 0, plays = 1).
int PaintAnimPosition(lua_State* L) {
    if (!EnoughArguments(L, 4, "PaintFramePosition incorrect number of parameters %d!!!"))
        return 0;
    CLevel* level = MessageLevel("PaintAnimPosition");
    std::string sheet;
    if (!level || !ScriptFileName(L, 1, "PaintAnimPosition", sheet))
        return 0;
    ILevelServices& services = level->Services();
    const int animation = ScriptIntInRange(L, 2, 0, MOST_PLAYS);
    int x = ScriptIntInRange(L, 3, -FARTHEST, FARTHEST);
    int y = ScriptIntInRange(L, 4, -FARTHEST, FARTHEST);
    CorrectAnimationPlace(animation, services.GetScreenWidth(), services.GetScreenHeight(), x, y);
    services.ShowScriptAnimation(sheet, animation, x, y, Flags(L, 5), Plays(L, 6));
    return 0;
}

// PaintAnimWP (sheet, animation, way point, flags = 0, plays = 1).
int PaintAnimWP(lua_State* L) {
    if (!EnoughArguments(L, 3, "PaintFrameWP incorrect number of parameters %d!!!"))
        return 0;
    CLevel* level = MessageLevel("PaintAnimWP");
    std::string sheet;
    int x = 0, y = 0;
    if (!level || !ScriptFileName(L, 1, "PaintAnimWP", sheet) ||
        !WayPointOnScreen(*level, ScriptInt(L, 3), "PaintAnimWP", x, y))
        return 0;
    level->Services().ShowScriptAnimation(sheet, ScriptIntInRange(L, 2, 0, MOST_PLAYS), x, y, Flags(L, 4), Plays(L, 5));
    return 0;
}

// PaintFramePosition (sheet, frame, x, y, time, flags = 0).
int PaintFramePosition(lua_State* L) {
    if (!EnoughArguments(L, 5, "PaintFramePosition incorrect number of parameters %d!!!"))
        return 0;
    CLevel* level = MessageLevel("PaintFramePosition");
    std::string sheet;
    if (!level || !ScriptFileName(L, 1, "PaintFramePosition", sheet))
        return 0;
    level->Services().ShowScriptFrame(sheet, ScriptIntInRange(L, 2, -1, MOST_PLAYS),
                                      ScriptIntInRange(L, 3, -FARTHEST, FARTHEST),
                                      ScriptIntInRange(L, 4, -FARTHEST, FARTHEST), ScriptIntInRange(L, 5, 0, LONGEST_MS),
                                      Flags(L, 6));
    return 0;
}

// PaintFrameWP (sheet, frame, way point, time, flags = 0).
int PaintFrameWP(lua_State* L) {
    if (!EnoughArguments(L, 4, "PaintFrameWP incorrect number of parameters %d!!!"))
        return 0;
    CLevel* level = MessageLevel("PaintFrameWP");
    std::string sheet;
    int x = 0, y = 0;
    if (!level || !ScriptFileName(L, 1, "PaintFrameWP", sheet) ||
        !WayPointOnScreen(*level, ScriptInt(L, 3), "PaintFrameWP", x, y))
        return 0;
    level->Services().ShowScriptFrame(sheet, ScriptIntInRange(L, 2, -1, MOST_PLAYS), x, y,
                                      ScriptIntInRange(L, 4, 0, LONGEST_MS), Flags(L, 5));
    return 0;
}

} // namespace

bool IsMessageWaitOver(int kind) {
    CLevel* level = CLevel::m_instance;
    if (!level)
        return true;
    if (kind == SCRIPT_MESSAGE_CONDITION)
        return level->Services().GetScriptMessageRemaining() <= 0;
    if (kind == SCRIPT_PANEL_CONDITION)
        return level->Services().IsPanelObjectiveOver();
    if (kind == SCRIPT_CREDITS_CONDITION)
        return level->IsSkippingCinematic() || level->Services().AreScriptCreditsOver();
    return true;
}

void RegisterMessageFunctions(CLuaScriptManager& host) {
    static const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"ShowMessageEx", ShowMessageEx},
        {"EndShowMessageEx", EndShowMessageEx},
        {"AddPanelObjective", AddPanelObjective},
        {"DisplayEventStringFromScript", DisplayEventStringFromScript},
        {"PaintAnimPosition", PaintAnimPosition},
        {"PaintAnimWP", PaintAnimWP},
        {"PaintFramePosition", PaintFramePosition},
        {"PaintFrameWP", PaintFrameWP},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
