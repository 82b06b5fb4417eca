#pragma once

#include "headlessmatch/CMatchRunner.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvtest {

// The sample level (16 tiles, 40 entities cycling through uniqueIds) and its
// object library in the working directory, with the sample game database of
// 24 templates, for the setup to load by path.
inline ::testing::AssertionResult WriteSampleLevelFiles(const std::vector<int>& uniqueIds, CMatchRunner::SSetup& setup) {
    const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, 40, uniqueIds);
    if (!writeFile("sample.lvc", level.level) || !writeFile("gol.bin", level.library))
        return ::testing::AssertionFailure() << "the sample level's files could not be written";
    const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24);
    setup.levelFile = "sample.lvc";
    setup.libraryFile = "gol.bin";
    setup.database = database.database;
    setup.strings = database.strings;
    return ::testing::AssertionSuccess();
}

// The skirmish's data root, as tool_LevelWriter --skirmish writes it, in the
// working directory: the catalogue, the level with its object library and
// description, and the root's own game database (its weapons declaring
// projectilesPerShot projectiles a shot), which the runner takes over the
// one it is given. The setup plays it by name from the root. Contested: the
// contested skirmish's level and database (tool_LevelWriter --contested).
inline ::testing::AssertionResult WriteSkirmishRoot(const std::string& root, const kvwriters::SLevelDescription& description,
                                                    int projectilesPerShot, CMatchRunner::SSetup& setup,
                                                    bool contested = false) {
    const kvwriters::SampleLevel level = kvwriters::BuildSkirmishLevel(contested);
    const kvwriters::GameDbSample database = kvwriters::BuildSkirmishGameDb(projectilesPerShot, contested);
    if (!writeFile("levels.txt", std::string("skirmish\n")) || !writeFile("skirmish.lvc", level.level) ||
        !writeFile("gol.bin", level.library) ||
        !writeFile("skirmish.info", kvwriters::WriteLevelDescription(description)) ||
        !writeFile("gamedb.gamedb", database.database) || !writeFile("GlobalStringTable.gst", database.strings))
        return ::testing::AssertionFailure() << "the skirmish's files could not be written";
    setup.database = database.database;
    setup.strings = database.strings;
    setup.dataRoot = root;
    setup.levelName = "skirmish";
    return ::testing::AssertionSuccess();
}

} // namespace kvtest
