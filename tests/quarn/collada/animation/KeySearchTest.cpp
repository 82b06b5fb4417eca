// Key searches of the accessor: the binary search against the hint search,
// frame keys at their two precisions, clamped hints, stepping samplers and
// the shared key cache.

#include "AnimationFixture.h"

#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/animation/CVector3dEx.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::collada;
using kvtest::SAnimatedImage;
using kvtest::animationRecipe;
using kvwriters::SAnimationRecipe;

namespace {

const s32 NO_HINT = -1000;

struct SSearchCase {
    const char* what;
    s32 timeFormat;
    std::vector<u32> times;
    s32 interpolation;
    s32 time;
    s32 hint;
    s32 key;
    bool between;
    f32 ratio; // when between
};

SAnimationRecipe floatKeys(const SSearchCase& c) {
    SAnimationRecipe recipe = animationRecipe(28, c.times, std::vector<float>(c.times.size(), 0.0f));
    recipe.timeFormat = c.timeFormat;
    recipe.interpolation = c.interpolation;
    return recipe;
}

} // namespace

TEST(KeySearch, BinaryAndHintSearchesByTable) {
    const std::vector<u32> ms = {0, 100, 200, 300, 400};
    const SSearchCase cases[] = {
        {"between keys", 4, ms, 1, 150, NO_HINT, 1, true, 0.5f},
        {"on a key", 4, ms, 1, 200, NO_HINT, 2, false, 0},
        {"before the first key", 4, ms, 1, -50, NO_HINT, 0, true, 0.0f},
        {"on the last key", 4, ms, 1, 400, NO_HINT, 4, false, 0},
        {"after the last key", 4, ms, 1, 1000, NO_HINT, 4, false, 0},
        {"stepping sampler", 4, ms, 0, 150, NO_HINT, 1, false, 0},
        {"hint on the key before", 4, ms, 1, 150, 1, 1, true, 0.5f},
        {"hint: next key's time gives the hint, ratio 1", 4, ms, 1, 200, 1, 1, true, 1.0f},
        {"hint one key back", 4, ms, 1, 150, 2, 1, true, 0.5f},
        {"hint two keys ahead", 4, ms, 1, 250, 1, 2, true, 0.5f},
        {"hint three keys ahead", 4, ms, 1, 350, 1, 3, true, 0.5f},
        {"hint far behind: binary search", 4, ms, 1, 390, 0, 3, true, 0.9f},
        {"hint far ahead: binary search", 4, ms, 1, 50, 4, 0, true, 0.5f},
        {"hint -5 is key 0", 4, ms, 1, 50, -5, 0, true, 0.5f},
        {"hint past the end is the last key", 4, ms, 1, 350, 99, 3, true, 0.5f},
        {"single key", 4, {500}, 1, 900, NO_HINT, 0, false, 0},
        {"single key, hint", 4, {500}, 1, 0, 3, 0, false, 0},
        // Frames are compared in frames, and the ratio uses truncated float milliseconds.
        {"frame 3 is 100 ms in the search", 1, {0, 3}, 1, 99, NO_HINT, 0, true, 0.99f},
        {"frame 3 reached at 100 ms", 1, {0, 3, 6}, 1, 100, NO_HINT, 1, false, 0},
        // Frame 30 is 999 ms and frame 90 3000 ms for the ratio.
        {"16-bit frames", 3, {0, 30, 90}, 1, 1500, NO_HINT, 1, true, 501.0f / 2001.0f},
        {"16-bit frames, hint", 3, {0, 30, 90}, 1, 1500, 0, 1, true, 501.0f / 2001.0f},
    };
    for (const SSearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SAnimatedImage image(floatKeys(c));
        ASSERT_TRUE(image.image) << CDatabaseImage::getErrorName(image.error);
        const SAnimationAccessor a = image.accessor(&CFloatEx::s_Instance);
        ASSERT_TRUE(a.isValid());
        s32 key = -7;
        f32 ratio = -1.0f;
        s32 hint = c.hint;
        const bool between = c.hint == NO_HINT ? a.findKeyFrameNo(0, c.time, key, ratio)
                                               : a.findKeyFrameNo(0, c.time, key, ratio, hint);
        EXPECT_EQ(c.key, key);
        EXPECT_EQ(c.between, between);
        if (c.between)
            EXPECT_NEAR(c.ratio, ratio, 1e-6f);
        else
            EXPECT_EQ(-1.0f, ratio) << "the ratio is written only between keys";
        // Both searches agree on the value: the hint search's key with ratio 1 is the next key.
        s32 binary = -7;
        a.findKeyFrameNo(0, c.time, binary);
        EXPECT_EQ(binary, key + (between && ratio == 1.0f ? 1 : 0));
    }
}

TEST(KeySearch, KeyTimesInDoublePrecision) {
    const struct {
        s32 format;
        std::vector<u32> times;
        s32 key, milliseconds, length;
    } cases[] = {
        {1, {0, 3}, 1, 99, 99},        // 3 x 33.333332 = 99.999996
        {1, {0, 30}, 1, 999, 999},     // 999.99996
        {3, {0, 90}, 1, 2999, 2999},   // 2999.99988
        {4, {250, 1250}, 0, 250, 1000},
        {4, {250}, 0, 250, 0},
    };
    for (const auto& c : cases) {
        SAnimationRecipe recipe = animationRecipe(28, c.times, std::vector<float>(c.times.size(), 0.0f));
        recipe.timeFormat = c.format;
        const SAnimatedImage image(recipe);
        ASSERT_TRUE(image.image);
        const SAnimationAccessor a = image.accessor(&CFloatEx::s_Instance);
        EXPECT_EQ(c.milliseconds, a.getKeyTime(0, c.key)) << c.format;
        EXPECT_EQ(c.length, a.getLength(0)) << c.format;
        EXPECT_EQ(a.getKeyTime(0, 0), a.getStart(0));
    }
}

TEST(KeySearch, TheCacheAnswersARepeatedTimeWhateverTheHint) {
    const SAnimatedImage image(animationRecipe(28, {0, 100, 200, 300, 400}, {0, 1, 2, 3, 4}));
    SAnimationAccessor::SKeyCache cache;
    cache.enabled = true;
    const SAnimationAccessor a = image.accessor(&CFloatEx::s_Instance, 0, &cache);
    s32 key = 0, hint = 0;
    f32 ratio = 0;
    EXPECT_TRUE(a.findKeyFrameNo(0, 150, key, ratio, hint));
    EXPECT_EQ(1, key);
    EXPECT_EQ(150, cache.time);
    EXPECT_EQ(1, cache.key);
    // A hint that would find another key is not asked.
    hint = 3;
    key = -1;
    ratio = 0;
    EXPECT_TRUE(a.findKeyFrameNo(0, 150, key, ratio, hint));
    EXPECT_EQ(1, key);
    EXPECT_FLOAT_EQ(0.5f, ratio);
    // A key-only search at a new time records no ratio: a later ratio search
    // at that time returns the older one.
    EXPECT_FALSE(a.findKeyFrameNo(0, 300, key));
    EXPECT_EQ(3, key);
    EXPECT_FALSE(a.findKeyFrameNo(0, 300, key, ratio));
    EXPECT_FLOAT_EQ(0.5f, ratio);
    // Disabled, the cache is neither read nor written.
    cache.enabled = false;
    EXPECT_TRUE(a.findKeyFrameNo(0, 350, key, ratio));
    EXPECT_EQ(3, key);
    EXPECT_EQ(300, cache.time);
}

TEST(KeySearch, ACachedKeyBeyondAnotherAnimationsKeysIsNotTaken) {
    // The file claims shared key times, but the second animation has one key:
    // the first's answer (between keys 1 and 2) must not be read for it.
    const SAnimatedImage image({animationRecipe(28, {0, 1000, 2000}, {0, 10, 20}),
                                animationRecipe(28, {0}, {5}), animationRecipe(28, {0, 500, 1000, 2000}, {0, 1, 2, 3})});
    SAnimationAccessor::SKeyCache cache;
    cache.enabled = true;
    f32 value = -1;
    s32 hint = 0;
    image.accessor(&CFloatEx::s_Instance, 0, &cache).getValue(1500, &value, hint, true);
    EXPECT_FLOAT_EQ(value, 15.0f);
    hint = 0;
    image.accessor(&CFloatEx::s_Instance, 1, &cache).getValue(1500, &value, hint, true);
    EXPECT_FLOAT_EQ(value, 5.0f);
    // An answer that fits is still taken, as the file said.
    hint = 0;
    image.accessor(&CFloatEx::s_Instance, 2, &cache).getValue(1500, &value, hint, true);
    EXPECT_FLOAT_EQ(value, 1.5f);
}

TEST(KeySearch, ValuesThatHoldFewerKeysThanTimesBoundTheSearch) {
    // Three times, but values for one whole 3-component key only.
    const SAnimatedImage image(animationRecipe(33, {0, 100, 200}, {1, 2, 3, 4, 5}, 3));
    ASSERT_TRUE(image.image);
    EXPECT_EQ(3, image.accessor(&CFloatEx::s_Instance).keyCount()) << "one float per key";
    const SAnimationAccessor a = image.accessor(&CVector3dEx::s_Instance);
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(1, a.keyCount()) << "three floats per key";
    s32 key = 0;
    EXPECT_FALSE(a.findKeyFrameNo(0, 150, key));
    EXPECT_EQ(0, key);
    const SAnimationAccessor b = image.accessor(nullptr);
    EXPECT_FALSE(b.isValid()) << "no track, no evaluation";
}

// Found by fuzzing: the ratio's differences of times far apart overflowed
// 32 bits.
TEST(KeySearch, RatioOfKeyTimesFarApart) {
    const s32 early = -2147483585;
    const SAnimatedImage image(animationRecipe(28, {u32(early), 100}, {0, 1}));
    ASSERT_TRUE(image.image);
    const SAnimationAccessor a = image.accessor(&CFloatEx::s_Instance);
    s32 key = -1;
    f32 ratio = -1;
    EXPECT_TRUE(a.findKeyFrameNo(0, 63, key, ratio));
    EXPECT_EQ(0, key);
    EXPECT_FLOAT_EQ(1.0f, ratio);
    EXPECT_TRUE(a.findKeyFrameNo(0, -2147483000, key, ratio));
    EXPECT_NEAR(0.0f, ratio, 1e-6f);
}
