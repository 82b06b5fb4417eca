// The scene manager's animator factory: its name table, each standard kind
// made by name with its defaults and attached to the node, and scene files
// that carry every kind through a save and a load.
#include "quarn/scene/CDefaultSceneNodeAnimatorFactory.h"

#include "SceneNodeFixture.h"

#include "quarn/core/Timer.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/ISceneNodeAnimator.h"
#include "quarn/scene/ISceneNodeAnimatorCollisionResponse.h"

#include <cmath>
#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace {

typedef core::vector3df V;

// The order matters: a name's position here is also the numeric value of its animator type. The
// tests use one counter for both, and the scene file test indexes this array with getType().
const char* const Names[] = {"flyCircle",         "flyStraight", "followSpline", "rotation",  "texture",
                             "deletion",          "collisionResponse", "cameraFPS", "cameraMaya"};

// Every attribute an animator writes, as text.
std::string describe(const ISceneNodeAnimator& animator) {
    // Passing false adopts the reference that createAttributes returned instead of adding one, so
    // the pointer's destructor releases the set.
    boost::intrusive_ptr<io::IAttributes> attributes(io::createAttributes(), false);
    animator.serializeAttributes(attributes.get());
    std::string text;
    for (s32 i = 0; i < attributes->getAttributeCount(); ++i)
        text += std::string(attributes->getAttributeName(i)) + "=" + attributes->getString(i).c_str() + ";";
    return text;
}

// Sets the global clock to 1000 before each test, so animators that take their start time from it
// begin at a known moment. The destructor puts the clock back to 0, because the time is static and
// would otherwise carry over into later tests.
class AnimatorFactoryTest : public test::SceneNodeTest {
protected:
    AnimatorFactoryTest() {
        os::Timer::setTime(1000);
        // The cast gives null if the first factory is of another class; the first test asserts
        // that it is not.
        m_factory = dynamic_cast<CDefaultSceneNodeAnimatorFactory*>(m_smgr->getSceneNodeAnimatorFactory(0));
    }
    ~AnimatorFactoryTest() override { os::Timer::setTime(0); }

    CDefaultSceneNodeAnimatorFactory* m_factory = 0;
};

TEST_F(AnimatorFactoryTest, NamesTheNineStandardKinds) {
    ASSERT_NE(m_factory, nullptr) << "the manager's first factory is the default one";
    ASSERT_EQ(m_factory->getCreatableSceneNodeAnimatorTypeCount(), 9u);
    for (u32 i = 0; i < 9; ++i) {
        SCOPED_TRACE(Names[i]);
        EXPECT_EQ((u32)m_factory->getCreateableSceneNodeAnimatorType(i), i);
        EXPECT_STREQ(m_factory->getCreateableSceneNodeAnimatorTypeName(i), Names[i]);
        // The cast to the enum picks the overload that looks up by type; the plain u32 above picks
        // the one that looks up by position.
        EXPECT_STREQ(m_factory->getCreateableSceneNodeAnimatorTypeName((E_SCENE_NODE_ANIMATOR_TYPE)i), Names[i]);
        EXPECT_EQ((u32)m_factory->getTypeFromName(Names[i]), i);
    }
    // Matching is exact: a capital letter, an empty string or a trailing space is enough to miss.
    for (const char* name : {"Texture", "", "texture ", "none"})
        EXPECT_EQ(m_factory->getTypeFromName(name), ESNAT_UNKNOWN) << "'" << name << "'";
    EXPECT_EQ(m_factory->getTypeFromName(0), ESNAT_UNKNOWN);
    EXPECT_EQ(m_factory->getCreateableSceneNodeAnimatorType(9), ESNAT_UNKNOWN) << "9 is not used";
    // One past the last position gives a null name, and so do the two type values below that have
    // no entry.
    EXPECT_EQ(m_factory->getCreateableSceneNodeAnimatorTypeName(9u), nullptr);
    EXPECT_EQ(m_factory->getCreateableSceneNodeAnimatorTypeName((E_SCENE_NODE_ANIMATOR_TYPE)-1), nullptr);
    EXPECT_EQ(m_factory->getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
    EXPECT_STREQ(m_smgr->getAnimatorTypeName(ESNAT_CAMERA_MAYA), "cameraMaya") << "the manager asks it";
}

TEST_F(AnimatorFactoryTest, CreatesEachKindAttachedToTheNode) {
    boost::intrusive_ptr<CEmptySceneNode> node(new CEmptySceneNode(-1), false);
    for (u32 i = 0; i < 9; ++i) {
        SCOPED_TRACE(Names[i]);
        // The node is reused for all nine kinds and keeps each animator, so the count is compared
        // with the one just before the call, not with a fixed number.
        const size_t before = node->getAnimators().size();
        ISceneNodeAnimator* animator = m_factory->createSceneNodeAnimator(Names[i], node.get());
        ASSERT_NE(animator, nullptr);
        EXPECT_EQ((u32)animator->getType(), i);
        EXPECT_EQ(node->getAnimators().size(), before + 1);
        EXPECT_EQ(node->getAnimators().back(), animator);
        EXPECT_EQ(animator->getReferenceCount(), 2) << "the caller's and the node's";
        // Gives up the caller's reference; the node's own keeps the animator alive.
        animator->drop();

        // Without a node the caller holds the only reference, so the drop below destroys the
        // animator.
        ISceneNodeAnimator* loose = m_factory->createSceneNodeAnimator((E_SCENE_NODE_ANIMATOR_TYPE)i, 0);
        ASSERT_NE(loose, nullptr);
        EXPECT_EQ(loose->getReferenceCount(), 1);
        loose->drop();
    }
    // The three failing calls below must return null and also leave the node's list untouched.
    const size_t count = node->getAnimators().size();
    EXPECT_EQ(m_factory->createSceneNodeAnimator("Texture", node.get()), nullptr);
    EXPECT_EQ(m_factory->createSceneNodeAnimator(ESNAT_UNKNOWN, node.get()), nullptr);
    EXPECT_EQ(m_factory->createSceneNodeAnimator((E_SCENE_NODE_ANIMATOR_TYPE)9, node.get()), nullptr);
    EXPECT_EQ(node->getAnimators().size(), count);
}

// The defaults, seen through what each animator does with a node.
TEST_F(AnimatorFactoryTest, DefaultsStartAtTheCreationTime) {
    // Must come before the animators are created, since the expected values count from this
    // moment.
    os::Timer::setTime(5000);
    struct SCase {
        const char* name;
        u32 time;
        V expected;
    };
    // Times are absolute. flyCircle at 6000 is 1000 ms after creation, so it has turned 1000 *
    // 0.001 = 1 radian. flyStraight at 10000 has done 5000 of its 10000 ms and is halfway, at 50;
    // at 15000 it has done the full way and loops back to the start.
    const SCase cases[] = {
        // Radius 10 round +Y, 0.001 radians per ms, from now.
        {"flyCircle", 5000, V(-10, 0, 0)},
        {"flyCircle", 6000, V(-10 * std::cos(1.0f), 0, -10 * std::sin(1.0f))},
        // To (100, 100, 100) in 10 s, looping, from now.
        {"flyStraight", 10000, V(50, 50, 50)},
        {"flyStraight", 15000, V(0, 0, 0)},
        // Starts at time 0, not now: (0, 0, 0) then (10, 5, 10), a segment a second.
        {"followSpline", 0, V(0, 0, 0)},
        {"followSpline", 1000, V(10, 5, 10)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.time);
        // A fresh node for each case, so that only the animator under test has moved it.
        boost::intrusive_ptr<CEmptySceneNode> node(new CEmptySceneNode(-1), false);
        // The node holds its own reference, so the one returned can be dropped at once.
        m_factory->createSceneNodeAnimator(c.name, node.get())->drop();
        node->onAnimate(c.time);
        EXPECT_NEAR(node->getPosition().X, c.expected.X, 0.001f);
        EXPECT_NEAR(node->getPosition().Y, c.expected.Y, 0.001f);
        EXPECT_NEAR(node->getPosition().Z, c.expected.Z, 0.001f);
    }

    // A turn about X by 0.3 radians per 10 ms, from now.
    boost::intrusive_ptr<CEmptySceneNode> spun(new CEmptySceneNode(-1), false);
    m_factory->createSceneNodeAnimator("rotation", spun.get())->drop();
    spun->onAnimate(5010);
    // A turn by 0.3 about X has the quaternion parts sin(0.15) and cos(0.15), the half angle. W is
    // expected to be 1 more than that cosine, about 1.9888, so the result is not a unit quaternion
    // and normalizing it would fail this check.
    EXPECT_NEAR(spun->getRotation().X, std::sin(0.15), 0.00001);
    EXPECT_NEAR(spun->getRotation().W, 1 + std::cos(0.15), 0.00001);

    // The collision response: the node's, no world, the standard ellipsoid.
    ISceneNodeAnimator* response = m_factory->createSceneNodeAnimator("collisionResponse", spun.get());
    // A cast to a reference throws std::bad_cast on the wrong class, so no null check follows.
    ISceneNodeAnimatorCollisionResponse& collision = dynamic_cast<ISceneNodeAnimatorCollisionResponse&>(*response);
    EXPECT_EQ(collision.getWorld(), nullptr);
    EXPECT_EQ(collision.getEllipsoidRadius(), V(30, 60, 30));
    EXPECT_EQ(collision.getGravity(), V(0, -0.1f, 0));
    EXPECT_EQ(collision.getSlidingSpeed(), 0.0005f);
    response->drop();
}

TEST_F(AnimatorFactoryTest, DeletionFiveSecondsAfterCreation) {
    ISceneNode* node = m_smgr->addSceneNode("empty");
    m_factory->createSceneNodeAnimator("deletion", node)->drop();
    // Counted with the node already added, so its removal shows as one less.
    const size_t children = m_smgr->getRootSceneNode()->getChildren().size();
    // Created at 1000, the animator is due at 1000 + 5000 = 6000. At exactly 6000 the node must
    // still be there; only the next millisecond removes it. The deletion list is cleared before
    // each count so that a pending removal takes effect.
    node->onAnimate(6000);
    m_smgr->clearDeletionList();
    EXPECT_EQ(m_smgr->getRootSceneNode()->getChildren().size(), children);
    node->onAnimate(6001);
    m_smgr->clearDeletionList();
    EXPECT_EQ(m_smgr->getRootSceneNode()->getChildren().size(), children - 1);
}

// Every kind, with settings off its defaults, through a scene file.
TEST_F(AnimatorFactoryTest, SceneFilesCarryEveryKind) {
    ISceneNode* holder = m_smgr->addSceneNode("empty");
    // The name is how the node is found again in the loaded scene.
    holder->setName("holder");
    // One set serves all nine kinds, so settings meant for different animators stand side by side
    // in it.
    boost::intrusive_ptr<io::IAttributes> settings(io::createAttributes(), false);
    settings->addFloat("Radius", 3.5f, false);
    settings->addVector3d("Direction", V(0, 0, 1), false);
    settings->addVector3d("End", V(1, 2, 3), false);
    settings->addInt("TimeForWay", 700, false);
    settings->addBool("Loop", false, false);
    settings->addFloat("Speed", 2.25f, false);
    // The point names end in a byte of value 1, 2 or 3, not in the digit character.
    settings->addVector3d("Point\x01", V(1, 0, 0), false);
    settings->addVector3d("Point\x02", V(0, 1, 0), false);
    settings->addVector3d("Point\x03", V(0, 0, 1), false);
    settings->addQuaternion("Rotation", core::quaternion(0.1f, 0.2f, 0.3f, 0.4f), false);
    settings->addInt("TimePerFrame", 40, false);
    settings->addVector3d("Gravity", V(0, -0.5f, 0), false);
    settings->addBool("AnimateCameraTarget", false, false);
    for (const char* name : Names) {
        ISceneNodeAnimator* animator = m_factory->createSceneNodeAnimator(name, holder);
        // Applied before the scene is saved, so the file has to carry these values and not the
        // defaults.
        animator->deserializeAttributes(settings.get());
        animator->drop();
    }

    boost::intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    ASSERT_TRUE(m_smgr->saveScene(file.get()));
    // A second manager with its own root, so that what is compared below comes from the file and
    // not from the first scene.
    boost::intrusive_ptr<CSceneManager> loaded(new CSceneManager(m_driver.get(), m_fileSystem), false);
    io::IReadFile* read = m_fileSystem->createMemoryReadFile(const_cast<u8*>(file->getBuffer()),
                                                             (s32)file->getBufferSize(), "animators.xml");
    ASSERT_TRUE(loaded->loadScene(read));
    read->drop();

    // Stays null if no child of the loaded root bears the name, which the assertion after the loop
    // catches.
    ISceneNode* copy = 0;
    for (ISceneNode* child : loaded->getRootSceneNode()->getChildren()) {
        if (std::string(child->getName()) == "holder")
            copy = child;
    }
    ASSERT_NE(copy, nullptr);
    // Fatal on a mismatch, because the loop below advances an iterator over the copy in step with
    // the source list and would run past its end.
    ASSERT_EQ(copy->getAnimators().size(), holder->getAnimators().size());
    auto animator = copy->getAnimators().begin();
    for (const ISceneNodeAnimator* source : holder->getAnimators()) {
        SCOPED_TRACE(Names[source->getType()]);
        EXPECT_EQ((*animator)->getType(), source->getType());
        // Comparing the serialized text covers each attribute the animator writes, names and order
        // included.
        EXPECT_EQ(describe(**animator), describe(*source));
        ++animator;
    }
    // The front animator is the flyCircle, created first. Without this check the comparison above
    // would also pass if deserializing did nothing, since both sides would then hold equal
    // defaults.
    EXPECT_NE(describe(*holder->getAnimators().front()).find("Radius=3.5"), std::string::npos)
        << "the settings were applied before saving";
}

} // namespace
} // namespace scene
} // namespace quarn
