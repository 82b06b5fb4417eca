// Script natives of how entities and level objects look and sound: blinking
// (the level's visibility pass hides the object on odd counts), team
// colours, effects, material parameters, sounds at an object and the
// distances positional sounds take during a cutscene. Only the blink lives
// on the level's object; the rest is this device's presentation, reached
// through the level's services, and none of it is read back by the match.
#include "Gameplay/Script/ScriptFunctions.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/ScriptValues.h"

extern "C" {
#include <lua.h>
}

#include <string>

namespace {

const int LONGEST_BLINK_MS = 600000;
const int MOST_BLINKS = 1000;
// DEF_COLOR: blue 0 to white 6.
const int LAST_COLOUR = 6;
// Material patterns, names and values are short texts of the scene.
const size_t MATERIAL_TEXT_LIMIT = 255;
const int FARTHEST_SOUND = 10000000;

CLevel* LooksLevel(const char* function) {
    if (!CLevel::m_instance)
        CGameLog::error("script: %s: no level", function);
    return CLevel::m_instance;
}

// Blink (entity, mode, time): mode n blinks n times, each a period of time
// hidden with a period shown between. Mode 0 stops the blinking: its count
// of -1 would never come back to 0 and would go on blinking for ever.
int Blink(lua_State* L) {
    CLevel* level = LooksLevel("Blink");
    if (!level)
        return 0;
    const int entity = ScriptInt(L, 1);
    CGameObject* object = level->EntityToObj(entity);
    if (!object) {
        CGameLog::error("script: Blink: no object for entity %d", entity);
        return 0;
    }
    const int mode = ScriptIntInRange(L, 2, 0, MOST_BLINKS);
    const int ms = ScriptIntInRange(L, 3, 0, LONGEST_BLINK_MS);
    object->SetBlink(mode > 0 ? mode * 2 - 1 : 0, ms, ms);
    return 0;
}

// SetUnitColor (entity, colour).
int SetUnitColor(lua_State* L) {
    CLevel* level = LooksLevel("SetUnitColor");
    if (!level)
        return 0;
    const int entity = ScriptInt(L, 1);
    CGameObject* object = level->EntityToObj(entity);
    if (!object) {
        CGameLog::log("SetUnitColor: object not found (entity id %d)", entity);
        return 0;
    }
    const int colour = ScriptInt(L, 2);
    if (colour < 0 || colour > LAST_COLOUR) {
        CGameLog::error("script: SetUnitColor: colour %d outside 0 to %d", colour, LAST_COLOUR);
        return 0;
    }
    level->Services().RecolourObject(*object, colour);
    return 0;
}

// StartEffect (object, effect): on the object, or at the origin when no
// object has the id.
int StartEffect(lua_State* L) {
    CLevel* level = LooksLevel("StartEffect");
    std::string effect;
    if (!level || !ScriptFileName(L, 2, "StartEffect", effect))
        return 0;
    level->Services().StartScriptEffect(level->FindGlobalObject(ScriptInt(L, 1)), effect);
    return 0;
}

bool MaterialText(lua_State* L, int index, std::string& text) {
    size_t length = 0;
    const char* value = lua_tolstring(L, index, &length);
    if (!value || length > MATERIAL_TEXT_LIMIT) {
        CGameLog::error("script: SetMaterialParameter: argument %d is no text of at most %d characters", index,
                        int(MATERIAL_TEXT_LIMIT));
        return false;
    }
    text.assign(value, length);
    return true;
}

// SetMaterialParameter (pattern, parameter, value).
int SetMaterialParameter(lua_State* L) {
    CLevel* level = LooksLevel("SetMaterialParameter");
    std::string pattern, name, value;
    if (!level || !MaterialText(L, 1, pattern) || !MaterialText(L, 2, name) || !MaterialText(L, 3, value))
        return 0;
    level->Services().SetSceneMaterialParameter(pattern, name, value);
    return 0;
}

// StartSoundInObjectPosition (object, label).
int StartSoundInObjectPosition(lua_State* L) {
    CLevel* level = LooksLevel("StartSoundInObjectPosition");
    if (!level)
        return 0;
    const CGameObject* object = level->FindGlobalObject(ScriptInt(L, 1));
    size_t length = 0;
    const char* label = lua_tolstring(L, 2, &length);
    if (!object || !label)
        return 0;
    if (length == 0) {
        CGameLog::log("CCinematicThread::StartSoundInObjectPosition PARAM NOT FOUND !!! ()");
        return 0;
    }
    level->Services().PlayScriptSoundAt(std::string(label, length), object->GetPosition());
    return 0;
}

// SetCutsceneMinMaxDistance (minimum, maximum): a minimum of 1 keeps the
// sound manager's presets.
int SetCutsceneMinMaxDistance(lua_State* L) {
    if (CLevel* level = LooksLevel("SetCutsceneMinMaxDistance"))
        level->Services().SetScriptSoundDistances(float(ScriptIntInRange(L, 1, 0, FARTHEST_SOUND)),
                                                  float(ScriptIntInRange(L, 2, 0, FARTHEST_SOUND)));
    return 0;
}

int ResetCutsceneMinMaxDistance(lua_State*) {
    if (CLevel* level = LooksLevel("ResetCutsceneMinMaxDistance"))
        level->Services().SetScriptSoundDistances(1.f, 1.f);
    return 0;
}

} // namespace

void RegisterLookFunctions(CLuaScriptManager& host) {
    static const struct {
        const char* name;
        lua_CFunction function;
    } natives[] = {
        {"Blink", Blink},
        {"SetUnitColor", SetUnitColor},
        {"StartEffect", StartEffect},
        {"SetMaterialParameter", SetMaterialParameter},
        {"StartSoundInObjectPosition", StartSoundInObjectPosition},
        {"SetCutsceneMinMaxDistance", SetCutsceneMinMaxDistance},
        {"ResetCutsceneMinMaxDistance", ResetCutsceneMinMaxDistance},
    };
    for (const auto& native : natives)
        host.RegisterCFunction(native.name, native.function);
}
