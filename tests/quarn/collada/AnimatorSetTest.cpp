// Animation sets compiled from several databases, the animator set playing
// one of them on a scene, and the blender mixing animator sets by weight.
#include "quarn/collada/CAnimationSet.h"
#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSceneNodeAnimatorBlender.h"
#include "quarn/collada/CSceneNodeAnimatorSet.h"
#include "quarn/collada/animation/CTimelineController.h"
#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "NodeTestSupport.h"
#include "animation/AnimationFixture.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::SAnimationRecipe;
using kvwriters::SStaticSceneFixture;

namespace {

typedef CAnimationSet::SBinding SBinding;

// Node n0 (rest position 1, 2, 3) moving along x: x = t / 100 over 0 to 2000 ms.
SAnimationRecipe walkX() {
    return kvtest::animationRecipe("walk", "n0", 1, {0, 1000, 2000}, {0, 0, 0, 10, 0, 0, 20, 0, 0}, 3);
}

// n0's x alone, 5 to 7 over 0 to 2000 ms; y and z from the rest value 2, 3.
SAnimationRecipe xOnly() {
    SAnimationRecipe a = kvtest::animationRecipe("x", "n0", 2, {0, 2000}, {5, 7});
    a.defaultMask = 1;
    a.defaultCount = 3;
    a.defaults = {0, 2, 3};
    return a;
}

class AnimatorSetTest : public kvtest::TempDataDirTest {
protected:
    AnimatorSetTest()
        : m_fs(new io::CFileSystem()),
          m_driver(new video::CNullDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_files = new CResFileManager(m_fs.get());
        m_files->setAutoUnload(false);
        m_scenes = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        m_files->setSceneManager(m_scenes.get());
    }
    ~AnimatorSetTest() override {
        m_scenes.reset();
        m_files->drop();
    }

    static void put(const std::string& name, const kvwriters::ColladaDbWriter& db) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, db.build()));
    }
    // The static scene with the clips "walk" (0-1000) and "run" (1000-2000),
    // events, and these animations.
    static void putWithClips(const std::string& name, const std::vector<SAnimationRecipe>& animations) {
        SStaticSceneFixture f;
        f.animated = true;
        f.animations = animations;
        put(name, f.write());
    }
    // The same scene without clips or events: one range of 0 to end ms.
    static void putWithoutClips(const std::string& name, const std::vector<SAnimationRecipe>& animations, s32 end) {
        kvwriters::ColladaDbWriter db = SStaticSceneFixture().write();
        kvwriters::writeAnimations(db, animations, end);
        kvwriters::writeClips(db, {}, {"all", 0, end});
        put(name, db);
    }
    boost::intrusive_ptr<CAnimationSet> compiled(const std::vector<const char*>& files,
                                                 CAnimationSet::E_MISMATCH_BEHAVIOR behaviour = CAnimationSet::EMB_REMOVE) {
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
        for (const char* file : files)
            EXPECT_GE(set->addAnimationLibrary(file), 0) << file;
        set->setMismatchBehavior(behaviour);
        set->compile();
        return set;
    }
    boost::intrusive_ptr<CRootSceneNode> scene(const char* name) {
        return boost::intrusive_ptr<CRootSceneNode>(CColladaDatabase::constructScene(m_driver.get(), name, false, 0),
                                                    false);
    }

    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    CResFileManager* m_files;
    CAnimationStreamingManager m_streaming;
    boost::intrusive_ptr<scene::CSceneManager> m_scenes;
};

} // namespace

// Database a moves n0 as a whole vector and a node "ghost" that b lacks; b
// moves n0 by its x component only and scales it.
TEST_F(AnimatorSetTest, TwoDatabasesCompileToSharedTracksAndBindings) {
    putWithClips("a.bdae", {walkX(), kvtest::animationRecipe("ghost", "ghost", 1, {0, 2000}, {0, 0, 0, 1, 1, 1}, 3)});
    putWithoutClips("b.bdae",
                    {xOnly(),
                     kvtest::animationRecipe("grow", "n0", 10, {0, 2000}, {1, 1, 1, 3, 3, 3}, 3)},
                    3000);

    struct SCase {
        CAnimationSet::E_MISMATCH_BEHAVIOR behaviour;
        std::vector<std::string> channels; // "target/type"
    } cases[] = {{CAnimationSet::EMB_REMOVE, {"n0/1", "n0/10"}},
                 {CAnimationSet::EMB_KEEP, {"n0/1", "ghost/1", "n0/10"}}};
    for (const SCase& c : cases) {
        const boost::intrusive_ptr<CAnimationSet> set = compiled({"a.bdae", "b.bdae"}, c.behaviour);
        ASSERT_EQ(set->getAnimatedTrackCount(), s32(c.channels.size())) << c.behaviour;
        std::vector<std::string> channels;
        for (s32 j = 0; j < set->getAnimatedTrackCount(); ++j)
            channels.push_back(std::string(set->getChannel(u32(j)).target()) + "/" +
                               std::to_string(set->getChannel(u32(j)).type()));
        EXPECT_EQ(channels, c.channels) << c.behaviour;
        const s32 tracks = set->getAnimatedTrackCount();
        ASSERT_EQ(set->getBindingCount(), 2 * tracks);

        // Position and position X share track 0: animated in both.
        EXPECT_EQ(set->getBinding(0).kind, u32(SBinding::EK_ANIMATED));
        EXPECT_STREQ(set->getBinding(0).animation.id(), "walk");
        EXPECT_EQ(set->getBinding(tracks).kind, u32(SBinding::EK_ANIMATED));
        EXPECT_STREQ(set->getBinding(tracks).animation.id(), "x");
        // Scale: a's rest value only (n0's scale 1, 1, 1), animated in b.
        const SBinding& restScale = set->getBinding(tracks - 1);
        EXPECT_EQ(restScale.kind, u32(SBinding::EK_DEFAULT_VALUE));
        ASSERT_TRUE(restScale.defaultValue);
        EXPECT_EQ(static_cast<const f32*>(restScale.defaultValue)[0], 1.0f);
        EXPECT_EQ(set->getBinding(2 * tracks - 1).kind, u32(SBinding::EK_ANIMATED));
        if (c.behaviour == CAnimationSet::EMB_KEEP) {
            // The ghost is kept for b with neither animation nor rest value.
            EXPECT_EQ(set->getBinding(tracks + 1).kind, u32(SBinding::EK_DEFAULT_VALUE));
            EXPECT_EQ(set->getBinding(tracks + 1).defaultValue, nullptr);
        }
        EXPECT_EQ(set->getAnimationLength(0), 2000);
        EXPECT_EQ(set->getAnimationEnd(1), 3000);
        EXPECT_EQ(set->getAnimationLength(5), 0);
    }
}

TEST_F(AnimatorSetTest, EmptySetsAndMissingFiles) {
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
    set->compile();
    EXPECT_EQ(set->getAnimatedTrackCount(), 0);
    EXPECT_EQ(set->getBindingCount(), 0);

    putWithClips("a.bdae", {walkX()});
    EXPECT_EQ(set->addAnimationLibrary("a.bdae"), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(set->addAnimationLibrary("missing.bdae"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "ERROR: CAnimationSet::addAnimationLibrary: Unable to add url: missing.bdae"),
              std::string::npos);
    EXPECT_EQ(set->getAnimationCount(), 1);
    // The set keeps its file loaded after the temporary handle went.
    EXPECT_TRUE(set->getDatabase(0).isValid());
}

TEST_F(AnimatorSetTest, SwitchesAnimationClipRangeAndEventsManager) {
    putWithClips("a.bdae", {walkX()});
    putWithoutClips("b.bdae", {xOnly()}, 3000);
    const boost::intrusive_ptr<CAnimationSet> set = compiled({"a.bdae", "b.bdae"});
    const boost::intrusive_ptr<CRootSceneNode> root = scene("a.bdae");
    ASSERT_TRUE(root);
    scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
    ASSERT_TRUE(n0);

    kvtest::SEventLog events;
    const boost::intrusive_ptr<CSceneNodeAnimatorSet> animator(new CSceneNodeAnimatorSet(set), false);
    animator->setEventsCallback(&kvtest::SEventLog::record, &events);
    animator->setCurrentAnimation(0);
    root->addAnimator(animator.get());
    ASSERT_EQ(animator->getTarget(0), static_cast<void*>(n0));
    CTimelineController* controller = dynamic_cast<CTimelineController*>(animator->getTimelineCtrl());
    ASSERT_TRUE(controller);

    // Animation 0 plays its first clip, "walk" (0 to 1000 ms), with events.
    EXPECT_TRUE(controller->hasClipLibrary());
    EXPECT_EQ(controller->getCurrentClipEnd(), 1000);
    EXPECT_TRUE(animator->getEventsManager());
    root->onAnimate(10000);
    root->onAnimate(10500);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 5.0f);
    EXPECT_FALSE(events.take().empty());

    // Animation 1 has no clips: its whole range, no events; its x component
    // plays with y and z from its rest value.
    animator->setCurrentAnimation(1);
    EXPECT_EQ(animator->getCurrentAnimation(), 1);
    EXPECT_FALSE(controller->hasClipLibrary());
    EXPECT_EQ(controller->getRangeStart(), 0);
    EXPECT_EQ(controller->getRangeEnd(), 3000);
    EXPECT_EQ(animator->getLength(), 3000);
    EXPECT_EQ(animator->getEventsManager(), nullptr);
    root->onAnimate(20000);
    root->onAnimate(21000);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 6.0f);
    EXPECT_FLOAT_EQ(n0->getPosition().Y, 2.0f);
    EXPECT_FLOAT_EQ(n0->getPosition().Z, 3.0f);
    EXPECT_TRUE(events.take().empty());

    // Back to 0: a new events manager over a's track.
    animator->setCurrentAnimation(0);
    EXPECT_TRUE(animator->getEventsManager());
    EXPECT_TRUE(controller->hasClipLibrary());
    root->removeAnimator(animator.get());
}

TEST_F(AnimatorSetTest, BlenderNormalisesWeightsAndFallsBackToTheFirst) {
    putWithClips("a.bdae", {walkX()});
    const boost::intrusive_ptr<CAnimationSet> set = compiled({"a.bdae"});
    const boost::intrusive_ptr<CSceneNodeAnimatorSet> first(new CSceneNodeAnimatorSet(set), false);
    const boost::intrusive_ptr<CSceneNodeAnimatorSet> second(new CSceneNodeAnimatorSet(set), false);
    const boost::intrusive_ptr<CSceneNodeAnimatorBlender> blender(new CSceneNodeAnimatorBlender(), false);
    blender->addAnimator(first);
    blender->addAnimator(second);
    EXPECT_TRUE(blender->needsCompile());
    blender->compile(0);
    EXPECT_FALSE(blender->needsCompile());
    EXPECT_EQ(blender->getWeight(0), 0.0f);
    EXPECT_EQ(blender->getWeight(1), 0.0f);
    // Animator 1's slot lies one value after animator 0's.
    ASSERT_TRUE(first->getTarget(0));
    EXPECT_EQ(static_cast<u8*>(second->getTarget(0)), static_cast<u8*>(first->getTarget(0)) + 12);

    core::vector3df out;
    blender->setTarget(0, &out, 0);
    // All weights 0: animator 0 at full weight, nobody evaluated (zeros).
    blender->computeAnimationValues(0);
    EXPECT_EQ(blender->getWeight(0), 1.0f);
    EXPECT_EQ(blender->getWeight(1), 0.0f);
    EXPECT_EQ(out, core::vector3df(0, 0, 0));

    blender->setWeight(0, 3.0f);
    blender->setWeight(1, 1.0f);
    blender->computeAnimationValues(100);
    EXPECT_FLOAT_EQ(blender->getWeight(0), 0.75f);
    EXPECT_FLOAT_EQ(blender->getWeight(1), 0.25f);

    // A single weighted animator applies its own values unchanged.
    blender->setWeight(0, 0.5f);
    blender->setWeight(1, 0.0f);
    first->getTimelineCtrl()->jumpTo(500);
    blender->computeAnimationValues(200);
    EXPECT_FLOAT_EQ(blender->getWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(out.X, 5.0f);
}

// Two animator sets on one set, animation 0 standing at x = 0 and animation
// 1 at x = 10; the weights move from (1, 0) to (0, 1) over ten frames.
TEST_F(AnimatorSetTest, CrossFadeOfTwoAnimatorSetsMovesTheNodeSmoothly) {
    putWithoutClips("still.bdae", {kvtest::animationRecipe("p", "n0", 1, {0, 1000}, {0, 0, 0, 0, 0, 0}, 3)}, 1000);
    putWithoutClips("away.bdae", {kvtest::animationRecipe("p", "n0", 1, {0, 1000}, {10, 0, 0, 10, 0, 0}, 3)}, 1000);
    const boost::intrusive_ptr<CAnimationSet> set = compiled({"still.bdae", "away.bdae"});
    const boost::intrusive_ptr<CRootSceneNode> root = scene("still.bdae");
    ASSERT_TRUE(root);
    scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
    ASSERT_TRUE(n0);

    const boost::intrusive_ptr<CSceneNodeAnimatorSet> from(new CSceneNodeAnimatorSet(set), false);
    const boost::intrusive_ptr<CSceneNodeAnimatorSet> to(new CSceneNodeAnimatorSet(set), false);
    to->setCurrentAnimation(1);
    const boost::intrusive_ptr<CSceneNodeAnimatorBlender> blender(new CSceneNodeAnimatorBlender(), false);
    blender->addAnimator(from);
    blender->addAnimator(to);
    blender->compile(0);
    root->addAnimator(blender.get());
    ASSERT_EQ(blender->getTarget(0), static_cast<void*>(n0));

    f32 previous = -1.0f;
    for (s32 frame = 0; frame <= 10; ++frame) {
        const f32 w = f32(frame) / 10.0f;
        blender->setWeight(0, 1.0f - w);
        blender->setWeight(1, w);
        root->onAnimate(u32(1000 + 33 * frame));
        const f32 x = n0->getPosition().X;
        EXPECT_NEAR(x, 10.0f * w, 1e-4f) << frame;
        if (frame > 0) {
            EXPECT_NEAR(x - previous, 1.0f, 1e-4f) << frame;
        }
        previous = x;
    }
    root->removeAnimator(blender.get());
}
