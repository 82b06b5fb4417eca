/*
 * Works out how a voice's place, direction and speed relative to the listener change its volume,
 * stereo balance and pitch. The four calculations are independent, keep no state and start from
 * the vector that listenerToSource builds or, for panning a relative voice, from its position
 * itself. Each works in float and hands its result to ToFixed, which gives an integer where ONE
 * stands for 1.0. Degenerate input, such as a zero distance, mostly falls back to a neutral value.
 */
#include "corva/PositionalModel.h"

#include <climits>
#include <cmath>

namespace corva {
namespace {

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const float* v) { return std::sqrt(dot(v, v)); }

// From the listener to the voice.
void listenerToSource(const Mix3DState& mix, const Source3DParameters& source, float* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = source.relativeToListener ? source.position[i]
                                           : source.position[i] - mix.listener.position[i];
}

} // namespace

int PositionalModel::ToFixed(float value) {
    if (std::isnan(value))
        return 0;
    // Compared in double, which holds INT_MAX exactly; converting a value outside int's range
    // would be undefined.
    const double scaled = static_cast<double>(value) * ONE;
    if (scaled >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (scaled <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(scaled);
}

int PositionalModel::GetDistanceGain(const Mix3DState& mix, const Source3DParameters& source) {
    float v[3];
    listenerToSource(mix, source, v);
    const float r = source.referenceDistance;
    const float m = source.maxDistance;
    const float k = source.rolloffFactor;
    float d = length(v);
    const int model = mix.distanceModel;
    // With r = 1 and m = 10, a distance of 0.5 becomes 1 and 25 becomes 10.
    if (model == EDM_INVERSE_CLAMPED || model == EDM_LINEAR_CLAMPED || model == EDM_EXPONENT_CLAMPED)
        d = d < r ? r : (d < m ? d : m);
    float gain = 1.0f;
    switch (model) {
    case EDM_INVERSE:
    case EDM_INVERSE_CLAMPED: {
        // With r = 1, k = 1 and d = 4 the gain is 1 / (1 + 3) = 0.25. A denominator of zero or
        // less leaves it at 1.
        const float denominator = r + k * (d - r);
        if (denominator > 0.0f)
            gain = r / denominator;
        break;
    }
    case EDM_LINEAR:
    case EDM_LINEAR_CLAMPED:
        if (m - r > 0.0f) {
            // With r = 1, m = 11, k = 1 and d = 6 the gain is 1 - 5 / 10 = 0.5. Without clamping,
            // a distance past m can go below zero, hence the floor.
            gain = 1.0f - k * (d - r) / (m - r);
            if (gain < 0.0f)
                gain = 0.0f;
        }
        break;
    case EDM_EXPONENT:
    case EDM_EXPONENT_CLAMPED:
        // With r = 1, k = 2 and d = 4 the gain is 1/16. At d = 0 pow gives infinity, which ToFixed
        // caps.
        if (k > 0.0f && r > 0.0f)
            gain = std::pow(d / r, -k);
        break;
    default:
        break;
    }
    return ToFixed(gain);
}

int PositionalModel::GetDirectionalGain(const Mix3DState& mix, const Source3DParameters& source) {
    const float* direction = source.direction;
    if (source.innerConeAngle >= 360.0f || dot(direction, direction) == 0.0f)
        return ONE;
    float w[3];
    listenerToSource(mix, source, w);
    // Turned round to run from the voice to the listener, as the cone opens from the voice.
    for (float& c : w)
        c = -c;
    const float lengths = dot(w, w) * dot(direction, direction);
    if (!(lengths > 0.0f))
        return ONE; // the listener stands on the voice: no angle
    const float wd = dot(w, direction);
    // Rounding can put the cosine of a listener on the axis just past 1.
    const float cosine = std::fmin(std::sqrt(wd * wd / lengths), 1.0f);
    // Squaring wd lost its sign, so this angle lies between 0 and 90 degrees; a negative wd puts
    // the listener behind the voice, and 30 becomes 150.
    float angle = std::acos(cosine) * 180.0f / 3.1415927f;
    if (wd < 0.0f)
        angle = 180.0f - angle;
    const float inner = source.innerConeAngle / 2.0f;
    const float outer = source.outerConeAngle / 2.0f;
    if (angle <= inner)
        return ONE;
    if (angle >= outer)
        return ToFixed(source.outerConeGain);
    if (outer - inner <= 0.0f)
        return ONE;
    // Cones of 60 and 120 degrees give halves of 30 and 60; at 45 degrees with an outer gain of
    // 0.5 this is (15 + 7.5) / 30 = 0.75.
    return ToFixed(((outer - angle) + source.outerConeGain * (angle - inner)) / (outer - inner));
}

void PositionalModel::GetStereoPanning(const Mix3DState& mix, const Source3DParameters& source, int& left,
                                       int& right) {
    float pan = 0.0f;
    if (source.relativeToListener) {
        const float d = length(source.position);
        if (d > 0.0f)
            pan = source.position[0] / d;
    } else {
        float v[3];
        listenerToSource(mix, source, v);
        const float* f = mix.listener.forward;
        const float* u = mix.listener.up;
        // Forward cross up: forward (0, 0, -1) and up (0, 1, 0) give (1, 0, 0).
        const float rightAxis[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
        const float lv = length(v);
        const float lr = length(rightAxis);
        if (lv > 0.0f && lr > 0.0f)
            pan = dot(v, rightAxis) / (lv * lr);
    }
    // NaN would pass both range tests below unchanged.
    if (std::isnan(pan))
        pan = 0.0f;
    if (pan < -1.0f)
        pan = -1.0f;
    if (pan > 1.0f)
        pan = 1.0f;
    // The squares of left and right add up to 1, so loudness holds across the field: pan 0 gives
    // about 0.707 on both sides, pan 1 gives 0 and 1.
    const float b = std::sqrt((pan + 1.0f) * 0.5f);
    const float rest = 1.0f - b * b;
    left = ToFixed(rest > 0.0f ? std::sqrt(rest) : 0.0f);
    right = ToFixed(b);
}

int PositionalModel::GetDopplerPitch(const Mix3DState& mix, const Source3DParameters& source) {
    // The factor only switches the effect on or off here; its size enters no term below.
    if (!(mix.dopplerFactor > 0.0f))
        return ONE;
    float s[3];
    listenerToSource(mix, source, s);
    for (float& c : s)
        c = -c;
    const float listenerSpeed = source.relativeToListener ? 0.0f : dot(s, mix.listener.velocity);
    const float sourceSpeed = dot(s, source.velocity);
    // Both speeds are dot products with the unnormalised s, so the speed of sound is scaled by the
    // same length and it cancels out. A voice coming at 34 against a speed of 340 gives 340 / 306,
    // about 1.11.
    const float c = length(s) * mix.alteredSpeedOfSound;
    if (!(c - sourceSpeed > 0.0f))
        return ONE;
    const float pitch = (c - (listenerSpeed < c ? listenerSpeed : c)) / (c - sourceSpeed);
    if (pitch > 2.9f)
        return DOPPLER_MAX;
    if (pitch < 0.001f)
        return DOPPLER_MIN;
    return ToFixed(pitch);
}

} // namespace corva
