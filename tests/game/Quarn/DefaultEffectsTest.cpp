// The built-in material effects without their file: the manager asks the
// builder for every missing type on every draw that needs one, and the
// refusal is kept, so the file is looked for and reported once until the
// builder is installed anew.
#include "Quarn/CDefaultEffects.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "support/MaterialFixtures.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarn;

namespace {

class DefaultEffectsTest : public kvtest::TempDataDirTest {};

size_t linesWith(const std::string& log, const char* text) {
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

TEST_F(DefaultEffectsTest, AMissingEffectFileIsLookedForAndReportedOncePerInstall) {
    kvtest::SEngineScope engine;
    io::CFileSystem* fs = new io::CFileSystem();
    fs->grab(); // the driver drops the file system it was given
    video::SDriverCreationParameters parameters;
    parameters.fileSystem = fs;
    video::CNullDriver* driver = new video::CNullDriver(parameters);
    collada::CResFileManager* files = new collada::CResFileManager(fs);
    testing::internal::CaptureStdout();
    CDefaultEffects::Install(driver);
    video::CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    for (int frame = 0; frame < 50; ++frame)
        EXPECT_EQ(manager->createMaterialRenderer(video::EMT_UNLIT_TEXTURED_NO_DEPTH), 0xFFFF);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesWith(log, "File not found"), 1u);
    EXPECT_EQ(linesWith(log, "could not be loaded"), 1u);

    // Installed anew (a new driver, a new data root), it looks again.
    testing::internal::CaptureStdout();
    CDefaultEffects::Install(driver);
    EXPECT_EQ(manager->createMaterialRenderer(video::EMT_UNLIT_TEXTURED_NO_DEPTH), 0xFFFF);
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesWith(log, "could not be loaded"), 1u);
    files->drop();
    driver->drop();
    fs->drop();
}

} // namespace
