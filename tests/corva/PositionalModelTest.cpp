#include "corva/PositionalModel.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corva;

namespace {

Source3DParameters at(float x, float y, float z) {
    Source3DParameters source;
    source.position[0] = x;
    source.position[1] = y;
    source.position[2] = z;
    return source;
}

} // namespace

// The listener at the origin facing -z with +y up.
TEST(PositionalModelTest, ConstantPowerPanning) {
    struct SCase {
        Source3DParameters source;
        int left, right;
    } const cases[] = {
        {at(1, 0, 0), 0, 16384},
        {at(-1, 0, 0), 16384, 0},
        {at(0, 0, -5), 11585, 11585},
        {at(0, 0, 0), 11585, 11585}, // on the listener: centre
        {at(0, 4, 0), 11585, 11585}, // overhead
    };
    const Mix3DState mix;
    for (const SCase& c : cases) {
        int left = -1;
        int right = -1;
        PositionalModel::GetStereoPanning(mix, c.source, left, right);
        EXPECT_EQ(left, c.left) << c.source.position[0] << " " << c.source.position[2];
        EXPECT_EQ(right, c.right) << c.source.position[0] << " " << c.source.position[2];
    }
    // A relative voice pans by its own x whatever the listener's orientation.
    Mix3DState turned;
    turned.listener.forward[2] = 1;
    Source3DParameters relative = at(2, 0, 0);
    relative.relativeToListener = 1;
    int left = 0;
    int right = 0;
    PositionalModel::GetStereoPanning(turned, relative, left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 16384);
}

TEST(PositionalModelTest, DistanceModels) {
    struct SCase {
        int model;
        float distance, reference, maximum, rolloff;
        int gain;
    } const cases[] = {
        {PositionalModel::EDM_LINEAR_CLAMPED, 50.5f, 1, 100, 1, 8192},
        {PositionalModel::EDM_LINEAR_CLAMPED, 200, 1, 100, 1, 0},
        {PositionalModel::EDM_LINEAR_CLAMPED, 0.5f, 1, 100, 1, 16384},
        {PositionalModel::EDM_LINEAR, 200, 1, 100, 1, 0},
        {PositionalModel::EDM_LINEAR, 0.5f, 1, 100, 1, 16466}, // 1 + 0.5 / 99
        {PositionalModel::EDM_LINEAR, 5, 10, 10, 1, 16384},    // no range: 1
        {PositionalModel::EDM_INVERSE_CLAMPED, 3, 1, 3.4e38f, 1, 5461},
        {PositionalModel::EDM_INVERSE_CLAMPED, 0.25f, 1, 3.4e38f, 1, 16384},
        {PositionalModel::EDM_INVERSE_CLAMPED, 50, 1, 10, 1, 1638}, // clamped at the maximum
        {PositionalModel::EDM_INVERSE, 1, 2, 3.4e38f, 1, 32768},    // amplifies inside the reference
        {PositionalModel::EDM_INVERSE, 0, 1, 3.4e38f, 1, 16384},    // denominator 0
        {PositionalModel::EDM_EXPONENT, 4, 1, 3.4e38f, 0.5f, 8192},
        {PositionalModel::EDM_EXPONENT, 4, 1, 3.4e38f, 0, 16384},
        {PositionalModel::EDM_EXPONENT_CLAMPED, 0.5f, 1, 3.4e38f, 2, 16384},
        {PositionalModel::EDM_EXPONENT_CLAMPED, 8, 1, 2, 2, 4096},
        {PositionalModel::EDM_NONE, 1000, 1, 3.4e38f, 1, 16384},
        {9, 1000, 1, 3.4e38f, 1, 16384},
    };
    for (const SCase& c : cases) {
        Mix3DState mix;
        mix.distanceModel = c.model;
        mix.listener.position[0] = 1; // the voice stands distance away along -z
        Source3DParameters source = at(1, 0, -c.distance);
        source.referenceDistance = c.reference;
        source.maxDistance = c.maximum;
        source.rolloffFactor = c.rolloff;
        EXPECT_EQ(PositionalModel::GetDistanceGain(mix, source), c.gain)
            << "model " << c.model << " at " << c.distance;
    }
}

// A cone of 90 degrees inside and 180 outside, pointing at +z from the origin.
TEST(PositionalModelTest, SoundCones) {
    struct SCase {
        float x, z;
        int gain;
    } const cases[] = {
        {0, 10, 16384},
        {8.660254f, 5, 10922}, // 60 degrees off the axis
        {10, 0, 0},            // 90
        {1, -10, 0},           // behind
        {0, 0, 16384},         // on the voice
    };
    for (const SCase& c : cases) {
        Mix3DState mix;
        mix.listener.position[0] = c.x;
        mix.listener.position[2] = c.z;
        Source3DParameters source;
        source.direction[2] = 1;
        source.innerConeAngle = 90;
        source.outerConeAngle = 180;
        source.outerConeGain = 0;
        EXPECT_EQ(PositionalModel::GetDirectionalGain(mix, source), c.gain) << c.x << " " << c.z;
    }
    Source3DParameters noCone;
    noCone.direction[2] = 1;
    EXPECT_EQ(PositionalModel::GetDirectionalGain(Mix3DState(), noCone), 16384) << "inner angle 360";
    Source3DParameters soft;
    soft.direction[2] = 1;
    soft.innerConeAngle = 0;
    soft.outerConeAngle = 0;
    soft.outerConeGain = 0.25f;
    Mix3DState behind;
    behind.listener.position[2] = -3;
    EXPECT_EQ(PositionalModel::GetDirectionalGain(behind, soft), 4096) << "outside: the outer gain";
}

// Straight behind a tilted cone: the cosine of these angles rounds just past
// one in float arithmetic, and the listener must still get the outer gain.
TEST(PositionalModelTest, ListenerStraightBehindTheConeGetsTheOuterGain) {
    struct SCase {
        float dx, dz, distance;
    } const cases[] = {{0.1f, 0.6f, 0.7f}, {0.1f, 0.6f, 1.4f}, {0.1f, 0.6f, 16.8f}, {0.1f, 0.3f, 25.9f}, {0, 1, 3}};
    for (const SCase& c : cases) {
        Source3DParameters source;
        source.direction[0] = c.dx;
        source.direction[2] = c.dz;
        source.innerConeAngle = 90;
        source.outerConeAngle = 180;
        source.outerConeGain = 0.25f;
        Mix3DState mix;
        mix.listener.position[0] = -(c.distance * c.dx);
        mix.listener.position[2] = -(c.distance * c.dz);
        EXPECT_EQ(PositionalModel::GetDirectionalGain(mix, source), 4096) << c.dx << " " << c.dz << " " << c.distance;
    }
}

// Speed of sound 400 with Doppler factor 2: the altered speed is 200.
TEST(PositionalModelTest, DopplerPitch) {
    struct SCase {
        float sourceVelocity, listenerVelocity;
        float factor;
        int pitch;
    } const cases[] = {
        {100, 0, 2, 32768},   // towards the listener at half the altered speed
        {-100, 0, 2, 10922},  // away at the same speed
        {0, 0, 2, 16384},
        {0, -100, 2, 24576},  // the listener comes closer: (c - vl) / (c - vs)
        {199.9f, 0, 2, 47513}, // above 2.9
        {250, 0, 2, 16384},   // faster than sound: no shift
        {0, 5000, 2, 16},     // the listener outruns the sound
        {100, 0, 0, 16384},   // Doppler off
    };
    for (const SCase& c : cases) {
        Mix3DState mix;
        mix.dopplerFactor = c.factor;
        mix.alteredSpeedOfSound = c.factor > 0 ? 400.0f / c.factor : 400.0f;
        mix.listener.velocity[2] = c.listenerVelocity; // negative: towards the voice
        Source3DParameters source = at(0, 0, -10);
        source.velocity[2] = c.sourceVelocity;
        EXPECT_EQ(PositionalModel::GetDopplerPitch(mix, source), c.pitch)
            << c.sourceVelocity << " " << c.listenerVelocity;
    }
}

TEST(PositionalModelTest, FixedPointSaturates) {
    EXPECT_EQ(PositionalModel::ToFixed(1.0f), 16384);
    EXPECT_EQ(PositionalModel::ToFixed(0.99999f), 16383);
    EXPECT_EQ(PositionalModel::ToFixed(1e30f), 2147483647);
    EXPECT_EQ(PositionalModel::ToFixed(-1e30f), -2147483647 - 1);
    EXPECT_EQ(PositionalModel::ToFixed(std::numeric_limits<float>::quiet_NaN()), 0);
}
