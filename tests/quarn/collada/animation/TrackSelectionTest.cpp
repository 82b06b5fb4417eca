// Track selection: channel types by key format, the material kinds by key
// shape and default value (the single-component table), and one shared
// instance per kind across animations and databases.

#include "AnimationFixture.h"

#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/animation/CTextureTransformEx.h"
#include "quarn/collada/animation/CVector3dEx.h"
#include "quarn/collada/animation/CVisibilityEx.h"
#include "quarn/collada/animation/CWeightEx.h"
#include "quarn/collada/animation/animationTrackSelection.h"
#include "quarn/collada/animation/materialTracks.h"
#include "quarn/collada/animation/sceneNodeTracks.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::collada;
using namespace quarn::collada::track;
using kvtest::SAnimatedImage;
using kvwriters::SAnimationRecipe;

namespace {

// Passed as the key format, this is a case of its own beside formats 0 to 3: a transform type then
// selects its f32 track, just as it does for format 2.
const s32 NO_RECORD = -1;

// Builds a recipe in which only the inputs of the selection vary: channel type, key format,
// component type and count, and the count and mask of the default value. The values themselves are
// filler. The defaults stand for keys of a single float, component type 6 being the FLOATS of the
// material cases.
SAnimationRecipe shaped(u32 type, s32 keyFormat, u32 componentType = 6, u32 components = 1, u32 count = 0,
                      u32 mask = 0) {
    SAnimationRecipe a = kvtest::animationRecipe(type, {0}, std::vector<float>(4, 0.0f), 1);
    a.keyFormat = keyFormat;
    a.scales = a.offsets = std::vector<float>(4, 1.0f);
    a.componentType = componentType;
    a.components = components;
    // Type 86 is the channel type of the material cases, and its channel needs a parameter name;
    // the other types leave the name as the recipe set it.
    if (type == 86)
        a.channels[0].parameter = "p";
    // A count of 0 leaves the default value fields untouched, which is how the cases named "no
    // default value" come about.
    if (count) {
        a.defaultCount = count;
        a.defaultMask = mask;
        a.defaults = std::vector<float>(count, 0.0f);
    }
    return a;
}

// The image lives only for this call, so the result is meant for comparing addresses. If the image
// fails to build, the pointer value 1 comes back: it equals neither nullptr nor a track instance,
// so a case that expects nullptr cannot pass by accident. It must not be dereferenced.
IAnimationTrackEx* select(const SAnimationRecipe& recipe) {
    const SAnimatedImage image(recipe);
    EXPECT_TRUE(image.image) << CDatabaseImage::getErrorName(image.error);
    return image.image ? selectAnimationTrack(image.animation()) : reinterpret_cast<IAnimationTrackEx*>(1);
}

// Formats 0, 1 and 2 must give the track's s8, s16 and f32 instances; an unknown format, here 3,
// must give no track rather than fall back to f32.
template <template <class> class Track>
void expectByFormat(u32 type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Track<s8>::getInstance(), select(shaped(type, 0)));
    EXPECT_EQ(Track<s16>::getInstance(), select(shaped(type, 1)));
    EXPECT_EQ(Track<f32>::getInstance(), select(shaped(type, 2)));
    EXPECT_EQ(Track<f32>::getInstance(), select(shaped(type, NO_RECORD)));
    EXPECT_EQ(nullptr, select(shaped(type, 3)));
}

} // namespace

// Ten track templates over three value types make up the kinds. The equality checks alone would
// also pass if different templates shared one address, so the comparisons at the end check samples
// for being distinct.
TEST(TrackSelection, TransformTypesByKeyFormat) {
    expectByFormat<CSceneNodePositionTrack>(1);
    expectByFormat<CSceneNodePositionXTrack>(2);
    expectByFormat<CSceneNodePositionYTrack>(3);
    expectByFormat<CSceneNodePositionZTrack>(4);
    expectByFormat<CSceneNodeRotationTrack>(5);
    // Types 6 to 9 select the same angle track.
    for (u32 type = 6; type <= 9; ++type)
        expectByFormat<CSceneNodeRotationAngleTrack>(type);
    expectByFormat<CSceneNodeScaleTrack>(10);
    expectByFormat<CSceneNodeScaleXTrack>(11);
    expectByFormat<CSceneNodeScaleYTrack>(12);
    expectByFormat<CSceneNodeScaleZTrack>(13);
    // Thirty distinct kinds.
    EXPECT_NE(static_cast<IAnimationTrackEx*>(CSceneNodePositionXTrack<f32>::getInstance()),
              static_cast<IAnimationTrackEx*>(CSceneNodeScaleXTrack<f32>::getInstance()));
    EXPECT_NE(static_cast<IAnimationTrackEx*>(CSceneNodePositionTrack<s8>::getInstance()),
              static_cast<IAnimationTrackEx*>(CSceneNodePositionTrack<s16>::getInstance()));
}

// Format 3 makes a transform type select nothing, so an unchanged result here, for known and
// unknown types alike, shows that the format is not consulted.
TEST(TrackSelection, OtherTypesIgnoreTheKeyFormat) {
    const struct {
        u32 type;
        IAnimationTrackEx* expected;
    } cases[] = {
        {14, &CWeightEx::s_Instance},     {16, CLightColorTrack::getInstance()},
        {20, &CVisibilityEx::s_Instance}, {28, &CFloatEx::s_Instance},
        {32, &CFloatEx::s_Instance},      {33, &CVector3dEx::s_Instance},
        {34, &CFloatEx::s_Instance},      {39, &CVector3dEx::s_Instance},
        {46, &CFloatEx::s_Instance},      {57, &CVector3dEx::s_Instance},
        {58, &CVector3dEx::s_Instance},   {67, &CVector3dEx::s_Instance},
        {70, &CFloatEx::s_Instance},      {87, &CTextureTransformEx::s_Instance},
        {91, &CTextureTransformEx::s_Instance},
        {0, nullptr},  {15, nullptr},  {17, nullptr}, {21, nullptr}, {26, nullptr}, {27, nullptr},
        {71, nullptr}, {85, nullptr},  {92, nullptr}, {256, nullptr},
    };
    for (const auto& c : cases)
        for (s32 format : {NO_RECORD, 0, 3})
            EXPECT_EQ(c.expected, select(shaped(c.type, format))) << c.type << " format " << format;
}

// Keys of several components choose the track by component type and count alone. Keys of one
// component need the default value: its count gives the width of the parameter and its mask the
// component driven. Count 4 with mask 8 has only bit 3 set and gives component 3; mask 15 covers
// the whole value and gives -1; mask 5 sets two bits of four and gives nothing.
TEST(TrackSelection, MaterialParametersByKeyShapeAndDefaultValue) {
    const u32 BYTES = 1, FLOATS = 6;
    const struct {
        const char* what;
        u32 componentType, components, count, mask;
        IAnimationTrackEx* expected;
    } cases[] = {
        {"three bytes", BYTES, 3, 0, 0, CMaterialParameterTrack<u8, 3, -1>::getInstance()},
        {"four bytes", BYTES, 4, 0, 0, CMaterialParameterTrack<u8, 4, -1>::getInstance()},
        {"byte component 0", BYTES, 1, 4, 1, CMaterialParameterTrack<u8, 4, 0>::getInstance()},
        {"byte component 3", BYTES, 1, 4, 8, CMaterialParameterTrack<u8, 4, 3>::getInstance()},
        {"byte mask 15: whole colour", BYTES, 1, 4, 15, CMaterialParameterTrack<u8, 4, -1>::getInstance()},
        {"byte mask 5", BYTES, 1, 4, 5, nullptr},
        {"byte, count 1", BYTES, 1, 1, 1, nullptr},
        {"byte, no default value", BYTES, 1, 0, 0, nullptr},
        {"two bytes", BYTES, 2, 0, 0, nullptr},
        {"two floats", FLOATS, 2, 0, 0, CMaterialParameterTrack<f32, 2, -1>::getInstance()},
        {"three floats", FLOATS, 3, 0, 0, CMaterialParameterTrack<f32, 3, -1>::getInstance()},
        {"four floats", FLOATS, 4, 0, 0, CMaterialParameterTrack<f32, 4, -1>::getInstance()},
        {"five floats", FLOATS, 5, 0, 0, nullptr},
        {"one float, count 1, mask 1", FLOATS, 1, 1, 1, CMaterialParameterTrack<f32, 1, 0>::getInstance()},
        {"one float, count 1, mask 0", FLOATS, 1, 1, 0, CMaterialParameterTrack<f32, 1, -1>::getInstance()},
        {"count 1, mask 2: none", FLOATS, 1, 1, 2, nullptr},
        {"count 4, mask 8", FLOATS, 1, 4, 8, CMaterialParameterTrack<f32, 4, 3>::getInstance()},
        {"count 3, mask 2", FLOATS, 1, 3, 2, CMaterialParameterTrack<f32, 3, 1>::getInstance()},
        {"count 3, mask 8: none", FLOATS, 1, 3, 8, nullptr},
        {"count 2, mask 3: whole", FLOATS, 1, 2, 3, CMaterialParameterTrack<f32, 2, -1>::getInstance()},
        {"count 4, mask 0xFFFFFFFF: whole", FLOATS, 1, 4, 0xFFFFFFFFu,
         CMaterialParameterTrack<f32, 4, -1>::getInstance()},
        {"count 5", FLOATS, 1, 5, 1, nullptr},
        {"float, no default value", FLOATS, 1, 0, 0, nullptr},
        {"other component type", 2, 1, 1, 1, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, select(shaped(86, NO_RECORD, c.componentType, c.components, c.count, c.mask)))
            << c.what;
}

// Animations 0 and 1 have equal shapes, and animations 2 and 3 differ only in type, 6 against 9,
// which both lead to the angle track.
TEST(TrackSelection, SameShapesShareOneInstanceAcrossDatabases) {
    const SAnimatedImage first({shaped(1, 1), shaped(1, 1), shaped(6, 2), shaped(9, 2)});
    const SAnimatedImage second(shaped(1, 1));
    ASSERT_TRUE(first.image);
    ASSERT_TRUE(second.image);
    IAnimationTrackEx* track = selectAnimationTrack(first.animation(0));
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(track, selectAnimationTrack(first.animation(1)));
    EXPECT_EQ(track, selectAnimationTrack(second.animation(0)));
    EXPECT_EQ(selectAnimationTrack(first.animation(2)), selectAnimationTrack(first.animation(3)));
    // A default-constructed record refers to no data, and selection has to answer it with nullptr.
    EXPECT_EQ(nullptr, selectAnimationTrack(db::SAnimationRecord()));
}
