#include "Application/Data/PlayerFileCommit.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SSync {
    std::string path;         // what the descriptor named when it was synced
    std::string targetBytes;  // data/x.dat at that moment
};
std::vector<SSync> g_syncs;
bool g_recording = false;

std::string descriptorPath(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// Stands in for the C library's fsync in this test program: records what is
// synced and when, then syncs for real.
extern "C" int fsync(int descriptor) {
    if (g_recording) {
        const std::vector<unsigned char> bytes = kvtest::readFile("data/x.dat");
        g_syncs.push_back({descriptorPath(descriptor), std::string(bytes.begin(), bytes.end())});
    }
    return static_cast<int>(syscall(SYS_fsync, descriptor));
}

TEST(PlayerFileCommit, SyncsTheNewFileBeforeTheRenameAndTheFolderAfterIt) {
    kvtest::TempDataDir dir;
    ASSERT_TRUE(kvtest::writeFile("data/x.dat", std::string("old")));
    ASSERT_TRUE(kvtest::writeFile("data/x.dat.tmp", std::string("new!")));
    g_syncs.clear();
    g_recording = true;
    const bool committed = CommitPlayerFile("data/x.dat.tmp", 4);
    g_recording = false;
    EXPECT_TRUE(committed);
    ASSERT_EQ(2u, g_syncs.size());
    EXPECT_TRUE(endsWith(g_syncs[0].path, "/data/x.dat.tmp")) << g_syncs[0].path;
    EXPECT_EQ("old", g_syncs[0].targetBytes);
    EXPECT_TRUE(endsWith(g_syncs[1].path, "/data")) << g_syncs[1].path;
    EXPECT_EQ("new!", g_syncs[1].targetBytes);

    // A temporary of the wrong size is removed unsynced and the old file kept.
    ASSERT_TRUE(kvtest::writeFile("data/x.dat.tmp", std::string("cut")));
    g_syncs.clear();
    g_recording = true;
    EXPECT_FALSE(CommitPlayerFile("data/x.dat.tmp", 10));
    g_recording = false;
    EXPECT_TRUE(g_syncs.empty());
    EXPECT_FALSE(kvtest::fileExists("data/x.dat.tmp"));
    const std::vector<unsigned char> kept = kvtest::readFile("data/x.dat");
    EXPECT_EQ("new!", std::string(kept.begin(), kept.end()));
}
