// Material-parameter and light-colour tracks: byte arithmetic (truncation,
// the low 8 bits, differences modulo 256), blends that take one value as it
// is, component kinds over the default value, and values set on a
// material by the binding's parameter id and on a light's diffuse colour.

#include "AnimationFixture.h"

#include "quarn/collada/animation/CMaterialApplicatorInfo.h"
#include "quarn/collada/animation/animationTrackSelection.h"
#include "quarn/collada/animation/materialTracks.h"
#include "quarn/video/shader/CLight.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::collada;
using namespace quarn::collada::track;
using kvtest::SAnimatedImage;
using kvtest::animationRecipe;
using kvwriters::SAnimationRecipe;
namespace fixed = kvtest::FixedRenderer;

namespace {

// Evaluates byte and float tracks on bare buffers first, then sends values through to a material
// parameter or a light and reads them back from there. The recipes decide which track instance the
// selection returns, and the tests compare that pointer before they use the track. For materials,
// an applicator info carries the parameter id to the apply call; the light track needs none. The
// byte structs are the value buffers for colours of four and three components.
typedef SValues<u8, 4> SBytes4;
typedef SValues<u8, 3> SBytes3;

// Splits the flat key list into keys of the given component count, 100 ms apart: six floats with
// three components make keys at 0 and 100.
SAnimationRecipe bytes(std::vector<float> keys, u32 components, u32 type = 86) {
    std::vector<u32> times;
    for (u32 k = 0; k < keys.size() / components; ++k)
        times.push_back(100 * k);
    SAnimationRecipe recipe = animationRecipe(type, times, keys, components);
    // Marks the components as bytes, so that selection gives a u8 track such as
    // CMaterialParameterTrack<u8, 3, -1>.
    recipe.componentType = 1;
    recipe.channels[0].parameter = "Diffuse";
    return recipe;
}

class MaterialTracks : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and each initialiser here uses
    // earlier ones: the renderer needs driver and shaders, and the material needs the renderer.
    // Keep that order when adding members.
    MaterialTracks()
        : shaders(kvtest::makeFixedShaders()), renderer(kvtest::makeFixedRenderer(&driver, shaders)),
          material(video::CMaterial::allocate(renderer)) {}
    // The material has to go before the renderer's parameters are dropped. The body runs before
    // the members are destroyed, so the renderer pointer is still valid here.
    ~MaterialTracks() override {
        material.reset();
        renderer->dropParameters();
    }

    kvtest::SEngineScope engine;
    kvtest::CTestMaterialServices driver;
    kvtest::SFixedShaders shaders;
    boost::intrusive_ptr<video::CMaterialRenderer> renderer;
    boost::intrusive_ptr<video::CMaterial> material;
};

TEST(MaterialTrackValues, ByteArithmetic) {
    // The last template argument names the driven component; -1 means that the keys hold the whole
    // value.
    const IAnimationTrackEx* whole = CMaterialParameterTrack<u8, 4, -1>::getInstance();
    // At 0.5 both 0 to 255 and 255 to 0 give 127.5, which truncates to 127. In the relative row
    // 200 - 100 is 100, while 10 - 20 is -10 and wraps to 246.
    const struct {
        const char* what;
        std::vector<float> keys;
        s32 kRef; // -1: none
        f32 r;
        SBytes4 expected;
    } cases[] = {
        {"0 to 255 at 0.5 truncates", {0, 255, 10, 0, 255, 0, 20, 255}, -1, 0.5f, {{127, 127, 15, 127}}},
        {"ratio 0 and 1", {0, 255, 10, 0, 255, 0, 20, 255}, -1, 1.0f, {{255, 0, 20, 255}}},
        {"relative wraps modulo 256", {200, 10, 0, 0, 100, 20, 0, 0}, 1, 0.0f, {{100, 246, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SAnimatedImage image(bytes(c.keys, 4));
        ASSERT_TRUE(image.image);
        const SAnimationAccessor a = image.accessor(whole);
        SBytes4 out = {{1, 1, 1, 1}};
        if (c.kRef < 0)
            whole->getKeyBasedValue(a, 0, 1, c.r, &out);
        else
            whole->getKeyBasedValue(a, 1, 0, &out); // key 0 minus key 1
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected.v[i], out.v[i]) << i;
    }
}

TEST(MaterialTrackValues, BlendsTakeOneValueAsItIsAndKeepTheLowByte) {
    const IAnimationTrackEx* colour = CMaterialParameterTrack<u8, 4, -1>::getInstance();
    const IAnimationTrackEx* one = CMaterialParameterTrack<f32, 1, -1>::getInstance();
    const SBytes4 single[1] = {{{10, 20, 30, 40}}};
    const f32 quarter[1] = {0.25f};
    SBytes4 out;
    // A single value is copied without its weight; scaling by 0.25 would turn 40 into 10. CFloatEx
    // differs here and does weight a single value.
    colour->getBlendedValue(single, quarter, 1, &out);
    EXPECT_EQ(40, out.v[3]);
    EXPECT_EQ(10, out.v[0]);
    const SBytes4 pair[2] = {{{200, 1, 0, 0}}, {{200, 2, 0, 0}}};
    const f32 ones[2] = {1.0f, 1.0f};
    // 200 + 200 = 400, and 400 - 256 = 144.
    colour->getAddedValue(pair, ones, 2, &out);
    EXPECT_EQ(144, out.v[0]) << "400 keeps its low 8 bits";
    EXPECT_EQ(3, out.v[1]);
    const f32 values[2] = {1.0f, 3.0f}, halves[2] = {0.5f, 0.5f};
    f32 sum = 0;
    one->getBlendedValue(values, halves, 2, &sum);
    EXPECT_FLOAT_EQ(2.0f, sum);
    // 1 + 3 = 4; dividing by the weight sum 2 would give 2.
    one->getBlendedValue(values, ones, 2, &sum);
    EXPECT_FLOAT_EQ(4.0f, sum) << "no normalisation";
    // With no values the output is still written: the 4 from the call above becomes 0.
    one->getBlendedValue(values, halves, 0, &sum);
    EXPECT_FLOAT_EQ(0.0f, sum);
}

TEST_F(MaterialTracks, ValuesReachTheParameterTheInfoNames) {
    CMaterialApplicatorInfo shininess("Shininess", fixed::Shininess), offset("Offset", fixed::Offset),
        diffuse("Diffuse", fixed::Diffuse);
    // A float.
    SAnimationRecipe recipe = animationRecipe(86, {0, 100}, {2, 6});
    // Mask 1 with one default value makes selection return component 0 of a one-float parameter,
    // not the whole-value track with -1.
    recipe.defaultMask = 1;
    recipe.defaultCount = 1;
    recipe.defaults = {0};
    const SAnimatedImage floats(recipe);
    IAnimationTrackEx* track = selectAnimationTrack(floats.animation());
    ASSERT_EQ((CMaterialParameterTrack<f32, 1, 0>::getInstance()), track);
    s32 hint = 0;
    // A quarter of the way from 2 to 6 is 3.
    floats.accessor(track).applyValue(25, material.get(), &shininess, hint, true);
    f32 value = 0;
    ASSERT_TRUE(material->getParameter(fixed::Shininess, 0, value));
    EXPECT_FLOAT_EQ(3.0f, value);
    // Component 1 of four floats over the default value.
    SAnimationRecipe component = animationRecipe(86, {0}, {9});
    // Mask 2 is the bit of component 1, so the key 9 replaces the default 6 and the other three
    // defaults pass through.
    component.defaultMask = 2;
    component.defaultCount = 4;
    component.defaults = {5, 6, 7, 8};
    const SAnimatedImage four(component);
    track = selectAnimationTrack(four.animation());
    ASSERT_EQ((CMaterialParameterTrack<f32, 4, 1>::getInstance()), track);
    track->applyKeyBasedValue(four.accessor(track), 0, material.get(), &offset);
    core::vector4df v;
    ASSERT_TRUE(material->getParameter(fixed::Offset, 0, v));
    EXPECT_EQ(core::vector4df(5, 9, 7, 8), v);
    // A three-byte colour gets alpha 255; a ready value goes the same way.
    const SAnimatedImage colour(bytes({1, 2, 3}, 3));
    track = selectAnimationTrack(colour.animation());
    ASSERT_EQ((CMaterialParameterTrack<u8, 3, -1>::getInstance()), track);
    track->applyKeyBasedValue(colour.accessor(track), 0, material.get(), &diffuse);
    video::SColorf set;
    ASSERT_TRUE(material->getParameter(fixed::Diffuse, 0, set));
    EXPECT_FLOAT_EQ(1.0f / 255, set.r);
    EXPECT_FLOAT_EQ(3.0f / 255, set.b);
    EXPECT_FLOAT_EQ(1.0f, set.a);
    const SBytes3 ready = {{255, 0, 0}};
    track->applyValue(&ready, material.get(), &diffuse);
    ASSERT_TRUE(material->getParameter(fixed::Diffuse, 0, set));
    EXPECT_FLOAT_EQ(1.0f, set.r);
    // Reading back leaves the buffer as it was; no info, or an unresolved id, sets nothing.
    SBytes3 held = {{7, 8, 9}};
    static_cast<const CAnimationTrackEx*>(track)->retrieveValue(material.get(), &held);
    EXPECT_EQ(7, held.v[0]);
    // Black would pull red from 1 down to 0 if either of the next two applies got through, so the
    // red of 1 read afterwards shows that both were ignored.
    const SBytes3 black = {{0, 0, 0}};
    track->applyValue(&black, material.get(), 0);
    CMaterialApplicatorInfo unresolved;
    track->applyValue(&black, material.get(), &unresolved);
    ASSERT_TRUE(material->getParameter(fixed::Diffuse, 0, set));
    EXPECT_FLOAT_EQ(1.0f, set.r);
}

TEST(LightColorTrack, SetsAndReadsTheDiffuseColour) {
    kvtest::SEngineScope engine;
    const IAnimationTrackEx* track = CLightColorTrack::getInstance();
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    const SBytes3 key = {{255, 128, 0}};
    // The null info is fine for a light: the target is its diffuse colour, so there is no
    // parameter id to look up. Bytes are divided by 255 and alpha becomes 1.
    track->applyValue(&key, light.get(), 0);
    EXPECT_FLOAT_EQ(1.0f, light->getDiffuseColor().r);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, light->getDiffuseColor().g);
    EXPECT_FLOAT_EQ(0.0f, light->getDiffuseColor().b);
    EXPECT_FLOAT_EQ(1.0f, light->getDiffuseColor().a);
    // 0.5 * 255 = 127.5 truncates to 127 on the way back. The alpha of 0.25 has no place in the
    // three-byte buffer.
    light->setDiffuseColor(video::SColorf(0.5f, 1.0f, 0.0f, 0.25f));
    SBytes3 out;
    static_cast<const CAnimationTrackEx*>(track)->retrieveValue(light.get(), &out);
    EXPECT_EQ(127, out.v[0]);
    EXPECT_EQ(255, out.v[1]);
    EXPECT_EQ(0, out.v[2]);
    // Keys over time.
    const SAnimatedImage image(bytes({0, 0, 0, 255, 255, 255}, 3, 16));
    ASSERT_EQ(track, selectAnimationTrack(image.animation()));
    s32 hint = 0;
    // The byte is truncated to 127 before it becomes a float, so the result is 127 / 255 and not
    // exactly 0.5.
    image.accessor(track).applyValue(50, light.get(), hint, true);
    EXPECT_FLOAT_EQ(127.0f / 255.0f, light->getDiffuseColor().g);
}

} // namespace
