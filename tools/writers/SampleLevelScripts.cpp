#include "writers/SampleLevelScripts.h"

#include <string>

#include "writers/SampleLevel.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace kvwriters {

// The level's own chunk: its players' state and the orders of a wave. The
// per-tick function of the default level script calls it.
const char* const SAMPLE_LEVEL_CHUNK_SOURCE = R"LUA(
wave = 0
-- The level's objective function starts as the level loads.
function Obj1_WhileOut()
  briefed = 1
end
-- Odd waves: player 2's army attack-moves onto way point 21; even waves:
-- player 1's units fall back to way point 22, while player 1 still has
-- any unit of the first template left.
function SampleWave()
  wave = wave + 1
  if wave % 2 == 1 then
    AttackArea("PLAYER 2", 21)
  else
    local left = GetPlayerNbUnitsOfType("#Player", 1, "#param0", "type2")
    if left and left > 0 then
      Move("#EntityList", "PLAYER 1", "#param0", 22)
    end
  end
end
)LUA";

std::string SampleCampaignChunkSource(int levelNumber, int fromWayPoint, int toWayPoint) {
    return "fromPoint = " + std::to_string(fromWayPoint) + "\ntoPoint = " + std::to_string(toWayPoint) +
           "\nfunction Obj" + std::to_string(levelNumber) + R"LUA(_WhileOut()
  Wait(500)
  StartCutsceneMusic(DEF_MUSIC.DRAMATIC_1, DEF_MUSIC_STATE.ACTION)
  StartCinematic()
  CameraSetPosition(fromPoint)
  CameraFollowWaypoint(toPoint, 1500)
  EndCinematic()
  AddObjective("STR_OBJ_HOLD_HARBOUR")
  AddSecondaryObjective("STR_OBJ_SPARE_DEPOT")
  ShowMessage("STR_BRIEFING_1", "STR_BRIEFING_2", DEF_FACE.GUNNER, 2500, true)
  StopCutsceneMusic()
  briefed = 1
end
)LUA";
}

std::string CampaignOpeningChunkSource(int levelNumber) {
    return "outpostFirst = " + std::to_string(CampaignOutpostFirstId) + "\noutpostSize = " +
           std::to_string(CampaignOutpostSize) + "\nfunction Obj" + std::to_string(levelNumber) + R"LUA(_WhileOut()
  Wait(500)
  AddObjective("STR_OBJ_DESTROY_OUTPOST")
  ShowMessage("STR_BRIEFING_OUTPOST", DEF_FACE.GUNNER, 2500, false)
  local standing = outpostSize
  while standing > 0 do
    Wait(500)
    standing = 0
    for id = outpostFirst, outpostFirst + outpostSize - 1 do
      if IsEntityAlive(id) then
        standing = standing + 1
      end
    end
  end
  ObjectiveComplete("STR_OBJ_DESTROY_OUTPOST")
  Wait(1500)
  MissionSuccess("STR_OUTPOST_TAKEN")
end
)LUA";
}

const char* const CAMPAIGN_OPENING_TEXTS[][2] = {
    {"STR_OBJ_DESTROY_OUTPOST", "Destroy the enemy outpost across the field."},
    {"STR_BRIEFING_OUTPOST", "Commander, their outpost guard holds the far corner. Take your squad and clear it."},
    {"STR_OUTPOST_TAKEN", "The outpost has fallen. The coast road is open."},
};
const int CAMPAIGN_OPENING_TEXT_COUNT = int(sizeof CAMPAIGN_OPENING_TEXTS / sizeof CAMPAIGN_OPENING_TEXTS[0]);

const char* const SAMPLE_CAMPAIGN_TEXTS[][2] = {
    {"STR_OBJ_HOLD_HARBOUR", "Hold the harbour until the convoy lands."},
    {"STR_OBJ_SPARE_DEPOT", "Keep the fuel depot standing."},
    {"STR_BRIEFING_1", "Commander, the harbour is ours for now. Their scouts were seen on the ridge."},
    {"STR_BRIEFING_2", "Dig in by the docks. The convoy needs that pier whole."},
};
const int SAMPLE_CAMPAIGN_TEXT_COUNT = int(sizeof SAMPLE_CAMPAIGN_TEXTS / sizeof SAMPLE_CAMPAIGN_TEXTS[0]);

// Started every tick unless it still runs: a wave every 200 ticks.
const char* const SAMPLE_DEFAULT_LEVEL_SCRIPT_SOURCE = R"LUA(
function DefaultWhileOut()
  Wait(13200)
  if SampleWave then
    SampleWave()
  end
end
)LUA";

// The skirmish's own chunk: both players run the same plan on their own
// race's templates. Each step (every two seconds of the match) a side
//  - at the start, gets 600 minerals, sends its first worker to build a
//    refinery on its free mineral field and its second to build a factory,
//    and has its headquarters train two more workers;
//  - sends its newest worker outside (not one of the builders on their way)
//    into a refinery, taking turns between the first and the newest;
//  - has its factory, once one stands, train a combat unit;
//  - once it has a wave's worth of combat units (player 1 four, player 2
//    five, so that the two armies are not mirror images), sends all of them
//    to attack-move onto the other base.
// The plan stops once either side has nothing left.
const char* const SKIRMISH_LEVEL_CHUNK_SOURCE = R"LUA(
step = 0
over = false
sides = {
  { worker = "Packbot", refinery = "Gathering", factory = "Factory", gunner = "Gunner", wave = 4 },
  { worker = "Drone_b", refinery = "Extractor_b", factory = "Foundry_b", gunner = "Stinger_b", wave = 5 },
}

function Obj1_WhileOut()
end

function Newest(p, template)
  local id = GetPlayerUnitOfType("#Player", p, "#param0", template)
  if id and id > 0 then
    return id
  end
  return nil
end

function Count(p, template)
  return GetPlayerNbUnitsOfType("#Player", p, "#param0", template) or 0
end

function StartSide(p, side)
  local ids = 100 * p
  SetResources(p, 600, -1, -1)
  side.builders = { ids + 1, ids + 2 }
  Build(tostring(ids + 1), side.refinery, ids + 11)
  Build(tostring(ids + 2), side.factory, 50 + p)
  side.mine = Newest(p, side.refinery)
  Training(tostring(ids), side.worker, 2)
end

function SendToMine(p, side)
  local worker = Newest(p, side.worker)
  if not worker or worker == side.builders[1] or worker == side.builders[2] then
    return
  end
  local refinery = side.mine
  if step % 2 == 0 and Count(p, side.refinery) > 1 then
    refinery = Newest(p, side.refinery)
  end
  if refinery then
    Follow(tostring(worker), refinery)
  end
end

function Produce(p, side)
  if Count(p, side.factory) > 0 then
    local factory = Newest(p, side.factory)
    if factory then
      Training(tostring(factory), side.gunner, 1)
    end
  end
end

function Attack(p, side)
  if Count(p, side.gunner) >= side.wave then
    SelectAllCombatUnits("#Player", p, "#param0", p)
    AttackArea("SELECTION " .. p, 60 + 3 - p, "#Player", p)
  end
end

function SkirmishStep()
  if over then
    return
  end
  if PlayerHasNoUnitsOrBuildings(1) or PlayerHasNoUnitsOrBuildings(2) then
    over = true
    return
  end
  step = step + 1
  for p = 1, 2 do
    local side = sides[p]
    if step == 1 then
      StartSide(p, side)
    end
    SendToMine(p, side)
    Produce(p, side)
    Attack(p, side)
  end
end
)LUA";

// Run once the database has loaded, before the entities are placed. The
// pattern: a factory, a refinery, a garrison (whose infantry opens the tier
// researches), then two more refineries (the base-pattern builder takes each
// race's equivalent).
const char* const SKIRMISH_COMPUTER_CHUNK_SOURCE = R"LUA(
for level = 0, 3 do
  AI_AddBuildingPattern(level, 1, "Factory", "Gathering", "Garrison", "Gathering", "Gathering")
end
for p = 1, 2 do
  SetResources(p, 1200, 300, -1)
end

function Obj1_WhileOut()
end
)LUA";

std::string SkirmishMapChunkSource(int levelNumber) {
    // The script ends a match against the computer only: each device of a
    // multiplayer session would judge from its own player and record
    // another outcome, so those matches end by the game's own rules.
    return "function Obj" + std::to_string(levelNumber) + R"LUA(_WhileOut()
  if GetGameMode() == 3 then
    return
  end
  while true do
    Wait(1000)
    -- Asked each time: the local player may be seated after the load.
    local own = GetMainPlayerId()
    local other = 3 - own
    if PlayerHasNoUnitsOrBuildings(own) then
      MissionFail()
      return
    end
    if PlayerHasNoUnitsOrBuildings(other) then
      MissionSuccess()
      return
    end
  end
end
)LUA";
}

// Started every tick unless it still runs: a step every 30 ticks.
const char* const SKIRMISH_DEFAULT_LEVEL_SCRIPT_SOURCE = R"LUA(
function DefaultWhileOut()
  Wait(1980)
  if SkirmishStep then
    SkirmishStep()
  end
end
)LUA";

namespace {

int appendPiece(lua_State*, const void* piece, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(piece), size);
    return 0;
}

} // namespace

std::string CompileScriptChunk(const std::string& source, const char* chunkName, std::string* error) {
    enum { HEADER_SIZE = 12 };
    lua_State* state = luaL_newstate();
    std::string chunk;
    if (!state) {
        if (error)
            *error = "no memory for the compiler";
        return chunk;
    }
    const std::string name = std::string("=") + chunkName;
    if (luaL_loadbuffer(state, source.data(), source.size(), name.c_str()) != 0) {
        if (error)
            *error = lua_tostring(state, -1);
    } else {
        lua_dump(state, appendPiece, &chunk);
        chunk.erase(0, chunk.size() < HEADER_SIZE ? chunk.size() : size_t(HEADER_SIZE));
    }
    lua_close(state);
    return chunk;
}

} // namespace kvwriters
