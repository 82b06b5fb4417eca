#pragma once

#include "corva/DriverSourceInterface.h"
#include "corva/Mutex.h"
#include "corva/PositionalModel.h"
#include "corva/TrackParams.h"

#include <cstdint>

namespace corva {

// The scratch block that resampled voices copy their PCM into; grown on
// demand, shared by the voices of one driver and used only under its lock.
struct MixWorkBuffer {
    int capacity = 0; // bytes
    unsigned char* data = nullptr;
};

// What one mix hands every voice: the 3D values and the shared work block.
struct MixContext {
    Mix3DState state3D;
    MixWorkBuffer* work = nullptr;
};

// A voice of the software mixer, in 14-bit fixed point (16384 is 1.0): a
// queue of caller-owned 16-bit PCM buffers read in place, gain and pitch
// ramps, direct or linearly interpolated resampling, and for mono voices the
// positional model. Every operation takes the voice lock; the driver calls
// FillBuffer with its own lock held, so the order is driver before voice.
class DriverCallbackSourceInterface : public DriverSourceInterface {
public:
    enum { DEFAULT_BUFFER_COUNT = 3, INITIAL_UPDATE_INTERVAL = 245, MAX_CHANNEL_GAIN = 65535 };
    // Voice values of Set3DParameter; 7 and others are refused.
    enum E_3D_PARAMETER {
        E3S_RELATIVE = 0,          // int
        E3S_MAX_DISTANCE = 1,      // float
        E3S_REFERENCE_DISTANCE = 2,
        E3S_ROLLOFF = 3,
        E3S_INNER_CONE = 4,
        E3S_OUTER_CONE = 5,
        E3S_OUTER_CONE_GAIN = 6,
        E3S_POSITION = 8,          // 3 floats
        E3S_VELOCITY = 9,
        E3S_DIRECTION = 10
    };

    // Queue storage is built by Init.
    DriverCallbackSourceInterface(unsigned voiceId, const TrackParams& params, int bufferCount);
    ~DriverCallbackSourceInterface() override;
    DriverCallbackSourceInterface(const DriverCallbackSourceInterface&) = delete;
    DriverCallbackSourceInterface& operator=(const DriverCallbackSourceInterface&) = delete;

    // Whether the mixer can hold this format: 1 or 2 channels of 8 or 16
    // bits at a positive rate (8-bit voices are accepted and stay silent).
    static bool IsPlayableFormat(const TrackParams& params);

    void Play() override;
    void Pause() override;
    void Stop() override;
    void Reset() override;
    int GetState() override;
    int GetByteOffset() override;
    void SetByteOffset(int offset) override;
    bool NeedData() override;
    void UploadData(void* data, int bytes) override;
    void SetGain(float gain) override;
    void SetPitch(float pitch) override;
    float GetGain() override;
    float GetPitch() override;
    void Set3DParameter(int type, void* data) override;
    void Update(float seconds) override;
    bool AllowBufferReference() override { return true; }
    void FreeDisposableData(int bytes, int& buffersFreed, int& bytesFreed) override;
    void PrintDebug() override {}
    int GetBufferCount() override;
    void Init() override;
    void Cleanup() override;

    // Adds this voice's next `frames` output frames, with its current gains,
    // into 2 x frames interleaved accumulators. The caller holds the driver lock.
    virtual void FillBuffer(int* accumulation, int frames, const MixContext& context);

    unsigned GetVoiceId() const { return m_voiceId; }
    // The fixed-point values the next or last mix uses, for inspection.
    int GetBaseStep();
    int GetStep();
    int GetRampLength();
    int GetUpdateInterval();
    void GetCurrentGains(int& left, int& right);
    int GetFixedGain();
    int GetFixedPitch();

    // Output rate (frames per second) and the length of one mix (seconds),
    // set by the platform driver before it creates voices.
    static void SetDriverSampleRate(int rate);
    static void SetDriverCallbackPeriod(float seconds);
    static int GetDriverSampleRate() { return s_driverSampleRate; }
    static int GetDriverCallbackPeriod() { return s_driverCallbackPeriod; }

private:
    struct Slot {
        const unsigned char* data;
        int size;          // bytes still owned by the slot
        int fraction;      // 0..16383
        int framePosition; // whole frames already played
        bool free;
    };
    // The gains of one mix: a ramp over its first frames, a fade over its last.
    struct GainTrack;

    void FreeQueue(); // every slot free, both indices 0
    int SlotFrames(const Slot& slot) const { return slot.size / m_frameSize; }
    void NextPlaySlot();
    int GetNbAvailableSamples(int frames);
    int GetWorkData(unsigned char* buffer, int bytes, int64_t advance);
    void TargetGains(const Mix3DState& state, int& left, int& right);
    void StartGains(GainTrack& gains, int frames, int fadeEnd);
    void FinishGains(const GainTrack& gains);
    // Current gains to 0: the next mix ramps in from silence.
    void Silence();
    // The byte offset moves on by frames passed by the play position.
    void Consume(int frames);
    void FillDirect(int* accumulation, int frames);
    void FillInterpolated(int* accumulation, int frames, MixWorkBuffer& work);

    int m_updateInterval = INITIAL_UPDATE_INTERVAL;
    Mutex m_lock;
    int m_baseStep = 16384;
    TrackParams m_trackParams;
    int m_rampLength = 0;
    bool m_started = false;
    int m_gain = 16384;
    int m_currentGainLeft = 0;
    int m_currentGainRight = 0;
    int m_targetLeft = 0; // the targets of the mix under way
    int m_targetRight = 0;
    int m_pitch = 16384;
    int m_currentPitch = 16384;
    int m_pitchStep = 0;
    int m_step = 16384;
    int m_bufferCount;
    int m_uploadIndex = 0;
    int m_playIndex = 0;
    int m_state = ES_READY;
    unsigned m_voiceId;
    int m_byteOffset = 0;
    int m_frameSize = 0;
    Slot* m_queue = nullptr;
    Source3DParameters m_3d;

    static int s_driverSampleRate;
    static int s_driverCallbackPeriod;
};

} // namespace corva
