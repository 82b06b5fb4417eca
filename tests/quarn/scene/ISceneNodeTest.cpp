/*
 * Pins down how a scene node behaves inside small trees: transforms, parent links, animators,
 * lookups, attributes, cloning and logging. The transform tests set position, rotation, scale or a
 * whole matrix, run updateAbsolutePosition or onAnimate to refresh the absolute matrix where
 * needed, then read matrices, boxes and flags. Reference counts are part of the contract: adopt
 * takes over the count of one that new leaves, so higher counts show which lists hold an object.
 * CRecordingAnimator counts its calls and can run a callback in the middle of a walk, which lets
 * tests change the tree while it is animated.
 */
#include "quarn/scene/ISceneNode.h"

#include "CRecordingAnimator.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/ITriangleSelector.h"

#include "CListTriangleSelector.h"
#include "support/CCaptureLogger.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <cmath>
#include <sstream>
#include <string>

namespace quarn {
namespace scene {
namespace iscene_node_test {
namespace {

// A node type without a clone and with an identifier, like the asset nodes.
class CPlainNode : public ISceneNode {
public:
    // The text is copied into m_uid, which nothing changes later, so the pointer handed out by
    // getUID stays valid for as long as the node lives.
    explicit CPlainNode(const char* uid = "")
        : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
          m_uid(uid) {}
    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    const c8* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
    core::aabbox3df m_box;
};

typedef test::CListTriangleSelector CSelector;

// Holds the node's creator reference for the test's scope.
template <class T>
boost::intrusive_ptr<T> adopt(T* node) {
    // With false the pointer does not add a reference of its own; it takes over the one that new
    // left and gives it back at scope end. Passing an object whose reference belongs to somebody
    // else would drop it once too often.
    return boost::intrusive_ptr<T>(node, false);
}

// Compares with a tolerance because products of float matrices round differently depending on how
// they were reached. Tests that expect a plain copy use the exact operator== instead.
void expectMatrixEq(const core::matrix4& a, const core::matrix4& b, float tolerance) {
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// The arguments are X, Y, Z, W. A turn of 90 degrees uses the half angle of 45, whose sine and
// cosine are both sqrt(0.5), so Y and W are equal and the length is 1.
const core::quaternion QuarterTurnY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));

// --- Transforms --------------------------------------------------------------

TEST(SceneNodeTransform, QuaternionMatrixFollowsTheEngineLayout) {
    // 90 degrees about y: m2 = 2XZ + 2YW = 1 and m8 = 2XZ - 2YW = -1.
    auto node = adopt(new CEmptySceneNode(0));
    node->setRotation(QuarterTurnY);
    const core::matrix4& m = node->getRelativeTransformation();
    // The diagonal terms vanish: m0 = 1 - 2YY - 2ZZ = 1 - 2 * 0.5 = 0, and m10 = 1 - 2XX - 2YY
    // gives the same.
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[2], 1.0f, 1e-6f);
    EXPECT_NEAR(m[8], -1.0f, 1e-6f);
    EXPECT_NEAR(m[10], 0.0f, 1e-6f);
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
    // Still set because no update has run since setRotation; the flag is what tells the next
    // updateAbsolutePosition that there is work to do.
    EXPECT_TRUE(node->hasFlag(ESNF_RELATIVE_CHANGED));
}

TEST(SceneNodeTransform, UnitQuaternionStillClearsTheIdentityFlag) {
    auto node = adopt(new CEmptySceneNode(0));
    // The resulting matrix equals the identity by value, yet the flag must be false: it promises a
    // known identity, and a matrix rebuilt from a quaternion is not checked for being one.
    node->setRotation(core::quaternion(0, 0, 0, 1));
    EXPECT_FALSE(node->getRelativeTransformation().getDefinitelyIdentityMatrix());
}

TEST(SceneNodeTransform, PositionOnlyChangeTouchesTheTranslationOnly) {
    auto node = adopt(new CEmptySceneNode(0));
    node->setRotation(QuarterTurnY);
    node->setScale(core::vector3df(2, 3, 4));
    // Taken by value on purpose. The getter returns a reference to the node's own matrix, which
    // the setters below go on to change.
    const core::matrix4 before = node->getRelativeTransformation();
    // A hand-edited basis survives a move: only 12 to 14 are rewritten.
    core::matrix4 sheared = before;
    // Element 1 is 0 for a scaled turn about y, so rebuilding the basis from rotation and scale
    // would wipe out this 0.25 and the loop below would notice.
    sheared[1] = 0.25f;
    node->setRelativeTransformation(sheared);
    node->setPosition(7, 8, 9);
    const core::matrix4& after = node->getRelativeTransformation();
    // Exact comparison, since the basis has to be left alone and not computed again to nearly the
    // same numbers.
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(after[i], sheared[i]) << "element " << i;
    EXPECT_EQ(after[12], 7.0f);
    EXPECT_EQ(after[13], 8.0f);
    EXPECT_EQ(after[14], 9.0f);
    EXPECT_EQ(after[15], sheared[15]);
}

TEST(SceneNodeTransform, SetRelativeTransformationKeepsTheMatrixExactly) {
    auto node = adopt(new CEmptySceneNode(0));
    // The first row (1, 0.5, 0) and the third row (0.25, 0, 1) are not perpendicular, so no
    // rotation and scale can reproduce this matrix. Elements 12 to 14 hold the translation (3, 4,
    // 5). The X scale is the length of the first row, sqrt(1 + 0.25).
    const core::matrix4 shear(1, 0.5f, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 3, 4, 5, 1);
    node->setRelativeTransformation(shear);
    EXPECT_EQ(node->getRelativeTransformation(), shear);
    EXPECT_EQ(node->getPosition(), core::vector3df(3, 4, 5));
    // Decomposed values, as far as they go.
    EXPECT_NEAR(node->getScale().X, std::sqrt(1.25f), 1e-6f);
    const core::quaternion& q = node->getRotation();
    // Even when the axes are sheared the extracted rotation has to be a unit quaternion, or later
    // matrices built from it would pick up extra scale.
    EXPECT_NEAR(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W, 1.0f, 1e-6f);
}

TEST(SceneNodeTransform, AbsoluteIsParentTimesRelative) {
    auto parent = adopt(new CEmptySceneNode(0));
    auto child = adopt(new CEmptySceneNode(1));
    parent->addChild(child.get());
    parent->setPosition(10, 0, 0);
    parent->setRotation(QuarterTurnY);
    parent->setScale(core::vector3df(2, 2, 2));
    child->setPosition(1, 2, 3);
    // Already close to unit length: 0.01 + 0.04 + 0.09 = 0.14, and sqrt(0.86) is about 0.927362.
    // An uneven rotation like this shows a swapped multiplication order, which a symmetric one
    // could hide.
    child->setRotation(core::quaternion(0.1f, 0.2f, 0.3f, 0.927362f));
    // Passing true carries the update down to the children, so the child's absolute matrix is
    // current without a call of its own. The parent has to come first, because the child's product
    // reads its absolute matrix.
    parent->updateAbsolutePosition(true);

    core::matrix4 expected;
    expected.setbyproduct(parent->getAbsoluteTransformation(), child->getRelativeTransformation());
    expectMatrixEq(child->getAbsoluteTransformation(), expected, 1e-5f);
    // The child's origin lies along the parent's rotated axes, doubled.
    core::vector3df origin;
    // The child's position goes through the parent matrix as a point: X = 10 - 2 * 3 = 4 and Z = 2
    // * 1 = 2.
    parent->getAbsoluteTransformation().transformVect(origin, core::vector3df(1, 2, 3));
    EXPECT_NEAR(child->getAbsolutePosition().X, origin.X, 1e-5f);
    EXPECT_NEAR(child->getAbsolutePosition().Z, origin.Z, 1e-5f);
}

TEST(SceneNodeTransform, IdentityParentCopiesTheChildMatrixWithItsFlag) {
    auto parent = adopt(new CEmptySceneNode(0));
    auto child = adopt(new CEmptySceneNode(1));
    parent->addChild(child.get());
    parent->setRelativeTransformation(core::IdentityMatrix);
    child->setPosition(1, 2, 3);
    parent->updateAbsolutePosition(true);
    // The flag survives from IdentityMatrix through the relative matrix into the absolute one,
    // which is what allows the child's matrix to be copied instead of multiplied.
    EXPECT_TRUE(parent->getAbsoluteTransformation().getDefinitelyIdentityMatrix());
    EXPECT_EQ(child->getAbsoluteTransformation(), child->getRelativeTransformation());
    // The flag must come from the child's matrix and not from the parent's. An identity flag on a
    // matrix that translates by (1, 2, 3) would let later products leave the translation out.
    EXPECT_FALSE(child->getAbsoluteTransformation().getDefinitelyIdentityMatrix());
}

TEST(SceneNodeTransform, AbsoluteIsRecomputedOnlyWhenSomethingChanged) {
    auto node = adopt(new CEmptySceneNode(0));
    // A full pass first brings a new node up to date and clears its change flags, so that the next
    // update starts with nothing stale.
    node->onAnimate(0);
    EXPECT_FALSE(node->hasFlag(ESNF_ABSOLUTE_CHANGED));
    node->updateAbsolutePosition(false);
    EXPECT_FALSE(node->hasFlag(ESNF_ABSOLUTE_CHANGED)) << "nothing was stale";
    // The same position again still marks the node.
    node->setPosition(node->getPosition());
    // The setter does not compare old and new values, so even an unchanged position costs a
    // recomputation, and the transformed box becomes stale with it.
    node->updateAbsolutePosition(false);
    EXPECT_TRUE(node->hasFlag(ESNF_ABSOLUTE_CHANGED));
    EXPECT_TRUE(node->hasFlag(ESNF_BOX_DIRTY));
}

TEST(SceneNodeTransform, InvisibleNodeAndItsChildrenAreNotAnimated) {
    auto parent = adopt(new CEmptySceneNode(0));
    auto child = adopt(new CEmptySceneNode(1));
    parent->addChild(child.get());
    auto animator = adopt(new CRecordingAnimator());
    child->addAnimator(animator.get());
    // Hiding the parent is enough to cut off the whole branch: the child itself remains visible,
    // but neither walk gets down to it.
    parent->setVisible(false);
    parent->setPosition(5, 0, 0);
    parent->onUpdateTime(10);
    parent->onAnimate(10);
    EXPECT_EQ(animator->animated, 0);
    EXPECT_EQ(animator->timeUpdates, 0);
    // The position was set to 5 while hidden, but the absolute matrix still holds the old place.
    // Code that reads the absolute position of a hidden node has to update it first.
    EXPECT_EQ(parent->getAbsolutePosition(), core::vector3df(0, 0, 0));
    parent->setVisible(true);
    parent->onUpdateTime(10);
    // One pass moves both nodes, because the parent's absolute matrix is refreshed before the
    // child is visited. In the other order the child would lag one pass behind at 0.
    parent->onAnimate(10);
    EXPECT_EQ(animator->animated, 1);
    EXPECT_EQ(animator->timeUpdates, 1);
    EXPECT_EQ(child->getAbsolutePosition(), core::vector3df(5, 0, 0));
    EXPECT_FALSE(parent->hasFlag(ESNF_ABSOLUTE_CHANGED)) << "cleared when the node's pass ends";
}

TEST(SceneNodeTransform, TransformedBoxFollowsTheAbsoluteMatrixWhenDirty) {
    auto node = adopt(new CEmptySceneNode(0));
    node->setScale(core::vector3df(2, 1, 1));
    node->setRotation(QuarterTurnY);
    node->setPosition(10, 0, 0);
    // The box getter works from the absolute matrix, so the update has to come first; it also
    // marks the box as dirty.
    node->updateAbsolutePosition(false);
    // The getter does the deferred work and clears the dirty flag. The local box reaches from -1
    // to 1, so X becomes 10 - 1 = 9 to 10 + 1 = 11, while the doubled extent ends up as -2 to 2 on
    // Z.
    const core::aabbox3df& box = node->getTransformedBoundingBox();
    // The x extent of 2 turns onto z.
    EXPECT_NEAR(box.MinEdge.X, 9.0f, 1e-5f);
    EXPECT_NEAR(box.MaxEdge.X, 11.0f, 1e-5f);
    EXPECT_NEAR(box.MinEdge.Z, -2.0f, 1e-5f);
    EXPECT_NEAR(box.MaxEdge.Z, 2.0f, 1e-5f);
    EXPECT_FALSE(node->hasFlag(ESNF_BOX_DIRTY));
}

TEST(SceneNodeTransform, SetAbsoluteTransformationDerivesTheRelativeOne) {
    auto parent = adopt(new CEmptySceneNode(0));
    auto child = adopt(new CEmptySceneNode(1));
    parent->addChild(child.get());
    parent->setPosition(10, 0, 0);
    parent->setRotation(QuarterTurnY);
    // The parent's absolute matrix must be current here, because the child's relative matrix is
    // derived from its inverse.
    parent->updateAbsolutePosition(true);
    child->updateAbsolutePosition(false);
    // Ends a pass on the child so that ESNF_ABSOLUTE_CHANGED is cleared. Otherwise the check
    // further down could pass on a flag left over from the update above.
    child->onAnimate(0);

    core::matrix4 wanted;
    QuarterTurnY.getMatrix(wanted);
    wanted.setTranslation(core::vector3df(1, 2, 3));
    // Triples the first row only, which gives the wanted matrix a scale of 3 along X and leaves Y
    // and Z at 1.
    for (u32 i = 0; i < 3; ++i)
        wanted[i] *= 3.0f;
    child->setAbsoluteTransformation(wanted);
    EXPECT_EQ(child->getAbsoluteTransformation(), wanted);
    EXPECT_TRUE(child->hasFlag(ESNF_ABSOLUTE_CHANGED));
    core::matrix4 back;
    // Multiplying the parent back in has to return the wanted matrix. The parent's quarter turn
    // cancels the one in wanted, and the relative position becomes (3, 2, 9): X = 10 - 9 = 1 and Z
    // = 3 after the parent is applied.
    back.setbyproduct(parent->getAbsoluteTransformation(), child->getRelativeTransformation());
    expectMatrixEq(back, wanted, 1e-5f);
    EXPECT_NEAR(child->getScale().X, 3.0f, 1e-5f);
    EXPECT_NEAR(child->getScale().Y, 1.0f, 1e-5f);
}

TEST(SceneNodeTransform, SetAbsoluteTransformationUnderASingularParentKeepsTheMatrix) {
    // A parent scaled to nothing has no inverse: the identity stands in.
    auto parent = adopt(new CEmptySceneNode(0));
    auto child = adopt(new CEmptySceneNode(1));
    parent->addChild(child.get());
    // A zero scale makes all three basis rows zero, so the determinant is 0 and no inverse can be
    // computed.
    parent->setScale(core::vector3df(0, 0, 0));
    parent->setPosition(4, 0, 0);
    parent->updateAbsolutePosition(true);
    core::matrix4 wanted;
    wanted.setTranslation(core::vector3df(1, 2, 3));
    child->setAbsoluteTransformation(wanted);
    // With the identity in place of the inverse, the wanted matrix becomes the relative one
    // unchanged. It is a pure translation, so it decomposes into scale 1 and no rotation.
    EXPECT_EQ(child->getRelativeTransformation(), wanted);
    EXPECT_EQ(child->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(child->getScale(), core::vector3df(1, 1, 1));
    EXPECT_TRUE(child->getRotation().equals(core::quaternion(0, 0, 0, 1)));
}

// --- Hierarchy ---------------------------------------------------------------

TEST(SceneNodeHierarchy, MovingAChildKeepsItsReferenceCount) {
    auto a = adopt(new CEmptySceneNode(0));
    auto b = adopt(new CEmptySceneNode(1));
    auto child = adopt(new CEmptySceneNode(2));
    a->addChild(child.get());
    // One reference belongs to the test and one to a's list. A move must end at the same number: 3
    // would leak the child, and 1 would leave b's list pointing at a node it does not own.
    const s32 held = child->getReferenceCount();
    EXPECT_EQ(held, 2);
    b->addChild(child.get());
    EXPECT_EQ(a->getChildren().size(), 0);
    EXPECT_EQ(b->getChildren().size(), 1);
    EXPECT_EQ(child->getParent(), b.get());
    EXPECT_EQ(child->getReferenceCount(), held);
    EXPECT_TRUE(child->hasFlag(ESNF_PARENT_CHANGED));
    // Adding it again moves it to the end of the same list.
    auto other = adopt(new CEmptySceneNode(3));
    b->addChild(other.get());
    // The list reads other, child afterwards. The size stays at 2 because the old entry is taken
    // out before the new one counts.
    b->addChild(child.get());
    EXPECT_EQ(b->getChildren().back(), child.get());
    EXPECT_EQ(b->getChildren().size(), 2);
    EXPECT_EQ(child->getReferenceCount(), held);
}

TEST(SceneNodeHierarchy, NullSelfAndAncestorsAreRefused) {
    CCaptureLogger log;
    auto root = adopt(new CEmptySceneNode(0));
    auto middle = adopt(new CEmptySceneNode(1));
    auto leaf = adopt(new CEmptySceneNode(2));
    root->addChild(middle.get());
    middle->addChild(leaf.get());
    root->addChild(0);
    root->addChild(root.get());
    // Accepting root here would close the ring root, middle, leaf, root. Every recursive walk
    // would then run forever and the nodes would keep each other alive.
    leaf->addChild(root.get());
    leaf->addChild(middle.get());
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(middle->getParent(), root.get());
    EXPECT_EQ(leaf->getChildren().size(), 0);
    // A refused call must not have taken a reference on the way; the one left is the test's own.
    EXPECT_EQ(root->getReferenceCount(), 1);
    EXPECT_TRUE(log.contains("refused to add an ancestor"));
    // The walks still end.
    root->onAnimate(0);
    EXPECT_EQ(root->getSceneNodeFromName("nothing"), nullptr);
}

TEST(SceneNodeHierarchy, RemoveChildAndRemoveAllReleaseTheChildren) {
    auto root = adopt(new CEmptySceneNode(0));
    auto stranger = adopt(new CEmptySceneNode(9));
    CEmptySceneNode* a = new CEmptySceneNode(1);
    CEmptySceneNode* b = new CEmptySceneNode(2);
    root->addChild(a);
    root->addChild(b);
    // The pair cancels out and leaves a with two references, the test's and the list's, whereas b
    // is dropped by the test and belongs to root alone from here on.
    a->grab();
    a->drop();
    b->drop();
    // A node that is not in the list is reported with false and nothing is released, so callers
    // can tell a miss from a removal.
    EXPECT_FALSE(root->removeChild(stranger.get()));
    EXPECT_TRUE(root->removeChild(a));
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1);
    a->drop();
    // Takes the last reference to b, which is destroyed here. The pointer b must not be used after
    // this.
    root->removeAll();
    EXPECT_TRUE(root->getChildren().empty());
}

// --- Animators ---------------------------------------------------------------

TEST(SceneNodeAnimators, DoubleAddGivesTwoBindsAndBindedOnesAreKeptOnce) {
    auto node = adopt(new CEmptySceneNode(0));
    auto animator = adopt(new CRecordingAnimator());
    node->addAnimator(animator.get());
    // Adding does not look for duplicates: each call makes an entry, a bind and a reference,
    // giving 1 + 2 = 3 in all, and the animator runs once per entry. Null is ignored.
    node->addAnimator(animator.get());
    node->addAnimator(0);
    EXPECT_EQ(node->getAnimators().size(), 2u);
    EXPECT_EQ(animator->binds, 2);
    EXPECT_EQ(animator->getReferenceCount(), 3);
    node->onAnimate(0);
    EXPECT_EQ(animator->animated, 2);

    auto kept = adopt(new CRecordingAnimator());
    node->addBindedAnimator(kept.get());
    // The second call finds the animator already present and changes nothing. This list also does
    // not call bind, unlike addAnimator.
    node->addBindedAnimator(kept.get());
    EXPECT_EQ(node->getBindedAnimators().size(), 1u);
    EXPECT_EQ(kept->binds, 0);
    node->onAnimate(0);
    EXPECT_EQ(kept->animated, 0) << "binded animators are never run";

    // Removes one entry and not every match, so the second one remains and only one unbind is
    // seen.
    node->removeAnimator(animator.get());
    EXPECT_EQ(node->getAnimators().size(), 1u);
    EXPECT_EQ(animator->unbinds, 1);
    // Unbind is called here although bind never was for this list. An animator that counts the two
    // against each other has to expect that.
    node->removeBindedAnimator(kept.get());
    EXPECT_EQ(kept->unbinds, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1);
}

TEST(SceneNodeAnimators, LastDropReleasesBothLists) {
    auto animator = adopt(new CRecordingAnimator());
    auto kept = adopt(new CRecordingAnimator());
    CEmptySceneNode* node = new CEmptySceneNode(0);
    node->addAnimator(animator.get());
    node->addBindedAnimator(kept.get());
    // The test holds the node's only reference, so this call destroys it. Each list must unbind
    // and release its animator exactly once, leaving the test's reference.
    node->drop();
    EXPECT_EQ(animator->getReferenceCount(), 1);
    EXPECT_EQ(kept->getReferenceCount(), 1);
    EXPECT_EQ(animator->unbinds, 1);
    EXPECT_EQ(kept->unbinds, 1);
}

TEST(SceneNodeAnimators, NodeDestroyedWithoutItsLastDropReleasesItsAnimators) {
    auto animator = adopt(new CRecordingAnimator());
    auto kept = adopt(new CRecordingAnimator());
    {
        // A node on the stack ends through its destructor with its count still at 1, so cleanup
        // tied to the last drop does not run. The destructor has to release both lists itself. The
        // animators are declared outside the block and therefore outlive the node.
        CEmptySceneNode node(0);
        node.addAnimator(animator.get());
        node.addBindedAnimator(kept.get());
    }
    EXPECT_EQ(animator->getReferenceCount(), 1);
    EXPECT_EQ(kept->getReferenceCount(), 1);
}

// Each row: what the first of three animators does from inside animateNode.
struct SMidWalkCase {
    const char* name;
    // Entries left in the node's list after the pass, out of three.
    int expectedRemaining;
    // How often the second animator runs in that same pass. It is 0 when it was removed before its
    // turn, because a removal takes effect at once.
    int expectedLaterRuns;
    // A plain function pointer, so the table's lambdas cannot capture anything and receive the
    // node and the animators as arguments.
    void (*act)(ISceneNode* node, CRecordingAnimator* self, CRecordingAnimator* later);
};

const SMidWalkCase MidWalkCases[] = {
    {"removes itself", 2, 1, [](ISceneNode* n, CRecordingAnimator* self, CRecordingAnimator*) { n->removeAnimator(self); }},
    {"removes a later one", 2, 0, [](ISceneNode* n, CRecordingAnimator*, CRecordingAnimator* later) { n->removeAnimator(later); }},
    {"removes all", 0, 0, [](ISceneNode* n, CRecordingAnimator*, CRecordingAnimator*) { n->removeAnimators(); }},
};

TEST(SceneNodeAnimators, RemovalsDuringTheWalkDoNotBreakIt) {
    for (const SMidWalkCase& c : MidWalkCases) {
        SCOPED_TRACE(c.name);
        auto node = adopt(new CEmptySceneNode(0));
        // The node holds the only references, so a removal destroys at once.
        CRecordingAnimator* first = new CRecordingAnimator();
        CRecordingAnimator* later = new CRecordingAnimator();
        CRecordingAnimator* last = new CRecordingAnimator();
        node->addAnimator(first);
        node->addAnimator(later);
        node->addAnimator(last);
        int lastRuns = 0;
        // Counted in the test's own variables, because the animators may already be destroyed when
        // the results are read.
        int laterRuns = 0;
        later->duringAnimate = [&laterRuns](ISceneNode*) { ++laterRuns; };
        last->duringAnimate = [&lastRuns](ISceneNode*) { ++lastRuns; };
        first->duringAnimate = [&c, first, later](ISceneNode* n) { c.act(n, first, later); };
        // After these drops a removal inside the pass frees the animator, so the raw pointers may
        // not be followed once onAnimate has returned.
        first->drop();
        later->drop();
        last->drop();
        node->onAnimate(0);
        EXPECT_EQ((int)node->getAnimators().size(), c.expectedRemaining);
        EXPECT_EQ(laterRuns, c.expectedLaterRuns);
        for (ISceneNodeAnimator* a : node->getAnimators())
            EXPECT_NE(a, nullptr) << "cleared cells are erased when the walk ends";
    }
}

TEST(SceneNodeAnimators, AnimatorMayDetachChildrenAndItsOwnNode) {
    auto root = adopt(new CEmptySceneNode(0));
    CEmptySceneNode* a = new CEmptySceneNode(1);
    CEmptySceneNode* b = new CEmptySceneNode(2);
    CEmptySceneNode* c = new CEmptySceneNode(3);
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    auto cAnimator = adopt(new CRecordingAnimator());
    c->addAnimator(cAnimator.get());
    // Hands ownership of the three nodes to root, so that detaching one in the callback really
    // destroys it.
    a->drop();
    b->drop();
    c->drop();
    // a detaches itself and its sibling b; both die while the walk goes on.
    CRecordingAnimator* killer = new CRecordingAnimator();
    killer->duringAnimate = [](ISceneNode* n) {
        ISceneNode* parent = n->getParent();
        ISceneNode* next = 0;
        // The search finishes before anything is removed, so this loop does not iterate over a
        // list that is being changed.
        for (ISceneNode* child : parent->getChildren())
            if (child->getID() == 2)
                next = child;
        parent->removeChild(next);
        // Has to be the last statement: root's list may hold the only reference to n, so the node
        // must not be touched after this call.
        n->remove();
    };
    a->addAnimator(killer);
    killer->drop();
    root->onAnimate(0);
    EXPECT_EQ(root->getChildren().size(), 1);
    EXPECT_EQ(cAnimator->animated, 1) << "the walk reached the child after the removed ones";
}

// --- Lookups -----------------------------------------------------------------

TEST(SceneNodeLookups, NamesAndIdentifiersIgnoreCaseAndTypesMatchInOrder) {
    auto root = adopt(new CEmptySceneNode(0));
    auto first = adopt(new CPlainNode("Asset-7"));
    auto second = adopt(new CEmptySceneNode(2));
    auto grandchild = adopt(new CEmptySceneNode(3));
    root->addChild(first.get());
    root->addChild(second.get());
    first->addChild(grandchild.get());
    grandchild->setName("turret");
    // Differs from grandchild's name in case only, which makes both nodes match. The result then
    // depends on visiting order: first's subtree is searched before second.
    second->setName("TURRET");

    EXPECT_EQ(root->getSceneNodeFromName("TURRET"), grandchild.get()) << "depth first";
    EXPECT_EQ(root->getSceneNodeFromName("Turret"), grandchild.get());
    EXPECT_EQ(root->getSceneNodeFromName("hull"), nullptr);
    EXPECT_EQ(root->getSceneNodeFromUID("asset-7"), first.get());
    // The search starts with the node it is called on, so a type that matches everything returns
    // root itself.
    EXPECT_EQ(root->getSceneNodeFromType(ESNT_ANY), root.get());
    // CPlainNode does not override its type and so is found under ESNT_UNKNOWN.
    EXPECT_EQ(root->getSceneNodeFromType(ESNT_UNKNOWN), first.get());
    EXPECT_EQ(first->getSceneNodeFromType(ESNT_EMPTY), grandchild.get());

    ISceneNode::NodeArray empties;
    root->getSceneNodesFromType(ESNT_EMPTY, empties);
    // Stops the test if the size is wrong, since the lines below index the array. The order is
    // parent before children: root, then first's child, then second.
    ASSERT_EQ(empties.size(), 3u);
    EXPECT_EQ(empties[0], root.get());
    EXPECT_EQ(empties[1], grandchild.get());
    EXPECT_EQ(empties[2], second.get());
}

// --- Attributes --------------------------------------------------------------

boost::intrusive_ptr<io::IAttributes> newAttributes() {
    // The factory's reference is taken over without adding another, in the same way as in adopt.
    return boost::intrusive_ptr<io::IAttributes>(io::createAttributes(), false);
}

TEST(SceneNodeAttributes, CullingTypesSurviveByName) {
    const struct {
        s32 culling;
        const char* name;
        s32 readBack;
    } cases[] = {
        {ECT_NONE, "false", ECT_NONE},
        {ECT_BOX, "box", ECT_BOX},
        {ECT_FRUSTUM_BOX, "frustum_box", ECT_FRUSTUM_BOX},
        // 8 has no name: written empty, read back as -1, which never culls.
        {ECT_FRUSTUM_BOX_3, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = adopt(new CEmptySceneNode(0));
        node->setAutomaticCulling(c.culling);
        auto attributes = newAttributes();
        node->serializeAttributes(attributes.get());
        EXPECT_STREQ(attributes->getEnum("AutomaticCulling"), c.name);
        auto copy = adopt(new CEmptySceneNode(1));
        // The copy starts with its own culling value, so the expected one can only have come from
        // the attributes.
        copy->deserializeAttributes(attributes.get());
        EXPECT_EQ(copy->getAutomaticCulling(), c.readBack);
    }
}

TEST(SceneNodeAttributes, RoundTripOfTheNodeSettings) {
    auto node = adopt(new CEmptySceneNode(42));
    node->setName("gate");
    node->setPosition(1, 2, 3);
    node->setRotation(QuarterTurnY);
    node->setScale(core::vector3df(2, 2, 2));
    node->setIsDebugObject(true);
    auto attributes = newAttributes();
    node->serializeAttributes(attributes.get());
    auto copy = adopt(new CEmptySceneNode(0));
    copy->deserializeAttributes(attributes.get());
    EXPECT_STREQ(copy->getName(), "gate");
    EXPECT_EQ(copy->getID(), 42);
    EXPECT_EQ(copy->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_TRUE(copy->getRotation().equals(QuarterTurnY));
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(copy->isDebugObject());
    // Read without any update call in between: deserializing has to refresh the absolute matrix
    // itself.
    EXPECT_EQ(copy->getAbsolutePosition(), core::vector3df(1, 2, 3)) << "absolute matrix updated";
}

TEST(SceneNodeAttributes, MissingKeysTakeTheCollectionDefaults) {
    auto node = adopt(new CEmptySceneNode(5));
    node->setName("kept?");
    auto attributes = newAttributes();
    // Reading from an empty collection is not a partial update. Each setting is overwritten by the
    // default for its type, so the scale becomes 0 and not 1, and the old name is lost.
    node->deserializeAttributes(attributes.get());
    // A null collection is ignored and leaves the node as the call before made it.
    node->deserializeAttributes(0);
    EXPECT_STREQ(node->getName(), "");
    EXPECT_EQ(node->getID(), 0);
    EXPECT_FALSE(node->isVisible()) << "no Visible hides the node";
    EXPECT_EQ(node->getScale(), core::vector3df(0, 0, 0));
    EXPECT_EQ(node->getAutomaticCulling(), -1);
}

TEST(SceneNodeAttributes, EulerRotationInDegreesReadsAsAQuaternion) {
    auto attributes = newAttributes();
    // Stored as a three-component vector, which is read as Euler angles in degrees. 90 about y has
    // a half angle of 45 and so gives the same components as QuarterTurnY.
    attributes->addVector3d("Rotation", core::vector3df(0, 90, 0), false);
    auto node = adopt(new CEmptySceneNode(0));
    node->deserializeAttributes(attributes.get());
    EXPECT_TRUE(node->getRotation().equals(QuarterTurnY, 1e-6f));
}

TEST(SceneNodeAttributes, CameraOffsetAndLayerOnlyWithFlagsExactlyTwo) {
    const struct {
        bool withOptions;
        s32 flags;
        bool travels;
    } cases[] = {{false, 0, false}, {true, 3, false}, {true, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        io::SAttributeReadWriteOptions options;
        options.Flags = c.flags;
        io::SAttributeReadWriteOptions* passed = c.withOptions ? &options : 0;
        auto node = adopt(new CEmptySceneNode(0));
        node->setCameraOffset(1.5f);
        node->setRenderingLayer(-4);
        auto attributes = newAttributes();
        node->serializeAttributes(attributes.get(), passed);
        EXPECT_EQ(attributes->findAttribute("Camera Offset") >= 0, c.travels);
        EXPECT_EQ(attributes->findAttribute("Rendering Layer") >= 0, c.travels);
        // Puts an offset in the collection even where writing skipped it. In the refused cases the
        // reader thus meets a value and has to ignore it, so the copy stays at 0.
        attributes->addFloat("Camera Offset", 9.0f, false);
        auto copy = adopt(new CEmptySceneNode(0));
        copy->deserializeAttributes(attributes.get(), passed);
        EXPECT_EQ(copy->getCameraOffset() != 0.0f, c.travels);
    }
}

// --- Clone -------------------------------------------------------------------

TEST(SceneNodeClone, CopiesSettingsChildrenAndAnimatorsButNotThePlace) {
    auto parent = adopt(new CEmptySceneNode(0));
    auto node = adopt(new CEmptySceneNode(7));
    parent->addChild(node.get());
    node->setName("squad");
    node->setPosition(1, 2, 3);
    node->setVisible(false);
    node->setRenderingLayer(3);
    auto selector = adopt(new CSelector());
    node->setTriangleSelector(selector.get());
    auto cloneable = adopt(new CEmptySceneNode(8));
    auto plain = adopt(new CPlainNode());
    node->addChild(cloneable.get());
    node->addChild(plain.get());
    auto animator = adopt(new CRecordingAnimator());
    animator->tag = 5;
    auto fixed = adopt(new CRecordingAnimator());
    // Makes this animator's clone come back empty, so it must be left out of the copy instead of
    // being stored as a null entry.
    fixed->cloneable = false;
    node->addAnimator(animator.get());
    node->addAnimator(fixed.get());
    node->addBindedAnimator(animator.get());

    auto copy = adopt(node->clone());
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->getName(), "squad");
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_EQ(copy->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(copy->getFlags(), node->getFlags());
    EXPECT_EQ(copy->getParent(), nullptr);
    // The caller owns the only reference to the clone, which is why adopt can take it over without
    // a grab.
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->getRenderingLayer(), 0) << "not copied";
    EXPECT_EQ(copy->getTriangleSelector(), selector.get());
    // The selector is shared and not cloned: one reference each for the test, the node and the
    // copy.
    EXPECT_EQ(selector->getReferenceCount(), 3);
    ASSERT_EQ(copy->getChildren().size(), 1) << "the child without a clone is left out";
    EXPECT_EQ(copy->getChildren().front()->getID(), 8);
    EXPECT_EQ(copy->getChildren().front()->getReferenceCount(), 1);
    ASSERT_EQ(copy->getAnimators().size(), 1u);
    EXPECT_EQ(static_cast<CRecordingAnimator*>(copy->getAnimators().front())->tag, 5);
    // A count of 1 shows a separate object held by the copy's list alone; the original animator is
    // also held by the test and by the node's two lists.
    EXPECT_EQ(copy->getAnimators().front()->getReferenceCount(), 1);
    EXPECT_TRUE(copy->getBindedAnimators().empty());
}

// --- Log ---------------------------------------------------------------------

std::vector<std::string> logLines(const ISceneNode& node, s32 maxDepth) {
    // The tree is printed to standard output, so the capture has to start before logTree and be
    // collected right after it, before anything else prints.
    testing::internal::CaptureStdout();
    node.logTree(0, maxDepth);
    std::istringstream text(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

TEST(SceneNodeLog, DepthLimitsAndTextThatLooksLikeAFormat) {
    auto root = adopt(new CEmptySceneNode(0));
    auto child = adopt(new CEmptySceneNode(1));
    root->addChild(child.get());
    root->setName("100%s");
    child->setName("leaf");
    // A depth limit of 0 means no limit, while 1 prints the root alone. The root's name must be
    // printed as data: used as a format, its %s would ask for an argument that does not exist.
    const std::vector<std::string> all = logLines(*root, 0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], "uid= name=100%s scope= type=emty");
    EXPECT_EQ(all[1], " uid= name=leaf scope= type=emty");
    EXPECT_EQ(logLines(*root, 1).size(), 1u);
}

TEST(SceneNodeLog, DeepTreesNeverOverrunTheLine) {
    auto root = adopt(new CEmptySceneNode(0));
    ISceneNode* tip = root.get();
    const int depth = 300;
    for (int i = 0; i < depth; ++i) {
        CEmptySceneNode* next = new CEmptySceneNode(i);
        next->setName(std::string(200, 'n').c_str());
        tip->addChild(next);
        // The parent's list now keeps the node alive, so tip stays valid while root does, and
        // releasing root frees the whole chain.
        next->drop();
        tip = next;
    }
    const std::vector<std::string> lines = logLines(*root, 0);
    ASSERT_EQ(lines.size(), (size_t)depth + 1);
    // A level adds one space, so the deepest line would need 300 spaces and a name of 200
    // characters. Both have to be cut to stay below 256.
    for (const std::string& line : lines)
        EXPECT_LT(line.size(), 256u);
    EXPECT_NE(lines.back().find("uid="), std::string::npos) << "the text still follows the indentation";
}

} // namespace
} // namespace iscene_node_test
} // namespace scene
} // namespace quarn
