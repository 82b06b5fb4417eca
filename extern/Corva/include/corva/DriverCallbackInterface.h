#pragma once

#include "corva/CorvaMemory.h"
#include "corva/DriverCallbackSourceInterface.h"
#include "corva/DriverInterface.h"
#include "corva/Mutex.h"
#include "corva/PositionalModel.h"

namespace corva {

// The software mixer: the voices of a driver and their mix into 16-bit
// interleaved stereo. A platform driver derives from it, sets the output
// rate and period, and calls FillBuffer (or _FillBuffer under its own hold
// of the driver lock) from its output thread. On its own it is a complete
// mixer that a caller steps by hand: SetActive(true), then FillBuffer.
//
// Lock order: the driver lock, then a voice's lock; no voice operation
// takes the driver lock.
class DriverCallbackInterface : public DriverInterface {
public:
    DriverCallbackInterface();
    // Destroys the voices still in the list and releases the mix buffers.
    ~DriverCallbackInterface() override;
    DriverCallbackInterface(const DriverCallbackInterface&) = delete;
    DriverCallbackInterface& operator=(const DriverCallbackInterface&) = delete;

    // Releases the mix buffers.
    void Init(void* params) override;
    void Shutdown() override {}
    void Suspend() override {}
    void Resume() override {}
    void Set3DParameter(int type, void* data) override;
    void PrintDebug() override {}
    DriverSourceInterface* CreateDriverSource(void* trackParams, void* bufferCount, int unused) override;
    void DestroyDriverSource(DriverSourceInterface* source) override;

    // Mixes `frames` stereo frames into output when the driver is active.
    virtual void FillBuffer(short* output, int frames);

    // Doppler factor 1, speed of sound 343.3, inverse clamped distances, the
    // listener at the origin facing -z with +y up, standing still.
    void SetDefaultParameter();
    void SetActive(bool active);
    bool IsActive();
    int GetVoiceCount();

protected:
    // One mix; the caller holds m_lock. A failed buffer allocation leaves
    // the output untouched.
    void _FillBuffer(short* output, int frames);
    void ReleaseMixBuffers();

    Mutex m_lock; // the driver lock
    bool m_active = false;

private:
    unsigned m_nextVoiceId = 1;
    CorvaList<DriverCallbackSourceInterface*> m_voices;
    float m_dopplerFactor = 1.0f;
    float m_speedOfSound = 343.3f;
    int m_distanceModel = PositionalModel::EDM_INVERSE_CLAMPED;
    ListenerParameters m_listener = {{0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    int m_mixCapacity = 0; // frames
    int* m_mixBuffer = nullptr;
    MixWorkBuffer m_work;
};

} // namespace corva
