// The hand-written tracks: plain float and vector values (particle
// parameters, morph weights), visibility and texture transforms.

#include "AnimationFixture.h"

#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/animation/CMaterialApplicatorInfo.h"
#include "quarn/collada/animation/CTextureTransformEx.h"
#include "quarn/collada/animation/CVector3dEx.h"
#include "quarn/collada/animation/CVisibilityEx.h"
#include "quarn/collada/animation/CWeightEx.h"
#include "quarn/collada/animation/animationTrackSelection.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::collada;
using kvtest::SAnimatedImage;
using kvtest::animationRecipe;
using kvwriters::SAnimationRecipe;

namespace {

// Builds small animation images in memory from recipes, reads them through an accessor bound to a
// track, and compares the results with values worked out by hand. The same track objects also
// blend and add plain arrays of values without an accessor, and the apply forms write to a float,
// a scene node or a material. The struct lays out three floats in a row, as the vector track reads
// and writes them. One hint variable is carried through successive timed calls.
struct SVector {
    f32 v[3];
};

} // namespace

TEST(HandWrittenTracks, FloatAndWeightValues) {
    const SAnimatedImage image(animationRecipe(28, {0, 100, 200}, {1, 3, 7}));
    const SAnimationAccessor a = image.accessor(&CFloatEx::s_Instance);
    f32 out = 0;
    s32 hint = 0;
    // 150 lies halfway between the keys at 100 and 200: 3 + 0.5 * (7 - 3) = 5.
    a.getValue(150, &out, hint, true);
    EXPECT_FLOAT_EQ(5.0f, out);
    a.getValue(0, 150, &out, hint, true); // relative to key 0
    EXPECT_FLOAT_EQ(4.0f, out);
    // A plain value target takes relative applies.
    f32 parameter = 0;
    // The reference time comes first: 7 at 200 less 3 at 100 gives 4.
    a.applyValue(100, 200, &parameter, hint, true);
    EXPECT_FLOAT_EQ(4.0f, parameter);
    const f32 two = 2.0f, half = 0.5f;
    CFloatEx::s_Instance.getBlendedValue(&two, &half, 1, &out);
    EXPECT_FLOAT_EQ(1.0f, out) << "the weight applies to a single value";
    // The morph weight ignores the reference key.
    const SAnimatedImage weights(animationRecipe(14, {0, 100}, {0.25f, 0.75f}));
    const IAnimationTrackEx* weight = selectAnimationTrack(weights.animation());
    ASSERT_EQ(&CWeightEx::s_Instance, weight);
    const SAnimationAccessor w = weights.accessor(weight);
    // Subtracting reference key 0 would give 0.75 - 0.25 = 0.5; the track returns key 1 unchanged.
    weight->getKeyBasedValue(w, 0, 1, &out);
    EXPECT_FLOAT_EQ(0.75f, out);
    f32 target = 0;
    w.applyValue(50, &target, hint, true);
    EXPECT_FLOAT_EQ(0.5f, target);
    const f32 values[2] = {1, 2}, both[2] = {0.5f, 1};
    // 1 * 0.5 + 2 * 1 = 2.5. The weights add up to 1.5 and the sum is not divided by them.
    weight->applyBlendedValue(values, both, 2, &target, 0);
    EXPECT_FLOAT_EQ(2.5f, target);
}

TEST(HandWrittenTracks, VectorBlendsAverageAndWeightedFormsMix) {
    const IAnimationTrackEx& track = CVector3dEx::s_Instance;
    SVector out = {{9, 9, 9}};
    const SVector two[2] = {{{0, 0, 0}}, {{4, 4, 4}}};
    const f32 w13[2] = {1, 3};
    // The weighted sum 0 * 1 + 4 * 3 = 12 is divided by the weight sum 4, which gives 3.
    track.getBlendedValue(two, w13, 2, &out);
    EXPECT_FLOAT_EQ(3.0f, out.v[0]);
    const SVector three[3] = {{{0, 3, 6}}, {{3, 6, 0}}, {{6, 0, 3}}};
    const f32 ones[3] = {1, 1, 1};
    track.getBlendedValue(three, ones, 3, &out);
    EXPECT_FLOAT_EQ(3.0f, out.v[0]);
    EXPECT_FLOAT_EQ(3.0f, out.v[2]);
    // Adding does not divide: y is 3 + 6 + 0 = 9, where the blend of the same values would give 3.
    track.getAddedValue(three, ones, 3, &out);
    EXPECT_FLOAT_EQ(9.0f, out.v[1]);
    // Weighted one-key value 10 with weight 0.25 into 2: 4.
    const SAnimatedImage image(animationRecipe(33, {0}, {10, 10, 10}, 3));
    const SAnimationAccessor a = image.accessor(&track);
    out = SVector{{2, 2, 2}};
    // The buffer is an input as well as the output: 2 + 0.25 * (10 - 2) = 4.
    track.getKeyBasedValue(a, 0, &out, 0.25f);
    EXPECT_FLOAT_EQ(4.0f, out.v[0]);
    // Refilled because the weighted form mixes into what is there; starting from the 4 left above
    // would give 5.5.
    out = SVector{{2, 2, 2}};
    static_cast<const CAnimationTrackEx&>(track).getValue(a, 0, &out, 0.25f, true);
    EXPECT_FLOAT_EQ(4.0f, out.v[2]);
}

TEST(HandWrittenTracks, VisibilitySteps) {
    // The new node starts with one reference, which this test holds until the drop() at the end.
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode(-1);
    const SAnimatedImage image(animationRecipe(20, {0, 100, 200}, {0.999f, 1.0f, 0.0f}));
    const IAnimationTrackEx* track = selectAnimationTrack(image.animation());
    ASSERT_EQ(&CVisibilityEx::s_Instance, track);
    const SAnimationAccessor a = image.accessor(track);
    s32 shown = -1;
    // The key sits just below 1 and still reads as hidden, so a conversion that rounds to nearest
    // would fail here.
    track->getKeyBasedValue(a, 0, &shown);
    EXPECT_EQ(0, shown) << "0.999 hides";
    // Ratio 0.9 is close to key 2, which hides, yet key 1 decides the result.
    track->getKeyBasedValue(a, 1, 2, 0.9f, &shown);
    EXPECT_EQ(1, shown) << "two keys step on the first";
    s32 hint = 0;
    // 250 is past the last key, so key 2 with its value 0 applies.
    a.applyValue(250, node, hint, true);
    EXPECT_FALSE(node->isVisible());
    a.applyValue(150, node, hint, true);
    EXPECT_TRUE(node->isVisible());
    a.applyValue(0, 50, node, hint, true); // relative: the reference key is ignored
    EXPECT_FALSE(node->isVisible());
    // Values with weight 0 are left out. Among the rest, a blend is visible only if no value is 0,
    // and an add is visible as soon as one value is 1. A weight of 0.1 is therefore enough to hide
    // a blend or to show an add.
    const struct {
        s32 values[2];
        f32 weights[2];
        bool add;
        bool visible;
    } cases[] = {
        {{1, 0}, {1, 0}, false, true},
        {{1, 0}, {1, 0.1f}, false, false},
        {{0, 1}, {1, 0.1f}, true, true},
        {{0, 1}, {1, 0}, true, false},
    };
    // The node is hidden before the loop and the expected results alternate, so each apply has to
    // change its state to pass.
    for (const auto& c : cases) {
        track->getIdentityValue(&shown);
        if (c.add)
            track->getAddedValue(c.values, c.weights, 2, &shown);
        else
            track->getBlendedValue(c.values, c.weights, 2, &shown);
        EXPECT_EQ(c.visible ? 1 : 0, shown);
        if (c.add)
            track->applyAddedValue(c.values, c.weights, 2, node, 0);
        else
            track->applyBlendedValue(c.values, c.weights, 2, node, 0);
        EXPECT_EQ(c.visible, node->isVisible());
        // 7 is neither result, so the read-back has to write the byte. It is a u8, while the
        // evaluated values above are s32.
        u8 flag = 7;
        static_cast<const CAnimationTrackEx*>(track)->retrieveValue(node, &flag);
        EXPECT_EQ(c.visible ? 1 : 0, flag);
    }
    node->drop();
}

TEST(HandWrittenTracks, TextureTransformMatrices) {
    // The five values are offset U, offset V, rotation in degrees, scale U and scale V. The 90
    // degree row turns about the texture centre: u' = 1 - v and v' = u keep (0.5, 0.5) in place,
    // hence m8 = 1. Scaling is not centred, since scale 2 leaves m8 at the plain offset 0.1.
    const struct {
        f32 value[5];
        f32 m0, m1, m4, m5, m8, m9;
    } cases[] = {
        {{0.1f, 0, 0, 2, 1}, 2, 0, 0, 1, 0.1f, 0},
        {{0, 0, 90, 1, 1}, 0, 1, -1, 0, 1, 0},
        {{0, 0, 0, 1, 1}, 1, 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const core::matrix4 m = CTextureTransformEx::getMatrix(c.value);
        EXPECT_NEAR(c.m0, m[0], 1e-6f);
        EXPECT_NEAR(c.m1, m[1], 1e-6f);
        EXPECT_NEAR(c.m4, m[4], 1e-6f);
        EXPECT_NEAR(c.m5, m[5], 1e-6f);
        EXPECT_NEAR(c.m8, m[8], 1e-6f);
        EXPECT_NEAR(c.m9, m[9], 1e-6f);
        EXPECT_EQ(1.0f, m[10]);
        EXPECT_EQ(1.0f, m[15]);
        // This holds for the third case too, although its numbers form the identity matrix.
        EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
    }
    const f32 identity[5] = {0, 0, 0, 1, 1}, one = 1;
    f32 out[5];
    // One value at weight 1 does not come back unchanged here: both scales of 1 come out as 2,
    // while the offset stays 0.
    CTextureTransformEx::s_Instance.getBlendedValue(identity, &one, 1, out);
    EXPECT_EQ(2.0f, out[3]);
    EXPECT_EQ(2.0f, out[4]);
    EXPECT_EQ(0.0f, out[0]);
}

TEST(HandWrittenTracks, TextureTransformChannelsFromTheirSamplers) {
    kvtest::SEngineScope engine;
    kvtest::CTestMaterialServices driver;
    kvtest::SFixedShaders shaders = kvtest::makeFixedShaders();
    boost::intrusive_ptr<video::CMaterialRenderer> renderer = kvtest::makeFixedRenderer(&driver, shaders);
    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer);
    // Channel 0 (offset U) exactly on a key at 100 ms; channel 1 (scale V) between keys.
    SAnimationRecipe recipe = animationRecipe(87, {0, 100, 200}, {0, 0.5f, 1});
    // Copies channel 0 so that only the type has to change; the new channel then gets its own
    // times and values.
    kvwriters::SAnimationChannel scale = recipe.channels[0];
    scale.type = 91;
    recipe.channels.push_back(scale);
    recipe.times.push_back({0, 200});
    recipe.values.push_back({1, 3});
    recipe.defaultCount = 5;
    recipe.defaults = {0.25f, 0.75f, 0, 1, 1};
    const SAnimatedImage image(recipe);
    ASSERT_TRUE(image.image) << CDatabaseImage::getErrorName(image.error);
    const IAnimationTrackEx* track = selectAnimationTrack(image.animation());
    ASSERT_EQ(&CTextureTransformEx::s_Instance, track);
    const SAnimationAccessor a = image.accessor(track);
    f32 value[5];
    s32 hint = 42;
    // Channel 1 taken alone would give 1 + 0.5 * (3 - 1) = 2 at this time. Channel 0 lands on its
    // key first, so channel 1 stays at its key value 1.
    a.getValue(100, value, hint, true);
    EXPECT_EQ(42, hint) << "the hint is not used";
    EXPECT_FLOAT_EQ(0.5f, value[0]);
    EXPECT_FLOAT_EQ(0.75f, value[1]) << "undriven components keep the default";
    EXPECT_FLOAT_EQ(1.0f, value[4]) << "after a channel on a key, no interpolation";
    // Neither channel is on a key now: 0.5 + 0.5 * 0.5 = 0.75 and 1 + 0.75 * 2 = 2.5.
    a.getValue(150, value, hint, true);
    EXPECT_FLOAT_EQ(0.75f, value[0]);
    EXPECT_FLOAT_EQ(2.5f, value[4]);
    CMaterialApplicatorInfo info("TextureMatrix", kvtest::FixedRenderer::TextureMatrix);
    a.applyValue(150, material.get(), &info, hint, true);
    core::matrix4 m;
    ASSERT_TRUE(material->getParameter(kvtest::FixedRenderer::TextureMatrix, m));
    EXPECT_FLOAT_EQ(2.5f, m[5]);
    EXPECT_FLOAT_EQ(0.75f, m[8]);
    // The material is released before the parameters of the renderer it was allocated from are
    // dropped.
    material.reset();
    renderer->dropParameters();
}
