#pragma once

#include "corva/CorvaMemory.h"
#include "corva/EmitterTypes.h"
#include "corva/Fader.h"
#include "corva/Handlable.h"
#include "corva/Handle.h"

#include <cstdint>
#include <vector>

namespace corva {

class DataObj;
class DecoderCursorInterface;
class DriverSourceInterface;

// One playing instance of a data source: a voice of the output driver fed
// by a decoder cursor of its own through a ring of buffers.
//
// The caller's thread only records requests here (play, pause, stop, fades,
// gain, pitch, loop, group, 3D and DSP values); the emitter pass calls
// Update every 30 ms, which applies them to the voice, runs the fades,
// decodes at most one buffer, follows the voice's state and notices the end
// of the sound. A stop or pause with a fade therefore lowers the gain pass
// by pass and acts on the voice only once the fade is done.
//
// Every operation takes the emitter's lock; the emitter calls its voice
// (which has a lock of its own) while holding it.
class EmitterObj : public Handlable {
public:
    // The voice's states (actual) and the caller's requests.
    enum E_ACTUAL { EA_ERROR = -1, EA_STOPPED = 0, EA_PLAYING = 1, EA_PAUSED = 2, EA_ENDED = 3 };
    enum E_REQUEST { ER_ERROR = -1, ER_NONE = 0, ER_PLAY = 1, ER_PAUSE = 2, ER_STOP = 3 };
    // GetStatus: playing, fading in or out, paused, stopped.
    enum E_STATUS {
        ES_NONE = 0,
        ES_PLAYING = 1,
        ES_PAUSED = 2,
        ES_STOPPED = 4,
        ES_FADING_IN = 0x11,
        ES_FADING_OUT = 0x21
    };
    enum { MUSIC_STATE_SIZE = 34, NATIVE_DECODER_TYPE = 4 };

    // Synchronous creation: the cursor is open and the ring is built here.
    // A missing cursor or voice, or an empty ring, marks the emitter to die.
    // `source` is a handle on the data source, kept for the emitter's life.
    EmitterObj(int priority, int bank, int bufferSize, DriverSourceInterface* voice, DecoderCursorInterface* cursor,
               DataObj* data, const DataHandle& source);
    // Asynchronous creation: the first Update opens the cursor and builds the ring.
    EmitterObj(int priority, int bank, DriverSourceInterface* voice, DataObj* data, const DataHandle& source);
    ~EmitterObj() override;

    // Bytes of one ring buffer: the whole track when both the voice and the
    // cursor allow references, else a quarter second; rounded down to whole
    // frames when asked. 0 when the format gives nothing.
    static int ComputeBufferSize(DriverSourceInterface& voice, DecoderCursorInterface& cursor, bool wholeFrames);

    void Play(float fade);
    void Pause(float fade);
    void Resume(float fade);
    void Stop(float fade);
    // Back to the start on the next pass.
    void Reset();
    void SetLoop(bool loop);
    bool GetLoop(); // as applied
    void SetGain(float gain, float time);
    void SetPitch(float pitch, float time);
    float GetGain();
    float GetPitch();
    // The group's effective gain, written by the emitter pass before Update.
    void SetGainModifier(float modifier);
    void SetGroup(int group);
    int GetGroup();
    bool IsGroup(uint32_t mask);

    // Level-4 message and no change for an index of the wrong kind.
    void Set3DParameteri(int index, int value);
    void Set3DParameterf(int index, float value);
    void Set3DParameter3f(int index, float x, float y, float z);
    void Set3DParameterfv(int index, const CorvaVector3f& value);
    void Get3DParameteri(int index, int& value);
    void Get3DParameterf(int index, float& value);
    void Get3DParameter3f(int index, float& x, float& y, float& z);
    void Get3DParameterfv(int index, CorvaVector3f& value);
    // Id 0: the bus name (a non-empty text, copied); other ids are refused.
    void SetDSPParameter(int id, const void* text);

    // Seconds; nothing for native music or a source without frames.
    void SetPlayCursor(float seconds);
    // Seconds into the track (within the loop for a looping sound).
    float GetPlayCursor();
    int GetStatus();
    bool IsPlaying();
    bool IsDone();
    // Done and unreferenced, killed, or in error: the pass removes it.
    bool ShouldDie();
    bool IsAlive();
    bool IsReady();
    void NeedToDie();
    void SetState(int requested);
    int GetState();
    void SetAutoKillAfterDone(bool autoKill);
    EmitterHandleUserData GetUserData();
    void SetUserData(const EmitterHandleUserData& data);
    // Recorded for native music, which applies it on the next pass.
    void SetInteractiveMusicStateChange(const char* name);
    const char* GetInteractiveMusicState();
    void RegisterStateChangedCallback(EmitterStateCallback callback, void* user);
    void UnregisterStateChangedCallback();
    // Once per state change while a callback is set.
    bool NeedToSendStateChangedCallback(EmitterStateCallback& callback, void*& user, EmitterExternState& state);

    // The emitter pass (seconds since the previous one).
    void Update(float dt);
    // Frees the ring's own buffers and the DSP copies; before a kill.
    void CleanUp();
    void PrintDebug();
    void GetDebugInfo(DebugChunk_emitter& info);

    // Bank membership, guarded by the emitter's lock.
    int GetPriority();
    int GetPriorityBankId();
    bool IsInBank();
    void SetInBank(bool inBank);

    // What a kill takes apart; the emitter is out of its container by then.
    DriverSourceInterface* GetDriverSource() { return m_voice; }
    DecoderCursorInterface* TakeCursor();
    DataObj* GetDataSource() { return m_data; }
    DataHandle& SourceHandle() { return m_source; }
    int GetDecoderType() const { return m_decoderType; }
    int GetRingCount();
    int GetBufferSize();

private:
    void InitCommon(int priority, int bank, DriverSourceInterface* voice, DataObj* data);
    void SetDefaultParameters();
    bool BuildRing();
    bool LoadAsync();
    void ProcessNonNativeData();
    void ProcessNativeData();
    void Upload(int bytes);
    void ApplyRequest();
    void Push3DParameters();
    bool DoneLocked() const;
    bool PlayingLocked() const;
    void SetFloatParameter(int index, float value);

    bool m_loadingPending = false;
    int m_bytesPerSecond = 1;
    int m_totalBytes = 0;
    int m_group = 0;
    int m_priority = 0;
    int m_bankId = 0;
    bool m_inBank = false;
    float m_sourceGain = 1.0f;
    float m_currentGain = 1.0f;
    float m_requestedGain = 1.0f;
    float m_gainModifier = 1.0f;
    Fader m_gainFade;
    Fader m_playFade;
    float m_sourcePitch = 1.0f;
    float m_currentPitch = 1.0f;
    Fader m_pitchFade;
    bool m_loopApplied = false;
    bool m_loopRequested = false;
    int m_actual = EA_STOPPED;
    int m_requested = ER_NONE;
    bool m_stateChanged = false;
    bool m_resetPending = false;
    float m_position[3] = {0, 0, 0};
    float m_direction[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    int m_relative = 0;
    float m_floats[EEP_SPARE] = {}; // parameters 1 to 7, at index - 1
    bool m_dirty[EEP_COUNT] = {};
    char* m_dspInUse = nullptr;
    char* m_dspPending = nullptr;
    std::vector<void*, SAllocator<void*>> m_ring;
    int m_ringIndex = 0;
    int m_ringCount = 0;
    int m_bufferSize = 0;
    DriverSourceInterface* m_voice = nullptr;
    DecoderCursorInterface* m_cursor = nullptr;
    DataObj* m_data = nullptr;
    DataHandle m_source;
    bool m_kill = false;
    bool m_autoKill = false;
    EmitterHandleUserData m_userData;
    EmitterStateCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    int m_decoderType = -1;
    bool m_musicChangePending = false;
    bool m_atStart = true;
    char m_musicState[MUSIC_STATE_SIZE] = {};
};

} // namespace corva
