// The Collada animators: channel compatibility, binding channels to the
// scene's targets, a database's animator playing clips on its scene over
// frames, with its events, through constructScene and the scene manager;
// animation sets of several databases, animator sets and the blender.
#include "quarn/collada/CAnimationSet.h"
#include "quarn/collada/CAnimationSetTransformationTemplate.h"
#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSceneNodeAnimator.h"
#include "quarn/collada/CSceneNodeAnimatorBlender.h"
#include "quarn/collada/CSceneNodeAnimatorSet.h"
#include "quarn/collada/animation/CEventsManager.h"
#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/animation/CMaterialApplicatorInfo.h"
#include "quarn/collada/animation/CTimelineController.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ITimelineController.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "NodeTestSupport.h"
#include "animation/AnimationFixture.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::SAnimationRecipe;
using kvwriters::SStaticSceneFixture;

namespace {

// One key of zeros: enough for the records that bindings read.
SAnimationRecipe recipe(const char* id, const char* target, u32 type, u32 components = 1, u8 index = 0,
                        const char* parameter = "") {
    SAnimationRecipe a = kvtest::animationRecipe(id, target, type, {0}, std::vector<float>(components, 0.0f), components);
    a.channels[0].index = index;
    a.channels[0].parameter = parameter;
    return a;
}

// Node n0's position: x = t / 100 over 0 to 2000 ms, in float keys. Its
// target id is written in upper case: node ids are found ignoring case.
SAnimationRecipe moveN0() {
    return kvtest::animationRecipe("move", "N0", 1, {0, 1000, 2000}, {0, 0, 0, 10, 0, 0, 20, 0, 0}, 3);
}

typedef kvtest::SEventLog SSeen;
typedef std::vector<std::string> Names;

class SceneNodeAnimatorTest : public kvtest::TempDataDirTest {
protected:
    SceneNodeAnimatorTest()
        : m_fs(new io::CFileSystem()),
          m_driver(new video::CNullDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_files = new CResFileManager(m_fs.get());
        m_files->setAutoUnload(false);
        m_scenes = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        m_files->setSceneManager(m_scenes.get());
    }
    ~SceneNodeAnimatorTest() override {
        m_scenes.reset();
        m_files->drop();
    }

    static void put(const std::string& name, const kvwriters::ColladaDbWriter& db) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, db.build()));
    }
    static void putAnimated(const std::string& name, const std::vector<SAnimationRecipe>& animations) {
        SStaticSceneFixture f;
        f.animated = true;
        f.animations = animations;
        put(name, f.write());
    }
    boost::intrusive_ptr<CRootSceneNode> scene(const char* name, bool withAnimator = true) {
        return boost::intrusive_ptr<CRootSceneNode>(
            CColladaDatabase::constructScene(m_driver.get(), name, withAnimator, 0), false);
    }
    static CSceneNodeAnimator* animatorOf(scene::ISceneNode* root) {
        for (scene::ISceneNodeAnimator* a : root->getAnimators())
            if (CSceneNodeAnimator* animator = dynamic_cast<CSceneNodeAnimator*>(a))
                return animator;
        return 0;
    }

    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    CResFileManager* m_files;
    CAnimationStreamingManager m_streaming;
    boost::intrusive_ptr<scene::CSceneManager> m_scenes;
};

TEST(ColladaAnimatorChannels, CompatibilityTableGroupsAndNothingElse) {
    typedef detail::IColladaSceneNodeAnimatorChannelType Types;
    const Types::Row* table = Types::CompatibilityTable();
    u32 offDiagonal = 0;
    for (u32 a = 0; a < Types::TYPE_COUNT; ++a) {
        EXPECT_TRUE(table[a].test(a)) << a;
        for (u32 b = 0; b < Types::TYPE_COUNT; ++b) {
            EXPECT_EQ(table[a].test(b), table[b].test(a)) << a << ", " << b;
            if (a != b && table[a].test(b))
                ++offDiagonal;
        }
    }
    EXPECT_EQ(offDiagonal, 144u);
    const struct {
        u32 a, b;
        bool compatible;
    } pairs[] = {{1, 4, true},   {2, 3, true},   {5, 9, true},   {6, 5, true},   {10, 13, true},
                 {21, 25, true}, {71, 75, true}, {76, 80, true}, {81, 85, true}, {87, 91, true},
                 {4, 5, false},  {9, 10, false}, {20, 1, false}, {14, 15, false}, {86, 87, false},
                 {75, 76, false}, {0, 1, false}, {26, 27, false}};
    for (const auto& p : pairs)
        EXPECT_EQ(table[p.a].test(p.b), p.compatible) << p.a << ", " << p.b;
}

TEST_F(SceneNodeAnimatorTest, BindsEachChannelTypeToItsTarget) {
    const std::vector<SAnimationRecipe> animations = {
        recipe("pos", "N0", 1, 3),      recipe("x", "n0", 2),         recipe("angle", "n0", 6),
        recipe("self", "anything", 15), recipe("vis", "n0", 20),      recipe("lamp", "lamp", 16, 3),
        recipe("morph", "morph", 14),   recipe("birth", "ps", 28),    recipe("mat", "mat", 26),
        recipe("param", "mat", 87, 1, 0, "diffuse"), recipe("lost", "nobody", 1, 3)};
    putAnimated("bind.bdae", animations);
    const boost::intrusive_ptr<CRootSceneNode> root = scene("bind.bdae", false);
    ASSERT_TRUE(root);
    const CColladaDatabase database("bind.bdae");
    const boost::intrusive_ptr<CSceneNodeAnimator> animator(
        new CSceneNodeAnimator(database, database.getAnimationClipLibrary()), false);
    for (u32 i = 0; i < animations.size(); ++i)
        animator->addAnimationTrack(database.getAnimation(i), &CFloatEx::s_Instance);
    root->addAnimator(animator.get());
    EXPECT_EQ(animator->getBoundNode(), root.get());

    scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
    ASSERT_TRUE(n0);
    const boost::intrusive_ptr<video::CMaterial> mat = root->getMaterial("mat", 0);
    ASSERT_TRUE(mat);
    void* node = static_cast<scene::ISceneNode*>(n0);
    void* self = static_cast<scene::ISceneNode*>(root.get());
    const void* const expected[] = {node, node, 0, self, node, 0, 0, 0, mat.get(), mat.get(), 0};
    for (s32 i = 0; i < animator->getTargetCount(); ++i)
        EXPECT_EQ(animator->getTarget(i), expected[i]) << animations[size_t(i)].id;
    // Only the material parameter carries an applicator info, with its name.
    const CMaterialApplicatorInfo* info = dynamic_cast<const CMaterialApplicatorInfo*>(animator->getApplicatorInfo(9));
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->getParameterName().c_str(), "diffuse");
    EXPECT_EQ(info->getParameterId(), mat->getMaterialRenderer()->getParameterID("diffuse", 0));
    EXPECT_EQ(animator->getApplicatorInfo(8), nullptr);
    // The node keeps the animator alive while bound.
    ASSERT_EQ(n0->getBindedAnimators().size(), 1u);

    // Binding to the same node again resolves nothing anew.
    animator->setTarget(0, 0, 0);
    animator->onBind(root.get());
    EXPECT_EQ(animator->getTarget(0), nullptr);
    // Unbinding by id compares exactly: "n0" clears the lower-case ones only.
    animator->forceBind();
    animator->forceUnbind("n0");
    EXPECT_EQ(animator->getTarget(0), node);
    EXPECT_EQ(animator->getTarget(1), nullptr);
    EXPECT_EQ(animator->getTarget(4), nullptr);
    animator->forceUnbindAll();
    EXPECT_EQ(animator->getBoundNode(), nullptr);
    EXPECT_TRUE(n0->getBindedAnimators().empty());
    for (s32 i = 0; i < animator->getTargetCount(); ++i)
        EXPECT_EQ(animator->getTarget(i), nullptr);
    // Removing the infos keeps the bindings.
    animator->removeAnimationTracks();
    EXPECT_EQ(animator->getTargetCount(), s32(animations.size()));
    animator->removeAnimationTrack(database.getAnimation(0u));
    EXPECT_EQ(animator->getTargetCount(), s32(animations.size()) - 1);
    root->removeAnimator(animator.get());
}

TEST_F(SceneNodeAnimatorTest, CompatibleTargetsByTypeGroupAndMorphIndex) {
    putAnimated("compatible.bdae", {recipe("x", "n0", 2), recipe("w2", "face", 14, 1, 2), recipe("vis", "n0", 20),
                                    recipe("pos", "n0", 1, 3), recipe("w3", "face", 14, 1, 3),
                                    recipe("w2b", "face", 14, 1, 2), recipe("rot", "n0", 5, 4),
                                    recipe("far", "n0", 95)});
    const CColladaDatabase database("compatible.bdae");
    ASSERT_TRUE(database.isValid());
    const boost::intrusive_ptr<CSceneNodeAnimator> animator(
        new CSceneNodeAnimator(database, database.getAnimationClipLibrary()), false);
    for (u32 i = 0; i < 3; ++i)
        animator->addAnimationTrack(database.getAnimation(i), &CFloatEx::s_Instance);
    auto channel = [&](const char* id) {
        db::SChannelRecord c;
        static_cast<SRecord&>(c) = database.getAnimation(id).channels()[0];
        return c;
    };
    int slot = 0;
    EXPECT_TRUE(animator->setCompatibleTarget(channel("pos"), &slot));
    EXPECT_EQ(animator->getTarget(0), &slot);
    EXPECT_TRUE(animator->hasCompatibleTarget(channel("w2b")));
    EXPECT_FALSE(animator->hasCompatibleTarget(channel("w3")));
    EXPECT_FALSE(animator->hasCompatibleTarget(channel("rot")));
    EXPECT_FALSE(animator->hasCompatibleTarget(channel("far")));
    EXPECT_TRUE(animator->setCompatibleTarget(channel("vis"), &slot));
    EXPECT_EQ(animator->getTarget(2), &slot);
    EXPECT_FALSE(animator->setCompatibleTarget(channel("w3"), &slot));
}

TEST_F(SceneNodeAnimatorTest, PlaysAClipOnTheSceneOverFramesWithItsEvents) {
    putAnimated("walk.bdae", {moveN0()});
    // The path form builds the scene with its animator.
    const boost::intrusive_ptr<CRootSceneNode> root(CColladaDatabase::constructScene(m_driver.get(), "walk.bdae"),
                                                    false);
    ASSERT_TRUE(root);
    CSceneNodeAnimator* animator = animatorOf(root.get());
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->getTargetCount(), 1);
    // Clip 0 ("walk", 0 to 1000 ms) plays; the length is the whole range's.
    const scene::ITimelineController* timeline = animator->getTimelineCtrl();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->getRangeStart(), 0);
    EXPECT_EQ(timeline->getRangeEnd(), 1000);
    EXPECT_EQ(animator->getLength(), 2000);

    CEventsManager* events = dynamic_cast<CEventsManager*>(animator->getEventsManager());
    ASSERT_TRUE(events);
    SSeen seen;
    events->setCallback(&SSeen::record, &seen);
    scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
    ASSERT_TRUE(n0);
    const struct {
        u32 clock;
        f32 x;
        Names events;
    } frames[] = {
        {10000, 0.0f, {}},
        {10250, 2.5f, {"step@250"}},
        {10600, 6.0f, {"land@100", "dust@100"}},
        // The published time is truncated through single-precision seconds: 0.9 s reads 899 ms.
        {10900, 8.99f, {}},
        // Past the clip's end: wrapped to 100 ms, its first event again.
        {11100, 1.0f, {"step@100"}},
        {11700, 6.99f, {"land@199", "dust@199"}},
    };
    for (const auto& f : frames) {
        root->onAnimate(f.clock);
        EXPECT_FLOAT_EQ(n0->getPosition().X, f.x) << f.clock;
        EXPECT_FLOAT_EQ(n0->getAbsolutePosition().X, f.x) << f.clock;
        EXPECT_EQ(seen.take(), f.events) << f.clock;
    }

    // Another clip by name, with step interpolation: the key at or before.
    EXPECT_EQ(animator->setAnimationClip("RUN"), 1);
    animator->setInterpolationMode(ISceneNodeAnimator::EIM_STEP);
    root->onAnimate(20000);
    root->onAnimate(20750);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 10.0f);
    animator->setInterpolationMode(ISceneNodeAnimator::EIM_LINEAR);
    root->onAnimate(20800);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 17.99f);
    // Values without playing: at a time outside the clip.
    f32 value[3] = {0, 0, 0};
    animator->getAnimationValue(0, 250, value);
    EXPECT_FLOAT_EQ(value[0], 2.5f);
}

TEST_F(SceneNodeAnimatorTest, WithoutAControllerARangeOfNoLengthHoldsItsFirstKey) {
    SStaticSceneFixture f;
    f.animated = true;
    f.animations = {moveN0()};
    kvwriters::ColladaDbWriter db = f.write();
    // The whole-range clip covers nothing.
    db.u32(db.root() + 28, 0);
    db.u32(db.root() + 32, 0);
    put("still.bdae", db);
    const boost::intrusive_ptr<CRootSceneNode> root = scene("still.bdae");
    ASSERT_TRUE(root);
    CSceneNodeAnimator* animator = animatorOf(root.get());
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->getLength(), 0);
    animator->setTimelineCtrl(0);
    scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
    n0->setPosition(core::vector3df(7, 7, 7));
    root->onAnimate(1234);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 0.0f);
}

TEST_F(SceneNodeAnimatorTest, AnUnboundAnimatorStillAdvancesAndReportsEvents) {
    SAnimationRecipe lost = moveN0();
    lost.channels[0].target = "nobody";
    putAnimated("lost.bdae", {lost});
    const boost::intrusive_ptr<CRootSceneNode> root = scene("lost.bdae");
    CSceneNodeAnimator* animator = animatorOf(root.get());
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->getTarget(0), nullptr);
    SSeen seen;
    dynamic_cast<CEventsManager*>(animator->getEventsManager())->setCallback(&SSeen::record, &seen);
    root->onAnimate(0);
    root->onAnimate(600);
    EXPECT_EQ(animator->getTimelineCtrl()->getTime(), 600);
    EXPECT_EQ(seen.take(), (Names{"step@600", "land@100", "dust@100"}));
}

// Segments that do not cover the clip: a clip ending past the last segment,
// and a gap between two segments. Played from the start in 33 ms frames over
// two loops, every frame reads the segment for its time (the last one past
// the end, the nearest one in a gap) and no block outlives the scene.
TEST_F(SceneNodeAnimatorTest, SegmentsThatLeaveTimesUncoveredPlayThroughTheStreamingBlocks) {
    const struct {
        const char* name;
        int32_t firstEnd, secondStart, clipEnd;
        bool onDemand;
    } cases[] = {
        {"past-end.bdae", 1200, 1200, 3001, false},
        {"past-end-streamed.bdae", 1200, 1200, 3001, true},
        {"gap.bdae", 176, 1200, 3000, false},
        {"gap-streamed.bdae", 176, 1200, 3000, true},
    };
    for (const auto& c : cases) {
        // x = t / 100 over 0 to 3000 ms; every segment holds the whole keys.
        put(c.name, kvwriters::twoSegmentMoveFixture(c.firstEnd, c.secondStart, c.clipEnd, c.onDemand).write());
        {
            const boost::intrusive_ptr<CRootSceneNode> root = scene(c.name);
            ASSERT_TRUE(root) << c.name;
            CSceneNodeAnimator* animator = animatorOf(root.get());
            ASSERT_TRUE(animator) << c.name;
            scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
            ASSERT_TRUE(n0) << c.name;
            for (u32 frame = 0; frame * 33 < u32(2 * c.clipEnd + 200); ++frame) {
                root->onAnimate(10000 + 33 * frame);
                const s32 t = animator->getTimelineCtrl()->getTime();
                EXPECT_NEAR(n0->getPosition().X, std::min(t, 3000) / 100.0f, 0.02f) << c.name << " at " << t;
                // One block per segment of the clip at most.
                EXPECT_LE(m_streaming.getBlockCount(), 2u) << c.name << " at " << t;
            }
        }
        EXPECT_EQ(m_streaming.getBlockCount(), 0u) << c.name;
    }
}

TEST_F(SceneNodeAnimatorTest, GetMeshOnADatabaseAddsItsSceneWithItsAnimator) {
    putAnimated("models/anim.bdae", {moveN0()});
    put("models/still.bdae", SStaticSceneFixture().write());
    scene::ISceneNode* top = m_scenes->getRootSceneNode();
    EXPECT_FALSE(m_scenes->getMesh("models/anim.bdae"));
    ASSERT_EQ(top->getChildren().size(), 1);
    scene::ISceneNode* added = top->getChildren().back();
    CSceneNodeAnimator* animator = animatorOf(added);
    ASSERT_TRUE(animator);
    scene::ISceneNode* n0 = added->getSceneNodeFromUID("n0");
    ASSERT_TRUE(n0);
    // Frames of the scene manager's tree move the node.
    top->onAnimate(5000);
    top->onAnimate(5300);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 3.0f);
    EXPECT_FLOAT_EQ(n0->getAbsolutePosition().X, 3.0f);
    // A database without animations adds its scene alone.
    EXPECT_FALSE(m_scenes->getMesh("models/still.bdae"));
    ASSERT_EQ(top->getChildren().size(), 2);
    EXPECT_EQ(animatorOf(top->getChildren().back()), nullptr);
}

// Animation sets compiled from several databases, the animator set playing
// one of them on a scene, and the blender mixing animator sets by weight.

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

class AnimatorSetTest : public SceneNodeAnimatorTest {
protected:
    // The static scene without clips or events: one range of 0 to end ms.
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
};

// Database a moves n0 as a whole vector and a node "ghost" that b lacks; b
// moves n0 by its x component only and scales it.
TEST_F(AnimatorSetTest, TwoDatabasesCompileToSharedTracksAndBindings) {
    putAnimated("a.bdae", {walkX(), kvtest::animationRecipe("ghost", "ghost", 1, {0, 2000}, {0, 0, 0, 1, 1, 1}, 3)});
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

    putAnimated("a.bdae", {walkX()});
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
    putAnimated("a.bdae", {walkX()});
    putWithoutClips("b.bdae", {xOnly()}, 3000);
    const boost::intrusive_ptr<CAnimationSet> set = compiled({"a.bdae", "b.bdae"});
    const boost::intrusive_ptr<CRootSceneNode> root = scene("a.bdae", false);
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

    // An animation the set does not have plays nothing.
    animator->setCurrentAnimation(5);
    EXPECT_EQ(animator->getLength(), 0);
    root->onAnimate(30000);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 6.0f);

    // Back to 0: a new events manager over a's track.
    animator->setCurrentAnimation(0);
    EXPECT_TRUE(animator->getEventsManager());
    EXPECT_TRUE(controller->hasClipLibrary());
    root->removeAnimator(animator.get());
}

TEST_F(AnimatorSetTest, BlenderNormalisesWeightsAndFallsBackToTheFirst) {
    putAnimated("a.bdae", {walkX()});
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
    const boost::intrusive_ptr<CRootSceneNode> root = scene("still.bdae", false);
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

// "target/type" of every channel of a compiled set.
std::vector<std::string> channelsOf(const CAnimationSet& set) {
    std::vector<std::string> channels;
    for (s32 j = 0; j < set.getAnimatedTrackCount(); ++j)
        channels.push_back(std::string(set.getChannel(u32(j)).target()) + "/" +
                           std::to_string(set.getChannel(u32(j)).type()));
    return channels;
}

// Database a holds node n0 (rest position 1, 2, 3, identity rotation, scale
// 1) moving along x, and an animation of a node "ghost" outside every
// template; b moves n0 too but has no visual scene, so no rest values.
TEST_F(AnimatorSetTest, ATemplateAddsTheTreesTransformsWithTheirRestValues) {
    putAnimated("a.bdae", {walkX(), kvtest::animationRecipe("ghost", "ghost", 1, {0, 2000}, {0, 0, 0, 1, 1, 1}, 3)});
    SStaticSceneFixture sceneless;
    sceneless.visualScene = false;
    kvwriters::ColladaDbWriter b = sceneless.write();
    kvwriters::writeAnimations(b, {kvtest::animationRecipe("p", "n0", 1, {0, 1000}, {7, 0, 0, 7, 0, 0}, 3)}, 1000);
    kvwriters::writeClips(b, {}, {"all", 0, 1000});
    put("b.bdae", b);
    const boost::intrusive_ptr<CRootSceneNode> root = scene("a.bdae", false);
    ASSERT_TRUE(root);
    scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
    ASSERT_TRUE(n0);

    enum E_TEMPLATE { NONE, FROM_DATABASE, FROM_SCENE };
    const struct {
        E_TEMPLATE from;
        CAnimationSet::E_MISMATCH_BEHAVIOR behaviour;
        std::vector<std::string> channels;
    } cases[] = {
        // b has no rest value of the ghost: it goes, as without a template.
        {NONE, CAnimationSet::EMB_REMOVE, {"n0/1"}},
        {NONE, CAnimationSet::EMB_KEEP, {"n0/1", "ghost/1"}},
        // The template refuses the ghost's animation and adds n0's rotation
        // and scale, which b can take from the template's database.
        {FROM_DATABASE, CAnimationSet::EMB_REMOVE, {"n0/1", "n0/5", "n0/10"}},
        {FROM_DATABASE, CAnimationSet::EMB_KEEP, {"n0/1", "n0/5", "n0/10"}},
        {FROM_SCENE, CAnimationSet::EMB_REMOVE, {"n0/1", "n0/5", "n0/10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "template " << c.from << ", behaviour " << c.behaviour);
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
        ASSERT_EQ(set->addAnimationLibrary("a.bdae"), 0);
        ASSERT_EQ(set->addAnimationLibrary("b.bdae"), 1);
        if (c.from == FROM_DATABASE)
            set->addAnimationTemplate(set->getDatabase(0));
        else if (c.from == FROM_SCENE)
            set->addAnimationTemplate(root.get());
        set->setMismatchBehavior(c.behaviour);
        set->compile();
        EXPECT_EQ(channelsOf(*set), c.channels);
        const s32 tracks = set->getAnimatedTrackCount();
        ASSERT_EQ(set->getBindingCount(), 2 * tracks);
        EXPECT_EQ(set->getBinding(0).kind, u32(SBinding::EK_ANIMATED));
        EXPECT_EQ(set->getBinding(tracks).kind, u32(SBinding::EK_ANIMATED));
        if (c.from == NONE)
            continue;
        // The template's only entries are n0's three groups; the root (no
        // record) adds none.
        ASSERT_TRUE(set->getAnimationTemplate());
        EXPECT_EQ(set->getAnimationTemplate()->getEntryCount(), 3u);
        for (s32 d = 0; d < 2; ++d) {
            const SBinding& rotation = set->getBinding(d * tracks + 1);
            const SBinding& scale = set->getBinding(d * tracks + 2);
            EXPECT_EQ(rotation.kind, u32(SBinding::EK_DEFAULT_VALUE)) << d;
            EXPECT_EQ(scale.kind, u32(SBinding::EK_DEFAULT_VALUE)) << d;
            ASSERT_TRUE(rotation.defaultValue && scale.defaultValue) << d;
            const f32* q = static_cast<const f32*>(rotation.defaultValue);
            EXPECT_EQ(std::vector<f32>(q, q + 4), std::vector<f32>({0, 0, 0, 1})) << d;
            EXPECT_EQ(static_cast<const f32*>(scale.defaultValue)[1], 1.0f) << d;
        }
    }

    // Without databases the set holds the template's channels alone.
    boost::intrusive_ptr<CAnimationSet> bare(new CAnimationSet(), false);
    bare->addAnimationTemplate(root.get());
    bare->compile();
    EXPECT_EQ(channelsOf(*bare), std::vector<std::string>({"n0/1", "n0/5", "n0/10"}));
    EXPECT_EQ(bare->getBindingCount(), 0);
    // A second compile lists the template's channels once.
    bare->compile();
    EXPECT_EQ(channelsOf(*bare), std::vector<std::string>({"n0/1", "n0/5", "n0/10"}));
}

// The set's template channels play on n0 like the database's own, and stay
// with the set when the template is removed after the compile.
TEST_F(AnimatorSetTest, AnAnimatorSetPlaysTheTemplateChannelsOnTheNode) {
    putWithoutClips("a.bdae", {walkX()}, 2000);
    const boost::intrusive_ptr<CRootSceneNode> root = scene("a.bdae", false);
    ASSERT_TRUE(root);
    scene::ISceneNode* n0 = root->getSceneNodeFromUID("n0");
    ASSERT_TRUE(n0);
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet(), false);
    ASSERT_EQ(set->addAnimationLibrary("a.bdae"), 0);
    set->addAnimationTemplate(root.get());
    set->compile();
    set->remAnimationTemplate();
    EXPECT_EQ(set->getAnimationTemplate(), nullptr);
    ASSERT_EQ(channelsOf(*set), std::vector<std::string>({"n0/1", "n0/5", "n0/10"}));

    const boost::intrusive_ptr<CSceneNodeAnimatorSet> animator(new CSceneNodeAnimatorSet(set), false);
    root->addAnimator(animator.get());
    for (s32 i = 0; i < 3; ++i)
        EXPECT_EQ(animator->getTarget(i), static_cast<void*>(n0)) << i;

    // Moved away from its rest rotation and scale, n0 is put back every
    // frame while it walks.
    n0->setRotation(core::quaternion(0, 0, 0.70710677f, 0.70710677f));
    n0->setScale(core::vector3df(4, 4, 4));
    root->onAnimate(1000);
    root->onAnimate(1500);
    EXPECT_FLOAT_EQ(n0->getPosition().X, 5.0f);
    EXPECT_EQ(n0->getScale(), core::vector3df(1, 1, 1));
    const core::quaternion rotation = n0->getRotation();
    EXPECT_EQ(core::vector3df(rotation.X, rotation.Y, rotation.Z), core::vector3df(0, 0, 0));
    EXPECT_EQ(rotation.W, 1.0f);
    root->removeAnimator(animator.get());
}

} // namespace
