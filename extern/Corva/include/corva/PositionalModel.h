#pragma once

namespace corva {

struct ListenerParameters {
    float position[3];
    float velocity[3];
    float forward[3];
    float up[3];
};

// What every voice of one mix sees of the listener and the general values.
struct Mix3DState {
    int distanceModel = 2;
    float dopplerFactor = 1.0f;
    float alteredSpeedOfSound = 343.3f; // speed of sound / Doppler factor
    ListenerParameters listener = {{0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}};
};

// The 3D block of a mono voice.
struct Source3DParameters {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0}; // zero: no cone
    int relativeToListener = 0;     // position is then the offset from the listener
    float maxDistance = 3.4028235e38f;
    float referenceDistance = 1.0f;
    float rolloffFactor = 1.0f;
    float innerConeAngle = 360.0f; // degrees
    float outerConeAngle = 360.0f;
    float outerConeGain = 0.0f;
    int dopplerPitch = 16384;
};

// Attenuation, cone, constant-power panning and Doppler of mono voices, each
// as a 14-bit fixed-point factor (16384 is 1.0). Pure functions of the mix
// state and the voice's block.
class PositionalModel {
public:
    enum E_DISTANCE_MODEL {
        EDM_NONE = 0,
        EDM_INVERSE = 1,
        EDM_INVERSE_CLAMPED = 2,
        EDM_LINEAR = 3,
        EDM_LINEAR_CLAMPED = 4,
        EDM_EXPONENT = 5,
        EDM_EXPONENT_CLAMPED = 6
    };
    enum { ONE = 16384, DOPPLER_MAX = 47513, DOPPLER_MIN = 16 };

    // Any model outside 0..6 gives ONE. The unclamped inverse model amplifies
    // voices nearer than the reference distance.
    static int GetDistanceGain(const Mix3DState& mix, const Source3DParameters& source);
    static int GetDirectionalGain(const Mix3DState& mix, const Source3DParameters& source);
    static void GetStereoPanning(const Mix3DState& mix, const Source3DParameters& source, int& left, int& right);
    static int GetDopplerPitch(const Mix3DState& mix, const Source3DParameters& source);

    // value x 16384 truncated, saturated to int's range; NaN gives 0.
    static int ToFixed(float value);
};

} // namespace corva
