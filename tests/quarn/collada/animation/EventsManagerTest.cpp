// Animation events: the keys crossed between two playback times, in order,
// across a wrap, and event times by name.

#include "quarn/collada/animation/CEventsManager.h"
#include "AnimationFixture.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "support/CCaptureLogger.h"
#include "writers/ColladaDbWriter.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;
using quarn::collada::CEventsManager;
using quarn::collada::STriggeredEvent;

namespace {

struct SEventsImage {
    SEventsImage(s32 format, const std::vector<u32>& times, const std::vector<std::vector<std::string>>& names) {
        kvwriters::ColladaDbWriter db;
        kvwriters::writeEventsTrack(db, format, times, names);
        bytes = db.build();
        container = res::CContainer::view(bytes.data(), static_cast<u32>(bytes.size()), "events.bdae", 0);
        if (container)
            image = collada::CDatabaseImage::create(container, 0);
    }
    collada::db::SEventsTrackRecord track() const { return image->getEventsTrack(); }

    std::vector<unsigned char> bytes;
    boost::intrusive_ptr<res::CContainer> container;
    boost::intrusive_ptr<collada::CDatabaseImage> image;
};

typedef kvtest::SEventLog SSeen;
typedef std::vector<std::string> Names;

} // namespace

TEST(EventsManager, ReportsTheKeysCrossedInOrderAndAcrossAWrap) {
    const SEventsImage db(4, {0, 100, 500}, {{"A"}, {"B"}, {"C"}});
    ASSERT_TRUE(db.image);
    SSeen seen;
    boost::intrusive_ptr<CEventsManager> m(new CEventsManager(db.track(), &SSeen::record, &seen), false);
    EXPECT_EQ(m->getLastKey(), -1);
    const struct {
        s32 previous, current;
        Names expected;
        s32 lastKey;
    } steps[] = {
        {0, 50, {"A@50"}, 0},
        {50, 100, {"B@0"}, 1},
        // One key alone is reported again.
        {100, 120, {"B@20"}, 1},
        {120, 600, {"C@100"}, 2},
        {50, 50, {}, 2},
        // Wrapped from 990 to 20: nothing at the tail, A at the head.
        {990, 20, {"A@20"}, 0},
    };
    for (const auto& s : steps) {
        m->onUpdate(s.previous, s.current, 0, 1000);
        EXPECT_EQ(seen.take(), s.expected) << s.previous << " -> " << s.current;
        EXPECT_EQ(m->getLastKey(), s.lastKey) << s.previous << " -> " << s.current;
    }
    // From last key 1, the key the previous update ended on is skipped.
    m->onUpdate(50, 100, 0, 1000);
    seen.take();
    m->onUpdate(100, 600, 0, 1000);
    EXPECT_EQ(seen.take(), (Names{"C@100"}));
    // The two-argument form: keys in (from, to], no memory.
    m->onUpdate(0, 500);
    EXPECT_EQ(seen.take(), (Names{"B@400", "C@0"}));
    EXPECT_EQ(m->getLastKey(), 2);
    // Without a callback nothing is reported and the last key stays.
    m->setCallback(0, 0);
    m->onUpdate(0, 50, 0, 1000);
    EXPECT_EQ(m->getLastKey(), 2);

    // A wrap whose tail holds keys reports them first, at the time playback
    // would have reached without the wrap.
    CEventsManager fresh(db.track(), &SSeen::record, &seen);
    fresh.onUpdate(450, 30, 0, 1000);
    EXPECT_EQ(seen.take(), (Names{"C@530", "A@30"}));
    EXPECT_EQ(fresh.getLastKey(), 0);
}

TEST(EventsManager, FrameKeysNamesAndListsOfSeveralEvents) {
    const SEventsImage frames(1, {3, 30}, {{"hit", "dust"}, {"land"}});
    ASSERT_TRUE(frames.image);
    SSeen seen;
    CEventsManager m(frames.track(), &SSeen::record, &seen);
    EXPECT_EQ(m.getEventTimeFromEventName("hit"), 100);
    EXPECT_EQ(m.getEventTimeFromEventName("land"), 999);
    EXPECT_EQ(m.getEventTimeFromEventName("Land"), -1);
    // 89 / 33.333332 < 3 <= 120 / 33.333332; both names in list order.
    m.onUpdate(90, 120, 0, 1000);
    EXPECT_EQ(seen.take(), (Names{"hit@20", "dust@20"}));

    // 16-bit frames; the last key carrying a name wins.
    const SEventsImage shorts(3, {0, 60, 300, 600, 900, 1200}, {{"a"}, {"b"}, {"x"}, {"c"}, {"d"}, {"x"}});
    ASSERT_TRUE(shorts.image);
    const CEventsManager named(shorts.track(), &SSeen::record, &seen);
    EXPECT_EQ(named.getEventTimeFromEventName("x"), 40000);
    EXPECT_EQ(named.getEventTimeFromEventName("b"), 1999);
}

TEST(EventsManager, TheDefaultCallbackLogsTwoLinesPerEvent) {
    CCaptureLogger log;
    STriggeredEvent e;
    e.delay = 0;
    e.name = "footstep";
    collada::FxEchoNotHandledEvents(e, 0);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_TRUE(log.contains("Event not handled", ELL_INFORMATION));
    EXPECT_EQ(log.entries()[1].text, "footstep");
}
