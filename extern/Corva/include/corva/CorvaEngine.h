#pragma once

#include "corva/CorvaEngineInternal.h"
#include "corva/CorvaThread.h"
#include "corva/DataSourceTypes.h"
#include "corva/EmitterTypes.h"
#include "corva/Handle.h"
#include "corva/PriorityBankManager.h"

#include <cstdint>

namespace corva {

// The audio library's public engine: what an application includes and calls.
// It creates and owns the internal engine, registers the library's stream
// and decoder types at Initialize, runs the two worker threads that drive
// the engine's passes, and forwards everything else.
//
// Every forwarded call first checks that the internal engine exists; without
// it the call reports a fault and answers a neutral value (the empty handle,
// 0, false, IsDone true, -1 for user data, uids, modes and registrations;
// output references untouched), so an application can keep calling.
//
// Times and fades are seconds, gains 0 to 1, groups 0 to 31 selected by
// 32-bit masks. Call from one application thread; the worker threads do the
// audio work. In manual mode (SetThreadMode before Initialize) no thread
// runs: Update, UpdateEmitters, UpdateSources and StepOutput are then the
// passes and the output step, driven by the caller, deterministically.
class CorvaEngine {
public:
    // The engine, made (with its internal engine) on the first call; null when memory is short.
    static CorvaEngine* GetCorvaEngine();
    // Joins the threads, then destroys the internal engine and the console.
    static void DestroyCorvaEngine();
    // Before Initialize; threaded by default.
    static void SetThreadMode(CorvaThread::E_MODE mode);

    CorvaEngine();
    virtual ~CorvaEngine();
    CorvaEngine(const CorvaEngine&) = delete;
    CorvaEngine& operator=(const CorvaEngine&) = delete;

    // The driver, the library's types (streams 0 memory, 1 file; decoders
    // 0 raw, 1 WAV, 2 Ogg Vorbis, 3 native music, 4 none) and the threads.
    virtual void Initialize();
    virtual void Shutdown();
    virtual void SuspendEngine();
    virtual void ResumeEngine();
    // True without an internal engine.
    virtual bool IsEngineSuspended();

    // Thread bodies (first argument: the engine).
    void UpdateEmittersThreaded();
    void UpdateSourcesThreaded();
    void UpdateThreaded();
    static void UpdateEmittersThreaded(void* engine, void*);
    static void UpdateSourcesThreaded(void* engine, void*);
    static void UpdateThreaded(void* engine, void*);
    // With threads running these only report that the threads do the work;
    // in manual mode they run the passes (dt in seconds).
    void Update(float dt);
    void UpdateEmitters(float dt);
    void UpdateSources();
    // Manual mode: one output step of the driver; false otherwise.
    bool StepOutput();

    // Data sources.
    DataHandle LoadDataSource(int streamType, void* streamParams, int decoderType, void* decoderParams, int group);
    DataHandle LoadDataSourceAsync(int streamType, void* streamParams, int decoderType, void* decoderParams,
                                   int group, CorvaSourceLoadingFlags flags);
    DataHandle ConvertToRawSource(DataHandle& handle);
    DataHandle ConvertToRamBufferSource(DataHandle& handle);
    void ReleaseDatasource(DataHandle& handle);
    void ReleaseDatasource(unsigned groupMask);
    bool IsValid(DataHandle& handle);
    bool IsReady(DataHandle& handle);
    float GetDuration(DataHandle& handle);
    int GetUid(DataHandle& handle);
    void SetUid(DataHandle& handle, int uid);
    void SetPriorityBankId(DataHandle& handle, int bank);
    DataHandleUserData GetUserData(DataHandle& handle);
    void SetUserData(DataHandle& handle, DataHandleUserData& data);
    int GetAllDataSources(DataHandle* array, int count);
    int GetEmitterHandles(DataHandle& handle, EmitterHandle* array, int count);

    // Emitters.
    EmitterHandle CreateEmitter(DataHandle& handle, int priority, void* driverParams);
    EmitterHandle CreateEmitterAsync(DataHandle& handle, int priority, void* driverParams);
    void KillEmitter(EmitterHandle& handle);
    DataHandle GetData(EmitterHandle& handle);
    void Play(EmitterHandle& handle, bool loop, float fade);
    void Stop(EmitterHandle& handle, float fade);
    void Pause(EmitterHandle& handle, float fade);
    void Resume(EmitterHandle& handle, float fade);
    void PlayAllEmitters(unsigned groupMask, float fade);
    void StopAllEmitters(unsigned groupMask, float fade);
    void PauseAllEmitters(unsigned groupMask, float fade);
    void ResumeAllEmitters(unsigned groupMask, float fade);
    void SetGain(EmitterHandle& handle, float gain, float fade);
    float GetGain(EmitterHandle& handle);
    void SetPitch(EmitterHandle& handle, float pitch, float fade);
    // By id; an id that no emitter carries changes nothing.
    void SetPitch(unsigned emitterId, float pitch, float fade);
    float GetPitch(EmitterHandle& handle);
    void SetLoop(EmitterHandle& handle, bool loop);
    void SetAutoKillAfterDone(EmitterHandle& handle, bool autoKill);
    void SetGroup(EmitterHandle& handle, int group);
    int GetGroup(EmitterHandle& handle);
    void SetPlayCursor(EmitterHandle& handle, float seconds);
    float GetPlayCursor(EmitterHandle& handle);
    int GetStatus(EmitterHandle& handle);
    bool IsDone(EmitterHandle& handle);
    bool IsPlaying(EmitterHandle& handle);
    bool IsAlive(EmitterHandle& handle);
    bool IsValid(EmitterHandle& handle);
    bool IsReady(EmitterHandle& handle);
    EmitterHandleUserData GetUserData(EmitterHandle& handle);
    void SetUserData(EmitterHandle& handle, EmitterHandleUserData& data);
    int GetAllEmitters(EmitterHandle* array, int count);
    void SetInteractiveMusicState(EmitterHandle& handle, const char* state);
    void SetDSPEmitterParameter(EmitterHandle& handle, int id, void* value);
    void Set3DEmitterParameteri(EmitterHandle& handle, int id, int value);
    void Set3DEmitterParameterf(EmitterHandle& handle, int id, float value);
    void Set3DEmitterParameters(EmitterHandle& handle, const Corva3DEmitterParameters& parameters);
    void Get3DEmitterParameteri(EmitterHandle& handle, int id, int& value);
    void Get3DEmitterParameterf(EmitterHandle& handle, int id, float& value);
    void Get3DEmitterParameters(EmitterHandle& handle, Corva3DEmitterParameters& parameters);
    void Set3DEmitterPosition(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterVelocity(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterDirection(EmitterHandle& handle, float x, float y, float z);
    void Get3DEmitterPosition(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterVelocity(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterDirection(EmitterHandle& handle, float& x, float& y, float& z);
    // Not supported by this library: they do nothing.
    void RegisterForEmitterStateChangeNotification(EmitterHandle& handle, EmitterStateCallback callback, void* user);
    void UnregisterForEmitterStateChangeNotification(EmitterHandle& handle);

    // Gains, listener, general 3D values, banks, types and output.
    void SetMasterGain(float gain, float fade);
    float GetMasterGain();
    void SetGroupGain(unsigned groupMask, float gain, float fade);
    float GetGroupGain(int group);
    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    void Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz);
    void Get3DListenerPosition(float& x, float& y, float& z);
    void Get3DListenerVelocity(float& x, float& y, float& z);
    void Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz);
    void Set3DGeneralParameteri(int id, int value);
    void Set3DGeneralParameterf(int id, float value);
    void Set3DGeneralParameter(const Corva3DGeneralParameters& parameters);
    void Get3DGeneralParameteri(int id, int& value);
    void Get3DGeneralParameterf(int id, float& value);
    void Get3DGeneralParameter(Corva3DGeneralParameters& parameters);
    void SetPriorityBank(int bank, int threshold, int maxPlaybacks, PriorityBankBehavior behavior);
    int RegisterDecoderType(DataSourceManager::DecoderFactory factory);
    int RegisterStreamType(DataSourceManager::StreamFactory factory);
    void SetOutputMode(CorvaOutputMode mode);
    int GetOutputMode();
    void SetSFXPresetActive(int preset, bool active, float fade);
    void SetRoutingVolume(char*, char*, int, float, float, float) {}
    void SetDynamicBusRouting(char* routing);
    void SetStaticBusRouting(char* routing);
    void GetDebugInfo(DebugInfo& info);
    void PrintDebug();

private:
    // The internal engine, or null after reporting the fault with the operation's name.
    static CorvaEngineInternal* Internal(const char* operation);
    template <class F>
    static void OnEmitter(const char* operation, EmitterHandle& handle, F&& f);

    CorvaThread* m_emitterThread = nullptr;
    CorvaThread* m_sourcesThread = nullptr;
    double m_lastEmitterPass = 0.0;

    static CorvaEngine* s_corvaEngine;
    static CorvaEngineInternal* m_internal;
    static CorvaThread::E_MODE s_threadMode;
};

} // namespace corva
