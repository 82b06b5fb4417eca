#pragma once

namespace corva {

// One voice of the output driver: a small queue of caller-owned 16-bit PCM
// buffers with its gain, pitch and 3D values. Every call is safe from the
// engine threads while the output thread mixes.
class DriverSourceInterface {
public:
    // States answered by GetState.
    enum E_STATE { ES_ERROR = -1, ES_READY = 0, ES_PLAYING = 1, ES_PAUSED = 2, ES_STOPPED = 3 };

    virtual ~DriverSourceInterface() = default;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Empties the queue; the buffers are the caller's again.
    virtual void Stop() = 0;
    virtual void Reset() = 0;
    // A playing voice that has run dry answers ES_STOPPED.
    virtual int GetState() = 0;
    // Bytes the play position passed since the last Stop, Reset or SetByteOffset
    // (frames played, and what a dry queue dropped; never data only looked ahead at).
    virtual int GetByteOffset() = 0;
    virtual void SetByteOffset(int offset) = 0;
    // True when the next queue slot may be filled.
    virtual bool NeedData() = 0;
    // Queues a buffer without copying it: it must stay valid until its slot is free again.
    virtual void UploadData(void* data, int bytes) = 0;
    // 0..1; values outside are clamped.
    virtual void SetGain(float gain) = 0;
    // Playback-rate factor, clamped to (0, 2].
    virtual void SetPitch(float pitch) = 0;
    virtual float GetGain() = 0;
    virtual float GetPitch() = 0;
    virtual void Set3DParameter(int type, void* data) = 0;
    virtual void SetDSPParameter(int, void*) {}
    // Seconds since the engine's previous update of this voice.
    virtual void Update(float) {}
    virtual bool AllowBufferReference() { return false; }
    // Drops up to `bytes` of queued, not yet played data from the newest end.
    virtual void FreeDisposableData(int, int& buffersFreed, int& bytesFreed) { buffersFreed = bytesFreed = 0; }
    virtual void PrintDebug() = 0;
    virtual int GetBufferCount() = 0;
    virtual void Init() = 0;
    virtual void Cleanup() = 0;
};

} // namespace corva
