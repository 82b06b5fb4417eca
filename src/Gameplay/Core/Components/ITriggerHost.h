#pragma once

#include "Gameplay/Core/Components/CGameObject.h"

#include <string>
#include <vector>

// What a trigger needs from the match and the script side around it: the
// game clock, the watched entities, the camera and the script functions.
// The level is the host; without one no trigger tests.
class ITriggerHost {
public:
    virtual ~ITriggerHost() {}

    // The match's game clock, in ms.
    virtual int GetGameTime() const = 0;
    // The ids of the text form of an entity list (";"-separated ids, or
    // "ANY"/"any", "PLAYER [id]", "SELECTION [n]").
    virtual void ParseEntityList(const std::string& text, std::vector<int>& ids) const = 0;
    // The entity's box (its position plus and minus its collision radius on
    // each axis); false when it no longer exists.
    virtual bool GetEntityBox(int id, CGameObject::AABB& box) const = 0;
    // The local camera's box and its movement over its last update; false
    // when the level has no local camera.
    virtual bool GetCamera(CGameObject::AABB& box, CGameObject::vector3df& from, CGameObject::vector3df& to) const = 0;

    // Runs a trigger's script chunk (which defines its callbacks); false
    // when the script side refuses it.
    virtual bool LoadScriptChunk(const std::string& chunk, const char* chunkName) = 0;
    // The reference of a script function the level has, -1 when it has none
    // of that name.
    virtual int GetScriptFunction(const std::string& name) = 0;
    // Starts the function as a script coroutine with one integer argument;
    // with singleInstance a second one is not started while one still runs.
    virtual void StartScriptFunction(int reference, int argument, bool singleInstance) = 0;
};
