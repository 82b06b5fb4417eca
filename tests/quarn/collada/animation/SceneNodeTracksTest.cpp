// Scene-node transform tracks: dequantisation, component kinds over the
// default value, slerp and angle rotations, relative values, blending and
// adding, and values applied to a node through its setters.

#include "AnimationFixture.h"

#include "quarn/collada/animation/animationTrackSelection.h"
#include "quarn/collada/animation/sceneNodeTracks.h"
#include "quarn/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarn;
using namespace quarn::collada;
using namespace quarn::collada::track;
using kvtest::SAnimatedImage;
using kvtest::animationRecipe;
using kvwriters::SAnimationRecipe;

namespace {

// Runs recipes through track selection and an accessor, then checks the vectors and quaternions
// that come out, both in plain buffers and on a real node read back through its getters. Blending
// and adding are tested directly on arrays, since they need no keys. A node keeps its state
// between applies in a test, and some expectations depend on what an earlier apply left there. S
// is the sine and cosine of 45 degrees, so (0, 0, S, S) is a quarter turn about z.
const f32 S = std::sqrt(0.5f);

// Owns the node's first reference and drops it in the destructor, so the node is released even
// when a failed ASSERT leaves the test early. Don't copy it, as each copy would drop the same
// node.
struct SNode {
    SNode() : node(new scene::CEmptySceneNode(-1)) {}
    ~SNode() { node->drop(); }
    scene::CEmptySceneNode* node;
};

void expectVector(const core::vector3df& expected, const core::vector3df& v, f32 tolerance = 1e-5f) {
    EXPECT_NEAR(expected.X, v.X, tolerance);
    EXPECT_NEAR(expected.Y, v.Y, tolerance);
    EXPECT_NEAR(expected.Z, v.Z, tolerance);
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. The expected values must therefore carry the right sign.
void expectQuaternion(const core::quaternion& expected, const core::quaternion& q, f32 tolerance = 1e-5f) {
    EXPECT_NEAR(expected.X, q.X, tolerance);
    EXPECT_NEAR(expected.Y, q.Y, tolerance);
    EXPECT_NEAR(expected.Z, q.Z, tolerance);
    EXPECT_NEAR(expected.W, q.W, tolerance);
}

// Builds keys 100 ms apart that are stored as integers, format 0 in 8 bits and format 1 in 16
// bits. A key is read back as key * scale + offset.
SAnimationRecipe quantised(u32 type, s32 format, std::vector<float> keys, u32 components, std::vector<float> scales,
                         std::vector<float> offsets) {
    std::vector<u32> times;
    for (u32 k = 0; k < keys.size() / components; ++k)
        times.push_back(100 * k);
    SAnimationRecipe recipe = animationRecipe(type, times, keys, components);
    recipe.keyFormat = format;
    recipe.scales = scales;
    recipe.offsets = offsets;
    return recipe;
}

// Takes the recipe by value, so the caller's copy stays as it was. The mask is 7 for both the x
// and the y tracks built with it; which component is driven follows from the recipe's type.
SAnimationRecipe withDefault(SAnimationRecipe recipe, std::vector<float> defaults) {
    recipe.defaultMask = 7;
    recipe.defaultCount = static_cast<u32>(defaults.size());
    recipe.defaults = defaults;
    return recipe;
}

} // namespace

TEST(SceneNodeTracks, DequantisedKeys) {
    // For the 8-bit row: 10 * 0.5 + 1 = 6, -20 * 0.5 + 2 = -8 and 127 * 0.5 + 3 = 66.5. The 16-bit
    // row covers both ends of the range: -32768 * 0.5 = -16384 and 32767 * 2 - 1 = 65533. The last
    // row drives y, yet its single scale and offset sit at index 0: -4 * 0.25 + 1 = 0.
    const struct {
        const char* what;
        SAnimationRecipe recipe;
        core::vector3df expected;
    } cases[] = {
        {"8-bit keys", quantised(1, 0, {10, -20, 127}, 3, {0.5f, 0.5f, 0.5f}, {1, 2, 3}), {6, -8, 66.5f}},
        {"16-bit keys", quantised(1, 1, {-32768, 0, 32767}, 3, {0.5f, 1, 2}, {0, 5, -1}), {-16384, 5, 65533}},
        {"float keys", animationRecipe(1, {0}, {1.5f, -2, 3}, 3), {1.5f, -2, 3}},
        {"component kind, 8-bit, offsets[0] and scales[0]",
         withDefault(quantised(3, 0, {-4}, 1, {0.25f}, {1}), {4, 5, 6}), {4, 0, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SAnimatedImage image(c.recipe);
        ASSERT_TRUE(image.image) << CDatabaseImage::getErrorName(image.error);
        IAnimationTrackEx* track = selectAnimationTrack(image.animation());
        ASSERT_TRUE(track);
        const SAnimationAccessor a = image.accessor(track);
        ASSERT_TRUE(a.isValid());
        core::vector3df v;
        track->getKeyBasedValue(a, 0, &v);
        expectVector(c.expected, v);
    }
}

TEST(SceneNodeTracks, ComponentKindsFillTheOtherComponentsFromTheDefaultValue) {
    SNode n;
    // Type 3 drives y, so the default y of 5 should not show up in any result below.
    const SAnimatedImage withRest(withDefault(animationRecipe(3, {0, 100}, {9, 11}), {4, 5, 6}));
    IAnimationTrackEx* track = selectAnimationTrack(withRest.animation());
    ASSERT_EQ(CSceneNodePositionYTrack<f32>::getInstance(), track);
    const SAnimationAccessor a = withRest.accessor(track);
    // The -1 values would remain in x and z if the track wrote only y.
    core::vector3df v(-1, -1, -1);
    track->getKeyBasedValue(a, 0, &v);
    expectVector({4, 9, 6}, v);
    track->getKeyBasedValue(a, 0, 1, 0.5f, &v);
    expectVector({4, 10, 6}, v);
    track->getKeyBasedValue(a, 0, 1, &v); // relative: 11 - 9 in y
    // Only y is a difference; x and z keep the full default values and do not become 0.
    expectVector({4, 2, 6}, v);
    track->applyKeyBasedValue(a, 0, n.node, 0);
    expectVector({4, 9, 6}, n.node->getPosition());

    // Without a default value only the driven component is written; applied
    // values start from zero.
    const SAnimatedImage bare(animationRecipe(3, {0}, {9}));
    const SAnimationAccessor b = bare.accessor(track);
    v = core::vector3df(7, 7, 7);
    track->getKeyBasedValue(b, 0, &v);
    expectVector({7, 9, 7}, v);
    // The node still holds (4, 9, 6) from the apply above. Getting (0, 9, 0) shows that x and z
    // are set to zero and not kept from the node.
    track->applyKeyBasedValue(b, 0, n.node, 0);
    expectVector({0, 9, 0}, n.node->getPosition());
}

TEST(SceneNodeTracks, RelativeComponentValue) {
    // Position X, default (4, 5, 6), key 3 against reference key 1.
    const SAnimatedImage image(withDefault(animationRecipe(2, {0, 100}, {1, 3}), {4, 5, 6}));
    IAnimationTrackEx* track = selectAnimationTrack(image.animation());
    const SAnimationAccessor a = image.accessor(track);
    core::vector3df v;
    // The reference key comes before the key: 3 - 1 = 2 in x.
    track->getKeyBasedValue(a, 0, 1, &v);
    expectVector({2, 5, 6}, v);
    // (k0 - ref) + r ((k1 - ref) - (k0 - ref)) with ref = key 0.
    track->getKeyBasedValue(a, 0, 0, 1, 0.25f, &v);
    // With key 0 as reference the ends are 0 and 2, and a quarter of the way is 0.5.
    expectVector({0.5f, 5, 6}, v);
    // On the reference key the relative value is zero.
    s32 hint = 0;
    const SAnimatedImage whole(animationRecipe(1, {0, 100}, {1, 2, 3, 5, 7, 9}, 3));
    IAnimationTrackEx* position = selectAnimationTrack(whole.animation());
    const SAnimationAccessor w = whole.accessor(position);
    w.getValue(100, 100, &v, hint, true);
    expectVector({0, 0, 0}, v);
    // At 50 the position is (3, 4.5, 6); less the (1, 2, 3) at time 0 that leaves (2, 2.5, 3).
    w.getValue(0, 50, &v, hint, true);
    expectVector({2, 2.5f, 3}, v);
}

TEST(SceneNodeTracks, RotationKeysInterpolateAlongTheShorterArc) {
    // In the last case the first key becomes (0, 0, 0, -1), which is 45 degrees of arc from the
    // second. Half of that is 22.5 degrees, whose sine and cosine are 0.3826834 and 0.9238795; w
    // stays negative because of the negated start.
    const struct {
        const char* what;
        std::vector<float> keys;
        f32 r;
        core::quaternion expected;
    } cases[] = {
        {"identity to a half turn about z", {0, 0, 0, 1, 0, 0, 1, 0}, 0.5f, {0, 0, S, S}},
        {"r = 0 is the first key", {0, 0, 0, 1, 0, 0, 1, 0}, 0.0f, {0, 0, 0, 1}},
        {"r = 1 is the second key", {0, 0, 0, 1, 0, 0, 1, 0}, 1.0f, {0, 0, 1, 0}},
        // The second key on the other hemisphere: slerp negates the first.
        {"opposite hemispheres", {0, 0, 0, 1, 0, 0, S, -S}, 0.5f, {0, 0, 0.3826834f, -0.9238795f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SAnimatedImage image(animationRecipe(5, {0, 100}, c.keys, 4));
        IAnimationTrackEx* track = selectAnimationTrack(image.animation());
        ASSERT_EQ(CSceneNodeRotationTrack<f32>::getInstance(), track);
        core::quaternion q;
        track->getKeyBasedValue(image.accessor(track), 0, 1, c.r, &q);
        expectQuaternion(c.expected, q);
    }
}

TEST(SceneNodeTracks, AngleKindsTurnAboutTheDefaultAxis) {
    const f32 pi = 3.14159265f;
    // Each key is one angle in radians, not a quaternion.
    SAnimationRecipe recipe = animationRecipe(7, {0, 100}, {0, 2 * pi});
    recipe.defaultMask = 2;
    recipe.defaultCount = 3;
    // For an angle track the default value is the rotation axis, here y.
    recipe.defaults = {0, 1, 0};
    const SAnimatedImage image(recipe);
    IAnimationTrackEx* track = selectAnimationTrack(image.animation());
    const SAnimationAccessor a = image.accessor(track);
    core::quaternion q;
    // Linear in the angle: halfway between 0 and 2 pi is the half turn.
    track->getKeyBasedValue(a, 0, 1, 0.5f, &q);
    expectQuaternion({0, 1, 0, 0}, q);
    // A full turn gives cos(pi) = -1 in w. Both keys are thus the same rotation, and a slerp
    // between their quaternions would not turn at all; interpolating the angle does.
    track->getKeyBasedValue(a, 1, &q);
    expectQuaternion({0, 0, 0, -1}, q);
    SNode n;
    s32 hint = 0;
    a.applyValue(25, n.node, hint, true); // a quarter of the way: pi / 2
    expectQuaternion({0, std::sin(pi / 4), 0, std::cos(pi / 4)}, n.node->getRotation());
}

TEST(SceneNodeTracks, QuaternionBlendAndAdd) {
    const core::quaternion z90(0, 0, S, S), x90(S, 0, 0, S), y90(0, S, 0, S);
    // A blend starts at the first non-zero weight and slerps on by each weight's share of the sum
    // so far: with three thirds the steps are (1/3) / (2/3) = 0.5 and then 1/3. If that first
    // weight is 1, the later values are not used, even y90 at 0.5. An add multiplies each new
    // rotation on the left, so z90 followed by x90 is product(x90, z90).
    const struct {
        const char* what;
        std::vector<core::quaternion> values;
        std::vector<f32> weights;
        bool add;
        core::quaternion expected;
    } cases[] = {
        {"no weights: identity", {z90, x90}, {0, 0}, false, {0, 0, 0, 1}},
        {"no values: identity", {}, {}, false, {0, 0, 0, 1}},
        {"first non-zero weight 1 takes it alone", {x90, z90, y90}, {0, 1, 0.5f}, false, z90},
        {"two halves", {core::quaternion(), core::quaternion(0, 0, 1, 0)}, {0.5f, 0.5f}, false, z90},
        {"three thirds", {x90, z90, y90}, {1.0f / 3, 1.0f / 3, 1.0f / 3}, false,
         slerp(slerp(x90, z90, 0.5f), y90, 1.0f / 3)},
        {"add: weight -1 is the inverse", {z90}, {-1}, true, {0, 0, -S, S}},
        {"add: two quarter turns make a half", {z90, z90}, {1, 1}, true, {0, 0, 1, 0}},
        {"add: weight 0 skipped", {z90, x90}, {1, 0}, true, z90},
        {"add: composed on the left", {z90, x90}, {1, 1}, true, product(x90, z90)},
    };
    const IAnimationTrackEx* track = CSceneNodeRotationTrack<f32>::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Not a valid rotation, so a call that leaves the output alone fails, also in the cases
        // that expect the identity.
        core::quaternion out(9, 9, 9, 9);
        const s32 count = static_cast<s32>(c.values.size());
        if (c.add)
            track->getAddedValue(c.values.data(), c.weights.data(), count, &out);
        else
            track->getBlendedValue(c.values.data(), c.weights.data(), count, &out);
        expectQuaternion(c.expected, out);
    }
    // The delta of a value against a reference, added back to it, is the value.
    const core::quaternion pair[2] = {x90, product(z90, conjugate(x90))};
    const f32 ones[2] = {1, 1};
    core::quaternion back;
    track->getAddedValue(pair, ones, 2, &back);
    expectQuaternion(z90, back);
}

TEST(SceneNodeTracks, VectorBlendsAreWeightedSumsWithoutNormalisation) {
    const core::vector3df a(1, 2, 3), b(5, 6, 7);
    // A single value comes back whole despite its weight of 0.3. In the last case the weights add
    // up to 1.2 and the result stays the bare sum: x is 1 * 0.5 + 5 * 0.7 = 4.
    const struct {
        std::vector<core::vector3df> values;
        std::vector<f32> weights;
        core::vector3df expected;
    } cases[] = {
        {{a}, {0.3f}, a},
        {{}, {}, {0, 0, 0}},
        {{a, b}, {0.25f, 0.75f}, a * 0.25f + b * 0.75f},
        {{a, b}, {0.5f, 0.7f}, a * 0.5f + b * 0.7f},
    };
    // The s16 concerns the stored keys only; the values to blend are float vectors.
    const IAnimationTrackEx* track = CSceneNodeScaleTrack<s16>::getInstance();
    SNode n;
    for (const auto& c : cases) {
        core::vector3df out(9, 9, 9);
        const s32 count = static_cast<s32>(c.values.size());
        track->getBlendedValue(c.values.data(), c.weights.data(), count, &out);
        expectVector(c.expected, out);
        // For vectors, adding gives the same results as blending, including the unweighted single
        // value and zero for an empty list.
        track->getAddedValue(c.values.data(), c.weights.data(), count, &out);
        expectVector(c.expected, out);
        // An empty list is applied as well and sets the node's scale to zero, so it does not leave
        // the scale of the case before.
        track->applyBlendedValue(c.values.data(), c.weights.data(), count, n.node, 0);
        expectVector(c.expected, n.node->getScale());
    }
}

TEST(SceneNodeTracks, TimeBasedEvaluationAndApplication) {
    SNode n;
    // Key k holds k in all three components, so a result shows directly which key or ratio was
    // used.
    const SAnimatedImage image(animationRecipe(1, {0, 100, 200, 300, 400}, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, 3));
    IAnimationTrackEx* track = selectAnimationTrack(image.animation());
    const SAnimationAccessor a = image.accessor(track);
    // Exactly on key 3. From hint 0 the hint search stops at key 2 with
    // ratio 1 (key 3's value); from the key after, it finds key 3 itself.
    s32 hint = 0;
    a.applyValue(300, n.node, hint, true);
    expectVector({3, 3, 3}, n.node->getPosition());
    EXPECT_EQ(2, hint);
    hint = 4;
    a.applyValue(300, n.node, hint, true);
    expectVector({3, 3, 3}, n.node->getPosition());
    EXPECT_EQ(3, hint);
    // At 150 an interpolated value would be 1.5; without interpolation the key before the time is
    // taken as it is.
    a.applyValue(150, n.node, hint, false); // not interpolated: key 1
    expectVector({1, 1, 1}, n.node->getPosition());
    EXPECT_EQ(1, hint);
    core::vector3df v;
    // 175 is three quarters of the way from key 1 to key 2.
    a.getValue(175, &v, hint, true);
    expectVector({1.75f, 1.75f, 1.75f}, v);
    // The weighted forms do nothing on transform tracks.
    v = core::vector3df(8, 8, 8);
    static_cast<const CAnimationTrackEx*>(track)->getValue(a, 175, &v, 0.5f, true);
    expectVector({8, 8, 8}, v);
    // Reading back and applying a ready value go through the node.
    const core::vector3df ready(-1, -2, -3);
    track->applyValue(&ready, n.node, 0);
    static_cast<const CAnimationTrackEx*>(track)->retrieveValue(n.node, &v);
    expectVector(ready, v);
}

// Fails before the relative apply was refused: the base form wrote the
// relative value over the node object itself.
TEST(SceneNodeTracks, RelativeApplyToANodeIsRefused) {
    SNode n;
    // A position that none of the relative values below could produce, so any write through the
    // setter would show.
    n.node->setPosition(core::vector3df(7, 8, 9));
    const SAnimatedImage image(animationRecipe(1, {0, 100}, {1, 1, 1, 5, 5, 5}, 3));
    IAnimationTrackEx* track = selectAnimationTrack(image.animation());
    const SAnimationAccessor a = image.accessor(track);
    s32 hint = 0;
    // The relative value would be 3 - 1 = 2 in each component, halfway from 1 to 5 less the first
    // key. Nothing of it may reach the node.
    a.applyValue(0, 50, n.node, hint, true);
    // The key form is refused in the same way; its value would have been 5 - 1 = 4.
    track->applyKeyBasedValue(a, 0, 1, n.node);
    expectVector({7, 8, 9}, n.node->getPosition());
    // The position alone would not reveal a write over other parts of the object, so the reference
    // count and the name are checked too.
    EXPECT_EQ(1, n.node->getReferenceCount());
    EXPECT_STREQ("", n.node->getName());
}
