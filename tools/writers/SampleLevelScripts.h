#pragma once

#include <string>

namespace kvwriters {

// The sample level's mission scripts, as Lua source: the level's own chunk
// (its description carries it) and the default level script beside it.
extern const char* const SAMPLE_LEVEL_CHUNK_SOURCE;
extern const char* const SAMPLE_DEFAULT_LEVEL_SCRIPT_SOURCE;
// The skirmish level's: both players build, mine, train and attack.
extern const char* const SKIRMISH_LEVEL_CHUNK_SOURCE;
extern const char* const SKIRMISH_DEFAULT_LEVEL_SCRIPT_SOURCE;
// The computer players' skirmish: the chunk gives both sides a skirmish's
// start (500 minerals, 300 energy) and registers the computer players'
// building pattern for every difficulty; the players play as computer
// players seated by the program or the runner.
extern const char* const SKIRMISH_COMPUTER_CHUNK_SOURCE;

// A two-player skirmish map's own chunk: once a second it looks whether a
// side has no unit and no building left; the local player's wipe-out loses
// the match, the other side's wins it.
std::string SkirmishMapChunkSource(int levelNumber);

// A campaign level's own chunk (its objective function is named after its
// level number): a moment after the start the dramatic cutscene music
// plays and, in a short cinematic, the camera is set onto one way point and
// travels to the other; then the level's objectives are listed, the
// briefing's two pages show in the message box with the gunner's portrait,
// and once the box is closed the level's music returns. The way points are
// the sample level's 21 and 22 unless others are given.
std::string SampleCampaignChunkSource(int levelNumber, int fromWayPoint = 21, int toWayPoint = 22);
// The campaign's opening level (BuildCampaignOpeningLevel): the level's
// objective is listed and briefed; once every unit of the outpost's guard is
// destroyed, the objective is marked done and, a moment later, the mission
// is won.
std::string CampaignOpeningChunkSource(int levelNumber);
extern const char* const CAMPAIGN_OPENING_TEXTS[][2];
extern const int CAMPAIGN_OPENING_TEXT_COUNT;
// The texts the campaign chunk names, by name, for the level's string pack.
extern const char* const SAMPLE_CAMPAIGN_TEXTS[][2];
extern const int SAMPLE_CAMPAIGN_TEXT_COUNT;

// Compiles Lua source with our float-number Lua into a binary chunk stored
// as level files keep them: without the 12-byte header of the chunk. Empty,
// with the compiler's message in error, when the source does not compile.
std::string CompileScriptChunk(const std::string& source, const char* chunkName, std::string* error = nullptr);

} // namespace kvwriters
