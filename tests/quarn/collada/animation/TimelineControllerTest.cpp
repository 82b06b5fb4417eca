// The timeline controller: stepping by the clock, wrapping, stopping, clips.

#include "quarn/collada/animation/CTimelineController.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "writers/ColladaDbWriter.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <vector>

using namespace quarn;
using quarn::collada::CTimelineController;

namespace {

struct SEnds {
    int calls = 0;
    static void count(CTimelineController*, void* user) { ++static_cast<SEnds*>(user)->calls; }
};

boost::intrusive_ptr<CTimelineController> controllerOver(s32 start, s32 end, bool loop, SEnds* ends) {
    boost::intrusive_ptr<CTimelineController> c(new CTimelineController(), false);
    c->setRange(start, end, true);
    c->setLoop(loop);
    c->setEndCallback(&SEnds::count, ends);
    return c;
}

} // namespace

TEST(TimelineController, PlaysLoopsAndStopsByTheClock) {
    // Clock times (ms) and the times and end calls expected after each.
    struct SStep {
        s32 clock, time, endCalls;
    };
    const struct {
        const char* name;
        bool loop;
        f32 scale;
        std::vector<SStep> steps;
    } cases[] = {
        // The first update only takes the clock; 6300 passes the end and wraps to 300.
        {"loop", true, 1.0f, {{5000, 0, 0}, {5400, 400, 0}, {6300, 300, 1}, {6500, 500, 1}}},
        // Without loop it holds the end and reports it once.
        {"once", false, 1.0f, {{5000, 0, 0}, {5400, 400, 0}, {6300, 1000, 1}, {6500, 1000, 1}}},
        {"double speed", true, 2.0f, {{0, 0, 0}, {100, 200, 0}, {200, 400, 0}}},
        // A clock that goes backwards at scale 1 plays backwards: 400 - 500 wraps below the start.
        {"clock backwards", true, 1.0f, {{1000, 0, 0}, {1400, 400, 0}, {900, 899, 1}}},
    };
    for (const auto& c : cases) {
        SEnds ends;
        const boost::intrusive_ptr<CTimelineController> t = controllerOver(0, 1000, c.loop, &ends);
        t->setScale(c.scale);
        for (const SStep& s : c.steps) {
            t->update(s.clock);
            EXPECT_EQ(t->getTime(), s.time) << c.name << " at clock " << s.clock;
            EXPECT_EQ(ends.calls, s.endCalls) << c.name << " at clock " << s.clock;
        }
    }
}

TEST(TimelineController, SinglePrecisionTruncationOfThePublishedTime) {
    // Backwards from 200 by 300 ms: position -0.1 wraps to 0.9 s, which lies
    // just below 900 ms in single precision.
    SEnds ends;
    boost::intrusive_ptr<CTimelineController> t = controllerOver(0, 1000, true, &ends);
    t->setScale(-1.0f);
    t->jumpTo(200);
    t->update(10000);
    t->update(10300);
    EXPECT_EQ(t->getTime(), 899);
    EXPECT_EQ(ends.calls, 1);

    // A jump publishes the time given, the next update its truncation.
    const struct {
        s32 jump, read;
    } jumps[] = {{251, 250}, {253, 252}, {502, 501}, {506, 505}, {250, 250}};
    for (const auto& j : jumps) {
        t = controllerOver(0, 1000, true, &ends);
        t->jumpTo(j.jump);
        EXPECT_EQ(t->getTime(), j.jump);
        t->update(777);
        t->update(777);
        EXPECT_EQ(t->getTime(), j.read) << j.jump;
    }
}

TEST(TimelineController, StepsStayExactAfterHoursOfPlay) {
    // Ten hours into the clock, a 16 ms frame still advances 16 ms: kept in
    // float seconds the clock would move in steps of 2 ms.
    SEnds ends;
    const boost::intrusive_ptr<CTimelineController> t = controllerOver(0, 100000, true, &ends);
    const s32 tenHours = 10 * 3600 * 1000;
    t->update(tenHours);
    for (s32 frame = 1; frame <= 100; ++frame)
        t->update(tenHours + 16 * frame);
    EXPECT_EQ(t->getTime(), 1600);
}

TEST(TimelineController, JumpBeyondTheEndAndEmptyRanges) {
    SEnds ends;
    boost::intrusive_ptr<CTimelineController> t = controllerOver(0, 1000, false, &ends);
    t->jumpTo(1500);
    t->update(50);
    EXPECT_EQ(t->getTime(), 1000);
    EXPECT_EQ(ends.calls, 1);

    // A range of no length holds its start, calling the end on every pass.
    ends.calls = 0;
    t = controllerOver(300, 300, true, &ends);
    t->update(0);
    t->update(40);
    t->update(80);
    EXPECT_EQ(t->getTime(), 300);
    EXPECT_EQ(ends.calls, 2);
}

TEST(TimelineController, ClipsOfADatabase) {
    kvwriters::ColladaDbWriter db;
    kvwriters::writeClips(db, {{"walk", 0, 1000}, {"run", 1000, 2500}}, {"all", 0, 2500});
    const std::vector<unsigned char> bytes = db.build();
    const boost::intrusive_ptr<res::CContainer> container =
        res::CContainer::view(bytes.data(), static_cast<u32>(bytes.size()), "clips.bdae", 0);
    ASSERT_TRUE(container);
    const boost::intrusive_ptr<collada::CDatabaseImage> image = collada::CDatabaseImage::create(container, 0);
    ASSERT_TRUE(image);

    CTimelineController t;
    EXPECT_EQ(t.getClipCount(), 0);
    EXPECT_EQ(t.getClipIndex("walk"), -1);
    t.setClipLibrary(image->getLibrary(collada::db::EL_CLIPS));
    ASSERT_EQ(t.getClipCount(), 2);
    EXPECT_EQ(t.setClip("RUN"), 1);
    EXPECT_EQ(t.setClip("swim"), -1);
    t.setClip(2);
    EXPECT_EQ(t.getCurrentClipIndex(), 1);
    EXPECT_STREQ(t.getClipName(1), "run");
    EXPECT_EQ(t.getTime(), 1000);
    EXPECT_EQ(t.getRangeStart(), 1000);
    EXPECT_EQ(t.getRangeEnd(), 2500);
    EXPECT_EQ(t.getCurrentClipLength(), 1500);
    // The range stays the clip's; the jump goes to its start.
    t.update(0);
    t.update(700);
    EXPECT_EQ(t.getTime(), 1700);
    t.setRange(100, 200, true);
    EXPECT_EQ(t.getRangeStart(), 1000);
    EXPECT_EQ(t.getRangeEnd(), 2500);
    EXPECT_EQ(t.getTime(), 1000);
    t.update(5000);
    t.update(6600);
    EXPECT_EQ(t.getTime(), 1100);
}
