/*
 * Checks the two scene nodes that exist to group or transform their children: the state they start
 * in, what cloning copies, and how a matrix given to the dummy node is kept. The dummy holds that
 * matrix itself and also splits it into the position, rotation and scale of the node, so the two
 * can differ. Nodes are built without a scene manager and held by counted pointers from adopt().
 */
#include "quarn/scene/CDummyTransformationSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {
namespace {

// Takes over the reference that a new or cloned node is born with. The `false` keeps the pointer
// from adding a second one, which would leak the node.
template <class T>
boost::intrusive_ptr<T> adopt(T* node) {
    return boost::intrusive_ptr<T>(node, false);
}

TEST(GroupingNodes, NewNodesAreUnitBoxesNeverCulled) {
    auto empty = adopt(new CEmptySceneNode(3));
    auto dummy = adopt(new CDummyTransformationSceneNode(4));
    const ISceneNode* nodes[] = {empty.get(), dummy.get()};
    for (const ISceneNode* node : nodes) {
        EXPECT_EQ(node->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
        EXPECT_EQ(node->getAutomaticCulling(), ECT_NONE);
        // Built at construction: the local bits gave way to a fresh absolute matrix.
        EXPECT_EQ(node->getFlags(), (u32)(ESNF_VISIBLE | ESNF_ANIMATED | ESNF_ANIMATE_VISIBLE_ONLY |
                                          ESNF_ABSOLUTE_CHANGED | ESNF_BOX_DIRTY));
        EXPECT_EQ(node->getReferenceCount(), 1);
    }
    EXPECT_EQ(empty->getType(), ESNT_EMPTY);
    EXPECT_EQ(dummy->getType(), ESNT_DUMMY_TRANSFORMATION);
    EXPECT_EQ(empty->getID(), 3);
}

TEST(GroupingNodes, CloneOfAnEmptyNodeHasClonedChildren) {
    auto node = adopt(new CEmptySceneNode(1));
    node->setName("group");
    node->setPosition(4, 5, 6);
    for (int i = 0; i < 2; ++i) {
        // This pointer gives up its reference at the end of each pass, so the child lives on only
        // through the one its parent holds.
        auto child = adopt(new CEmptySceneNode(10 + i));
        node->addChild(child.get());
    }
    auto copy = adopt(node->clone());
    ASSERT_EQ(copy->getChildren().size(), 2);
    EXPECT_NE(copy->getChildren().front(), node->getChildren().front());
    // The second child had ID 10 + 1 = 11, so the copy keeps the order of the children as well as
    // their IDs.
    EXPECT_EQ(copy->getChildren().back()->getID(), 11);
    EXPECT_STREQ(copy->getName(), "group");
    EXPECT_EQ(copy->getRelativeTransformation(), node->getRelativeTransformation());
    EXPECT_EQ(copy->getSceneManager(), nullptr);
    EXPECT_EQ(copy->getType(), ESNT_EMPTY);
}

// The fifth matrix element is 0 for the translation and 0.5 for the shear. The shear makes the
// second row (0.5, 1, 0), whose length sqrt(0.25 + 1) = 1.118034 is the expected Y scale.
TEST(GroupingNodes, DummyMatrixSetsTheTransformAndKeepsTheMatrix) {
    const struct {
        const char* name;
        core::matrix4 matrix;
        core::vector3df scale;
    } cases[] = {
        {"translation", core::matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1), core::vector3df(1, 1, 1)},
        // A shear cannot be expressed by position, rotation and scale: it
        // stays in the dummy's own matrix.
        {"shear", core::matrix4(1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1), core::vector3df(1, 1.118034f, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dummy = adopt(new CDummyTransformationSceneNode(0));
        dummy->setRelativeTransformationMatrix(c.matrix);
        EXPECT_EQ(dummy->getRelativeTransformationMatrix(), c.matrix);
        EXPECT_EQ(dummy->getPosition(), core::vector3df(5, 0, 0));
        EXPECT_TRUE(dummy->getScale().equals(c.scale));
        EXPECT_TRUE(dummy->hasFlag(ESNF_POSITION_CHANGED | ESNF_ROTATION_CHANGED | ESNF_SCALE_CHANGED));
        if (c.matrix[4] == 0.0f) {
            EXPECT_TRUE(dummy->getRotation().equals(core::quaternion(0, 0, 0, 1)));
        } else {
            // A matrix put together from position, rotation and scale cannot hold the shear, so it
            // has to differ from the one that was set.
            EXPECT_NE(dummy->getRelativeTransformation(), c.matrix) << "the node's matrix is rebuilt";
        }
    }
}

TEST(GroupingNodes, DummyCloneCopiesItsMatrix) {
    auto dummy = adopt(new CDummyTransformationSceneNode(2));
    core::matrix4 m;
    m.setTranslation(core::vector3df(1, 2, 3));
    dummy->setRelativeTransformationMatrix(m);
    // clone() returns a base pointer, and the cast is needed to reach the dummy's own matrix.
    auto copy = adopt(static_cast<CDummyTransformationSceneNode*>(dummy->clone()));
    EXPECT_EQ(copy->getRelativeTransformationMatrix(), m);
    EXPECT_EQ(copy->getType(), ESNT_DUMMY_TRANSFORMATION);
}

} // namespace
} // namespace scene
} // namespace quarn
