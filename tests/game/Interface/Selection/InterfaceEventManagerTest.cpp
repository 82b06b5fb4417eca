#include "Interface/Selection/InterfaceEventManager.h"

#include "Gameplay/Core/Database/SCommandEventTemplate.h"

#include <gtest/gtest.h>

namespace {

const unsigned OBJECT_TAP = 0x2000 | 0x100;
const unsigned GROUND_TAP = 0x1000 | 0x100;

TEST(InterfaceEventManager, EventsAreFiledByKeyWithTheEntitiesThatOfferThem) {
    SCommandEventTemplate attack, follow, move;
    InterfaceEventManager events;
    events.AddEvent(OBJECT_TAP, &attack, 7);
    events.AddEvent(OBJECT_TAP, &attack, 9);
    events.AddEvent(OBJECT_TAP, &attack, 7);
    events.AddEvent(OBJECT_TAP, &follow, 9);
    events.AddEvent(GROUND_TAP, &move, 7);
    EXPECT_EQ(3u, events.Count());

    // The touch-controls bit does not keep the object tap from matching.
    ASSERT_EQ(2, events.SearchEvent(OBJECT_TAP | 0x1000000));
    EntityList ids;
    EXPECT_EQ(&attack, events.GetNext(&ids));
    EXPECT_EQ((std::vector<int>{7, 9}), ids.GetIds());
    EXPECT_EQ(&follow, events.GetNext(&ids));
    EXPECT_EQ(std::vector<int>{9}, ids.GetIds());
    EXPECT_EQ(nullptr, events.GetNext(&ids));
    EXPECT_EQ(0, events.SearchEvent(0x100));

    // A null template blanks its key: one event filed, none found.
    events.AddEvent(GROUND_TAP, nullptr, 7);
    EXPECT_EQ(3u, events.Count());
    EXPECT_EQ(0, events.SearchEvent(GROUND_TAP));
    EXPECT_EQ(nullptr, events.GetNext(nullptr));

    // After Clear nothing is handed out until a search finds something.
    ASSERT_EQ(2, events.SearchEvent(OBJECT_TAP));
    events.Clear();
    EXPECT_EQ(nullptr, events.GetNext(nullptr));
    EXPECT_EQ(0, events.SearchEvent(OBJECT_TAP));
}

} // namespace
