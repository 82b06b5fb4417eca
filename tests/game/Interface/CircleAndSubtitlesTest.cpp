// The circle's sectors as lines through the driver and its distance to
// segments; the trailer's subtitle file read into timed texts, handed out
// by playback time.
#include "Interface/Circle.h"
#include "Interface/Subtitles.h"

#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"

#include "quarn/io/CFileSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarn;
using core::vector3df;

namespace {

class CLineDriver : public video::CRecordingDriver {
public:
    struct SLine {
        vector3df start, end;
        u32 colour;
    };
    explicit CLineDriver(const video::SDriverCreationParameters& parameters) : CRecordingDriver(parameters) {}
    void draw3DLine(const vector3df& start, const vector3df& end, video::SColor colour) override {
        lines.push_back({start, end, colour.color});
    }
    std::vector<SLine> lines;
};

void expectNear(const vector3df& a, const vector3df& b, const char* what) {
    EXPECT_NEAR(a.X, b.X, 1e-3f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-3f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-3f) << what;
}

TEST(CircleTest, SectorsDrawTheirRadiiAndAFullTurnOnlyItsRim) {
    struct SCase {
        float angle;
        size_t segments;
        bool radii;
    };
    const SCase cases[] = {{0.f, 1, true}, {1.5707964f, 11, true}, {6.2831855f, 41, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.angle);
        video::SDriverHolder<CLineDriver> driver;
        // The circle in the x-y plane; angle 0 along +x, growing towards +y.
        const Circle circle(vector3df(10, 0, 0), vector3df(0, 0, 5), 2.f);
        circle.Draw(*driver, vector3df(1, 0, 0), c.angle);
        const std::vector<CLineDriver::SLine>& lines = driver->lines;
        ASSERT_EQ(lines.size(), c.segments + (c.radii ? 2 : 0));
        for (const CLineDriver::SLine& line : lines)
            EXPECT_EQ(line.colour, 0xFFFFFFFFu);
        const size_t first = c.radii ? 1 : 0;
        // The arc runs from the angle back to 0, which lies along V.
        expectNear(lines[first].start, circle.PointAt(vector3df(1, 0, 0), c.angle), "arc start");
        expectNear(lines[first + c.segments - 1].end, vector3df(12, 0, 0), "arc end at angle 0");
        if (c.radii) {
            expectNear(lines.front().end, vector3df(10, 0, 0), "first radius");
            expectNear(lines.back().start, vector3df(12, 0, 0), "last radius");
            expectNear(lines.back().end, vector3df(10, 0, 0), "last radius");
        }
    }
}

TEST(CircleTest, DistanceToSegmentsInAndAcrossItsPlane) {
    const Circle circle(vector3df(0, 0, 0), vector3df(0, 0, 1), 2.f);
    struct SCase {
        const char* what;
        core::line3df segment;
        float distance;
        vector3df nearest;
    };
    const SCase cases[] = {
        // Crossing the circle off its centre: the crossing on the start's side.
        {"crossing", core::line3df(vector3df(-5, 1, 0), vector3df(5, 1, 0)), 0.f, vector3df(-std::sqrt(3.f), 1, 0)},
        // Passing 5 from the centre: the circle's point facing it.
        {"passing", core::line3df(vector3df(-5, 5, 0), vector3df(5, 5, 0)), 3.f, vector3df(0, 2, 0)},
        // Upright through a point 1 outside the rim.
        {"upright", core::line3df(vector3df(3, 0, -4), vector3df(3, 0, 4)), 1.f, vector3df(2, 0, 0)},
    };
    for (const SCase& c : cases) {
        vector3df nearest;
        EXPECT_NEAR(circle.GetDistanceTo(c.segment, nearest), c.distance, 1e-4f) << c.what;
        expectNear(nearest, c.nearest, c.what);
    }
    // A zero normal stays zero, and the circle draws down to its centre.
    const Circle flat(vector3df(1, 1, 1), vector3df(0, 0, 0), 3.f);
    EXPECT_EQ(flat.GetNormal(), vector3df(0, 0, 0));
    EXPECT_EQ(flat.PointAt(vector3df(1, 0, 0), 1.f), vector3df(1, 1, 1));
}

class SubtitlesTest : public kvtest::TempDataDirTest {
protected:
    ~SubtitlesTest() override { ClearSubtitles(); }
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem{new io::CFileSystem()};
};

TEST_F(SubtitlesTest, TextsComeAndGoWithThePlaybackTime) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/KR_TRAILER_SUB-en.srt",
                                  std::string("1\r\n00:00:01,000 --> 00:00:03,000\r\nThe first\r\nof two lines\r\n\r\n"
                                              "2\r\n00:00:04,000 --> 00:00:05,000\r\nThe second, without a blank line")));
    // Japanese is looked for first, then English.
    LoadSubtitles(*m_fileSystem, 5, "Skip the trailer now");
    EXPECT_STREQ(GetSkipText(), "Skip the traile");
    EXPECT_EQ(GetSubtitleTextToSet(500), nullptr);
    EXPECT_STREQ(GetSubtitleTextToSet(1000), "The first\r\nof two lines\r\n");
    EXPECT_STREQ(GetSubtitleTextToSet(2999), "The first\r\nof two lines\r\n");
    EXPECT_EQ(GetSubtitleTextToSet(3000), nullptr);
    EXPECT_STREQ(GetSubtitleTextToSet(4200), "The second, without a blank line");

    // The language's own file wins; a second load keeps only its entries.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/KR_TRAILER_SUB-ja.srt", std::string("1\n00:00:00,000 --> 00:00:09,000\nja\n\n")));
    LoadSubtitles(*m_fileSystem, 5, "");
    EXPECT_STREQ(GetSubtitleTextToSet(0), "ja\n");
    EXPECT_STREQ(GetSubtitleTextToSet(8000), "ja\n");
    EXPECT_EQ(GetSubtitleTextToSet(9000), nullptr);
    EXPECT_EQ(GetSubtitleTextToSet(10000), nullptr);
}

TEST_F(SubtitlesTest, LongTextsAndMissingFilesStayBounded) {
    // A text that would pass 254 characters drops the line that would
    // overflow it; a 300-character line comes in pieces of 255, so its
    // second piece is the one dropped.
    std::string file = "1\n00:00:00,000 --> 00:00:09,000\n" + std::string(200, 'a') + "\n" + std::string(100, 'b') +
                       "\n" + std::string(20, 'c') + "\n\n2\n00:00:10,000 --> 00:00:11,000\n" + std::string(300, 'd') +
                       "\n";
    ASSERT_TRUE(kvtest::writeFile("app/native/data/KR_TRAILER_SUB-en.srt", file));
    LoadSubtitles(*m_fileSystem, 0, "Skip");
    const char* first = GetSubtitleTextToSet(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first), std::string(200, 'a') + "\n" + std::string(20, 'c') + "\n");
    const char* second = GetSubtitleTextToSet(10000);
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(second), std::string(255, 'd'));

    ClearSubtitles();
    ASSERT_EQ(std::remove("app/native/data/KR_TRAILER_SUB-en.srt"), 0);
    LoadSubtitles(*m_fileSystem, 1, "Skip");
    EXPECT_EQ(GetSubtitleTextToSet(0), nullptr);
    EXPECT_STREQ(GetSkipText(), "Skip");

    int start = 0, end = 0;
    EXPECT_TRUE(GetSubtitleTimeInfo("01:02:03,004 --> 01:02:04,500\r\n", start, end));
    EXPECT_EQ(start, 3723004);
    EXPECT_EQ(end, 3724500);
    EXPECT_FALSE(GetSubtitleTimeInfo("12\n", start, end));
    EXPECT_FALSE(GetSubtitleTimeInfo("00:00:01,000 -> 00:00:02,000\n", start, end));
}

} // namespace
