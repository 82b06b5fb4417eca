// Grid sheets as the sample-data tool makes them: what the format holds is
// written and reads back unwrapped; what it cannot hold is refused by name,
// by the writer code and by the tool's exit status.
#include "writers/SpriteSheet.h"

#include "Interface/CSprite.h"

#include "support/TempDataDir.h"

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/ITexture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

using namespace kvwriters;

namespace {

// The build has to define the macro as the tool's path; runTool puts it at the front of a shell
// command.
const std::string TOOL = KV_SPRITESHEETWRITER_PROGRAM;

// The sheet's bytes loaded as the game loads them.
void loadSheet(const std::vector<unsigned char>& bytes, CSprite& sprite) {
    quarn::io::IReadFile* file =
        quarn::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "grid.bsprite", false);
    // LoadSprite reports success as 0.
    ASSERT_EQ(0, sprite.LoadSprite(file, {}));
    file->drop();
}

// Runs the tool in the working directory: its exit status and its error output.
int runTool(const std::string& arguments, std::string& errors) {
    // The shell rewrites errors.txt on each run, so errors holds the messages of the latest run
    // only.
    const std::string command = TOOL + " " + arguments + " 2>errors.txt";
    const int status = std::system(command.c_str());
    const std::vector<unsigned char> text = kvtest::readFile("errors.txt");
    errors.assign(text.begin(), text.end());
    // std::system returns a wait status, from which the exit code must be extracted. If the shell
    // did not exit normally the result is -1, which matches neither the 0 nor the 1 the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SpriteSheetWriter, GridsKeepTheirCoordinatesOrAreRefused) {
    // The 16-bit limit falls on the last cell's left or top coordinate, (columns - 1) * width or
    // (rows - 1) * height. Two cells of 32767 put it at 32767 and pass, while three of 16384 put
    // it at 32768 and are refused. For the cell count, 255 passes and 16 * 16 = 256 does not. The
    // fields are long so that they can hold values beyond what the format takes.
    const struct {
        long columns, rows, width, height, ticks;
        E_SHEET_STATUS status;
    } cases[] = {
        {3, 2, 10, 20, 4, ESS_OK},
        // The last cell's edges at the largest 16-bit value, then one past.
        {2, 1, 32767, 1, 1, ESS_OK},
        {1, 2, 1, 32767, 1, ESS_OK},
        {3, 1, 16384, 1, 1, ESS_COORDINATE_PAST_16_BITS},
        {20, 1, 2000, 10, 1, ESS_COORDINATE_PAST_16_BITS},
        {1, 17, 10, 2048, 1, ESS_COORDINATE_PAST_16_BITS},
        {1, 1, 32768, 1, 1, ESS_CELL_TOO_LARGE},
        {255, 1, 1, 1, 0, ESS_OK},
        {16, 16, 1, 1, 1, ESS_TOO_MANY_CELLS},
        {100000, 100000, 1, 1, 1, ESS_TOO_MANY_CELLS},
        {1, 1, 1, 1, 256, ESS_TICKS_PAST_8_BITS},
        {0, 1, 1, 1, 1, ESS_NO_CELLS},
        {1, 1, 1, 0, 1, ESS_NO_CELLS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cells of " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        SGridSheet grid;
        grid.columns = c.columns;
        grid.rows = c.rows;
        grid.cellWidth = c.width;
        grid.cellHeight = c.height;
        grid.ticks = c.ticks;
        SSpriteSheet sheet;
        ASSERT_EQ(c.status, makeGridSheet(grid, sheet)) << sheetStatusName(makeGridSheet(grid, sheet));
        if (c.status != ESS_OK) {
            // A refused grid must leave no modules behind, and there is nothing to load, so the
            // case ends here.
            EXPECT_TRUE(sheet.modules.empty());
            continue;
        }
        CSprite sprite;
        loadSheet(writeSpriteSheet(sheet), sprite);
        // Cells run row by row, so the last index lies in the last column and row. For 3x2 cells
        // of 10x20 it is 5, at u 20 and v 20.
        const int last = int(c.columns * c.rows - 1);
        ASSERT_EQ(last + 1, sprite.GetModuleCount());
        EXPECT_EQ((c.columns - 1) * c.width, sprite.GetModuleU1(last));
        EXPECT_EQ((c.rows - 1) * c.height, sprite.GetModuleV1(last));
        EXPECT_EQ(c.width, sprite.GetModuleWidth(last));
        // Animation 0 has one frame per cell, each lasting the grid's ticks.
        EXPECT_EQ(last + 1, sprite.GetAnimAFrameCount(0));
        EXPECT_EQ(c.ticks, sprite.GetAFrameDuration(0, last));
    }
}

TEST(SpriteSheetWriter, TablesPastTheHeadersCountsAreRefused) {
    SSpriteSheet sheet;
    // 65535 is the largest count a 16-bit field holds; one more entry must be refused rather than
    // wrap to 0.
    sheet.fmodules.resize(65535);
    EXPECT_EQ(ESS_OK, checkSheetFits(sheet));
    sheet.fmodules.resize(65536);
    EXPECT_EQ(ESS_TABLE_TOO_LONG, checkSheetFits(sheet));
}

TEST(SpriteSheetWriter, ToolExitsWithTheReasonAndWritesNothing) {
    kvtest::TempDataDir dir;
    std::string errors;
    // The last column would start at 19 * 2000 = 38000, past 32767.
    EXPECT_EQ(1, runTool("--columns 20 --cell 2000x10 wide.bsprite", errors));
    EXPECT_NE(std::string::npos, errors.find("wide.bsprite")) << errors;
    // The expected text comes from sheetStatusName, so the check follows any rewording there.
    EXPECT_NE(std::string::npos, errors.find(sheetStatusName(ESS_COORDINATE_PAST_16_BITS))) << errors;
    EXPECT_FALSE(kvtest::fileExists("wide.bsprite"));

    EXPECT_EQ(1, runTool("--columns 16 --rows 16 many.bsprite", errors));
    EXPECT_NE(std::string::npos, errors.find(sheetStatusName(ESS_TOO_MANY_CELLS))) << errors;

    // Sixteen columns of the same cell fit, as the last starts at 15 * 2000 = 30000.
    ASSERT_EQ(0, runTool("--columns 16 --cell 2000x10 --ticks 3 fits.bsprite", errors)) << errors;
    CSprite sprite;
    loadSheet(kvtest::readFile("fits.bsprite"), sprite);
    EXPECT_EQ(15 * 2000, sprite.GetModuleU1(15));
}

} // namespace
