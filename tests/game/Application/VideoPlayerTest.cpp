/*
 * Puts VideoPlayer on top of a resettable test platform, where the clip length set by a test lets
 * a clip play and where the renderer's status and state objects can be overwritten by hand. The
 * tests drive the player with its touch, window and exit callbacks, then look at isPlaying(),
 * isPaused() and position(). isPlaying() is also the call that takes in newly published text, so
 * it has to come before position(). The platform is reset before and after each test, because clip
 * length and renderer objects live outside the player.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "Application/VideoPlayer.h"
#include "platform/control.h"
#include "platform/pps.h"
#include "support/TempDataDir.h"

namespace {

class VideoPlayerTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        // The content is no real video: the file only has to exist, and whether it plays depends
        // on setVideoClipLength().
        ASSERT_TRUE(kvtest::writeFile("clip.mp4", std::string("clip")));
    }
    void TearDown() override { kvplatform::resetForTest(); }

    // Replaces the text of one of the player's renderer objects.
    static void publish(const VideoPlayer& player, const char* object, const std::string& text) {
        std::string path =
            std::string("/pps/services/multimedia/renderer/context/") + player.contextName() + "/" + object;
        int fd = pps_open(path.c_str(), O_WRONLY);
        // A failed ASSERT leaves only this helper, so the calling test goes on and reports its own
        // failures as well.
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(pps_write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        pps_close(fd);
    }
};

TEST_F(VideoPlayerTest, ContextsAreNumberedPerPlayer) {
    VideoPlayer first;
    VideoPlayer second;
    std::string a = first.contextName();
    std::string b = second.contextName();
    ASSERT_EQ(a.rfind("SampleVideoContext", 0), 0u);
    // 18 is the length of the prefix, which leaves the number. Only the difference is compared, so
    // players created earlier in the same process don't matter.
    EXPECT_EQ(std::stoi(b.substr(18)), std::stoi(a.substr(18)) + 1);
}

TEST_F(VideoPlayerTest, MissingClipIsReportedAndDoesNotPlay) {
    VideoPlayer player;
    testing::internal::CaptureStdout();
    player.play("absent.mp4");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("skipping absent.mp4"), std::string::npos) << out;
    // The first line break must be the last character. Empty output would pass here too, since
    // size() - 1 then wraps to npos; the check above rules that out.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(VideoPlayerTest, ClipWithoutDecoderEndsAtOnce) {
    VideoPlayer player;
    player.play("clip.mp4");
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(VideoPlayerTest, OnlyATouchReleaseSkips) {
    kvplatform::setVideoClipLength(100);
    VideoPlayer player;
    player.play("clip.mp4");
    ASSERT_TRUE(player.isPlaying());
    player.onTouchPress(0, 5, 5);
    player.onTouchMove(0, 6, 6);
    EXPECT_TRUE(player.isPlaying());
    player.onTouchRelease(0, 6, 6);
    EXPECT_FALSE(player.isPlaying());
    player.onFullScreen(); // a skip is final
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(VideoPlayerTest, MinimisedVideoCountsAsPlayingAndResumesAtTheLastPosition) {
    kvplatform::setVideoClipLength(100);
    VideoPlayer player;
    player.play("clip.mp4");
    ASSERT_TRUE(player.isPlaying());
    player.onMinimizedOrInvisible();
    EXPECT_TRUE(player.isPaused());
    EXPECT_TRUE(player.isPlaying()); // stopped in the renderer, but paused

    // The text arrives while the player is paused, and the next isPlaying() still takes it in,
    // which moves the resume position to 1234.
    publish(player, "status", "@status\nposition::1234\n");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.position(), 1234);

    player.onFullScreen();
    EXPECT_FALSE(player.isPaused());
    ASSERT_TRUE(player.isPlaying());
    EXPECT_EQ(player.position(), 1234 + 40); // playing again from the seek position
}

TEST_F(VideoPlayerTest, PositionComesOnlyFromAPlainNumberAfterItsMarker) {
    kvplatform::setVideoClipLength(100);
    VideoPlayer player;
    player.play("clip.mp4");
    player.pause(); // the renderer stops publishing positions
    struct SCase {
        const char* status;
        int position;
    };
    // The cases share one player and build on each other: 500 has to survive the four texts after
    // it, among them a number too large for an int, and 700 has to survive the empty one. Changing
    // their order changes the expected values.
    const SCase cases[] = {
        {"@status\nposition::500\n", 500},
        {"@status\nbuffer::12\n", 500}, // no marker: the last position stays
        {"@status\nposition::\n", 500},
        {"@status\nposition::-20\n", 500},
        {"@status\nposition::99999999999999999999\n", 500},
        {"@status\nposition::700ms\n", 700},
        {"", 700},
    };
    for (const SCase& c : cases) {
        publish(player, "status", c.status);
        // Called for its effect, the result is not needed: it makes the player read the status.
        player.isPlaying();
        EXPECT_EQ(player.position(), c.position) << c.status;
    }
}

TEST_F(VideoPlayerTest, StateTextDecidesWhetherItPlays) {
    kvplatform::setVideoClipLength(100);
    VideoPlayer player;
    player.play("clip.mp4");
    struct SCase {
        const char* state;
        bool playing;
    };
    // The marker counts even without the "@state" heading, and an empty object means not playing.
    const SCase cases[] = {
        {"@state\nstate::playing\n", true},
        {"@state\nstate::stopped\n", false},
        {"@state\nstate::idle\n", false},
        {"state::playing", true},
        {"", false},
    };
    for (const SCase& c : cases) {
        publish(player, "state", c.state);
        EXPECT_EQ(player.isPlaying(), c.playing) << c.state;
    }
    // Only the first 199 bytes are read.
    publish(player, "state", std::string(199, ' ') + "state::playing");
    // The spaces fill bytes 0 to 198, so the marker starts at the first byte that is not read.
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(VideoPlayerTest, ExitStopsTheVideo) {
    kvplatform::setVideoClipLength(100);
    VideoPlayer player;
    player.play("clip.mp4");
    ASSERT_TRUE(player.isPlaying());
    player.onExit();
    EXPECT_FALSE(player.isPlaying());
}

} // namespace
