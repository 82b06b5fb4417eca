/*
 * Tests how alerts are stored, announced and raised, and how objective arrows follow entities and
 * are saved. The first group uses a bare history: a limited list, newest first, with a cursor for
 * stepping through it and a switch per type. The second sends alerts through the match and
 * compares what the host was told to show or play. The third lets entity and player updates raise
 * alerts themselves and checks their waiting times one millisecond either side of the limit where
 * it matters. The last covers the arrow list in memory and in a stream, including damaged data.
 */
#include "../Actions/ActionMatchFixture.h"

#include "support/TempDataDir.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Actions/ActionIdle.h"
#include "Gameplay/Core/Match/CAlertHistory.h"
#include "Gameplay/Core/Match/CObjectiveArrows.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Leaves entity and position at their defaults; the history tests tell entries apart by type and
// time.
SAlertEvent Alert(int type, int time) {
    SAlertEvent alert;
    alert.type = type;
    alert.time = time;
    return alert;
}

// --- The history's own rules.

TEST(AlertHistory, KeepsTheFortyNewestWithTheNewestFirst) {
    CAlertHistory history;
    // Record returns true while the list grows. The 41st call still stores its alert but returns
    // false, because the oldest one makes room for it.
    for (int i = 1; i <= 41; ++i)
        EXPECT_EQ(i <= 40, history.Record(Alert(ALERT_IDLE, i * 100))) << "alert " << i << " grows the history";
    ASSERT_EQ(40, history.GetCount());
    EXPECT_EQ(4100, history.GetEntry(0).time);
    EXPECT_EQ(200, history.GetEntry(39).time) << "the first alert fell out";
}

TEST(AlertHistory, MostRecentOfATypeIsTheLatestTimeAndTheFrontOfEqualTimes) {
    CAlertHistory history;
    SAlertEvent older = Alert(ALERT_NODE_LOW, 500);
    older.position.X = 1.f;
    SAlertEvent newer = Alert(ALERT_NODE_LOW, 500);
    // Both alerts are of time 500, so the position is the only thing that shows which one was
    // found.
    newer.position.X = 2.f;
    history.Record(Alert(ALERT_NODE_LOW, 0));
    history.Record(older);
    history.Record(Alert(ALERT_IDLE, 900));
    history.Record(newer);
    const SAlertEvent found = history.GetMostRecentOfType(ALERT_NODE_LOW);
    EXPECT_EQ(ALERT_NODE_LOW, found.type);
    EXPECT_EQ(2.f, found.position.X) << "of equal times the newer entry";
    EXPECT_EQ(900, history.GetMostRecentOfType(ALERT_IDLE).time);

    CAlertHistory atStart;
    atStart.Record(Alert(ALERT_IDLE, 0));
    // ALERT_NONE is the answer for nothing found. An alert stamped 0 gets it too, so callers
    // cannot rely on finding one raised at the very start.
    EXPECT_EQ(ALERT_NONE, atStart.GetMostRecentOfType(ALERT_IDLE).type) << "an alert of time 0 is never found";
    EXPECT_EQ(ALERT_NONE, atStart.GetMostRecentOfType(ALERT_ENERGY_LOW).type);
}

TEST(AlertHistory, ToggleWalksFromTheNewestAndWrapsAndRestartsOnANewAlert) {
    CAlertHistory history;
    EXPECT_EQ(ALERT_NONE, history.ToggleNext().type) << "empty history";
    for (int time : {100, 200, 300})
        history.Record(Alert(ALERT_IDLE, time));
    std::vector<int> walked;
    for (int i = 0; i < 4; ++i)
        walked.push_back(history.ToggleNext().time);
    // The fourth step wraps from the oldest entry back to the newest.
    EXPECT_EQ((std::vector<int>{300, 200, 100, 300}), walked);
    history.Record(Alert(ALERT_IDLE, 400));
    // The walk had just returned to 300; had it carried on from there, it would have missed the
    // new alert.
    EXPECT_EQ(400, history.ToggleNext().time);
}

TEST(AlertHistory, OnlyTypesOneToTenCanBeSwitched) {
    CAlertHistory history;
    // The calls for 0, 11 and -1 lie outside the switchable types and must change nothing, so
    // ALERT_NONE still reads as enabled.
    history.SetEnabled(0, false);
    history.SetEnabled(11, false);
    history.SetEnabled(-1, false);
    history.SetEnabled(ALERT_IDLE, false);
    EXPECT_TRUE(history.IsEnabled(ALERT_NONE));
    EXPECT_FALSE(history.IsEnabled(ALERT_IDLE));
    EXPECT_TRUE(history.IsEnabled(ALERT_ENERGY_DEPLETED));
    EXPECT_FALSE(history.IsEnabled(ALERT_TYPE_COUNT)) << "no switch beyond the table";
}

// --- Alerts in a match: recording and announcing.

class AlertMatchTest : public ActionMatchTest {
protected:
    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid(32);
        // Beyond the first minute, in which idle and low node alerts are held back, and not 0,
        // which the history would not find.
        game->m_time = 100000;
    }

    Game::AlertEvent AlertFor(int type, const ManagedPtr<Entity>& e) {
        Game::AlertEvent alert;
        alert.type = type;
        alert.entity = e;
        alert.time = game->m_time;
        // An alert without an entity is placed at the origin.
        alert.position = e ? e->m_position : quarn::core::vector3df(0.f, 0.f, 0.f);
        return alert;
    }
    // What the host saw after the alert.
    std::vector<std::string> Announced(const Game::AlertEvent& alert) {
        // Clears earlier entries, such as those from spawning, so the result holds this alert's
        // effects alone.
        host.Log().Clear();
        game->AddEvent(alert);
        return host.Log().Events();
    }
    // The text the host logs for a ping. In the cases below, kind 1 goes with attacks and kind 0
    // with the other alerts that ping.
    std::string Ping(int id, int kind) {
        return "minimap ping " + std::to_string(id) + " 0 0 kind " + std::to_string(kind) + " every 350 after 250 x2";
    }
};

TEST_F(AlertMatchTest, TypeAndVisibilityDecidePingSoundAndText) {
    const ManagedPtr<Entity> unit = Spawn(At(10, 10));
    const std::string indicator = "alert indicator 2000";
    const std::string signal = "pack sound sfx_under_attack_map_signal";
    // In the cases with a text, its id is the sound number plus 2193: sound 5 goes with text 2198
    // and sound 10 with 2203.
    const struct {
        int type;
        bool visible;
        std::vector<std::string> expected;
    } cases[] = {
        // Seen base under attack: recorded, nothing announced.
        {ALERT_BASE_UNDER_ATTACK, true, {indicator}},
        {ALERT_BASE_UNDER_ATTACK, false, {indicator, Ping(unit->m_id, 1), signal, "alert sound 5", "event text 2198 for 4000"}},
        {ALERT_FORCES_UNDER_ATTACK, false, {indicator, Ping(unit->m_id, 1), signal, "alert sound 4", "event text 2197 for 4000"}},
        {ALERT_BUILDING_COMPLETE, true, {indicator}},
        // Research, node low and energy low never ping and always speak.
        {ALERT_RESEARCH_COMPLETE, false, {indicator, "alert sound 3", "event text 2196 for 4000"}},
        {ALERT_NODE_LOW, true, {indicator, "alert sound 6", "event text 2199 for 4000"}},
        {ALERT_ENERGY_LOW, false, {indicator, "alert sound 8", "event text 2201 for 4000"}},
        // The others ping when hidden and always speak; a spawned unit has no text.
        {ALERT_IDLE, true, {indicator, "alert sound 10", "event text 2203 for 4000"}},
        {ALERT_IDLE, false, {indicator, Ping(unit->m_id, 0), signal, "alert sound 10", "event text 2203 for 4000"}},
        {ALERT_NODE_DEPLETED, false, {indicator, Ping(unit->m_id, 0), signal, "alert sound 7", "event text 2200 for 4000"}},
        {ALERT_UNIT_SPAWNED, true, {indicator, "alert sound 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + (c.visible ? " seen" : " hidden"));
        // Starts each case from an empty history, so that the count of 1 below proves this alert
        // was recorded even if nothing was announced.
        game->m_alerts.Clear();
        unit->m_visible = c.visible ? 1 : 0;
        EXPECT_EQ(c.expected, Announced(AlertFor(c.type, unit)));
        EXPECT_EQ(1, game->m_alerts.GetCount());
    }
}

TEST_F(AlertMatchTest, SwitchedOffCinematicAndFullHistories) {
    const ManagedPtr<Entity> unit = Spawn(At(10, 10));
    // A switched off type is dropped before it is recorded, unlike an alert during a cinematic,
    // which is stored without sound or text.
    game->SetEventOnOff(ALERT_IDLE, false);
    EXPECT_TRUE(Announced(AlertFor(ALERT_IDLE, unit)).empty());
    host.alertsDisabled = true;
    EXPECT_TRUE(Announced(AlertFor(ALERT_NODE_LOW, unit)).empty());
    EXPECT_EQ(0, game->m_alerts.GetCount()) << "no trace of either";
    host.alertsDisabled = false;

    host.cinematic = true;
    EXPECT_EQ(std::vector<std::string>{"alert indicator 2000"}, Announced(AlertFor(ALERT_NODE_LOW, unit)));
    EXPECT_EQ(1, game->m_alerts.GetCount()) << "recorded silently";
    host.cinematic = false;

    // Starts at 1 because the cinematic alert is already stored; 39 more fill the 40 places.
    for (int i = 1; i < CAlertHistory::CAPACITY; ++i)
        game->AddEvent(AlertFor(ALERT_NODE_LOW, unit));
    const std::vector<std::string> spoken = {"alert sound 6", "event text 2199 for 4000"};
    // The alert still speaks. Only the indicator is missing, since the list no longer grows.
    EXPECT_EQ(spoken, Announced(AlertFor(ALERT_NODE_LOW, unit)))
        << "a full history no longer restarts the indicator";
    EXPECT_EQ(CAlertHistory::CAPACITY, game->m_alerts.GetCount());
}

// The seams the production orders use reach the match's history.
TEST_F(AlertMatchTest, HostAlertsOfTheOrdersEnterTheMatchHistory) {
    const ManagedPtr<Entity> building = Spawn(At(4, 4), 1, (1u << EEK_BUILDING));
    // The host is given an id, whereas the stored alert is expected to hold the entity itself.
    host.AddAlert(ALERT_RESEARCH_COMPLETE, building->m_id, game->m_time, building->m_position);
    const Game::AlertEvent found = game->GetMostRecentEventOfType(ALERT_RESEARCH_COMPLETE);
    EXPECT_EQ(building.get(), found.entity.get());
    EXPECT_EQ(game->m_time, found.time);
    EXPECT_EQ(found.time, game->ToggleNextEvent().time);
}

// --- The alerts the entity and player updates raise.

class RaisedAlertTest : public AlertMatchTest {
protected:
    const quarn::u32 kWorker = (1u << EEK_UNIT) | (1u << EEK_WORKER);

    // The unit's idle order after its first tick gave it one.
    ActionIdle& IdleOf(const ManagedPtr<Entity>& unit) {
        // A fresh unit has no order yet, and one tick gives it the idle order.
        if (unit->m_actions.empty())
            Tick();
        // The cast is unchecked, so the unit's last order must be an idle one; do not use this on
        // a unit that was given other work.
        return *static_cast<ActionIdle*>(unit->m_actions.back());
    }
    int CountOf(int type) const {
        int n = 0;
        for (int i = 0; i < game->m_alerts.GetCount(); ++i)
            n += game->m_alerts.GetEntry(i).type == type;
        return n;
    }
};

TEST_F(RaisedAlertTest, AnIdleLocalWorkerAlertsAfterThirtySecondsAtMostEveryForty) {
    const ManagedPtr<Entity> worker = Spawn(At(10, 10), 1, kWorker);
    const ManagedPtr<Entity> theirs = Spawn(At(20, 20), 2, kWorker);
    const ManagedPtr<Entity> fighter = Spawn(At(14, 10), 1);
    // All three are past the 30 s limit, so the owner and the worker kind alone decide who alerts.
    for (const ManagedPtr<Entity>* unit : {&worker, &theirs, &fighter})
        IdleOf(*unit).SetIdleTime(30001);

    game->m_time = 60000;
    // Exactly 60000 is still refused; the limit has to be passed, not just reached.
    Tick();
    EXPECT_EQ(0, CountOf(ALERT_IDLE)) << "not in the first minute";
    game->m_time = 60066;
    Tick();
    ASSERT_EQ(1, CountOf(ALERT_IDLE));
    EXPECT_EQ(worker.get(), game->GetMostRecentEventOfType(ALERT_IDLE).entity.get());
    // The alert sets the idle time to 0 before the order runs in the same tick, and that run adds
    // its 66 ms.
    EXPECT_EQ(66, IdleOf(worker).GetIdleTime()) << "restarted, then the order's run";
    EXPECT_GT(IdleOf(theirs).GetIdleTime(), 30001) << "another player's worker";

    // The first alert restarted the idle time, so it is raised again; what is left to test is the
    // wait between alerts.
    IdleOf(worker).SetIdleTime(30001);
    game->m_time = 60066 + 40000;
    Tick();
    EXPECT_EQ(1, CountOf(ALERT_IDLE)) << "40 s after the last one is not yet more than 40 s";
    game->m_time += 1;
    Tick();
    EXPECT_EQ(2, CountOf(ALERT_IDLE));
}

// The device's own alerts restart the idle time on this peer only; the
// peer hash leaves it out, the whole view keeps it.
TEST_F(RaisedAlertTest, TheIdleTimeIsNoPartOfThePeerHash) {
    const ManagedPtr<Entity> worker = Spawn(At(10, 10), 1, kWorker);
    IdleOf(worker).SetIdleTime(1000);
    const uint64_t peer = HashMatch(*game, IStateSink::VIEW_PEER);
    const uint64_t whole = HashMatch(*game, IStateSink::VIEW_WHOLE);
    IdleOf(worker).SetIdleTime(0);
    EXPECT_EQ(peer, HashMatch(*game, IStateSink::VIEW_PEER));
    EXPECT_NE(whole, HashMatch(*game, IStateSink::VIEW_WHOLE));
}

TEST_F(RaisedAlertTest, AttackedUnitsAndBuildingsAlertAtMostEveryTwentySeconds) {
    const ManagedPtr<Entity> enemy = Spawn(At(20, 20), 2);
    const ManagedPtr<Entity> hit = Spawn(At(10, 10), 1);
    const ManagedPtr<Entity> calm = Spawn(At(12, 10), 1);
    const ManagedPtr<Entity> base = Spawn(At(4, 4), 1, 1u << EEK_BUILDING);
    const ManagedPtr<Entity> theirs = Spawn(At(24, 24), 2);
    // Two units and a building are marked as attacked. The last is player 2's, hit by player 1's
    // unit, and must not alert the local player.
    for (const ManagedPtr<Entity>* e : {&hit, &base, &theirs}) {
        (*e)->m_lastAggressor = (e == &theirs) ? hit : enemy;
        (*e)->m_aggressionTimer = 1;
    }
    // A running timer without an aggressor, which must not count as an attack.
    calm->m_aggressionTimer = 2000;
    Player(1).Update(*game, 66);
    Player(2).Update(*game, 66);
    // One alert although both hit and theirs were attacked, and the building's alert does not hold
    // this one back: the two types wait separately.
    EXPECT_EQ(1, CountOf(ALERT_FORCES_UNDER_ATTACK));
    EXPECT_EQ(hit.get(), game->GetMostRecentEventOfType(ALERT_FORCES_UNDER_ATTACK).entity.get());
    EXPECT_EQ(base.get(), game->GetMostRecentEventOfType(ALERT_BASE_UNDER_ATTACK).entity.get());

    // Exactly 20000 ms after the first alert is still too early; the one millisecond added below
    // is what lets the next through.
    game->m_time += 20000;
    Player(1).Update(*game, 66);
    EXPECT_EQ(1, CountOf(ALERT_FORCES_UNDER_ATTACK));
    game->m_time += 1;
    Player(1).Update(*game, 66);
    EXPECT_EQ(2, CountOf(ALERT_FORCES_UNDER_ATTACK));
    EXPECT_EQ(2, CountOf(ALERT_BASE_UNDER_ATTACK));
}

// A refinery of capacity 0 has room for 3 gatherers: one gatherer (2 < 3)
// is a low node, two are not; the field running out is a depleted node.
TEST_F(RaisedAlertTest, SourcesWithRoomAndExhaustedSourcesAlertTheLocalPlayer) {
    const quarn::u32 refineryKinds = (1u << EEK_BUILDING) | (1u << EEK_GATHERING_BUILDING);
    const ManagedPtr<Entity> field = Spawn(At(8, 8), 0, 1u << EEK_RESOURCE);
    field->m_health = 1000.f;
    const ManagedPtr<Entity> refinery = Spawn(At(6, 6), 1, refineryKinds);
    refinery->m_attached = field;
    // The number of entries is the number of gatherers inside: twice two is 4, which is not below
    // 3, so the node is not low.
    refinery->m_storedWorkerHealth = {10, 10};
    GamePlayer& p = Player(1);
    // Makes the source check due in the next update. It is zeroed again before each later update,
    // so that a missing alert is due to the rule under test and not to the timer.
    p.mineralTimer = 0;
    p.Update(*game, 66);
    EXPECT_EQ(0, CountOf(ALERT_NODE_LOW)) << "two gatherers fill three places' half";

    refinery->m_storedWorkerHealth = {10};
    p.mineralTimer = 0;
    game->m_time = 60000;
    p.Update(*game, 66);
    EXPECT_EQ(0, CountOf(ALERT_NODE_LOW)) << "not in the first minute";
    p.mineralTimer = 0;
    game->m_time = 60001;
    p.Update(*game, 66);
    ASSERT_EQ(1, CountOf(ALERT_NODE_LOW));
    EXPECT_EQ(refinery.get(), game->GetMostRecentEventOfType(ALERT_NODE_LOW).entity.get());
    p.mineralTimer = 0;
    // Exactly 90 s after the last alert, which is not yet enough for another.
    game->m_time += 90000;
    p.Update(*game, 66);
    EXPECT_EQ(1, CountOf(ALERT_NODE_LOW)) << "at most every 90 s";

    field->m_health = 1.f;
    p.mineralTimer = 0;
    p.Update(*game, 66);
    EXPECT_EQ(1, CountOf(ALERT_NODE_DEPLETED));
    // A field that runs out counts as a depleted node, not as depleted energy.
    EXPECT_EQ(0, CountOf(ALERT_ENERGY_DEPLETED));
}

// --- Objective arrows.

class ObjectiveArrowTest : public AlertMatchTest {
protected:
    kvtest::TempDataDir dir;
};

TEST_F(ObjectiveArrowTest, ArrowsAreAddedOncePerIdFollowTheirEntityAndGoWithIt) {
    const ManagedPtr<Entity> unit = Spawn(At(10, 10));
    CObjectiveArrows& arrows = game->m_objectiveArrows;
    SObjectiveArrow follow;
    // The position is left unset on purpose: Follow has to fill it in from the entity with this
    // id.
    follow.id = unit->m_id;
    follow.kind = 3;
    follow.followsEntity = 1;
    SObjectiveArrow fixed;
    fixed.id = 77;
    fixed.kind = 9;
    fixed.position = quarn::core::vector3df(5.f, 6.f, 7.f);
    EXPECT_TRUE(arrows.Add(follow));
    EXPECT_TRUE(arrows.Add(fixed));
    SObjectiveArrow again = fixed;
    again.kind = 1;
    // A second arrow of the same id is refused and the first stays unchanged, which is why kind 9
    // is still found below.
    EXPECT_FALSE(arrows.Add(again));
    EXPECT_EQ(9, arrows.Find(77)->kind);

    EXPECT_EQ(0, arrows.Follow(*game->m_entityManager));
    EXPECT_EQ(unit->m_position, arrows.Find(unit->m_id)->position);
    unit->DestroyEntity(*game->m_entityManager);
    // Follow returns how many arrows it dropped: 0 while the unit lived, 1 once it is gone. The
    // fixed arrow, 77, depends on no entity and stays.
    EXPECT_EQ(1, arrows.Follow(*game->m_entityManager));
    ASSERT_EQ(1u, arrows.GetArrows().size());
    EXPECT_EQ(77, arrows.GetArrows()[0].id);
    EXPECT_EQ(1, arrows.Remove(77));
    EXPECT_TRUE(arrows.GetArrows().empty());
}

TEST_F(ObjectiveArrowTest, SavedArrowsRoundTripInTheirLayout) {
    CObjectiveArrows arrows;
    SObjectiveArrow a;
    a.id = 16001;
    a.kind = 13;
    a.followsEntity = 1;
    a.position = quarn::core::vector3df(1.5f, -2.f, 3.f);
    SObjectiveArrow b;
    b.id = 8;
    b.kind = 0;
    b.position = quarn::core::vector3df(100.f, 200.f, 0.f);
    arrows.Add(a);
    arrows.Add(b);
    {
        RTSStream out(RTSStream::MODE_WRITE, "arrows.svd");
        // One odd byte in front moves the arrows off a four-byte boundary, so that the padding
        // before the count shows in the file.
        out << quarn::u8(0xAB);
        arrows.WriteObjectiveArrows(out);
        out << quarn::u8(0xCD);
        ASSERT_TRUE(out.Close());
    }
    const std::vector<unsigned char> file = kvtest::readFile("data/arrows.svd");
    // The first byte with its padding, the count, two arrows of 24 bytes and the closing byte make
    // 57. An arrow is id 4, kind 4, flag 1, padding 3 and position 12.
    ASSERT_EQ(size_t(4 + 4 + 2 * 24 + 1), file.size());
    // The count after three pad bytes, then the first arrow's id, kind and flag.
    EXPECT_EQ((std::vector<unsigned char>{0xAB, 0, 0, 0, 2, 0, 0, 0, 0x81, 0x3E, 0, 0, 13, 0, 0, 0, 1}),
              std::vector<unsigned char>(file.begin(), file.begin() + 17));
    EXPECT_EQ(0xCD, file.back());

    RTSStream in(RTSStream::MODE_READ, "arrows.svd");
    quarn::u8 before = 0, after = 0;
    CObjectiveArrows read;
    in >> before;
    ASSERT_TRUE(read.ReadObjectiveArrows(in));
    in >> after;
    EXPECT_FALSE(in.HasError());
    // Reading the closing byte correctly proves that the reader used up exactly as many bytes as
    // the writer produced.
    EXPECT_EQ(0xCD, after);
    ASSERT_EQ(2u, read.GetArrows().size());
    EXPECT_EQ(16001, read.GetArrows()[0].id);
    EXPECT_EQ(13, read.GetArrows()[0].kind);
    EXPECT_EQ(1, read.GetArrows()[0].followsEntity);
    EXPECT_EQ(a.position, read.GetArrows()[0].position);
    EXPECT_EQ(b.position, read.GetArrows()[1].position);
}

TEST_F(ObjectiveArrowTest, DamagedSavedArrowsAreRefusedAndTheArrowsKept) {
    // Captures nothing, so that it converts to the plain function pointer the cases take. They
    // cannot capture it themselves, being function pointers too, and get it as a parameter.
    const auto arrow = [](RTSStream& out, quarn::u32 id, quarn::u32 kind) {
        out << id << kind << quarn::u8(0) << quarn::core::vector3df(1.f, 2.f, 3.f);
    };
    const struct {
        const char* name;
        void (*write)(RTSStream&, void (*)(RTSStream&, quarn::u32, quarn::u32));
    } cases[] = {
        {"a count beyond the file", [](RTSStream& out, void (*one)(RTSStream&, quarn::u32, quarn::u32)) {
             // The count promises far more arrows than the single one that follows.
             out << quarn::u32(0x7FFFFFFF);
             one(out, 1, 0);
         }},
        {"a kind outside the atlas", [](RTSStream& out, void (*one)(RTSStream&, quarn::u32, quarn::u32)) {
             out << quarn::u32(2);
             one(out, 1, 0);
             // Kind 13 is accepted in the round trip above, so 14 is the first one refused. The
             // valid arrow before it must not be loaded either.
             one(out, 2, 14);
         }},
        {"a repeated id", [](RTSStream& out, void (*one)(RTSStream&, quarn::u32, quarn::u32)) {
             out << quarn::u32(2);
             one(out, 4, 1);
             one(out, 4, 2);
         }},
        {"a cut arrow", [](RTSStream& out, void (*)(RTSStream&, quarn::u32, quarn::u32)) {
             // Ends after the first arrow's id, with its kind, flag and position missing.
             out << quarn::u32(1) << quarn::u32(5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RTSStream out(RTSStream::MODE_WRITE, "bad.svd");
            c.write(out, arrow);
            ASSERT_TRUE(out.Close());
        }
        CObjectiveArrows arrows;
        SObjectiveArrow kept;
        // An arrow from before the load, used to show that a failed read leaves the list as it
        // was.
        kept.id = 99;
        arrows.Add(kept);
        RTSStream in(RTSStream::MODE_READ, "bad.svd");
        EXPECT_FALSE(arrows.ReadObjectiveArrows(in));
        // The failure must also stay on the stream, so that whoever reads on from it can see it.
        EXPECT_TRUE(in.HasError());
        ASSERT_EQ(1u, arrows.GetArrows().size());
        EXPECT_EQ(99, arrows.GetArrows()[0].id);
    }
}

} // namespace
