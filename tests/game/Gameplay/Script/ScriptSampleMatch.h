#pragma once

#include "headlessmatch/CMatchRunner.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"

#include <gtest/gtest.h>

// The sample level played headless in the test's data folder, its first
// tick run: entities 1000 on of the templates 2 (the units), 3 and 5 in
// turn, even ids player 1's, odd ids player 2's; way points 21 at (0, 0)
// and 22 at (200, 0), both free base locations (teams 1 and 2); 24 unit
// templates "CommandCenter", "type1" ... and researches "research0" ...
inline void LoadScriptSampleMatch(CMatchRunner& runner, int entities) {
    const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(16, entities, {10002, 10003, 10005});
    ASSERT_TRUE(kvtest::writeFile("sample.lvc", level.level));
    ASSERT_TRUE(kvtest::writeFile("gol.bin", level.library));
    const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(24);
    CMatchRunner::SSetup setup;
    setup.levelFile = "sample.lvc";
    setup.libraryFile = "gol.bin";
    setup.database = database.database;
    setup.strings = database.strings;
    ASSERT_TRUE(runner.Load(setup));
    runner.Tick();
}
