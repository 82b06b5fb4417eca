/*
 * Checks that changes to a level's state show in the match hash and the text dump, and that the
 * local player's view of it stays out of the peer hash. SetUp builds a match with a way point, a
 * counting component and a frozen building for the test to change. The test takes a whole hash, a
 * peer hash and a dump as its base, then makes one change at a time, compares, and undoes it
 * before the next.
 */
#include "LevelMatchFixture.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IComponent.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Sync/CStateDump.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A trigger that counts down and keeps its count for the next tick.
class CountdownTrigger : public IComponent {
public:
    explicit CountdownTrigger(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return ECT_TRIGGER; }
    // Counts calls, not milliseconds: the elapsed time is ignored, so one call takes left from 30
    // to 29.
    void Update(int) override { --left; }
    void VisitState(IStateSink& sink) const override { sink.Int("left", left); }
    int left = 30;
};

// A level with a base way point, a trigger and the remembered image of an
// enemy building (player 2) on a 16 x 16 terrain.
class LevelStateTest : public LevelMatchFixture {
protected:
    void SetUp() override {
        LevelMatchFixture::SetUp();
        start();
        game->AddPlayer(2, 2, 1);
        std::vector<int> flags(16 * 16, 0);
        // Heights belong to tile corners, so a side of 16 tiles needs 17 of them.
        std::vector<float> heights(17 * 17, 0.f);
        float bounds[6] = {-1600, -1600, 0, 1600, 1600, 0};
        ASSERT_EQ(0, game->InitTerrain(16, 16, flags.data(), heights.data(), bounds));
        std::unique_ptr<CWayPointObject> point(new CWayPointObject);
        point->m_id = 40;
        point->m_baseLocation = true;
        point->m_team = 1;
        // Taken before the move below empties the unique_ptr; the test changes the way point
        // through it.
        wayPoint = point.get();
        level->GetMarkers().AddWayPoint(std::move(point));
        CGameObject* owner = new CGameObject();
        owner->SetID(9);
        trigger = new CountdownTrigger(owner);
        owner->AddComponent(trigger);
        level->AddObject(owner, false);

        SEntitySpawn spawn;
        spawn.ownerId = 2;
        spawn.halfSize = 150;
        building = game->m_entityManager->CreateEntity(700, spawn);
        building->m_visionTile = 3 + (4 << 4);
        image = new CGameObject();
        // The image carries the entity's own id, 700, which BindEntityObject then uses to tie the
        // two together.
        image->SetID(700);
        image->SetFreezable(true);
        image->EnableFreeze(true);
        image->SetFrozen(true);
        level->AddObject(image, true);
        level->BindEntityObject(700, image);
        level->AddFrozenObject(building);
        ASSERT_EQ(1u, level->GetFrozenObjects().size());
    }
    void TearDown() override {
        // As a member, this handle would otherwise live until the test object is destroyed, after
        // the fixture has torn the match down.
        building = ManagedPtr<Entity>();
        LevelMatchFixture::TearDown();
    }

    CWayPointObject* wayPoint = nullptr;
    CountdownTrigger* trigger = nullptr;
    ManagedPtr<Entity> building;
    CGameObject* image = nullptr;
};

// One change of each kind of level field: the hash and the dump name it;
// the remembered images, the local player's view, stay out of the peer hash.
TEST_F(LevelStateTest, LevelFieldsShowInTheHashAndTheDump) {
    const uint64_t whole = HashMatch(*game);
    const uint64_t peer = HashMatch(*game, IStateSink::VIEW_PEER);
    const std::string dump = DumpMatch(*game);
    const struct {
        const char* named;
        bool synced;
        // Called with 1 to make the change and with -1 to undo it. The way point ignores the sign
        // because a second toggle brings team 2 back to 1.
        std::function<void(int)> change;
    } cases[] = {
        {"level.wayPoint[0].team = 2", true, [&](int) { wayPoint->ToggleBaseTeam(); }},
        {"level.trigger[0].enabled = 0", true, [&](int d) { trigger->Enable(d < 0); }},
        {"level.trigger[0].left = 29", true, [&](int d) { trigger->left -= d; }},
        {"level.script.eventTextId = 1360", true,
         [&](int d) { level->SetEventText(d > 0 ? CLevel::VICTORY_TEXT_ID : 0, 0); }},
        {"level.script.perTickFunction = 3", true, [&](int d) { level->SetPerTickFunction(d > 0 ? 3 : -1); }},
        {"level.frozen[0].owner = 3", false,
         [&](int d) { level->GetFrozenObjects()[0]->owner += d; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        c.change(1);
        EXPECT_NE(whole, HashMatch(*game));
        // A synced field must alter the peer hash and a local one must not, so the two sides agree
        // in both kinds of case.
        EXPECT_EQ(!c.synced, peer == HashMatch(*game, IStateSink::VIEW_PEER));
        const std::string difference = CStateDump::FirstDifference(dump, DumpMatch(*game));
        EXPECT_NE(std::string::npos, difference.find(c.named)) << difference;
        c.change(-1);
        // An undo that left a trace would spoil the cases after it, since they compare with the
        // same base.
        EXPECT_EQ(whole, HashMatch(*game));
    }
}

} // namespace
