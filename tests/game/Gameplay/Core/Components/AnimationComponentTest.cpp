#include "Gameplay/Core/Components/CAnimationComponent.h"
#include "Gameplay/Core/Components/CComponentFactory.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "support/sim/RecordingSceneNode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// An object with a node and an animation component on a file of three
// clips: "idle" 0..1000, "walk" 1000..1500, "die" 1500..1500.
class AnimationComponentTest : public testing::Test {
protected:
    void SetUp() override {
        CGameObject::SetHost(&host);
        host.clips = {"idle", "walk", "die"};
        host.clipLengths = {1000, 500, 0};
        object.SetSceneNode(&node);
        record.SetString(ComponentField::ANIMATED_FILE, "unit.anim");
    }
    void TearDown() override {
        CGameObject::SetHost(nullptr);
        CAnimationComponent::s_cnt = 0;
    }

    CAnimationComponent& make() {
        IComponent* made = CComponentFactory::CreateComponent(ECT_ANIMATED, &object, &record);
        EXPECT_EQ(ECT_ANIMATED, made->GetType());
        made->Load(nullptr);
        object.AddComponent(made);
        return *dynamic_cast<CAnimationComponent*>(made);
    }

    RecordingGameObjectHost host;
    RecordingSceneNode node;
    CGameObject object;
    CComponentTemplate record{ECT_ANIMATED};
};

// The clock: |speed| x dt whole milliseconds per update; a clip that does
// not loop holds at its last millisecond, one that loops wraps, and the
// span of file time covered is reported (in two parts across a wrap).
TEST_F(AnimationComponentTest, TheClockAdvancesWrapsAndHolds) {
    CAnimationComponent& animation = make();
    ASSERT_EQ(1, animation.GetControllerCount());
    const struct {
        const char* what;
        int clip;
        float speed;
        bool loop;
        int startTime;
        std::vector<int> steps;
        std::vector<int> times, results;
        std::vector<std::pair<int, int>> reported;
    } cases[] = {
        {"half speed", 0, 0.5f, false, 0, {66}, {33}, {1}, {{0, 33}}},
        {"too slow to move", 0, 0.01f, false, 0, {66}, {0}, {1}, {{0, 0}}},
        {"holds at its end", 0, 1.f, false, 0, {600, 600, 600}, {600, 999, 999}, {1, 0, 1}, {{0, 600}, {600, 999}, {999, 999}}},
        {"wraps", 0, 1.f, true, 900, {200}, {100}, {1}, {{900, 1000}, {0, 100}}},
        {"backwards", 1, -1.f, false, 0, {100, 450}, {100, 499}, {1, 0}, {{1400, 1500}, {1001, 1400}}},
        {"a looping clip of no length", 2, 1.f, true, 0, {66}, {-1}, {1}, {{1500, 1500}, {1500, 1499}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        animation.PlayAnimationOnController(0, c.clip);
        SAnimationController& controller = *animation.GetController();
        controller.speed = c.speed, controller.loop = c.loop, controller.time = c.startTime;
        host.player->reported.clear();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(c.results[i], animation.UpdateAnimationController(0, c.steps[i])) << i;
            EXPECT_EQ(c.times[i], controller.time) << i;
        }
        EXPECT_EQ(c.reported, host.player->reported);
    }
    // The instant shown is the controller's, measured from the end when
    // playing backwards.
    animation.PlayAnimationOnController(0, 1);
    animation.GetController()->speed = -1.f;
    animation.UpdateAnimationController(0, 100);
    EXPECT_EQ(1400, host.player->instants.back());
}

// Playing the clip that plays restarts it without stopping the linked
// effects; another clip stops them. Unknown names play nothing, ids past
// the library play the first clip, and the record's default starts at Init.
TEST_F(AnimationComponentTest, PlayingClipsAndTheDefault) {
    record.SetString(ComponentField::ANIMATED_NAME, "walk");
    record.SetFloat(ComponentField::ANIMATED_SPEED, 2.f);
    record.SetBool(ComponentField::ANIMATED_LOOP, true);
    CAnimationComponent& animation = make();
    EXPECT_EQ(std::vector<std::string>{"unit.anim"}, host.animationFiles);
    object.Init();
    SAnimationController& controller = *animation.GetController();
    EXPECT_EQ(1, controller.clipId);
    EXPECT_FLOAT_EQ(2.f, controller.speed);
    EXPECT_TRUE(controller.loop);
    EXPECT_EQ(500, controller.clipLength);
    EXPECT_EQ(3, animation.GetClipCount());
    EXPECT_STREQ("die", animation.GetAnimationNameFromID(2));
    EXPECT_EQ(nullptr, animation.GetAnimationNameFromID(3));
    EXPECT_EQ(500, animation.GetAnimationTimeFromID(1));
    EXPECT_EQ(0, animation.GetAnimationTimeFromID(-1));

    CGameObject effect;
    RecordingEffectComponent* fx = new RecordingEffectComponent("spark");
    effect.AddComponent(fx);
    object.AddLink(&effect);
    controller.time = 300;
    animation.PlayAnimation(1);
    EXPECT_EQ(0, controller.time);
    EXPECT_FLOAT_EQ(2.f, controller.speed); // the same clip keeps its speed
    EXPECT_EQ(0, fx->stops);
    animation.PlayAnimation(animation.GetAnimationIdFromName("nothing"));
    EXPECT_EQ(1, controller.clipId);
    animation.PlayAnimation(7);
    EXPECT_EQ(0, controller.clipId);
    EXPECT_FLOAT_EQ(1.f, controller.speed);
    EXPECT_EQ(1, fx->stops);
    EXPECT_TRUE(object.GetLinks().empty());
    object.Init(); // a clip plays: the default is not started again
    EXPECT_EQ(0, controller.clipId);
}

// Without an animation file, a node or a host there is nothing to play.
TEST_F(AnimationComponentTest, WithoutAnimationEveryRequestIsIgnored) {
    record.SetString(ComponentField::ANIMATED_FILE, "");
    record.SetString(ComponentField::ANIMATED_NAME, "idle");
    CAnimationComponent& empty = make();
    object.Init();
    empty.PlayAnimation(0);
    EXPECT_EQ(0, empty.GetClipCount());
    EXPECT_EQ(nullptr, empty.GetController());
    EXPECT_EQ(-1, empty.GetAnimationIdFromName("idle"));
    EXPECT_TRUE(host.animationFiles.empty());
    empty.Update(66);

    CGameObject nodeless;
    CAnimationComponent ownerless(&nodeless, &record);
    ownerless.Load(nullptr);
    EXPECT_EQ(0, ownerless.GetControllerCount());
    CGameObject::SetHost(nullptr);
    EXPECT_EQ(nullptr, CComponentFactory::CreateComponent(ECT_ANIMATED, &object, &record));
}

// The pose is evaluated only for a shown node; on an old device under load
// every other frame, neighbours alternating. The clock runs regardless.
TEST_F(AnimationComponentTest, ThePoseIsEvaluatedOnlyWhenShown) {
    CAnimationComponent& animation = make();
    animation.PlayAnimation(0);
    animation.Update(10);
    EXPECT_EQ(1, host.player->animated);
    node.visible = false;
    animation.Update(10);
    EXPECT_EQ(1, host.player->animated);
    EXPECT_EQ(20, animation.GetController()->time);
    node.visible = true;
    host.openGL11 = true;
    // The level sets the counter before each frame's object loop.
    for (int frame = 0; frame < 4; ++frame) {
        CAnimationComponent::s_cnt = 1;
        animation.Update(10);
    }
    EXPECT_EQ(3, host.player->animated);
}

// "effect:NAME[.node:NODE[.anything]]", prefixes in any case, starts the
// effect on the owner; any other text does nothing.
TEST_F(AnimationComponentTest, EffectEventsStartEffectsOnTheOwner) {
    CAnimationComponent& animation = make();
    const std::string longName(80, 'x');
    const struct {
        std::string text;
        std::vector<std::string> started;
    } cases[] = {
        {"EFFECT:Fire.NODE:muzzle.ignored", {"Fire@muzzle"}},
        {"effect:Smoke", {"Smoke@"}},
        {"effect:Dust.other", {"Dust@"}},
        {"sound:boom", {}},
        {"effect:" + longName, {std::string(63, 'x') + "@"}},
    };
    for (const auto& c : cases) {
        host.effects.clear();
        host.player->sink->HandleEvents(c.text.c_str());
        EXPECT_EQ(c.started, host.effects) << c.text;
    }
    (void)animation;
}

} // namespace
