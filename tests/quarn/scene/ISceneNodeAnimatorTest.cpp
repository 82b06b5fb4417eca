#include "quarn/scene/ISceneNodeAnimator.h"

#include "CClipTableController.h"
#include "CRecordingAnimator.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {
namespace {

TEST(SceneNodeAnimatorBase, Defaults) {
    CRecordingAnimator* animator = new CRecordingAnimator();
    EXPECT_FALSE(animator->isEventReceiverEnabled());
    EXPECT_EQ(animator->getType(), ESNAT_UNKNOWN);
    EXPECT_EQ((int)animator->getType(), 10);
    EXPECT_EQ(animator->getLength(), 0);
    EXPECT_EQ(animator->getTimelineCtrl(), nullptr);
    EXPECT_EQ(animator->getReferenceCount(), 1);
    // Without a controller the clip queries answer "no such clip".
    EXPECT_EQ(animator->setAnimationClip("walk"), -1);
    EXPECT_EQ(animator->getAnimationClipIndex("walk"), -1);
    // Has no result to check: without a controller the call must simply do nothing.
    animator->setAnimationClip(2);
    animator->drop();
}

TEST(SceneNodeAnimatorBase, ClipOperationsForwardToTheController) {
    boost::intrusive_ptr<CRecordingAnimator> animator(new CRecordingAnimator(), false);
    CClipTableController* controller = new CClipTableController({"idle", "Walk", "attack"});
    animator->setTimelineCtrl(controller);
    // The animator now holds the only reference, so the raw pointer stays usable below just as
    // long as the animator keeps this controller.
    controller->drop();
    // The table has "Walk", so names are matched without regard to case.
    EXPECT_EQ(animator->getAnimationClipIndex("WALK"), 1);
    EXPECT_EQ(animator->setAnimationClip("attack"), 2);
    EXPECT_EQ(controller->current, 2);
    EXPECT_EQ(animator->setAnimationClip("fly"), -1);
    EXPECT_EQ(controller->current, 2) << "an unknown name keeps the clip";
    animator->setAnimationClip(0);
    EXPECT_EQ(controller->current, 0);
}

// Of the two references counted here, one is the test's own and the other the animator's.
TEST(SceneNodeAnimatorBase, ControllerReferences) {
    CClipTableController* controller = new CClipTableController({});
    CRecordingAnimator* animator = new CRecordingAnimator();
    animator->setTimelineCtrl(controller);
    EXPECT_EQ(controller->getReferenceCount(), 2);
    animator->setTimelineCtrl(controller);
    EXPECT_EQ(controller->getReferenceCount(), 2) << "setting the held one keeps it";
    animator->setTimelineCtrl(0);
    EXPECT_EQ(controller->getReferenceCount(), 1);
    animator->setTimelineCtrl(controller);
    animator->drop();
    EXPECT_EQ(controller->getReferenceCount(), 1) << "the last drop of the animator releases it";
    controller->drop();
}

} // namespace
} // namespace scene
} // namespace quarn
