/*
 * Drives a trigger component through a fake host and checks which script callbacks start in which
 * order. A test sets the clock, camera and entity points in the host, then ticks the trigger; the
 * update reads that world back through the host interface and starts callbacks, which the host
 * records as text such as "OnEnter(2)". The host is a static of the trigger class, so the fixture
 * installs it before a trigger is loaded and takes it out afterwards. A trigger has to be loaded,
 * then initialised, before it is ticked.
 */
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/ITriggerHost.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vector3df = CGameObject::vector3df;

// A clock, entities as points, a camera, and a script whose functions are
// the four callbacks of trigger 7 (references 3 = OnEnter, 2 = OnExit,
// 1 = WhileOut, 0 = WhileIn); started calls are recorded.
class TestTriggerHost : public ITriggerHost {
public:
    // Time moves only when a test sets it. Ticks pass the same 66 to Update whatever the clock
    // does, so the delays checked here follow this clock.
    int GetGameTime() const override { return time; }
    // Both spellings give the ids present at the moment of the call, so a difference between "ANY"
    // and "any" can only come from how often the trigger asks. Other text leaves the list empty.
    void ParseEntityList(const std::string& text, std::vector<int>& ids) const override {
        ++parses;
        ids.clear();
        if (text == "ANY" || text == "any") {
            for (const auto& entity : entities)
                ids.push_back(entity.first);
        }
    }
    // An entity is a box of no size, its minimum equal to its maximum. False for an id not in the
    // map is how an erased entity shows as gone.
    bool GetEntityBox(int id, CGameObject::AABB& box) const override {
        const auto found = entities.find(id);
        if (found == entities.end())
            return false;
        box.minimum = box.maximum = found->second;
        return true;
    }
    // The box covers only where the camera is now; the path from its last place is given apart, as
    // from and to. Without that path a jump over the trigger could not be seen.
    bool GetCamera(CGameObject::AABB& box, vector3df& from, vector3df& to) const override {
        box.minimum = box.maximum = camera;
        from = cameraFrom;
        to = camera;
        return true;
    }
    bool LoadScriptChunk(const std::string&, const char*) override { return true; }
    // The index in this table is the reference handed back later, so its order must match the
    // table in StartScriptFunction.
    int GetScriptFunction(const std::string& name) override {
        const char* names[4] = {"Obj7_WhileIn", "Obj7_WhileOut", "Obj7_OnExit", "Obj7_OnEnter"};
        for (int i = 0; i < 4; ++i)
            if (name == names[i])
                return i;
        return -1;
    }
    // The reference is used as an index, so it has to be 0 to 3, as GetScriptFunction gave it; its
    // -1 for an unknown name must not arrive here.
    void StartScriptFunction(int reference, int argument, bool) override {
        const char* names[4] = {"WhileIn", "WhileOut", "OnExit", "OnEnter"};
        calls.push_back(std::string(names[reference]) + "(" + std::to_string(argument) + ")");
    }

    int time = 0;
    std::map<int, vector3df> entities;
    vector3df camera, cameraFrom;
    std::vector<std::string> calls;
    mutable int parses = 0;
};

// Trigger 7 on the box from (-10, -10, -10) to (10, 10, 10).
struct STrigger {
    explicit STrigger(const std::string& watched, int delay = -1) : record(ECT_TRIGGER), box(ECT_BUILTIN_BOX) {
        using namespace ComponentField;
        record.SetInt(TRIGGER_ID, 7);
        record.SetBool(TRIGGER_START_ACTIVE, true);
        record.SetString(TRIGGER_SCRIPT, "chunk");
        record.SetString(TRIGGER_WATCHED, watched);
        record.SetInt(TRIGGER_DELAY, delay);
        for (int axis = 0; axis < 3; ++axis)
            box.SetFloat(axis, 20.f);
        object.AddComponent(new CRecordComponent(ECT_BUILTIN_BOX, &object, &box));
        trigger = new CTriggerComponent(&object, &record);
        object.AddComponent(trigger);
    }
    // Kept apart from the constructor so that a test can still change the record or the host's
    // world before loading.
    void start() {
        trigger->Load(nullptr);
        trigger->Init();
    }
    // Both templates are declared before the object because its components are given pointers to
    // them; members are destroyed in reverse order, so the templates go last.
    CComponentTemplate record, box;
    CGameObject object;
    CTriggerComponent* trigger;
};

class TriggerComponentTest : public ::testing::Test {
protected:
    void SetUp() override { CTriggerComponent::SetHost(&host); }
    void TearDown() override { CTriggerComponent::SetHost(nullptr); }
    // Returns the calls of this tick alone: the list is emptied before the update, which also
    // drops anything started since the last tick.
    std::vector<std::string> tick(CTriggerComponent& trigger, int at) {
        host.time = at;
        host.calls.clear();
        trigger.Update(66);
        return host.calls;
    }
    TestTriggerHost host;
};

using Calls = std::vector<std::string>;

// The delay counts from activation, and again from each switch back on.
TEST_F(TriggerComponentTest, TheDelayRunsFromEachActivation) {
    STrigger t("", 3000);
    host.camera = host.cameraFrom = vector3df(100.f, 0.f, 0.f);
    t.start();
    // The first tick sets the activation time, here 1000, so the delay ends at 1000 + 3000 = 4000
    // and 3999 is still silent.
    EXPECT_TRUE(tick(*t.trigger, 1000).empty());
    EXPECT_EQ(1000, t.trigger->GetActivationTime());
    EXPECT_TRUE(tick(*t.trigger, 3999).empty());
    EXPECT_EQ(Calls{"WhileOut(-1)"}, tick(*t.trigger, 4000));
    t.trigger->SetEnabled(false);
    EXPECT_EQ(-1, t.trigger->GetActivationTime());
    EXPECT_TRUE(tick(*t.trigger, 9000).empty());
    t.trigger->SetEnabled(true);
    // The clock stood at 9000 when the trigger was switched on, yet the delay counts from this
    // next tick: 12999 is silent and 13000 tests, where 9000 would have given 12000.
    EXPECT_TRUE(tick(*t.trigger, 10000).empty());
    EXPECT_TRUE(tick(*t.trigger, 12999).empty());
    EXPECT_EQ(Calls{"WhileOut(-1)"}, tick(*t.trigger, 13000));
}

// First test inside: WhileIn only; a jump across the box from outside
// enters and leaves in one tick.
TEST_F(TriggerComponentTest, CameraTriggersFollowTheCameraAcrossTheBox) {
    STrigger t("");
    t.start();
    host.camera = host.cameraFrom = vector3df(0.f, 0.f, 0.f);
    EXPECT_EQ(Calls{"WhileIn(-1)"}, tick(*t.trigger, 0));
    host.camera = vector3df(50.f, 0.f, 0.f);
    EXPECT_EQ((Calls{"OnExit(-1)", "WhileOut(-1)"}), tick(*t.trigger, 66));
    // The old place is saved before it is overwritten. The path from x = 50 to x = -50 crosses the
    // box though both ends lie outside.
    host.cameraFrom = host.camera, host.camera = vector3df(-50.f, 0.f, 0.f);
    EXPECT_EQ((Calls{"OnEnter(-1)", "OnExit(-1)", "WhileOut(-1)"}), tick(*t.trigger, 132));
    // This path stays at x = -50, clear of the box, so moving alone causes no enter or exit.
    host.cameraFrom = host.camera, host.camera = vector3df(-50.f, 60.f, 0.f);
    EXPECT_EQ(Calls{"WhileOut(-1)"}, tick(*t.trigger, 198));
    host.cameraFrom = host.camera, host.camera = vector3df(10.f, 10.f, 10.f); // touching counts
    EXPECT_EQ((Calls{"OnEnter(-1)", "WhileIn(-1)"}), tick(*t.trigger, 264));
    EXPECT_EQ(CTriggerComponent::ECS_INSIDE, t.trigger->GetCameraState());
}

// "ANY" is read again on every test, so later units are watched; "any" only
// at Init.
TEST_F(TriggerComponentTest, OnlyUpperCaseKeywordsAreReadAgainEachTest) {
    for (const char* expression : {"ANY", "any"}) {
        SCOPED_TRACE(expression);
        STrigger t(expression);
        t.record.SetInt(ComponentField::TRIGGER_PER_ENTITY, 1);
        host.entities = {{1, vector3df(100.f, 0.f, 0.f)}};
        t.start();
        // Added after Init, so only a trigger that reads its list again can know entity 2.
        host.entities[2] = vector3df(0.f, 0.f, 0.f);
        const bool again = std::string(expression) == "ANY";
        // Entity 1 is outside and entity 2 inside, hence both While calls in one tick. Unlike the
        // camera, an entity found inside on the first test does get its OnEnter, with its own id
        // as argument.
        const Calls expected = again ? Calls{"OnEnter(2)", "WhileOut(-1)", "WhileIn(-1)"} : Calls{"WhileOut(-1)"};
        EXPECT_EQ(expected, tick(*t.trigger, 0));
        // A watched entity that is gone produces no exit.
        host.entities.erase(2);
        EXPECT_EQ(Calls{"WhileOut(-1)"}, tick(*t.trigger, 66));
        EXPECT_TRUE(t.trigger->GetInside().empty());
    }
}

// Without a box or cylinder a trigger never tests, and reports the unit box.
TEST_F(TriggerComponentTest, ATriggerWithoutAnAreaNeverTests) {
    CComponentTemplate record(ECT_TRIGGER);
    record.SetInt(ComponentField::TRIGGER_ID, 7);
    record.SetString(ComponentField::TRIGGER_SCRIPT, "chunk");
    CGameObject object;
    CTriggerComponent* trigger = new CTriggerComponent(&object, &record);
    object.AddComponent(trigger);
    trigger->Load(nullptr);
    // The record does not set the start-active field, so the trigger is switched on by hand,
    // before and after Init. The silence below then comes from the missing area and not from being
    // off.
    trigger->SetEnabled(true);
    trigger->Init();
    trigger->SetEnabled(true);
    EXPECT_FALSE(trigger->HasShape());
    EXPECT_TRUE(tick(*trigger, 0).empty());
    EXPECT_FLOAT_EQ(-1.f, trigger->GetBoundingBox().minimum.X);
    EXPECT_FLOAT_EQ(1.f, trigger->GetBoundingBox().maximum.Z);
}

} // namespace
