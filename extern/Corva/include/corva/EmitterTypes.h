#pragma once

#include <cstdint>

namespace corva {

class EmitterHandle;

// A caller's tag on an emitter; -1 until set.
struct EmitterHandleUserData {
    uint32_t value = 0xFFFFFFFFu;
};

struct CorvaVector3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The emitter's 3D parameters by index, as the mixer's voice takes them.
enum E_EMITTER_3D_PARAMETER {
    EEP_RELATIVE = 0,           // int: the position is an offset from the listener
    EEP_MAX_DISTANCE = 1,       // float
    EEP_REFERENCE_DISTANCE = 2, // float
    EEP_ROLLOFF = 3,            // float
    EEP_INNER_CONE = 4,         // float, degrees
    EEP_OUTER_CONE = 5,         // float, degrees
    EEP_OUTER_CONE_GAIN = 6,    // float
    EEP_SPARE = 7,              // float, kept but never sent to the voice
    EEP_POSITION = 8,           // 3 floats
    EEP_VELOCITY = 9,           // 3 floats
    EEP_DIRECTION = 10,         // 3 floats
    EEP_COUNT = 11
};

// Parameters 0 to 7 in index order.
struct Corva3DEmitterParameters {
    int relativeToListener = 0;
    float maxDistance = 3.4028235e38f;
    float referenceDistance = 1.0f;
    float rolloffFactor = 1.0f;
    float innerConeAngle = 360.0f;
    float outerConeAngle = 360.0f;
    float outerConeGain = 0.0f;
    float spare = 3.4028235e38f;
};

// What a state-change callback is told.
enum EmitterExternState { EES_NONE = 0, EES_PLAYING = 1, EES_PAUSED = 2, EES_STOPPED = 4 };
typedef void (*EmitterStateCallback)(EmitterHandle& handle, void* user, EmitterExternState state);

// What GetDebugInfo reports of an emitter.
struct DebugChunk_emitter {
    int64_t id;
    int64_t dataSourceId;
    float position[3];
    int requestedState;
    float sourceGain;
    float targetGain; // modifier x play fade target x gain fade target
    float sourcePitch;
    float currentPitch;
    bool loop;
    int refCount;
    int group;
    float velocity[3];
    float direction[3];
    Corva3DEmitterParameters parameters; // relative -1 for sources of more than one channel
};

} // namespace corva
