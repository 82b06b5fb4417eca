/*
 * Checks that the temporary data directory is the working directory while it lives and is gone
 * afterwards, with the previous directory restored.
 */
#include "support/TempDataDir.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string currentDir() {
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

TEST(TempDataDir, HoldsBothDataRootsAndRestoresTheWorkingDirectory) {
    const std::string before = currentDir();
    std::string made;
    {
        kvtest::TempDataDir dir;
        made = dir.path();
        // Both sides are made canonical because getcwd reports a path with symbolic links
        // resolved, which the path of the object need not be.
        EXPECT_EQ(std::filesystem::canonical(currentDir()), std::filesystem::canonical(made));
        EXPECT_TRUE(std::filesystem::is_directory("app/native/data"));
        EXPECT_TRUE(std::filesystem::is_directory("data"));
        ASSERT_TRUE(kvtest::writeFile("data/sub/x.bin", std::vector<unsigned char>{1, 2, 3}));
        EXPECT_EQ(kvtest::readFile("data/sub/x.bin"), (std::vector<unsigned char>{1, 2, 3}));
    }
    // The path was copied out of the block so that it can be checked after the destructor has run.
    EXPECT_EQ(currentDir(), before);
    EXPECT_FALSE(std::filesystem::exists(made));
}

} // namespace
