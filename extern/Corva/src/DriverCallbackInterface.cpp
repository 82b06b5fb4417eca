/*
 * Mixes a set of voices into interleaved 16-bit stereo. FillBuffer takes m_lock and, while the
 * driver is active, has the voices mix into one shared int buffer that is then clipped to shorts.
 * The same lock guards the voice list, the listener and distance settings and the buffers, so none
 * of them changes during a mix. The driver owns its voices: DestroyDriverSource deletes one, and
 * the destructor deletes those that remain.
 */
#include "corva/DriverCallbackInterface.h"

#include "corva/Console.h"

#include <cstring>

namespace corva {

DriverCallbackInterface::DriverCallbackInterface() = default;

// Takes no lock, so no other call may still be running on this driver.
DriverCallbackInterface::~DriverCallbackInterface() {
    for (DriverCallbackSourceInterface* voice : m_voices)
        CorvaDelete(voice);
    m_voices.clear();
    ReleaseMixBuffers();
}

// Takes no lock itself; Init calls it with m_lock held. The zero capacity makes the next mix
// allocate again.
void DriverCallbackInterface::ReleaseMixBuffers() {
    CorvaFree(m_mixBuffer);
    m_mixBuffer = nullptr;
    m_mixCapacity = 0;
    CorvaFree(m_work.data);
    m_work = MixWorkBuffer();
}

// Drops only the buffers; voices and 3D settings stay. The argument is ignored.
void DriverCallbackInterface::Init(void*) {
    MutexLock hold(m_lock);
    ReleaseMixBuffers();
}

// While inactive, FillBuffer leaves the output untouched and CreateDriverSource returns null.
// Existing voices are kept.
void DriverCallbackInterface::SetActive(bool active) {
    MutexLock hold(m_lock);
    m_active = active;
}

bool DriverCallbackInterface::IsActive() {
    MutexLock hold(m_lock);
    return m_active;
}

int DriverCallbackInterface::GetVoiceCount() {
    MutexLock hold(m_lock);
    return static_cast<int>(m_voices.size());
}

void DriverCallbackInterface::SetDefaultParameter() {
    CorvaLog(5, "%s\n", "Setting default parameter to callback driver");
    MutexLock hold(m_lock);
    m_dopplerFactor = 1.0f;
    m_speedOfSound = 343.3f;
    m_distanceModel = PositionalModel::EDM_INVERSE_CLAMPED;
    // Copied from a fresh Mix3DState, so the listener defaults are defined in one place.
    m_listener = Mix3DState().listener;
}

// The type decides how data is read, and the caller must supply enough values: one float for the
// Doppler factor or speed of sound, one int for the distance model, six floats for the
// orientation. Null is ignored.
void DriverCallbackInterface::Set3DParameter(int type, void* data) {
    if (!data)
        return;
    MutexLock hold(m_lock);
    const float* values = static_cast<const float*>(data);
    switch (type) {
    case E3P_DOPPLER_FACTOR:
        m_dopplerFactor = values[0];
        CorvaLog(5, "Setting 'Doppler factor' to %f\n", static_cast<double>(m_dopplerFactor));
        break;
    case E3P_SPEED_OF_SOUND:
        m_speedOfSound = values[0];
        CorvaLog(5, "Setting 'Speed of sound' to %f\n", static_cast<double>(m_speedOfSound));
        break;
    case E3P_DISTANCE_MODEL:
        // Read as an int through the original pointer; going through values would convert from
        // float.
        m_distanceModel = *static_cast<const int*>(data);
        CorvaLog(5, "Setting 'Distance model' to %x\n", static_cast<unsigned>(m_distanceModel));
        break;
    case E3P_LISTENER_POSITION: std::memcpy(m_listener.position, values, sizeof(m_listener.position)); break;
    case E3P_LISTENER_VELOCITY: std::memcpy(m_listener.velocity, values, sizeof(m_listener.velocity)); break;
    case E3P_LISTENER_ORIENTATION:
        std::memcpy(m_listener.forward, values, sizeof(m_listener.forward));
        // The up vector follows the three floats of the forward vector.
        std::memcpy(m_listener.up, values + 3, sizeof(m_listener.up));
        break;
    default:
        CorvaLog(4, "Driver doesn't support property %d\n", type);
        break;
    }
}

// trackParams must point to a TrackParams and bufferCount to an int; a null bufferCount selects
// the default count. Returns null if the driver is inactive, the format cannot be played or the
// allocation fails.
DriverSourceInterface* DriverCallbackInterface::CreateDriverSource(void* trackParams, void* bufferCount, int) {
    if (!trackParams)
        return nullptr;
    const TrackParams& params = *static_cast<const TrackParams*>(trackParams);
    MutexLock hold(m_lock);
    if (!m_active)
        return nullptr;
    // The mix buffers hold at most two channels; a frame size of 0 would divide by zero.
    if (!DriverCallbackSourceInterface::IsPlayableFormat(params)) {
        CorvaLog(2, "Cannot play %d channels of %d bits at %d Hz\n", params.numChannels, params.bitsPerSample,
                 params.samplingRate);
        return nullptr;
    }
    const int count = bufferCount ? *static_cast<const int*>(bufferCount)
                                  : static_cast<int>(DriverCallbackSourceInterface::DEFAULT_BUFFER_COUNT);
    DriverCallbackSourceInterface* voice = CorvaNew<DriverCallbackSourceInterface>(m_nextVoiceId, params, count);
    if (!voice)
        return nullptr;
    // Advanced only once the voice exists, so a failed allocation uses up no id.
    ++m_nextVoiceId;
    // Initialised before it joins the list, and under the lock, so a mix does not meet a
    // half-prepared voice.
    voice->Init();
    m_voices.push_back(voice);
    return voice;
}

// Deletes only a pointer found in the list; any other is logged and left alone. Holding the lock
// keeps a voice from vanishing in the middle of a mix.
void DriverCallbackInterface::DestroyDriverSource(DriverSourceInterface* source) {
    if (!source)
        return;
    MutexLock hold(m_lock);
    for (auto it = m_voices.begin(); it != m_voices.end(); ++it) {
        if (*it == source) {
            m_voices.erase(it);
            CorvaDelete(static_cast<DriverCallbackSourceInterface*>(source));
            return;
        }
    }
    CorvaLog(2, "DestroyDriverSource: not a voice of this driver\n");
}

void DriverCallbackInterface::FillBuffer(short* output, int frames) {
    MutexLock hold(m_lock);
    if (m_active)
        _FillBuffer(output, frames);
}

// Expects m_lock to be held by the caller, as FillBuffer does.
void DriverCallbackInterface::_FillBuffer(short* output, int frames) {
    if (!output || frames <= 0)
        return;
    MixContext context;
    context.state3D.distanceModel = m_distanceModel;
    context.state3D.dopplerFactor = m_dopplerFactor;
    // Folds the Doppler factor into the speed of sound: 343.3 with a factor of 2 gives 171.65. A
    // factor of 0 would divide by zero, so the speed is then used as it is.
    context.state3D.alteredSpeedOfSound = m_dopplerFactor > 0.0f ? m_speedOfSound / m_dopplerFactor : m_speedOfSound;
    context.state3D.listener = m_listener;
    context.work = &m_work;
    // The buffer only grows here: 1024 frames need 2048 ints, and smaller requests reuse them. Old
    // contents are not needed, so it is freed before the new allocation. If that fails the
    // capacity is 0 and the next call tries again.
    if (m_mixCapacity < frames) {
        CorvaFree(m_mixBuffer);
        m_mixBuffer = static_cast<int*>(CorvaAlloc(sizeof(int) * 2 * static_cast<std::size_t>(frames)));
        m_mixCapacity = m_mixBuffer ? frames : 0;
        if (!m_mixBuffer)
            return;
    }
    // Cleared for each mix, because the voices share this buffer and old sums would otherwise
    // carry over.
    std::memset(m_mixBuffer, 0, sizeof(int) * 2 * static_cast<std::size_t>(frames));
    for (DriverCallbackSourceInterface* voice : m_voices)
        voice->FillBuffer(m_mixBuffer, frames, context);
    for (int i = 0; i < 2 * frames; ++i) {
        // Clipped only after all voices are in: 30000 + 10000 gives 40000 and becomes 32767, but
        // with a third voice at -15000 the sum is 25000 and passes unchanged.
        const int value = m_mixBuffer[i];
        output[i] = static_cast<short>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
    }
}

} // namespace corva
