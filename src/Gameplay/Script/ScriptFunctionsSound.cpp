// Script natives of sounds and music: sound-bank labels started and stopped
// on this device, and the cutscene music that stands in for the level's
// music until the script returns to it. Nothing here changes the match.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

#include <string>

namespace {

// The last music kind whose state the script chooses ("LEVEL_MUSIC").
const int LAST_KIND_WITH_STATE = 5;
const int LAST_MUSIC_KIND = 8;

CLevel* SoundLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

// The label argument, or false when it is missing or empty.
bool Label(lua_State* L, std::string& label) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    if (!text || length == 0)
        return false;
    label.assign(text, length);
    return true;
}

int StartSound(lua_State* L) {
    CLevel* level = SoundLevel("StartSound");
    std::string label;
    if (level && Label(L, label))
        level->Services().PlayScriptSound(label);
    return 0;
}

int StopSound(lua_State* L) {
    CLevel* level = SoundLevel("StopSound");
    std::string label;
    if (level && Label(L, label))
        level->Services().StopScriptSound(label);
    return 0;
}

int StopMusic(lua_State* L) {
    if (CLevel* level = SoundLevel("StopMusic"))
        level->Services().StopLevelMusic(ScriptIntInRange(L, 1, 0, 600000));
    return 0;
}

// StartCutsceneMusic (kind, state): the state counts only for the kinds
// up to the level's own music.
int StartCutsceneMusic(lua_State* L) {
    CLevel* level = SoundLevel("StartCutsceneMusic");
    if (!level)
        return 0;
    const int kind = ScriptInt(L, 1);
    if (kind < 0 || kind > LAST_MUSIC_KIND) {
        CGameLog::error("script: StartCutsceneMusic: kind %d outside 0 to %d", kind, LAST_MUSIC_KIND);
        return 0;
    }
    const int state = kind <= LAST_KIND_WITH_STATE && lua_gettop(L) >= 2 ? ScriptIntInRange(L, 2, 0, 1) : 0;
    level->Services().StartCutsceneMusic(kind, state);
    return 0;
}

int StopCutsceneMusic(lua_State*) {
    if (CLevel* level = SoundLevel("StopCutsceneMusic"))
        level->Services().StopCutsceneMusic();
    return 0;
}

} // namespace

void RegisterSoundFunctions(CLuaScriptManager& host) {
    static const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"StartSound", StartSound},
        {"StopSound", StopSound},
        {"StopMusic", StopMusic},
        {"StartCutsceneMusic", StartCutsceneMusic},
        {"StopCutsceneMusic", StopCutsceneMusic},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
