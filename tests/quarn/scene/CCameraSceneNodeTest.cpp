/*
 * Checks the camera's projection, view and frustum, how it reads and writes its attributes, where
 * its aspect ratio comes from, and how it passes events to its animators. Setters of the lens
 * values show in the projection at once, while the view waits for recalculateMatrices or
 * onRegisterSceneNode, so tests call one of these before they read the view or the frustum. A
 * camera in no scene falls back to an aspect ratio of 4/3. Under a manager with a driver it takes
 * the shape of the current render target instead, which is why the last tests use the scene
 * fixture.
 */
#include "quarn/scene/CCameraSceneNode.h"

#include "CRecordingAnimator.h"
#include "SceneNodeFixture.h"

#include "quarn/core/SEvent.h"
#include "quarn/io/attributes/IAttributes.h"
#include "support/CCaptureLogger.h"
#include "support/video/SDriverHolder.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace quarn {
namespace scene {
namespace {

typedef boost::intrusive_ptr<CCameraSceneNode> CameraPtr;

// The false makes the pointer take over the reference from new instead of adding one, so the
// camera goes away with its last CameraPtr. It has no parent and no manager.
CameraPtr newCamera(const core::vector3df& position, const core::vector3df& target, bool farToInfinity = false) {
    return CameraPtr(new CCameraSceneNode(-1, position, target, farToInfinity), false);
}

// Copies the bytes, since reading a float through an integer pointer is undefined in C++.
// Comparing bits demands the exact float, where a tolerance would let a neighbouring value pass.
u32 bitsOf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool isFinite(const core::vector3df& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

TEST(CameraSceneNode, Defaults) {
    // These values are what the other tests build on: near 1 and far 3000 return in the expected
    // projection terms, and the aspect bits are the float nearest to 4/3.
    CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
    EXPECT_EQ(bitsOf(camera->getFOV()), 0x3FA0D97Cu);
    EXPECT_EQ(bitsOf(camera->getAspectRatio()), 0x3FAAAAABu);
    EXPECT_EQ(camera->getNearValue(), 1.0f);
    EXPECT_EQ(camera->getFarValue(), 3000.0f);
    EXPECT_EQ(camera->getUpVector(), core::vector3df(0, 1, 0));
    EXPECT_EQ(camera->getMAG(), 0.0f);
    EXPECT_FALSE(camera->isOrthogonal());
    EXPECT_TRUE(camera->isInputReceiverEnabled());
    EXPECT_EQ(camera->getAutomaticCulling(), ECT_NONE);
    EXPECT_EQ(camera->getType(), ESNT_CAMERA);
    EXPECT_EQ(camera->getTargetNode(), nullptr);
    EXPECT_TRUE(camera->getViewMatrix().getDefinitelyIdentityMatrix()) << "no view before the first frame";
}

TEST(CameraSceneNode, ProjectionForms) {
    CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
    // The cotangent of half the field of view, kept in double and narrowed only in each
    // comparison. This allows exact equality below, where rounding earlier could differ in the
    // last bit.
    const f64 h = 1.0 / std::tan(camera->getFOV() * 0.5);
    {
        SCOPED_TRACE("perspective");
        const core::matrix4& p = camera->getProjectionMatrix();
        EXPECT_EQ(p[0], (f32)(h / camera->getAspectRatio()));
        EXPECT_EQ(p[5], (f32)h);
        // Near is 1 and far is 3000, so this is far / (far - near), and element 14 is that times
        // -near. As element 11 puts z into w, depth runs from 0 at z = 1 to 1 at z = 3000, where
        // (9000000 - 3000) / 2999 = 3000 is divided by 3000.
        EXPECT_FLOAT_EQ(p[10], 3000.0f / 2999.0f);
        EXPECT_EQ(p[11], 1.0f);
        EXPECT_FLOAT_EQ(p[14], -3000.0f / 2999.0f);
        EXPECT_EQ(p[15], 0.0f);
        EXPECT_FALSE(p.getDefinitelyIdentityMatrix());
    }
    {
        SCOPED_TRACE("far at infinity");
        // As far grows without bound, far / (far - near) tends to 1 and the offset to -near. Near
        // is set to 2 here so that -near can be told from a constant -1.
        camera->setFarToInifinity(true);
        camera->setNearValue(2.0f);
        const core::matrix4& p = camera->getProjectionMatrix();
        EXPECT_EQ(p[10], 1.0f);
        EXPECT_EQ(p[11], 1.0f);
        EXPECT_EQ(p[14], -2.0f);
        EXPECT_EQ(p[15], 0.0f);
        EXPECT_EQ(p[5], (f32)h);
    }
    {
        SCOPED_TRACE("orthographic after setProjectionMatrix");
        // A matrix given by hand stays untouched until a setter rebuilds the projection. The
        // second argument switches to the orthographic form, which that rebuild then uses.
        camera->setProjectionMatrix(core::IdentityMatrix, true);
        EXPECT_TRUE(camera->getProjectionMatrix().getDefinitelyIdentityMatrix()) << "copied as given";
        // The value is half the height of the view, so the height is 20 and element 5 is 2 / 20 =
        // 0.1. Near is still 2 from the block before. Far at infinity is still on as well, yet
        // this form uses the finite 3000.
        camera->setMAG(10.0f);
        const core::matrix4& p = camera->getProjectionMatrix();
        EXPECT_FLOAT_EQ(p[0], 2.0f / (20.0f * camera->getAspectRatio()));
        EXPECT_FLOAT_EQ(p[5], 0.1f);
        EXPECT_FLOAT_EQ(p[10], 1.0f / (3000.0f - 2.0f));
        EXPECT_FLOAT_EQ(p[14], 2.0f / (2.0f - 3000.0f));
        EXPECT_EQ(p[15], 1.0f);
    }
}

TEST(CameraSceneNode, ViewFollowsOnlyWhenRecalculated) {
    CameraPtr camera = newCamera(core::vector3df(0, 0, -10), core::vector3df(0, 0, 0));
    // Registering for a frame works out the matrices, which gives the first view without a direct
    // call to recalculateMatrices.
    camera->onRegisterSceneNode();
    // Kept as a copy, not a reference, so that it still holds the old view after the camera
    // recalculates.
    const core::matrix4 view = camera->getViewMatrix();
    core::vector3df origin;
    view.transformVect(origin, core::vector3df(0, 0, 0));
    EXPECT_NEAR(origin.Z, 10.0f, 1e-5f) << "the target sits ten units ahead";
    camera->setTarget(core::vector3df(5, 0, 0));
    EXPECT_EQ(camera->getViewMatrix(), view);
    camera->recalculateMatrices();
    EXPECT_NE(camera->getViewMatrix(), view);
    // The inverse view undoes the view.
    core::matrix4 product;
    // Both matrices have to come from the same recalculation. A stale inverse would leave the
    // shift of the target in the product.
    product.setbyproduct(camera->getViewFrustum()->Matrices[SViewFrustum::EM_VIEW_INVERSE], camera->getViewMatrix());
    EXPECT_TRUE(product.equals(core::IdentityMatrix, 1e-5f));
}

TEST(CameraSceneNode, LookingAlongTheUpVectorStillGivesAView) {
    // The viewing direction is parallel to the default up vector (0, 1, 0). Their cross product is
    // zero, so without a nudge the view would have no sideways axis and could not be inverted.
    CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 50, 0));
    camera->recalculateMatrices();
    const core::matrix4& view = camera->getViewMatrix();
    core::matrix4 inverse;
    EXPECT_TRUE(view.getInverse(inverse)) << "the nudged up vector keeps the basis whole";
    for (u32 i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(view[i]));
    EXPECT_EQ(camera->getUpVector(), core::vector3df(0, 1, 0)) << "the stored up vector is kept";
}

// A camera at the origin looking along +z with the default projection.
TEST(CameraSceneNode, FrustumNormalsPointOut) {
    CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
    camera->recalculateMatrices();
    const SViewFrustum& frustum = *camera->getViewFrustum();
    // Each point lies beyond exactly one plane, named by outside, or beyond none for -1. A depth
    // of 0.5 is short of near 1, 3100 is past far 3000, and at depth 100 a shift of 500 leaves
    // through one side while 10 stays within.
    const struct {
        core::vector3df point;
        s32 outside;
    } cases[] = {
        {core::vector3df(0, 0, 50), -1},
        {core::vector3df(10, -10, 100), -1},
        {core::vector3df(0, 0, 0.5f), SViewFrustum::EP_NEAR},
        {core::vector3df(0, 0, 3100), SViewFrustum::EP_FAR},
        // The view's x axis is z x up, world -x here: the camera's left is +x.
        {core::vector3df(500, 0, 100), SViewFrustum::EP_LEFT},
        {core::vector3df(-500, 0, 100), SViewFrustum::EP_RIGHT},
        {core::vector3df(0, -500, 100), SViewFrustum::EP_BOTTOM},
        {core::vector3df(0, 500, 100), SViewFrustum::EP_TOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outside);
        for (s32 i = 0; i < SViewFrustum::EP_COUNT; ++i) {
            // Normals point out of the volume, so a positive distance means outside. A point is
            // inside only if all the planes give a negative one.
            const f32 distance = frustum.Planes[i].getDistanceTo(c.point);
            if (i == c.outside)
                EXPECT_GT(distance, 0.0f) << "plane " << i;
            else
                EXPECT_LT(distance, 0.0f) << "plane " << i;
        }
        // Distances are in world units only if the normal has length 1. The cases with -1 name no
        // plane, so plane 0 is measured for them.
        EXPECT_NEAR(frustum.Planes[c.outside < 0 ? 0 : c.outside].Normal.getLength(), 1.0f, 1e-5f);
    }
}

TEST(CameraSceneNode, FarCornersLieOnTheirThreePlanes) {
    // The camera stands off the origin and looks at a slant, so mixed-up X and Z axes or a
    // forgotten position cannot cancel out.
    CameraPtr camera = newCamera(core::vector3df(1, 2, 3), core::vector3df(40, 2, 80));
    camera->recalculateMatrices();
    const SViewFrustum& f = *camera->getViewFrustum();
    // A far corner is where the far plane meets one of top or bottom and one of left or right.
    // Each row names the two that go with its corner.
    const struct {
        const char* name;
        core::vector3df corner;
        SViewFrustum::E_PLANE vertical, horizontal;
    } cases[] = {
        {"far-left-up", f.getFarLeftUp(), SViewFrustum::EP_TOP, SViewFrustum::EP_LEFT},
        {"far-right-up", f.getFarRightUp(), SViewFrustum::EP_TOP, SViewFrustum::EP_RIGHT},
        {"far-left-down", f.getFarLeftDown(), SViewFrustum::EP_BOTTOM, SViewFrustum::EP_LEFT},
        {"far-right-down", f.getFarRightDown(), SViewFrustum::EP_BOTTOM, SViewFrustum::EP_RIGHT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Float planes of a 3000-unit volume: a few hundredths of a unit.
        EXPECT_NEAR(f.Planes[SViewFrustum::EP_FAR].getDistanceTo(c.corner), 0.0f, 0.05f);
        EXPECT_NEAR(f.Planes[c.vertical].getDistanceTo(c.corner), 0.0f, 0.05f);
        EXPECT_NEAR(f.Planes[c.horizontal].getDistanceTo(c.corner), 0.0f, 0.05f);
        EXPECT_TRUE(f.BoundingBox.isPointInside(c.corner));
    }
    // The box has to reach back to the camera's own position, not just span the far corners.
    EXPECT_TRUE(f.BoundingBox.isPointInside(core::vector3df(1, 2, 3)));
    EXPECT_EQ(camera->getBoundingBox(), f.BoundingBox);
}

TEST(CameraSceneNode, FarAtInfinityGivesAFrustumWithoutNaN) {
    CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), true);
    camera->recalculateMatrices();
    const SViewFrustum& f = *camera->getViewFrustum();
    for (s32 i = 0; i < SViewFrustum::EP_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(isFinite(f.Planes[i].Normal));
        // The distance term may be infinite, as the far plane has no finite place, but it must not
        // be NaN: comparisons with NaN are false, so a culling test would decide nothing.
        EXPECT_FALSE(std::isnan(f.Planes[i].D));
    }
    const core::vector3df corners[] = {f.getFarLeftUp(), f.getFarRightUp(), f.getFarLeftDown(), f.getFarRightDown()};
    for (const core::vector3df& corner : corners) {
        EXPECT_TRUE(isFinite(corner));
        // The camera stands at the origin, so a far corner there would mean a volume with no
        // extent.
        EXPECT_NE(corner, core::vector3df(0, 0, 0));
    }
    EXPECT_TRUE(isFinite(f.BoundingBox.MinEdge) && isFinite(f.BoundingBox.MaxEdge));
    // The far plane culls nothing, however far ahead.
    EXPECT_LT(f.Planes[SViewFrustum::EP_FAR].getDistanceTo(core::vector3df(0, 0, 1e9f)), 0.0f);
    // Only the far side is open. A point behind the camera is still outside the near plane.
    EXPECT_GT(f.Planes[SViewFrustum::EP_NEAR].getDistanceTo(core::vector3df(0, 0, -1)), 0.0f);
}

TEST(CameraSceneNode, AttributesRoundTripAndIgnoreTheStoredAspect) {
    CameraPtr camera = newCamera(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6));
    // Each value set here differs from its default, so one that was not written or not read back
    // would show in the copy.
    camera->setFOV(1.0f);
    camera->setNearValue(0.5f);
    camera->setFarValue(900.0f);
    camera->setAspectRatio(2.0f);
    camera->setUpVector(core::vector3df(0, 0, 1));
    boost::intrusive_ptr<io::IAttributes> attributes(io::createAttributes(), false);
    camera->serializeAttributes(attributes.get());
    EXPECT_EQ(attributes->getFloat("Aspect"), 2.0f);
    CameraPtr copy = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    copy->deserializeAttributes(attributes.get());
    EXPECT_EQ(copy->getTarget(), core::vector3df(4, 5, 6));
    EXPECT_EQ(copy->getUpVector(), core::vector3df(0, 0, 1));
    EXPECT_EQ(copy->getFOV(), 1.0f);
    EXPECT_EQ(copy->getNearValue(), 0.5f);
    EXPECT_EQ(copy->getFarValue(), 900.0f);
    // The aspect ratio is written, yet reading works it out anew from what is being drawn into.
    // The stored 2 would distort the picture on a target of another shape.
    EXPECT_EQ(bitsOf(copy->getAspectRatio()), 0x3FAAAAABu) << "4/3 without a render target";
    // Read without an update in between, so reading the attributes must also bring the absolute
    // position up to date.
    EXPECT_EQ(copy->getAbsolutePosition(), core::vector3df(1, 2, 3));
}

// Each case would break the mathematics if taken as it stands. Far equal to near divides by zero
// in far / (far - near), a field of view of 0 makes 1 / tan(0) infinite, and a zero up vector
// gives no sideways axis.
TEST(CameraSceneNode, UnusableAttributesKeepAUsableProjection) {
    const struct {
        const char* name;
        bool withFar;
        f32 far;
        bool withFov;
        bool withUp;
    } cases[] = {
        {"no far plane", false, 0, true, true},
        {"zero far plane", true, 0.0f, true, true},
        {"far equal to near", true, 1.0f, true, true},
        {"no field of view", true, 500.0f, false, true},
        {"no up vector", true, 500.0f, true, false},
        {"nothing at all", false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so every one has to log its own fallback.
        CCaptureLogger log;
        boost::intrusive_ptr<io::IAttributes> attributes(io::createAttributes(), false);
        attributes->addVector3d("Target", core::vector3df(0, 0, 10), false);
        attributes->addFloat("ZNear", 1.0f, false);
        if (c.withFar)
            attributes->addFloat("ZFar", c.far, false);
        if (c.withFov)
            attributes->addFloat("Fovy", 1.0f, false);
        if (c.withUp)
            attributes->addVector3d("UpVector", core::vector3df(0, 1, 0), false);
        CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
        camera->deserializeAttributes(attributes.get());
        // Needed before the checks below, since the view and the planes are not otherwise worked
        // out for a camera that has been in no frame.
        camera->recalculateMatrices();
        EXPECT_GT(camera->getFarValue(), camera->getNearValue());
        EXPECT_GT(camera->getFOV(), 0.0f);
        EXPECT_NE(camera->getUpVector(), core::vector3df(0, 0, 0));
        for (u32 i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(camera->getProjectionMatrix()[i])) << "projection " << i;
            EXPECT_TRUE(std::isfinite(camera->getViewMatrix()[i])) << "view " << i;
        }
        const SViewFrustum& f = *camera->getViewFrustum();
        for (s32 i = 0; i < SViewFrustum::EP_COUNT; ++i)
            EXPECT_TRUE(isFinite(f.Planes[i].Normal) && std::isfinite(f.Planes[i].D)) << "plane " << i;
        EXPECT_FALSE(log.entries().empty()) << "the fallback is logged";
    }
}

TEST(CameraSceneNode, AspectRatioOfARenderTarget) {
    EXPECT_FLOAT_EQ(CCameraSceneNode::aspectRatioOf(core::dimension2di(1024, 600)), 1024.0f / 600.0f);
    // Dividing by 0 would give infinity, a width of 0 a ratio of 0, and -4 by 600 a negative ratio
    // that mirrors the picture. Any side that is not positive therefore yields the default.
    EXPECT_EQ(CCameraSceneNode::aspectRatioOf(core::dimension2di(1024, 0)), CCameraSceneNode::DefaultAspectRatio);
    EXPECT_EQ(CCameraSceneNode::aspectRatioOf(core::dimension2di(0, 600)), CCameraSceneNode::DefaultAspectRatio);
    EXPECT_EQ(CCameraSceneNode::aspectRatioOf(core::dimension2di(-4, 600)), CCameraSceneNode::DefaultAspectRatio);
}

// An animator may take itself or others off the camera while it handles an
// event, as it may while it animates; the camera holds on to what it walks.
TEST(CameraSceneNode, AnimatorsMayLeaveWhileTheyHandleAnEvent) {
    enum EAction { RemoveSelf, RemoveNext, RemoveAll };
    // The actor is the index of the animator that removes others or itself, and actorAbsorbs is
    // what it then returns. The rest is expected: the result of onEvent, the digits of the
    // animators asked in order, and how many remain.
    struct SCase {
        const char* what;
        int actor;
        EAction action;
        bool actorAbsorbs;
        bool absorbed;
        const char* asked;
        size_t left;
    };
    // Animator 2 absorbs every event it is asked; 0 and 1 only when they act.
    const SCase cases[] = {
        {"removes itself and absorbs", 0, RemoveSelf, true, true, "0", 2},
        {"removes itself and passes on", 0, RemoveSelf, false, true, "012", 2},
        {"removes the next one", 0, RemoveNext, false, true, "02", 2},
        {"removes every animator", 1, RemoveAll, false, false, "01", 0},
        {"the last removes itself", 2, RemoveSelf, true, true, "012", 2},
    };
    // In the third case animator 0 removes 1 and passes on, so 1 is skipped and 2 absorbs: "02"
    // with two left. In the fourth, 1 removes all three and passes on, so 2 is not asked and the
    // event stays unabsorbed: "01" with none left.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
        CRecordingAnimator* animators[3];
        std::string asked;
        for (int i = 0; i < 3; ++i) {
            animators[i] = new CRecordingAnimator();
            animators[i]->receivesEvents = true;
            camera->addAnimator(animators[i]);
            // Removing an animator now releases the last reference to it. Unless the camera holds
            // on during the walk, the animator would be destroyed inside its own callback, along
            // with the function being run.
            animators[i]->drop(); // only the camera holds them
        }
        for (int i = 0; i < 3; ++i) {
            CCameraSceneNode* node = camera.get();
            // The node and i are captured by value because they end with each turn of this loop,
            // before the event is sent. The node is a plain pointer, as a counted one would make
            // the camera and its animators keep each other alive.
            animators[i]->duringEvent = [&c, &asked, &animators, node, i]() {
                asked += (char)('0' + i);
                if (i != c.actor)
                    return i == 2;
                if (c.action == RemoveSelf)
                    node->removeAnimator(animators[i]);
                else if (c.action == RemoveNext)
                    node->removeAnimator(animators[i + 1]);
                else
                    node->removeAnimators();
                return c.actorAbsorbs;
            };
        }
        SEvent event = {};
        event.EventType = EET_POINTER_INPUT_EVENT;
        EXPECT_EQ(camera->onEvent(event), c.absorbed);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(camera->getAnimators().size(), c.left) << "removed cells are gone once the walk ends";
        // Removed animators may be gone by now, so the check walks the camera's own list and not
        // the local array. An empty cell left by the walk would show up here as null.
        for (const ISceneNodeAnimator* animator : camera->getAnimators())
            EXPECT_NE(animator, nullptr);
    }
}

// A render target of a given size that binds nothing.
class CSizedTarget : public video::IRenderTarget {
public:
    CSizedTarget(video::IVideoDriver* driver, const core::dimension2di& size) : IRenderTarget(driver, size) {}
    void bind() override {}
    void unbind() override {}
};

// Goes through the manager's factory by type name. The scene holds the camera, so the pointer is
// borrowed, and a null result stays null through the cast.
CCameraSceneNode* addCameraTo(CSceneManager& manager) {
    return static_cast<CCameraSceneNode*>(manager.addSceneNode("camera"));
}

// Cameras in a scene take the shape of what the driver draws into.
class CameraInASceneTest : public test::SceneNodeTest {};

TEST_F(CameraInASceneTest, AspectRatioIsThatOfTheCurrentRenderTarget) {
    const f32 screen = 1024.0f / 600.0f;
    // The expected ratio rests on this size, so the test stops here if the fixture's target is a
    // different one.
    ASSERT_EQ(m_driver->getCurrentRenderTarget()->getSize(), core::dimension2di(1024, 600));
    {
        SCOPED_TRACE("added to the scene");
        CCameraSceneNode* camera = addCameraTo(*m_smgr);
        ASSERT_NE(camera, nullptr);
        EXPECT_FLOAT_EQ(camera->getAspectRatio(), screen);
        EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.7066667f);
        const f64 h = 1.0 / std::tan(camera->getFOV() * 0.5);
        // Element 0 is h divided by the aspect ratio. It shows that adding the camera rebuilt the
        // projection and did not just store the new ratio.
        EXPECT_FLOAT_EQ(camera->getProjectionMatrix()[0], (f32)(h / screen)) << "the projection follows";
    }
    {
        SCOPED_TRACE("read from a scene entry, whose stored aspect is ignored");
        CameraPtr camera = newCamera(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
        // Has to happen before the attributes are read, because only through the scene can the
        // camera reach the driver's target. Alone it would fall back to 4/3.
        m_smgr->getRootSceneNode()->addChild(camera.get());
        camera->setAspectRatio(2.0f);
        boost::intrusive_ptr<io::IAttributes> attributes(io::createAttributes(), false);
        camera->serializeAttributes(attributes.get());
        camera->deserializeAttributes(attributes.get());
        EXPECT_FLOAT_EQ(camera->getAspectRatio(), screen);
    }
    {
        SCOPED_TRACE("a texture target on top");
        boost::intrusive_ptr<video::IRenderTarget> target(new CSizedTarget(m_driver.get(), core::dimension2di(256, 512)));
        // The target on top of the stack decides the shape: 256 / 512 = 0.5. The pop below puts
        // the screen back, so the driver leaves this block as it entered.
        m_driver->pushRenderTarget(target);
        EXPECT_FLOAT_EQ(addCameraTo(*m_smgr)->getAspectRatio(), 0.5f);
        m_driver->popRenderTarget();
    }
    {
        SCOPED_TRACE("a manager without a driver");
        // Being in a scene is not enough: with no driver there is no target to measure, and the
        // default 4/3 stands.
        boost::intrusive_ptr<CSceneManager> bare(new CSceneManager(0, m_fileSystem), false);
        EXPECT_EQ(bitsOf(addCameraTo(*bare)->getAspectRatio()), 0x3FAAAAABu);
    }
}

} // namespace
} // namespace scene
} // namespace quarn
