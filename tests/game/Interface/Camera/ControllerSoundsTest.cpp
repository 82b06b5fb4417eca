// The controller's sounds on a match: the acknowledgement of a selection, a
// command and a spawn (the entity's own voice or a positioned event), the
// most important entity of the selection when none is named, and the
// alert and error labels of the local player's race.
#include "Interface/Camera/CPlayerController.h"
#include "Interface/Camera/IControllerSounds.h"

#include "game/Gameplay/Core/Actions/ActionMatchFixture.h"

#include "Application/Input/EventManager.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/IEntitySounds.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"

#include <string>
#include <vector>

namespace kvcamera {
namespace {

// Serves both sides of the sound path: the controller gets it as IControllerSounds, the entity
// manager as IEntitySounds. Both write to one list, so the prefix (flat, event or voice) tells
// which route a label took, and the order across the routes is kept.
class CRecordingSounds : public IControllerSounds, public IEntitySounds {
public:
    void Play(const char* label) override { heard.push_back(std::string("flat ") + label); }
    void PlayPositioned(const char* label, const quarn::core::vector3df&) override {
        heard.push_back(std::string("event ") + label);
    }
    // The entities' voices; one handle per voice, never still playing.
    int PlayEvent(const char* name, const quarn::core::vector3df&) override {
        heard.push_back(std::string("voice ") + name);
        // The size after the push, so the first voice gets 1 and zero is not handed out; the count
        // starts again once take() has emptied the list.
        return int(heard.size());
    }
    // Every name exists here, so a silence that a test expects cannot come from a missing event.
    bool ExistsEvent(const char*) const override { return true; }
    bool IsPlaying(int) const override { return false; }
    void Stop(int) override {}
    void Pause(int) override {}
    void Resume(int) override {}
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // The swap leaves the list empty, so each check sees just the labels heard since the one
        // before.
        out.swap(heard);
        return out;
    }
    std::vector<std::string> heard;
};

class ControllerSoundsTest : public ActionMatchTest {
protected:
    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid();
        RaceProps race;
        // The race's name goes into the alert labels in lower case: "Humans" gives
        // sfx_humans_alert_idle.
        race.name = "Humans";
        ASSERT_NE(nullptr, game->GetDatabase());
        game->GetDatabase()->Tech().AddRace(race);
        game->m_entityManager->SetSounds(&sounds);
        tank.typeName = "Tank";
        tank.typeId = 4;
        tank.importance = 3;
        // Copied before the name and id are changed, so both templates have importance 3 and their
        // ids, 4 against 2, decide between them.
        scout = tank;
        scout.typeName = "Scout";
        scout.typeId = 2;
        controller.reset(new CPlayerController(false, 0, &bus));
        controller->SetSounds(&sounds);
    }
    void TearDown() override {
        // The entity manager and the controller let go of the sounds while the match still stands;
        // the base's TearDown comes last.
        game->m_entityManager->SetSounds(nullptr);
        controller.reset();
        ActionMatchTest::TearDown();
    }
    // Hands the match the address of the fixture's own list, which lives as long as the test; a
    // later call refills that same list.
    void select(std::initializer_list<int> ids) {
        selection.SetIds(std::vector<int>(ids));
        game->m_selection->SetCurrentSelection(&selection);
    }

    EventManager bus;
    CRecordingSounds sounds;
    UnitProps tank, scout;
    EntityList selection;
    std::unique_ptr<CPlayerController> controller;
};

TEST_F(ControllerSoundsTest, AcknowledgementsByKind) {
    ManagedPtr<Entity> own = Spawn(At(2, 2), 1, 1u << EEK_UNIT, &tank);
    // Shares the tank's template with the first unit, so its generic label comes from its side and
    // not from its type.
    ManagedPtr<Entity> enemy = Spawn(At(5, 5), 2, 1u << EEK_UNIT, &tank);
    // A label is sfx_, the type's name and the kind, in lower case: "Tank" and "Selection" give
    // sfx_tank_selection. A spawn is heard even from an unseen unit, an attack only from a visible
    // one.
    struct Case {
        const char* kind;
        ManagedPtr<Entity> entity;
        bool visible;
        std::vector<std::string> heard;
    } cases[] = {
        {"Selection", own, true, {"voice sfx_tank_selection"}},
        {"Command", own, true, {"voice sfx_tank_command"}},
        {"Spawn", own, false, {"event sfx_tank_spawn"}},
        {"Attack", own, true, {"event sfx_tank_attack"}},
        {"Attack", own, false, {}},
        {"Selection", enemy, true, {"voice sfx_generic_select"}},
    };
    for (Case& c : cases) {
        // Set for each row because the rows share one unit: the spawn row leaves it unseen, and
        // the attack after it needs it visible again.
        c.entity->m_visible = c.visible ? 1 : 0;
        controller->PlayCommandSound(c.kind, c.entity);
        EXPECT_EQ(c.heard, sounds.take()) << c.kind;
    }
    // A prop that is none of the kinds says nothing.
    ManagedPtr<Entity> resource = Spawn(At(7, 7), 1, 1u << EEK_RESOURCE, &tank);
    controller->PlayCommandSound("Selection", resource);
    EXPECT_TRUE(sounds.take().empty());
}

TEST_F(ControllerSoundsTest, TheSelectionsMostImportantEntitySpeaks) {
    ManagedPtr<Entity> a = Spawn(At(1, 1), 1, 1u << EEK_UNIT, &scout);
    // The tank stands between the two scouts, so being first or last in the selection cannot
    // explain its win.
    ManagedPtr<Entity> b = Spawn(At(2, 1), 1, 1u << EEK_UNIT, &tank);
    ManagedPtr<Entity> c = Spawn(At(3, 1), 1, 1u << EEK_UNIT, &scout);
    // Equal importance: the higher template id.
    select({a->GetId(), b->GetId(), c->GetId()});
    controller->PlayCommandSound("Command", ManagedPtr<Entity>());
    EXPECT_EQ(std::vector<std::string>{"voice sfx_tank_command"}, sounds.take());
    // The entities were spawned with the address of this template, so the change reaches them at
    // once: importance 9 beats 3 although the scout's id is lower.
    scout.importance = 9;
    controller->PlayCommandSound("Command", ManagedPtr<Entity>());
    EXPECT_EQ(std::vector<std::string>{"voice sfx_scout_command"}, sounds.take());
    select({});
    // With neither a named entity nor a selection there is nobody to speak, and the call must pass
    // quietly.
    controller->PlayCommandSound("Command", ManagedPtr<Entity>());
    EXPECT_TRUE(sounds.take().empty());
}

TEST_F(ControllerSoundsTest, AlertErrorAndCustomLabels) {
    controller->PlayAlertSound(5);
    controller->PlayAlertSound(10);
    controller->PlayAlertSound(11);
    controller->PlayErrorSound(CPlayerController::EES_NO_BUILD);
    // "Build" is translated to the race's building_place label and played flat, although a
    // position is passed. The next name is not translated: it keeps its capitals and is played at
    // its position.
    controller->PlayCustomCommandSound("Build", quarn::core::vector3df());
    controller->PlayCustomCommandSound("sfx_Gate_Open", quarn::core::vector3df());
    const std::vector<std::string> expected = {"flat sfx_humans_alert_base_under_attack", "flat sfx_humans_alert_idle",
                                               "flat sfx_humans_alert_no_build", "flat sfx_humans_building_place",
                                               "event sfx_Gate_Open"};
    EXPECT_EQ(expected, sounds.take());
    // A label longer than its 39 characters is not cut to another sound's name.
    tank.typeName = "AnExtremelyLongTemplateNameForTheBuffer";
    // The type's name alone has 39 characters; with sfx_ before it and _selection after it the
    // label would need 53, so nothing is played.
    ManagedPtr<Entity> own = Spawn(At(2, 2), 1, 1u << EEK_UNIT, &tank);
    controller->PlayCommandSound("Selection", own);
    EXPECT_TRUE(sounds.take().empty());
}

} // namespace
} // namespace kvcamera
