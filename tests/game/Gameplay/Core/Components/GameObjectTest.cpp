/*
 * Drives CGameObject through its setters and compares the object's own getters with what a
 * recording scene node was told, so a value that is kept but not passed on shows up. The host is a
 * static of the class that supplies nodes, the frame time, the device kind and the menu state.
 * Tests that need a host hold an SHostScope for as long as their objects live, and the others run
 * without one, often with a node attached directly. Transform tests read the result at once, while
 * the interpolation tests need a saved state first and a new state after it.
 */
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "support/sim/RecordingSceneNode.h"

#include <gtest/gtest.h>

#include <cmath>

using quarn::core::quaternion;
using quarn::core::vector3df;

namespace {

// Each vector takes three consecutive float fields, so the field constant names the X slot and the
// next two ids are Y and Z. The caller owns the returned record and either lends it or releases it
// to the object.
std::unique_ptr<CComponentTemplate> MakeBase(int id, vector3df position, vector3df rotation, vector3df scale,
                                             bool visible) {
    std::unique_ptr<CComponentTemplate> base(new CComponentTemplate(ECT_BASE));
    base->SetInt(ComponentField::BASE_ID, id);
    // The two arrays run in parallel: values[i] is written to the slots starting at fields[i], so
    // their order has to change together.
    const vector3df values[3] = {position, rotation, scale};
    const int fields[3] = {ComponentField::BASE_POSITION, ComponentField::BASE_ROTATION, ComponentField::BASE_SCALE};
    for (int i = 0; i < 3; ++i) {
        base->SetFloat(fields[i], values[i].X);
        base->SetFloat(fields[i] + 1, values[i].Y);
        base->SetFloat(fields[i] + 2, values[i].Z);
    }
    base->SetBool(ComponentField::BASE_VISIBLE, visible);
    return base;
}

// Installs the host for one test and takes it out again, so no test leaks
// its clock or device kind into the next.
struct SHostScope {
    SHostScope() { CGameObject::SetHost(&host); }
    // The destructor body runs before the host member is destroyed, so the static pointer never
    // points at a dead host. Objects declared after the scope are destroyed before it and still
    // find the host installed.
    ~SHostScope() { CGameObject::SetHost(nullptr); }
    RecordingGameObjectHost host;
};

// Compares by component with a tolerance, since the sines and cosines behind a turned box do not
// come out as exact zeros and ones.
void ExpectNear(const vector3df& expected, const vector3df& actual, float tolerance = 1e-5f) {
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

// The angle between two rotations, in degrees, whatever their signs.
float AngleBetween(const quaternion& a, const quaternion& b) {
    // For unit quaternions the dot product is the cosine of half the angle, and q and -q are the
    // same rotation, hence the absolute value. Turns of 0 and 90 degrees about one axis give
    // 0.7071, so 45 degrees, doubled to 90. The clamp in the next line keeps a product rounded
    // just above 1 from making acos return NaN.
    const float d = std::fabs(a.dotProduct(b));
    return 2.0f * std::acos(std::min(1.0f, d)) * 57.29578f;
}

} // namespace

// --- Transform

// The Euler matrix, its quaternion and the box turn together; the Euler
// fields and the scale stay the record's.
TEST(GameObject, EulerRotationBuildsMatrixQuaternionAndTurnsTheBox) {
    // Rows are stored flat: element i is row i / 3, column i % 3, and row r is where axis r ends
    // up. With 90 degrees about Z, row 0 is (0, 1, 0): X turns onto Y.
    struct SCase {
        vector3df degrees;
        float rows[9];
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{0, 0, 90}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {{90, 0, 0}, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {{0, 90, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {{30, 45, 60}, {0.353553f, 0.612372f, -0.707107f, -0.573223f, 0.739199f, 0.353553f, 0.739199f, 0.280330f,
                        0.612372f}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees.X << " " << c.degrees.Y << " " << c.degrees.Z);
        CGameObject object;
        object.SetRotation(c.degrees);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(c.rows[i], object.GetRotationMatrix()[i], 1e-5f) << "element " << i;
        // The quaternion turns a vector as the matrix's rows say: row r is
        // where the quaternion's matrix form puts axis r.
        const quarn::core::matrix4 fromQuaternion = object.GetRotationQuaternion().getMatrix();
        // The engine matrix is four wide, so the same cell has another index there: row 1, column
        // 2 is element 5 of the nine but element 6 of the sixteen.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(c.rows[row * 3 + column], fromQuaternion.pointer()[row * 4 + column], 1e-5f);
        }
    }

    RecordingSceneNode node;
    node.box = quarn::core::aabbox3df(-1, -2, -3, 1, 2, 3);
    CGameObject object;
    object.SetSceneNode(&node);
    // The position is set before the rotation, so the absolute box also has to keep the offset
    // when the turn rebuilds it: (2, -1, -3) plus (100, 200, 0) gives (102, 199, -3).
    object.SetPosition(vector3df(100, 200, 0));
    object.SetRotation(vector3df(0, 0, 90));
    // Each corner p becomes (M00 px + M10 py, M01 px + M11 py, pz).
    ExpectNear(vector3df(2, -1, -3), object.GetRelativeAABB().minimum);
    // The two corners are turned one by one and not sorted again. Corner (-1, -2, -3) goes to X =
    // 2 and corner (1, 2, 3) to X = -2, so minimum.X is the larger one here.
    ExpectNear(vector3df(-2, 1, 3), object.GetRelativeAABB().maximum);
    ExpectNear(vector3df(102, 199, -3), object.GetAbsoluteAABB().minimum);
    EXPECT_EQ(object.GetRotationQuaternion(), node.rotation);
    EXPECT_EQ(vector3df(0, 0, 0), object.GetEulerRotation());
    object.SetScale(vector3df(2, 2, 2));
    EXPECT_EQ(vector3df(2, 2, 2), node.scale);
    EXPECT_EQ(vector3df(1, 1, 1), object.GetScale());
}

TEST(GameObject, PositionKeepsThePreviousOneAndMovesTheBox) {
    CGameObject object;
    object.SetRelativeAABB(CGameObject::AABB{vector3df(-1, -1, 0), vector3df(1, 1, 2)});
    object.SetPosition(vector3df(10, 20, 30));
    object.SetPosition(vector3df(11, 21, 31));
    EXPECT_EQ(vector3df(10, 20, 30), object.GetPreviousPosition());
    // The absolute box is the relative one plus the current position, not the previous one: (-1,
    // -1, 0) + (11, 21, 31) = (10, 20, 31).
    EXPECT_EQ(vector3df(10, 20, 31), object.GetAbsoluteAABB().minimum);
    EXPECT_EQ(vector3df(12, 22, 33), object.GetAbsoluteAABB().maximum);
}

TEST(GameObject, OrientationPutsForwardOnTheYRow) {
    CGameObject object;
    // The forward vector has length 5 on purpose: the identity can only come out if it is
    // normalised first.
    object.SetOrientation(vector3df(0, 5, 0), vector3df(0, 0, 1));
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(identity[i], object.GetRotationMatrix()[i], 1e-6f);
    object.SetOrientation(vector3df(1, 0, 0), vector3df(0, 0, 1));
    // Y row forward, X row forward x up, Z row X x forward.
    const float rows[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rows[i], object.GetRotationMatrix()[i], 1e-6f);
}

TEST(GameObject, YawAddsToTheQuaternionAndRebuildsTheMatrix) {
    RecordingSceneNode node;
    CGameObject object;
    object.SetSceneNode(&node);
    object.RotateYaw(1.0f);
    // (0, 0, 1, 1) unnormalised: a half turn's worth of z with the length
    // squared in the matrix; the node gets the quaternion as it is.
    EXPECT_EQ(quaternion(0, 0, 1, 1), object.GetRotationQuaternion());
    EXPECT_EQ(quaternion(0, 0, 1, 1), node.rotation);
    // The expected row is the X axis sent through the same unnormalised quaternion, as a matrix
    // made from a unit quaternion would have other numbers in row 0.
    const vector3df x = quaternion(0, 0, 1, 1) * vector3df(1, 0, 0);
    EXPECT_FLOAT_EQ(x.X, object.GetRotationMatrix()[0]);
    EXPECT_FLOAT_EQ(x.Y, object.GetRotationMatrix()[1]);
}

TEST(GameObject, BaseRecordSetsTheTransformAndNoGlide) {
    RecordingSceneNode node;
    CGameObject object;
    object.SetSceneNode(&node);
    std::unique_ptr<CComponentTemplate> base = MakeBase(42, vector3df(5, 6, 7), vector3df(0, 0, 90), vector3df(2, 2, 2), false);
    // The record is released into the object together with true as the second argument, so the
    // test must not touch or free it afterwards.
    object.InitComponentBase(base.release(), true);
    EXPECT_EQ(42, object.GetID());
    EXPECT_EQ(vector3df(5, 6, 7), object.GetPosition());
    // InterpolateState blends from the saved state to the current one. Both have to be equal after
    // a load, or the object would slide in from wherever it was before.
    EXPECT_EQ(vector3df(5, 6, 7), object.GetSavedPosition());
    EXPECT_EQ(object.GetRotationQuaternion(), object.GetSavedRotation());
    EXPECT_EQ(vector3df(0, 0, 90), object.GetEulerRotation());
    EXPECT_EQ(vector3df(2, 2, 2), node.scale);
    EXPECT_FALSE(node.visible);
    // A second object turned through SetRotation gives the reference, so the record's Euler angles
    // must take the same path to a quaternion.
    CGameObject turned;
    turned.SetRotation(vector3df(0, 0, 90));
    EXPECT_EQ(turned.GetRotationQuaternion(), object.GetRotationQuaternion());

    // A pooled object reset from a record takes its transform again.
    object.SetPosition(vector3df(50, 50, 50));
    object.SetFreezable(true);
    object.SetOnScreen(1);
    // This record is only lent through get() and stays owned by the test. Its position and
    // visibility differ from the present state, so each check below fails if the reset skips that
    // value.
    std::unique_ptr<CComponentTemplate> other = MakeBase(0, vector3df(1, 2, 3), vector3df(), vector3df(1, 1, 1), true);
    object.ResetObject(other.get());
    EXPECT_EQ(vector3df(1, 2, 3), object.GetSavedPosition());
    EXPECT_FALSE(object.IsFreezable());
    EXPECT_EQ(CGameObject::ON_SCREEN_UNDECIDED, object.GetOnScreen());
    EXPECT_TRUE(node.visible);
}

TEST(GameObject, MeshAndLaserNodesComeFromTheHost) {
    SHostScope scope;
    scope.host.nodes.push_back(std::make_unique<RecordingSceneNode>("scene"));
    scope.host.nodes.push_back(std::make_unique<RecordingSceneNode>("laser"));
    // The host keeps owning the nodes, so this pointer stays good after the object has let go of
    // the node.
    RecordingSceneNode* scene = scope.host.nodes[0].get();
    {
        // The object lives in a block of its own inside the host's scope, so the reference count
        // of its last node can still be read after its destruction.
        CGameObject object;
        // The id and the position are set while there is no node yet. A node that arrives later
        // must be brought up to date with both, which the checks on scene->id and scene->position
        // cover.
        object.SetID(7);
        object.SetPosition(vector3df(1, 2, 3));
        CComponentTemplate mesh(ECT_MESH);
        mesh.SetString(ComponentField::MESH_FILE, "tank.bdae");
        object.InitComponentMesh(&mesh);
        EXPECT_EQ(std::vector<std::string>{"tank.bdae"}, scope.host.meshFiles);
        ASSERT_EQ(scene, object.GetSceneNode());
        EXPECT_EQ(7, scene->id);
        EXPECT_EQ(vector3df(1, 2, 3), scene->position);

        CComponentTemplate custom(ECT_CUSTOM_NODE);
        custom.SetString(ComponentField::CUSTOM_NODE_KIND, "Other");
        object.InitComponentCustomNode(&custom);
        EXPECT_EQ(scene, object.GetSceneNode());
        // The kind is compared without regard to case. The unknown kind before it left the mesh
        // node in place, while this one replaces it and drops the reference to it.
        custom.SetString(ComponentField::CUSTOM_NODE_KIND, "lASER");
        object.InitComponentCustomNode(&custom);
        EXPECT_EQ(1, scope.host.lasersMade);
        EXPECT_EQ(scope.host.nodes[1].get(), object.GetSceneNode());
        EXPECT_EQ(0, scene->references);
    }
    EXPECT_EQ(0, scope.host.nodes[1]->references);

    // Headless: no host, no node, and the logical side still works.
    CGameObject::SetHost(nullptr);
    CGameObject object;
    CComponentTemplate mesh(ECT_MESH);
    object.InitComponentMesh(&mesh);
    EXPECT_EQ(nullptr, object.GetSceneNode());
    object.SetPosition(vector3df(1, 1, 1));
    object.SetRotation(vector3df(0, 0, 45));
    object.InterpolateState(0.5f);
    EXPECT_FALSE(object.IsVisible());
}

// --- Interpolation

TEST(GameObject, InterpolationBlendsPositionAndRotationBetweenTicks) {
    RecordingSceneNode node;
    CGameObject object;
    object.SetSceneNode(&node);
    object.SetPosition(vector3df(0, 0, 0));
    // The blend runs from the state at this call to whatever is set afterwards. With 0 saved and
    // (100, 0, -50) current, a factor of 0.25 gives (25, 0, -12.5).
    object.SaveState();
    object.SetPosition(vector3df(100, 0, -50));
    // The count is taken after the set-up, so a rotation sent needlessly by one of the
    // interpolations below would raise it.
    const int rotations = node.rotationsSet;

    object.InterpolateState(0.0f);
    EXPECT_EQ(vector3df(0, 0, 0), node.position);
    object.InterpolateState(1.0f);
    EXPECT_EQ(vector3df(100, 0, -50), node.position);
    object.InterpolateState(0.25f);
    EXPECT_EQ(vector3df(25, 0, -12.5f), node.position);
    EXPECT_EQ(vector3df(25, 0, -12.5f), object.GetInterpolatedPosition());
    // The rotation did not change over the tick: nothing is re-sent.
    EXPECT_EQ(rotations, node.rotationsSet);

    // In half-angle form 350 and 10 degrees are 175 and 5, whose dot product is about -0.98.
    // Without negating one end the blend would go the long way, through 180 instead of 0.
    struct SCase {
        float from, to, t, expectedDegrees;
    } cases[] = {
        {0, 90, 0.0f, 0},      {0, 90, 1.0f, 90},    {0, 90, 0.5f, 45},
        // Short way round through the sign flip: 350 to 10 passes 0.
        {350, 10, 0.5f, 0},
        // Nearly equal: the linear blend, normalised.
        {10, 12, 0.5f, 11},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " at " << c.t);
        object.SetRotation(vector3df(0, 0, c.from));
        // The save has to stand between the two rotations: it makes the first the start of the
        // blend and leaves the second as its end.
        object.SaveState();
        object.SetRotation(vector3df(0, 0, c.to));
        object.InterpolateState(c.t);
        CGameObject reference;
        reference.SetRotation(vector3df(0, 0, c.expectedDegrees));
        const quaternion& expected = reference.GetRotationQuaternion();
        EXPECT_LT(AngleBetween(expected, node.rotation), 0.05f);
        // The dot product of a quaternion with itself is its squared length. AngleBetween assumes
        // unit length, so the blend is checked for it separately.
        EXPECT_NEAR(1.0f, node.rotation.dotProduct(node.rotation), 1e-4f);
    }

    // A hidden node is not moved.
    node.visible = false;
    // The position is planted by hand, so any write from InterpolateState would overwrite it and
    // show.
    node.position = vector3df(-1, -1, -1);
    object.InterpolateState(0.5f);
    EXPECT_EQ(vector3df(-1, -1, -1), node.position);
}

// --- Level of detail

// scene
//   body                      searched, not listed
//     hull_lod_00             level 0
//       turret_lod_01         level 1 (inside level 0)
//   far_lod_02                level 2
//   odd_lod_03                skipped with its subtree
//     hidden_lod_00           never reached
//   tail_lod_0                ends after the mark: skipped
TEST(GameObject, LODCollectionFollowsTheNameMarks) {
    RecordingSceneNode scene("scene");
    RecordingSceneNode* body = scene.AddChild("body");
    RecordingSceneNode* hull = body->AddChild("hull_lod_00");
    RecordingSceneNode* turret = hull->AddChild("turret_lod_01");
    RecordingSceneNode* far = scene.AddChild("far_lod_02");
    scene.AddChild("odd_lod_03")->AddChild("hidden_lod_00");
    scene.AddChild("tail_lod_0");

    CGameObject object;
    // The search starts from the node passed in, not from the object's own scene node, which is
    // not set here.
    object.CollectNodesWithLOD(&scene);
    EXPECT_EQ(3, object.GetLODCount());
    EXPECT_EQ(std::vector<IGameObjectNode*>{hull}, object.GetLODNodes(0));
    EXPECT_EQ(std::vector<IGameObjectNode*>{turret}, object.GetLODNodes(1));
    EXPECT_EQ(std::vector<IGameObjectNode*>{far}, object.GetLODNodes(2));

    // Nothing to collect from without a node.
    CGameObject empty;
    empty.CollectNodesWithLOD(nullptr);
    EXPECT_EQ(0, empty.GetLODCount());
}

TEST(GameObject, LODFollowsTheEyeDistance) {
    RecordingSceneNode scene("scene");
    RecordingSceneNode* levels[3] = {scene.AddChild("a_lod_00"), scene.AddChild("a_lod_01"), scene.AddChild("a_lod_02")};

    // The limits treat equality differently: with two levels a distance of 5000 is already level
    // 1, while with three a distance of 6000 is still level 1 and only 6001 gives level 2.
    struct SCase {
        int lodCount;
        float distance;
        int expected;
    } cases[] = {
        {2, 4999, 0}, {2, 5000, 1}, {2, 9000, 1}, // two levels: the second distance is not used
        {3, 6000, 1}, {3, 6001, 2},               // three levels: level 2 starts above 6000
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lodCount << " levels at " << c.distance);
        RecordingSceneNode root("root");
        CGameObject object;
        if (c.lodCount == 3) {
            object.CollectNodesWithLOD(&scene);
        } else {
            // The two-level case needs a tree of its own, because a search of the shared scene
            // would find three levels.
            RecordingSceneNode* two[2] = {root.AddChild("a_lod_00"), root.AddChild("a_lod_01")};
            (void)two;
            object.CollectNodesWithLOD(&root);
        }
        ASSERT_EQ(c.lodCount, object.GetLODCount());
        // As a new object does: shown once without an eye, then by distance.
        object.UpdateLOD(nullptr);
        // The object stays at the origin, so the X of the eye is the whole distance.
        const vector3df eye(c.distance, 0, 0);
        object.UpdateLOD(&eye);
        EXPECT_EQ(c.expected, object.GetLOD());
        for (int level = 0; level < c.lodCount; ++level) {
            for (IGameObjectNode* node : object.GetLODNodes(level))
                EXPECT_EQ(level == c.expected, node->IsVisible()) << "level " << level;
        }
    }

    // Without an eye the choice is level 0 and every level is shown again,
    // even when the level did not change.
    CGameObject object;
    object.CollectNodesWithLOD(&scene);
    object.UpdateLOD(nullptr);
    // Both flags are set wrongly by hand. The level stays 0, so only a call that shows the levels
    // again regardless of a change can put them right.
    levels[0]->visible = false;
    levels[2]->visible = true;
    object.UpdateLOD(nullptr);
    EXPECT_TRUE(levels[0]->visible);
    EXPECT_FALSE(levels[2]->visible);
    // With an unchanged level and an eye, nothing is touched.
    levels[2]->visible = true;
    const vector3df near(0, 0, 0);
    object.UpdateLOD(&near);
    EXPECT_TRUE(levels[2]->visible);

    // The start level is a floor, and can only name a level there is.
    object.SetLODStart(5);
    // With three levels collected, 5 names none of them, so the call is ignored and the start
    // stays 0 instead of being clamped to 2.
    EXPECT_EQ(0, object.GetLODStart());
    object.SetLODStart(1);
    // The eye is at distance 0, which alone would choose level 0; the floor lifts the choice to 1.
    object.UpdateLOD(&near);
    EXPECT_EQ(1, object.GetLOD());
}

TEST(GameObject, BuildingLODDistanceAndOldDevices) {
    RecordingSceneNode scene("scene");
    scene.AddChild("b_lod_00");
    scene.AddChild("b_lod_01");
    {
        SHostScope scope;
        // The device kind has to be set before the object is constructed, since the start level is
        // already 1 before any nodes are collected.
        scope.host.openGL11 = true;
        CGameObject object;
        EXPECT_EQ(1, object.GetLODStart());
        object.CollectNodesWithLOD(&scene);
        EXPECT_EQ(1, object.GetLODStart());
        // A building allows level 0 again and keeps it up to 5500.
        object.SetLODStart(0);
        // At a distance of 5400 the default limit of 5000 would choose level 1; the raised one
        // keeps level 0.
        object.SetLODDistance(0, 5500);
        const vector3df eye(5400, 0, 0);
        object.UpdateLOD(&eye);
        EXPECT_EQ(0, object.GetLOD());
    }
    // The scope has ended and taken the host with it, so a new object starts from level 0 again.
    CGameObject object;
    EXPECT_EQ(0, object.GetLODStart());
}

// --- Freeze, update and links

TEST(GameObject, FreezeFlagsCountOnlyWhenFreezableAndEnabled) {
    CGameObject object;
    // The flag is remembered even though it has no effect yet: IsFrozen turns true further down
    // without a second SetFrozen, as soon as the object is both freezable and enabled for
    // freezing.
    object.SetFrozen(true);
    EXPECT_FALSE(object.IsFrozen());
    object.SetFreezable(true);
    EXPECT_FALSE(object.IsFrozen());
    object.EnableFreeze(true);
    EXPECT_TRUE(object.IsFrozen());
    // A reset without a record still clears all three flags, so a pooled object does not come back
    // frozen.
    object.ResetObject();
    EXPECT_FALSE(object.IsFrozen());
    EXPECT_FALSE(object.IsFreezable());
    EXPECT_FALSE(object.IsFreezeEnabled());
}

TEST(GameObject, UpdateRunsEnabledComponentsExceptTriggers) {
    CGameObject object;
    // The object owns the components added to it, which is why nothing here deletes the trigger or
    // the disabled one.
    CountingComponent* trigger = new CountingComponent(ECT_TRIGGER);
    CountingComponent* pool = new CountingComponent(ECT_POOL);
    CountingComponent* disabled = new CountingComponent(ECT_RUN_SCRIPT);
    object.AddComponent(trigger);
    object.AddComponent(pool);
    object.AddComponent(disabled);
    disabled->Enable(false);
    EXPECT_FALSE(object.Update(16));
    EXPECT_EQ(0, trigger->updates);
    EXPECT_EQ(1, pool->updates);
    EXPECT_EQ(0, disabled->updates);

    // Disabling the object stops its components as well, so the pool's count stays at 1.
    object.Enable(false);
    EXPECT_FALSE(object.Update(16));
    EXPECT_EQ(1, pool->updates);

    EXPECT_EQ(pool, object.GetComponent(ECT_POOL));
    // Removing a component hands it back without destroying it, so the test has to delete it
    // itself.
    object.RemoveComponent(pool);
    EXPECT_EQ(nullptr, object.GetComponent(ECT_POOL));
    delete pool;
}

TEST(GameObject, CulledNodeIsHiddenAndSkipsComponentsOutsideTheMenu) {
    SHostScope scope;
    RecordingSceneNode node;
    node.culled = true;
    CGameObject object;
    object.SetSceneNode(&node);
    CountingComponent* component = new CountingComponent(ECT_POOL);
    object.AddComponent(component);
    EXPECT_FALSE(object.Update(10));
    EXPECT_FALSE(node.visible);
    EXPECT_EQ(0, component->updates);

    // The node is still culled and only the menu flag has changed, so the count going from 0 to 1
    // comes from the menu level alone.
    scope.host.menuLevel = true;
    EXPECT_FALSE(object.Update(10));
    EXPECT_EQ(1, component->updates);
}

TEST(GameObject, FreezingPausesAnimationAndEffectsAndUnfreezingFrees) {
    CGameObject building;
    RecordingAnimationComponent* animation = new RecordingAnimationComponent();
    building.AddComponent(animation);
    CGameObject effect;
    RecordingEffectComponent* fx = new RecordingEffectComponent();
    effect.AddComponent(fx);
    // The link goes one way, from the building to the effect. Freezing the building has to reach
    // the effect component through this list.
    building.AddLink(&effect);

    building.SetFreezable(true);
    building.EnableFreeze(true);
    building.SetFrozen(true);
    EXPECT_FALSE(building.Update(16));
    EXPECT_FALSE(animation->IsEnabled());
    EXPECT_TRUE(fx->paused);
    EXPECT_TRUE(animation->updates.empty());

    // The time spent frozen is not made up later: the list of updates ends up holding a single 16,
    // from the tick that thaws the object.
    building.SetFrozen(false);
    EXPECT_FALSE(building.Update(16));
    EXPECT_TRUE(animation->IsEnabled());
    EXPECT_FALSE(fx->paused);
    EXPECT_EQ(std::vector<int>{16}, animation->updates);

    // Marked to go once unfrozen: finished at once, no component runs.
    building.SetFreeWhenUnfrozen(true);
    // True tells the caller that the object is finished and may be freed; the ordinary ticks above
    // answer false.
    EXPECT_TRUE(building.Update(16));
    EXPECT_EQ(1u, animation->updates.size());
    // The effect has no link back and is destroyed before the building, so it could not take
    // itself out of the building's list. Emptying the list here keeps the building's destructor
    // from meeting a dead pointer.
    building.ReleaseAllLinkedObjects();
}

TEST(GameObject, LinkedEffectsStopPauseAndReleaseBothWays) {
    RecordingSceneNode flameNode;
    CGameObject owner;
    CGameObject flame, smoke, marker;
    RecordingEffectComponent* flameFx = new RecordingEffectComponent("flame");
    flame.AddComponent(flameFx);
    smoke.AddComponent(new RecordingEffectComponent("smoke"));
    flame.SetSceneNode(&flameNode);
    // Links are one-way entries, so a mutual link takes two calls. The marker carries no effect
    // component and stands for a linked object that stopping effects must leave alone.
    for (CGameObject* linked : {&flame, &smoke, &marker}) {
        owner.AddLink(linked);
        linked->AddLink(&owner);
    }
    owner.AddLink(&flame); // duplicates are allowed
    // A null name asks for any effect at all. A given name must match in full, so "smok" does not
    // find "smoke".
    EXPECT_TRUE(owner.HasLinkedEffect(nullptr));
    EXPECT_TRUE(owner.HasLinkedEffect("smoke"));
    EXPECT_FALSE(owner.HasLinkedEffect("smok"));
    EXPECT_FALSE(owner.HasLinkedEffect("marker"));

    owner.StopLinkedEffects();
    EXPECT_EQ(std::vector<CGameObject*>{&marker}, owner.GetLinks());
    // The flame was linked twice and is stopped once for each entry, so stopping has to tolerate
    // repeats. Both entries are gone afterwards, along with the flame's link back.
    EXPECT_EQ(2, flameFx->stops);
    EXPECT_FALSE(flameNode.visible);
    EXPECT_TRUE(flame.GetLinks().empty());
    EXPECT_EQ(std::vector<CGameObject*>{&owner}, marker.GetLinks());

    owner.ReleaseAllLinkedObjects();
    EXPECT_TRUE(owner.GetLinks().empty());
    EXPECT_TRUE(marker.GetLinks().empty());

    // A destroyed object leaves no link to itself behind.
    {
        // The destructor follows the object's own links to remove itself from the other side, so
        // the marker is left with no pointer to it.
        CGameObject shortLived;
        shortLived.AddLink(&marker);
        marker.AddLink(&shortLived);
    }
    EXPECT_TRUE(marker.GetLinks().empty());
}

// --- Named nodes, fade, pulse and animation shortcuts

TEST(GameObject, NamedNodesAreFoundOnceAndCached) {
    RecordingSceneNode scene("scene");
    RecordingSceneNode* shadow = scene.AddChild("body")->AddChild("shadow");
    CGameObject object;
    // Without a scene node the answer is null, and that miss is not cached: the same slot is
    // filled once a node is set.
    EXPECT_EQ(nullptr, object.SaveNamedNode("shadow", CGameObject::ESNN_SHADOW));
    object.SetSceneNode(&scene);
    EXPECT_EQ(nullptr, object.SaveNamedNode("shield", CGameObject::ESNN_SHIELD));
    EXPECT_EQ(shadow, object.SaveNamedNode("shadow", CGameObject::ESNN_SHADOW));
    // After the rename a fresh search for "shadow" would fail, so getting the node again proves
    // that the slot answered.
    shadow->name = "renamed";
    EXPECT_EQ(shadow, object.SaveNamedNode("shadow", CGameObject::ESNN_SHADOW));
    EXPECT_STREQ("turret_ctrl", CGameObject::NAMED_NODE_NAMES[CGameObject::ESNN_TURRET_CTRL]);
}

TEST(GameObject, TransitionFadesToTheEndsOnly) {
    CGameObject object;
    // A target between 0 and 1 is refused: the call answers the current fade, here 0, and sets no
    // step.
    EXPECT_EQ(0.0f, object.SetTransition(0.5f, 100));
    EXPECT_EQ(0.0f, object.GetFadeStep());
    // A duration of zero jumps to the target at once, so nothing is divided by it.
    EXPECT_EQ(1.0f, object.SetTransition(1.0f, 0));
    object.SetTransition(0.0f, 100);
    // Going from 1 to 0 in 100 ms is 0.01 per ms, so 40 ms leave 0.6. The next 100 ms would pass
    // zero; the fade stops there and the step is cleared.
    object.UpdateTransition(40);
    EXPECT_NEAR(0.6f, object.GetFade(), 1e-6f);
    object.UpdateTransition(100);
    EXPECT_EQ(0.0f, object.GetFade());
    EXPECT_EQ(0.0f, object.GetFadeStep());
    object.SetTransition(1.0f, 50);
    object.UpdateTransition(60);
    EXPECT_EQ(1.0f, object.GetFade());
    // Already there: no step.
    object.SetTransition(1.0f, 50);
    EXPECT_EQ(0.0f, object.GetFadeStep());
}

TEST(GameObject, PulseKeepsItsPhaseWhenRebased) {
    SHostScope scope;
    CGameObject object;
    scope.host.frameTime = 1000;
    object.StartPulse();
    // 250 ms of a 1000 ms period is a quarter turn, where the sine is 1.
    scope.host.frameTime = 1000 + 250;
    EXPECT_NEAR(1.0f, object.GetSinPulse(1000), 1e-5f);
    // 20000 whole periods of 100 ms and a quarter: the start moves up and
    // the same phase comes back, now and on the next call.
    scope.host.frameTime = 1000 + 20000 * 100 + 25;
    // The first call works from the large elapsed time of 2000025 ms and gets a looser tolerance;
    // the second already starts from the moved start and is held to the tighter one.
    EXPECT_NEAR(1.0f, object.GetSinPulse(100), 1e-3f);
    EXPECT_NEAR(1.0f, object.GetSinPulse(100), 1e-5f);
    // 25 + 50 = 75 ms of 100 is three quarters of a period, where the sine is -1. This holds only
    // if the moved start kept the phase.
    scope.host.frameTime += 50;
    EXPECT_NEAR(-1.0f, object.GetSinPulse(100), 1e-5f);
}

TEST(GameObject, AnimationShortcuts) {
    CGameObject none;
    none.PlayAnimation("walk");
    // Without an animation component nothing counts as finished, whereas a component without a
    // controller answers true further down.
    EXPECT_FALSE(none.IsCurrentAnimFinished());

    CGameObject object;
    // The position in this list is the index that ends up in played: idle 0, walk 1, die 2.
    RecordingAnimationComponent* animation = new RecordingAnimationComponent({"idle", "walk", "die"});
    object.AddComponent(animation);
    EXPECT_EQ(animation, object.GetAnimation());

    object.PlayAnimation("walk");
    // Asking for the animation that is already playing does not restart it, so played holds a
    // single 1.
    object.PlayAnimation("walk");
    EXPECT_EQ(std::vector<int>{1}, animation->played);
    // The second argument turns looping off and the third plays backwards, which reaches the
    // controller as a speed of -1.
    object.PlayAnimation("die", false, true);
    EXPECT_EQ(-1.0f, animation->controller.speed);
    EXPECT_FALSE(animation->controller.loop);
    object.PlayAnimationForce("die");
    // The forced call restarts "die" although it is current, and an unknown name falls back to
    // index 0, hence the closing 2, 0 in the list.
    object.PlayAnimationForce("unknown");
    EXPECT_EQ((std::vector<int>{1, 2, 2, 0}), animation->played);

    animation->controller.ended = true;
    EXPECT_TRUE(object.IsCurrentAnimFinished());
    // A looping animation never counts as finished, even while the controller reports its end.
    object.SetCurrentAnimationLoop(true);
    EXPECT_FALSE(object.IsCurrentAnimFinished());
    object.SetCurrentAnimationSpeed(0.5f);
    EXPECT_EQ(0.5f, animation->controller.speed);
    object.SetAnimTime(300);
    EXPECT_EQ(300, animation->time);
    animation->hasController = false;
    EXPECT_TRUE(object.IsCurrentAnimFinished());

    // Removal must also clear the pointer behind GetAnimation, or it would dangle after the delete
    // below.
    object.RemoveComponent(animation);
    EXPECT_EQ(nullptr, object.GetAnimation());
    delete animation;
}
