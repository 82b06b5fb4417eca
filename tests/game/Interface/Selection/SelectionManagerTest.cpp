// The selection manager's rules through a real match and database: what a
// tap or a rectangle does to the selection, the tap record the controller
// reads, groups, and the save block.
#include "SelectionMatchFixture.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Level/ILevelServices.h"
#include "support/CGameLogCapture.h"

namespace {

using quarn::core::line3df;
using quarn::core::vector3df;

typedef SelectionMatchTest SelectionManagerTest;

TEST_F(SelectionManagerTest, TapsAgainstTheCurrentSelection) {
    const ManagedPtr<Entity> own = Place(T_TANK, 1, 1000.f, 1000.f);
    const ManagedPtr<Entity> second = Place(T_TANK, 1, 1400.f, 1000.f);
    const ManagedPtr<Entity> enemy = Place(T_TANK, ENEMY, 2000.f, 1000.f);
    const ManagedPtr<Entity> ally = Place(T_TANK, ALLY, 2400.f, 1000.f);
    const unsigned touch = SelectionManager::FLAG_TOUCH_CONTROLS | SelectionManager::FLAG_SINGLE_TAP;

    // An enemy alone can be looked at.
    manager->SetFlags(touch);
    EXPECT_EQ(SelectionManager::RESULT_SELECTED, Apply(enemy));
    EXPECT_EQ(std::vector<int>{enemy->GetId()}, Ids());
    // An own unit replaces it.
    EXPECT_EQ(SelectionManager::RESULT_SELECTED, Apply(own));
    EXPECT_EQ(std::vector<int>{own->GetId()}, Ids());
    EXPECT_EQ(touch | SelectionManager::FLAG_OBJECT | SelectionManager::FLAG_OWN | SelectionManager::FLAG_ENEMY,
              manager->GetFlags());
    // With own units selected an enemy is their target: the selection stays.
    manager->SetFlags(touch);
    EXPECT_EQ(SelectionManager::RESULT_TARGET, Apply(enemy));
    EXPECT_EQ(std::vector<int>{own->GetId()}, Ids());
    EXPECT_EQ(touch | 0x2000u | 0x20000u, manager->GetFlags());
    EXPECT_EQ(SelectionManager::CLICK_OBJECT, manager->GetClickKind());
    EXPECT_EQ(enemy.get(), manager->GetClickedEntity().get());
    EXPECT_EQ(enemy->m_position, manager->GetClickPosition());
    // A tap on an ally replaces the selection; in a rectangle it is a target.
    manager->SetFlags(touch);
    EXPECT_EQ(SelectionManager::RESULT_SELECTED, Apply(ally));
    EXPECT_EQ(touch | 0x2000u | 0x80000u, manager->GetFlags());
    EXPECT_EQ(SelectionManager::RESULT_SELECTED, Apply(own));
    EXPECT_EQ(SelectionManager::RESULT_TARGET, Apply(ally, true));
    EXPECT_EQ(SelectionManager::RESULT_SELECTED, Apply(second, true));
    EXPECT_EQ((std::vector<int>{own->GetId(), second->GetId()}), Ids());

    // A cloaked enemy is not selected but its tap is recorded.
    enemy->m_stealthed = 1;
    manager->ClearLastSelection();
    Selection().Clear();
    EXPECT_EQ(SelectionManager::RESULT_NOTHING, Apply(enemy));
    EXPECT_TRUE(Selection().IsEmpty());
    EXPECT_EQ(SelectionManager::CLICK_OBJECT, manager->GetClickKind());
    EXPECT_EQ(enemy.get(), manager->GetClickedEntity().get());
    EXPECT_EQ(0x2000u | 0x20000u, manager->GetFlags());

    // Nothing under the tap is a ground tap along the ray.
    const line3df ray(vector3df(3000.f, 3000.f, 2000.f), vector3df(3000.f, 3000.f, -10.f));
    EXPECT_EQ(SelectionManager::RESULT_GROUND, manager->ApplySelection(ManagedPtr<Entity>(), vector3df(), &ray, false, -1));
    EXPECT_EQ(SelectionManager::CLICK_GROUND, manager->GetClickKind());
    EXPECT_FALSE(manager->GetClickedEntity());
    EXPECT_NEAR(3000.f, manager->GetClickPosition().X, 1e-3f);
    EXPECT_NEAR(3000.f, manager->GetClickPosition().Y, 1e-3f);
    EXPECT_TRUE(manager->GetFlags() & SelectionManager::FLAG_GROUND);
    // Without a ray the record is cleared.
    EXPECT_EQ(0, manager->ApplySelection(ManagedPtr<Entity>(), vector3df(), nullptr, false, -1));
    EXPECT_EQ(0u, manager->GetFlags());
    EXPECT_EQ(SelectionManager::CLICK_NONE, manager->GetClickKind());

    // A type filter keeps only own entities of the type.
    EXPECT_EQ(0, Apply(ally, true, T_TANK));
    EXPECT_EQ(0, Apply(Place(T_WORKER, 1, 500.f, 500.f), true, T_TANK));
    EXPECT_EQ(SelectionManager::RESULT_SELECTED, Apply(own, true, T_TANK));
    EXPECT_EQ(SelectionManager::KIND_TYPE, manager->GetLastSelectionKind());
    // Not selectable at all.
    EXPECT_EQ(0, Apply(Place(T_MINERAL, 0, 800.f, 800.f)));
}

// The priority rule of a rectangle, in every order the rectangle may report.
TEST_F(SelectionManagerTest, RectanglesKeepTheStrongestKind) {
    const ManagedPtr<Entity> worker = Place(T_WORKER, 1, 1000.f, 1000.f);
    const ManagedPtr<Entity> tankA = Place(T_TANK, 1, 1200.f, 1000.f);
    const ManagedPtr<Entity> tankB = Place(T_TANK, 1, 1400.f, 1000.f);
    const ManagedPtr<Entity> scout = Place(T_SCOUT, 1, 1600.f, 1000.f);
    const ManagedPtr<Entity> turret = Place(T_TURRET, 1, 1800.f, 1000.f);
    const struct {
        const char* what;
        std::vector<ManagedPtr<Entity>> order;
        std::vector<ManagedPtr<Entity>> kept;
    } cases[] = {
        {"worker first", {worker, tankA, tankB}, {tankA, tankB}},
        {"worker between", {tankA, worker, tankB}, {tankA, tankB}},
        {"worker last", {tankA, tankB, worker}, {tankA, tankB}},
        // "SameType": the type met first stays.
        {"scout after tanks", {tankA, tankB, scout}, {tankA, tankB}},
        {"scout first", {scout, tankA}, {scout, tankA}},
        // Not "Multiple": alone unless something stronger is there.
        {"turret after tanks", {tankA, turret}, {turret}},
        {"turret then worker", {turret, worker}, {turret}},
    };
    for (const auto& c : cases) {
        Selection().Clear();
        for (const ManagedPtr<Entity>& e : c.order)
            Apply(e, true);
        std::vector<int> expected;
        for (const ManagedPtr<Entity>& e : c.kept)
            expected.push_back(e->GetId());
        EXPECT_EQ(expected, Ids()) << c.what;
    }
}

TEST_F(SelectionManagerTest, GroupsStoreRecallAndStayExclusive) {
    const ManagedPtr<Entity> a = Place(T_TANK, 1, 1000.f, 1000.f);
    const ManagedPtr<Entity> b = Place(T_TANK, 1, 1200.f, 1000.f);
    const ManagedPtr<Entity> c = Place(T_WORKER, 1, 1400.f, 1000.f);
    const ManagedPtr<Entity> factory = Place(T_FACTORY, 1, 2000.f, 2000.f);
    const auto press = [this](int g) {
        manager->SetCurrentSelectionGroup(g);
        manager->SetCurrentSelectionGroup(-1);
    };
    // An empty group stores the selection (only living own units stay).
    Selection().SetIds({b->GetId(), a->GetId(), factory->GetId()});
    game->m_time = 5000;
    press(0);
    EXPECT_EQ((std::vector<int>{a->GetId(), b->GetId()}), manager->StoredGroup(0).GetIds());
    EXPECT_EQ(5000, manager->GetTimeLastGroup());
    // A unit put into group 2 leaves group 1.
    Selection().SetIds({b->GetId(), c->GetId()});
    press(1);
    EXPECT_EQ((std::vector<int>{b->GetId(), c->GetId()}), manager->StoredGroup(1).GetIds());
    EXPECT_EQ(std::vector<int>{a->GetId()}, manager->StoredGroup(0).GetIds());
    // Recalling group 1 later selects its units, minus one that changed owner.
    Selection().Clear();
    a->m_playerId = ENEMY;
    press(0);
    EXPECT_EQ(std::vector<int>{a->GetId()}, Ids());
    EXPECT_TRUE(manager->StoredGroup(0).IsEmpty());
    a->m_playerId = 1;
    press(1);
    EXPECT_EQ((std::vector<int>{b->GetId(), c->GetId()}), Ids());
    EXPECT_EQ(-1, manager->GetActiveGroup());
    // While a group is active a tap toggles its members.
    manager->SetCurrentSelectionGroup(1);
    EXPECT_EQ(manager->GetCurrentSelection(), manager->GetSelectionGroup(2));
    EXPECT_EQ(SelectionManager::RESULT_REMOVED, Apply(c));
    EXPECT_EQ(std::vector<int>{b->GetId()}, Ids());
    EXPECT_EQ(SelectionManager::RESULT_SELECTED, Apply(a));
    manager->SetCurrentSelectionGroup(-1);
    EXPECT_EQ((std::vector<int>{a->GetId(), b->GetId()}), manager->StoredGroup(1).GetIds());
}

TEST_F(SelectionManagerTest, TheSaveBlockRoundTrips) {
    const ManagedPtr<Entity> a = Place(T_TANK, 1, 1000.f, 1000.f);
    const ManagedPtr<Entity> b = Place(T_TANK, 1, 1200.f, 1000.f);
    const ManagedPtr<Entity> enemy = Place(T_TANK, ENEMY, 2000.f, 1000.f);
    Selection().SetIds({a->GetId()});
    manager->SetCurrentSelectionGroup(0);
    manager->SetCurrentSelectionGroup(-1);
    manager->StoredGroup(2).SetIds({b->GetId(), a->GetId()});
    manager->SetCurrentSelectionGroup(2);
    manager->SetFlags(0x1000100);
    EXPECT_EQ(SelectionManager::RESULT_TARGET, Apply(enemy));
    const Bytes bytes = Saved([this](RTSStream& out) { manager->Write(out); });

    SelectionManager read(*game);
    EntityList untouched(a->GetId());
    read.SetCurrentSelection(&untouched);
    {
        RTSStream in(RTSStream::MODE_READ, "section.svd");
        ASSERT_TRUE(read.Read(in));
    }
    read.PostLoadResolvePointers();
    EXPECT_EQ(manager->GetFlags(), read.GetFlags());
    EXPECT_EQ(2, read.GetActiveGroup());
    EXPECT_EQ(manager->GetLastSelectionKind(), read.GetLastSelectionKind());
    EXPECT_EQ(SelectionManager::CLICK_OBJECT, read.GetClickKind());
    EXPECT_EQ(enemy->m_position, read.GetClickPosition());
    EXPECT_EQ(enemy.get(), read.GetClickedEntity().get());
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(manager->StoredGroup(g).GetIds(), read.StoredGroup(g).GetIds()) << g;
    EXPECT_EQ(&untouched, read.GetCurrentSelection());
    EXPECT_EQ(std::vector<int>{a->GetId()}, untouched.GetIds());
    // The bytes that matter: flags, the active group, then the two kinds.
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(0x00u, bytes[0]);
    EXPECT_EQ(0x21u, bytes[1]);
    EXPECT_EQ(0x02u, bytes[4]);

    // A level without the selection side reads past the block.
    Saved([this](RTSStream& out) {
        out << quarn::u8(1);
        manager->Write(out);
        out << quarn::u8(0xEE);
    });
    {
        ILevelServices absent;
        RTSStream in(RTSStream::MODE_READ, "section.svd");
        EXPECT_TRUE(absent.LoadSelection(in));
        quarn::u8 mark = 0;
        in >> mark;
        EXPECT_EQ(0xEE, mark);
    }

    // Cut short: refused by name, nothing changed.
    kvtest::writeFile("data/short.svd", Bytes(bytes.begin(), bytes.end() - 3));
    SelectionManager other(*game);
    RTSStream in(RTSStream::MODE_READ, "short.svd");
    CGameLogCapture log;
    EXPECT_FALSE(other.Read(in));
    EXPECT_TRUE(log.contains("the selection is damaged or cut short", quarn::ELL_ERROR));
    EXPECT_EQ(-1, other.GetActiveGroup());
    EXPECT_EQ(0u, other.GetFlags());
}

} // namespace
