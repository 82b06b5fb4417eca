// Makes a sample level: its level file, its description (with the level's
// script chunk), its English string pack, the level list naming it, the
// default level script and the object library it needs, through the
// writers the tests use; or the skirmish level with its game database and
// its string table. The scripts are compiled by our own Lua.
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"
#include "writers/SampleLevelScripts.h"
#include "writers/StringPackCompiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "usage: tool_LevelWriter [options] FOLDER\n"
    "  --side TILES        terrain side, a power of two (32)\n"
    "  --entities N        entities placed (500)\n"
    "  --unique-ids A,B,.. unit-template unique ids the entities cycle through (10000)\n"
    "  --name N            level base name: writes N.lvc, N.info, its string pack (N_EN.bin, N_EN.off,\n"
    "                      N_map.bin) and levels.txt beside gol.bin (sample)\n"
    "  --no-scripts        without the level's script chunk and default_level_script.lc\n"
    "  --skirmish          the skirmish instead: two bases that build, mine, train and fight, with its\n"
    "                      gamedb.gamedb and GlobalStringTable.gst (--side, --entities, --unique-ids unused)\n"
    "  --projectiles N     with --skirmish: the projectiles a shot every weapon declares (1); a shot\n"
    "                      launches one for 0 and 1 alike, but computer players weigh fights by them\n"
    "  --contested         with --skirmish: the contested skirmish, two more free mineral fields near the\n"
    "                      centre, refineries of 45 hit points and combat units of twice the damage\n"
    "  --computer-players  with --skirmish: the level's script is the computer players' skirmish (the\n"
    "                      start resources and the computer players' building pattern), not the scripted bases;\n"
    "                      each side owns two mineral fields with their refineries by the other's\n"
    "                      headquarters, and the database gives sight, building damage, lighter\n"
    "                      refineries, a wider bomb blast and researches of 1 s\n";

// Binary mode keeps the bytes as they are, and a file already there is replaced. The folder must
// exist, as nothing here creates it. The result of fclose counts too: stdio buffers its output, so
// a full disk may show only when the last bytes are flushed at the close.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "tool_LevelWriter: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// strtol leaves end at the first character it cannot use, and the loop goes on from there, past
// one comma if there is one. "10000,10001" gives {10000, 10001} and "12," gives {12}, but in
// "12,,13" or "12,x" a part holds no number, so the whole list is dropped and main takes the empty
// one as a usage error.
std::vector<int> parseIds(const char* text) {
    std::vector<int> ids;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long id = std::strtol(p, &end, 10);
        if (end == p)
            return {};
        ids.push_back(int(id));
        p = *end == ',' ? end + 1 : end;
    }
    return ids;
}

} // namespace

// Exits with 0 when everything is written or help was asked for, 1 when the side does not fit or a
// compile or write fails, and 2 when the arguments do not go together.
int main(int argc, char** argv) {
    long side = 32;
    long entities = 500;
    std::vector<int> ids = {10000};
    std::string name = "sample";
    std::string folder;
    bool scripts = true;
    bool skirmish = false;
    long projectiles = 1;
    bool contested = false;
    bool computers = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch below and, since it starts
        // with a dash, ends in the usage error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--side" && hasValue) {
            side = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--entities" && hasValue) {
            entities = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--unique-ids" && hasValue) {
            ids = parseIds(argv[++i]);
        } else if (arg == "--skirmish") {
            skirmish = true;
        } else if (arg == "--projectiles" && hasValue) {
            projectiles = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--contested") {
            contested = true;
        } else if (arg == "--computer-players") {
            computers = true;
        } else if (arg == "--no-scripts") {
            scripts = false;
        } else if (arg == "--name" && hasValue) {
            name = argv[++i];
        } else if (folder.empty() && arg[0] != '-') {
            // Takes one folder: a second bare word finds it filled and falls through to the usage
            // error.
            folder = arg;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (!kvwriters::TerrainSideFitsGrid(side)) {
        std::fprintf(stderr, "LevelWriter: a terrain side of %ld tiles is not one the grid holds whole (a power of two "
                             "from 4 to 128)\n", side);
        return 1;
    }
    // The bounds on entities and projectiles also make the casts to int below lossless. The
    // computer players' skirmish is picked by its script chunk, so it cannot go with --no-scripts.
    if (folder.empty() || entities < 0 || entities > 100000 ||
        ids.empty() || projectiles < 0 || projectiles > 1 || (contested && !skirmish) ||
        (computers && (!skirmish || !scripts))) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Everything is built in memory first. Both scripts compile before the first file is written,
    // so a script error leaves the folder as it was.
    const kvwriters::SampleLevel sample =
        skirmish ? kvwriters::BuildSkirmishLevel(contested, computers) : kvwriters::BuildSampleLevel(int(side), int(entities), ids);
    kvwriters::SLevelDescription description;
    description.skirmish = description.multiplayer = description.unlocked = true;
    std::string levelScript;
    if (scripts) {
        std::string why;
        // Tests computers before skirmish because it implies skirmish; the other way round its
        // chunk would never be chosen. The chunk travels inside the description, so it ends up in
        // the .info file.
        description.script = kvwriters::CompileScriptChunk(
            computers  ? kvwriters::SKIRMISH_COMPUTER_CHUNK_SOURCE
            : skirmish ? kvwriters::SKIRMISH_LEVEL_CHUNK_SOURCE
                       : kvwriters::SAMPLE_LEVEL_CHUNK_SOURCE,
            name.c_str(), &why);
        // An empty why is the sign of success. The second compile waits for it, so that the
        // message below still holds the first error.
        if (why.empty())
            levelScript = kvwriters::CompileScriptChunk(skirmish ? kvwriters::SKIRMISH_DEFAULT_LEVEL_SCRIPT_SOURCE
                                                                 : kvwriters::SAMPLE_DEFAULT_LEVEL_SCRIPT_SOURCE,
                                                        "default_level_script", &why);
        if (!why.empty()) {
            std::fprintf(stderr, "tool_LevelWriter: the sample scripts do not compile (%s)\n", why.c_str());
            return 1;
        }
        // Unlike the level's own chunk, this script is a file of its own with a fixed name,
        // whatever --name says.
        if (!writeFile(folder + "/default_level_script.lc",
                       std::vector<unsigned char>(levelScript.begin(), levelScript.end())))
            return 1;
    }
    // The database gets the same contested and computers flags as the level above; the two must be
    // changed together, or the level would be played with the other variant's database.
    if (skirmish) {
        const kvwriters::GameDbSample database = kvwriters::BuildSkirmishGameDb(int(projectiles), contested, computers);
        if (!writeFile(folder + "/gamedb.gamedb", database.database) ||
            !writeFile(folder + "/GlobalStringTable.gst", database.strings))
            return 1;
    }
    // The list is written whole, not added to, so it names just this level even if the folder held
    // others.
    const std::string list = name + "\n";
    if (!writeFile(folder + "/" + name + ".lvc", sample.level) || !writeFile(folder + "/gol.bin", sample.library) ||
        !writeFile(folder + "/" + name + ".info", kvwriters::WriteLevelDescription(description)) ||
        !writeFile(folder + "/levels.txt", std::vector<unsigned char>(list.begin(), list.end())))
        return 1;
    // String 0 is the level's name, as the catalogue reads it.
    kvwriters::StringPackCompiler::SFiles texts;
    std::string why;
    // With --name foo the two strings are "foo" and "Loading foo". The order of the pairs matters:
    // the name must stay first to be string 0. The write runs only after a compile that succeeded.
    if (!kvwriters::StringPackCompiler::compile({{"STR_LEVEL_NAME", name}, {"STR_LEVEL_LOAD", "Loading " + name}}, texts,
                                                &why) ||
        !kvwriters::StringPackCompiler::write(folder, name, "_EN", texts)) {
        // Only the compile is handed why, so an empty one here means that the write failed.
        std::fprintf(stderr, "tool_LevelWriter: the string pack of %s cannot be written (%s)\n", name.c_str(),
                     why.empty() ? "write failed" : why.c_str());
        return 1;
    }
    return 0;
}
