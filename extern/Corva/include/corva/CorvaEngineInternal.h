#pragma once

#include "corva/CorvaThread.h"
#include "corva/DataSourceManager.h"
#include "corva/DriverInterface.h"
#include "corva/EmitterManager.h"
#include "corva/Fader.h"
#include "corva/Mutex.h"

#include <cstdint>

namespace corva {

class DriverQSA;
class EmitterObj;

// Doppler factor, speed of sound and distance model (PositionalModel).
struct Corva3DGeneralParameters {
    float dopplerFactor = 0.0f;
    float speedOfSound = 0.0f;
    int distanceModel = 0;
};

// What GetDebugInfo reports of the engine.
struct DebugInfo {
    int dataSources = 0;
    int emitters = 0;
    int playingEmitters = 0;
    int reserved = -1;
};

// The one object behind the public engine: it owns the data sources (the
// data-source manager) and the emitters (the emitter manager), the master
// and group gains, the 3D listener and general settings, and the output
// driver, and it runs the two passes that the public engine's worker
// threads call every 30 ms: the emitter pass (fades, group gains, emitter
// updates, removal of finished emitters) and the sources pass (asynchronous
// loads, release of sources nobody needs).
//
// The engine mutex guards the faders and effective gains, the listener,
// the general 3D values with their dirty flags, the suspend count and the
// driver calls made for them; it is never held while an access controller
// is taken. The containers have their access controllers (in the managers).
class CorvaEngineInternal {
public:
    enum { GROUP_COUNT = 32 };
    enum E_GENERAL_PARAMETER { EGP_DOPPLER_FACTOR = 0, EGP_SPEED_OF_SOUND = 1, EGP_DISTANCE_MODEL = 2 };

    // The singleton, made on first use; null (with a fault) when memory is short.
    static CorvaEngineInternal* GetCorvaEngineInternal();
    // The singleton or null, without making one.
    static CorvaEngineInternal* Peek() { return s_corvaEngineInternal; }

    // Takes over the data-source manager: one made before the engine (by
    // the loading utilities on their own) is replaced by a fresh one.
    CorvaEngineInternal();
    // Releases every source with its emitters, then the driver and the
    // library's file system; handles still held become inert.
    virtual ~CorvaEngineInternal();
    CorvaEngineInternal(const CorvaEngineInternal&) = delete;
    CorvaEngineInternal& operator=(const CorvaEngineInternal&) = delete;

    // Creates the output driver (in manual mode one without a thread, stepped
    // by StepOutput) and makes sure the library's file system exists.
    virtual void Initialize();
    // Nested: the driver is paused by the first Suspend and resumed by the last Resume.
    virtual void Suspend();
    virtual void Resume();
    virtual bool IsSuspended();
    virtual void UpdateSources();
    // dt: seconds since the previous pass, held to 0 to 0.1.
    virtual void UpdateEmitters(float dt);
    virtual void KillEmitter(EmitterObj* emitter);
    // Gains are held to 0 to 1 (level 4); the fade lasts time + 1 ms.
    virtual void SetGroupGain(uint32_t groupMask, float gain, float time);
    virtual void SetMasterGain(float gain, float time);

    // The fade targets; 0 for a group outside 0 to 31.
    float GetMasterGain();
    float GetGroupGain(int group);
    // Master value x group value as of the last emitter pass.
    float GetEffectiveGain(int group);

    // The next type index, or -1 with a level-2 message when 31 are taken.
    int RegisterStreamType(DataSourceManager::StreamFactory factory);
    int RegisterDecoderType(DataSourceManager::DecoderFactory factory);

    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    void Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz);
    void Get3DListenerPosition(float& x, float& y, float& z);
    void Get3DListenerVelocity(float& x, float& y, float& z);
    void Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz);
    void Set3DGeneralParameter(const Corva3DGeneralParameters& parameters);
    void Get3DGeneralParameter(Corva3DGeneralParameters& parameters);
    // Index 0 and 1 take floats, 2 an int; others are refused at level 4.
    void Set3DGeneralParameterf(int index, float value);
    void Set3DGeneralParameteri(int index, int value);
    void Get3DGeneralParameterf(int index, float& value);
    void Get3DGeneralParameteri(int index, int& value);

    // -1 without a driver.
    int GetOutputMode();
    void SetOutputMode(CorvaOutputMode mode);
    void SetSFXPresetActive(int preset, bool active, float fade);
    void SetDynamicBusRouting(char* routing);
    void SetStaticBusRouting(char* routing);

    void GetDebugInfo(DebugInfo& info);
    // Writes the driver, every source and its emitters at level 1.
    void PrintDebug();

    DataSourceManager* Sources() { return m_sources; }
    EmitterManager& Emitters() { return *m_emitters; }
    DriverInterface* GetDriver() { return m_driver; }
    // Before Initialize: EM_MANUAL makes a driver without an output thread.
    void SetDriverMode(CorvaThread::E_MODE mode) { m_driverMode = mode; }
    // Manual mode: one output step of the driver; false otherwise.
    bool StepOutput();

private:
    void Update3D();
    void UpdateDSP(float dt);

    DataSourceManager* m_sources = nullptr;
    EmitterManager* m_emitters = nullptr; // never null in a made engine
    Fader m_master;
    Fader m_groups[GROUP_COUNT];
    float m_effective[GROUP_COUNT];
    Mutex m_engineMutex;
    float m_listenerPosition[3] = {0, 0, 0};
    float m_listenerVelocity[3] = {0, 0, 0};
    float m_listenerOrientation[6] = {0, 0, 0, 0, 0, 0};
    Corva3DGeneralParameters m_general;
    enum { DIRTY_COUNT = 6 };
    bool m_dirty[DIRTY_COUNT] = {};
    DriverInterface* m_driver = nullptr;
    DriverQSA* m_manualDriver = nullptr;
    CorvaThread::E_MODE m_driverMode = CorvaThread::EM_THREADED;
    int m_suspendCount = 0;

    static CorvaEngineInternal* s_corvaEngineInternal;
};

} // namespace corva
