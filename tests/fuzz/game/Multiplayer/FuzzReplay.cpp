// Replay files of arbitrary bytes played into a match: the header, patches,
// players and names, then the body's blocks, frame marks, end record and
// commands, read tick by tick until the playback ends. Seeds: replays of a
// short skirmish recorded by the runner, in both pacings.
#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CMatchRunner.h"
#include "writers/FileOutput.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"

#include "Multiplayer/RTSReplay.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A skirmish data root in a folder of its own, written once.
struct SRoot {
    std::string folder;
    CMatchRunner::SSetup setup;

    SRoot() {
        char name[] = "/tmp/fuzz-replay-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        folder = name;
        const kvwriters::SampleLevel level = kvwriters::BuildSkirmishLevel(true);
        const kvwriters::GameDbSample database = kvwriters::BuildSkirmishGameDb(1, true);
        kvwriters::SLevelDescription description;
        description.skirmish = true;
        if (!kvwriters::writeFile(folder + "/levels.txt", std::string("skirmish\n")) ||
            !kvwriters::writeFile(folder + "/skirmish.lvc", level.level) ||
            !kvwriters::writeFile(folder + "/gol.bin", level.library) ||
            !kvwriters::writeFile(folder + "/skirmish.info", kvwriters::WriteLevelDescription(description)) ||
            !kvwriters::writeFile(folder + "/gamedb.gamedb", database.database) ||
            !kvwriters::writeFile(folder + "/GlobalStringTable.gst", database.strings))
            std::abort();
        setup.database = database.database;
        setup.strings = database.strings;
        setup.dataRoot = folder;
        setup.levelName = "skirmish";
    }
    ~SRoot() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

SRoot& root() {
    static SRoot r;
    return r;
}

std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void seed(const char* name, bool frameMarks) {
    CMatchRunner::SSetup setup = root().setup;
    setup.recordFolder = root().folder;
    setup.recordFrameMarks = frameMarks;
    setup.ordersAsInput = true;
    const std::string orders = root().folder + "/orders.txt";
    if (!kvwriters::writeFile(orders, std::string("2 move player:1 3000 3000\n9 attack player:1 1000 1000\n")))
        std::abort();
    CCommandScript script;
    script.Load(orders);
    std::string path;
    {
        CMatchRunner runner;
        if (!runner.Load(setup))
            std::abort();
        runner.SetScript(script);
        for (int t = 0; t < 20; ++t)
            runner.Tick();
        path = runner.FinishRecording();
    }
    kvfuzz::writeSeed(name, readAll(path));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    seed("skirmish-ticks.rpl", false);
    seed("skirmish-marks.rpl", true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = root().folder + "/input.rpl";
    if (!kvwriters::writeFile(path, std::vector<uint8_t>(data, data + size)))
        std::abort();
    CMatchRunner::SSetup setup = root().setup;
    setup.replayFile = path;
    CMatchRunner runner;
    if (!runner.Load(setup))
        return 0;
    const RTSReplay* replay = runner.GetReplay();
    // Bounded: a replay of a thousand ticks is all a seed's mutations reach.
    for (int t = 0; t < 1000 && !replay->HasEnded(); ++t)
        runner.Tick();
    return 0;
}
