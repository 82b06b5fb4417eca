#include "writers/SampleLevelScripts.h"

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

// Started every tick unless it still runs: a wave every 200 ticks.
const char* const SAMPLE_DEFAULT_LEVEL_SCRIPT_SOURCE = R"LUA(
function DefaultWhileOut()
  Wait(13200)
  if SampleWave then
    SampleWave()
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
