// The emitter pass, in order: under the engine mutex push the dirty 3D
// values to the driver, advance the master and group fades and compute each
// group's effective gain; then, without the mutex, the emitter manager
// merges new emitters, updates each with its group's gain, removes the ones
// that should die and lets the banks drop what no longer plays. Fades are
// advanced before they are read, so a change requested between two passes
// shows from the next pass on. dt is held to 0.1 s, so a stalled thread
// never jumps a fade.
//
// Destruction runs after the public engine has joined both worker threads:
// sources go first (each kills its emitters), then the driver, which by then
// holds no voice of ours.
#include "corva/CorvaEngineInternal.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/DataObj.h"
#include "corva/DriverQSA.h"
#include "corva/FileSystemInterface.h"

namespace corva {

CorvaEngineInternal* CorvaEngineInternal::s_corvaEngineInternal = nullptr;

namespace {

// Separate from the engine mutex: it guards the creation of the instance, not its state.
Mutex s_instanceLock;

// Slots in m_dirty. Update3D uses the same numbers to index its two tables, so a new entry needs a
// place in both and a higher DIRTY_COUNT.
enum E_DIRTY {
    ED_DOPPLER = 0,
    ED_SPEED = 1,
    ED_MODEL = 2,
    ED_POSITION = 3,
    ED_VELOCITY = 4,
    ED_ORIENTATION = 5
};

// A fade of length 0 would never advance; the engine's gains always run 1 ms.
const float GAIN_FADE_EXTRA = 0.001f;
const float MAX_PASS_SECONDS = 0.1f;

} // namespace

// Returns either a complete engine or null. The lock covers the whole creation, so a half-built
// one is not handed out.
CorvaEngineInternal* CorvaEngineInternal::GetCorvaEngineInternal() {
    MutexLock hold(s_instanceLock);
    if (!s_corvaEngineInternal) {
        s_corvaEngineInternal = CorvaNew<CorvaEngineInternal>();
        // A constructor has no return value, so success is judged by its two managers.
        if (s_corvaEngineInternal && (!s_corvaEngineInternal->m_emitters || !s_corvaEngineInternal->m_sources)) {
            CorvaEngineInternal* incomplete = s_corvaEngineInternal;
            // Cleared before the delete, so the static pointer does not point at an object that is
            // being destroyed.
            s_corvaEngineInternal = nullptr;
            CorvaDelete(incomplete);
        }
        if (!s_corvaEngineInternal)
            CorvaAssertFailed("GetCorvaEngineInternal", __LINE__, "CorvaEngineInternal creation failed\n\n");
    }
    return s_corvaEngineInternal;
}

// Builds the two managers but no driver; that waits for Initialize, when the mode is known.
CorvaEngineInternal::CorvaEngineInternal() {
    // Until the first pass computes real values, GetEffectiveGain answers 1.
    for (float& gain : m_effective)
        gain = 1.0f;
    // Drops a source manager left from earlier use, so this engine starts with a fresh one.
    DataSourceManager::DestroyInstance();
    m_sources = DataSourceManager::GetInstance();
    m_emitters = CorvaNew<EmitterManager>();
    if (m_emitters)
        m_emitters->SetSources(m_sources);
}

CorvaEngineInternal::~CorvaEngineInternal() {
    // While the sources go they still need the emitter manager, so it must outlive them.
    DataSourceManager::DestroyInstance(); // every source, with its emitters
    m_sources = nullptr;
    if (m_emitters) {
        // The source manager is gone by now, so the emitter manager must not keep a pointer to it.
        m_emitters->SetSources(nullptr);
        int emitters = 0;
        int playing = 0;
        m_emitters->CountEmitters(emitters, playing);
        EmitterHandle left;
        // Asks in two ways, by count and by listing, and a hit from either one is enough for the
        // report.
        const bool leftOver = emitters > 0 || m_emitters->GetAllEmitters(&left, 1) > 0;
        // Resets the local handle, so it does not still refer to an emitter when the manager is
        // deleted below.
        left = EmitterHandle();
        if (leftOver)
            CorvaAssertFailed("~CorvaEngineInternal", __LINE__, "Not all data was released\n");
        CorvaDelete(m_emitters); // kills what is left while the driver still exists
        m_emitters = nullptr;
    }
    CorvaDelete(m_driver);
    m_driver = nullptr;
    // This is a second pointer to the driver just deleted, not an object of its own, so it is
    // cleared and not deleted.
    m_manualDriver = nullptr;
    FileSystemInterface::DestroyInstance();
    // The pointer may already be null, when GetCorvaEngineInternal discards an incomplete engine.
    if (s_corvaEngineInternal == this)
        s_corvaEngineInternal = nullptr;
}

// The driver is made once. A later call keeps the existing one, even if the mode has been changed
// in between.
void CorvaEngineInternal::Initialize() {
    if (!m_driver) {
        if (m_driverMode == CorvaThread::EM_MANUAL) {
            // Kept under its concrete type as well, because StepOutput is called on the manual
            // driver. m_driver is the pointer that owns it.
            m_manualDriver = CorvaNew<DriverQSA>(CorvaThread::EM_MANUAL);
            m_driver = m_manualDriver;
        } else {
            m_driver = CreateDriver();
        }
        // After the report the engine may go on without a driver, which is why the other methods
        // test m_driver before they use it.
        if (!m_driver)
            CorvaAssertFailed("Initialize", __LINE__, "Hardware driver could not be created\n");
        m_emitters->SetDriver(m_driver);
    }
    // The result is unused; the call makes sure that the instance exists from here on. The
    // destructor destroys it.
    FileSystemInterface::GetInstance();
}

bool CorvaEngineInternal::StepOutput() { return m_manualDriver && m_manualDriver->StepOutput(); }

// Suspensions nest. Only the first reaches the driver, and later ones just raise the count.
// Without a driver the call is not counted, so it needs no Resume.
void CorvaEngineInternal::Suspend() {
    CorvaLog(2, "%s\n", "Suspend");
    if (!m_driver)
        return;
    MutexLock hold(m_engineMutex);
    if (m_suspendCount == 0)
        m_driver->Suspend();
    ++m_suspendCount;
}

void CorvaEngineInternal::Resume() {
    CorvaLog(2, "%s\n", "Resume");
    MutexLock hold(m_engineMutex);
    // Keeps the count from going below 0, which would make a later Suspend fail to stop the
    // driver.
    if (m_suspendCount < 1) {
        CorvaLog(1, "%s\n", "Trying to resume a non-suspended engine");
        return;
    }
    if (!m_driver)
        return;
    // Two Suspend calls give a count of 2: the first Resume lowers it to 1 and leaves the driver
    // stopped, the second wakes the driver and sets it to 0.
    if (m_suspendCount > 1) {
        --m_suspendCount;
        return;
    }
    m_driver->Resume();
    m_suspendCount = 0;
}

bool CorvaEngineInternal::IsSuspended() {
    MutexLock hold(m_engineMutex);
    return m_suspendCount > 0;
}

// The suspend check takes and frees the engine mutex before the update starts, so a source pass
// already under way runs to its end when Suspend is called.
void CorvaEngineInternal::UpdateSources() {
    if (IsSuspended() || !m_sources)
        return;
    m_sources->UpdateSources();
}

void CorvaEngineInternal::UpdateEmitters(float dt) {
    // Private copy of the gains, filled under the mutex, so the emitter pass works with one
    // consistent set even if a gain changes meanwhile.
    float gains[GROUP_COUNT];
    {
        MutexLock hold(m_engineMutex);
        // Returning here freezes the fades and leaves the dirty marks set, so both carry on with
        // the first pass after Resume.
        if (m_suspendCount > 0)
            return;
        if (!(dt > 0.0f))
            dt = 0.0f; // also a NaN
        // A pass that comes 0.5 s late moves a fade by 0.1 s, so the fade ends later but without a
        // jump.
        if (dt > MAX_PASS_SECONDS)
            dt = MAX_PASS_SECONDS;
        Update3D();
        UpdateDSP(dt);
        m_master.Advance(dt);
        const float master = m_master.Value();
        for (int group = 0; group < GROUP_COUNT; ++group) {
            m_groups[group].Advance(dt);
            // A master gain of 0.5 and a group gain of 0.8 give 0.4. The result is stored for
            // GetEffectiveGain and copied for the emitters.
            m_effective[group] = master * m_groups[group].Value();
            gains[group] = m_effective[group];
        }
    }
    // Runs after the mutex is released, so callers that set gains or listener values do not wait
    // for the whole emitter pass.
    m_emitters->UpdateEmitters(dt, gains);
}

void CorvaEngineInternal::KillEmitter(EmitterObj* emitter) { m_emitters->KillEmitter(emitter); }

// Holds the gain to the range 0 to 1 and logs when it had to. The fade itself moves in
// UpdateEmitters.
void CorvaEngineInternal::SetMasterGain(float gain, float time) {
    if (!(gain >= 0.0f)) { // a NaN counts as too low
        CorvaLog(4, "%s\n", "Trying to set master gain lower than 0, set to 0");
        gain = 0.0f;
    } else if (gain > 1.0f) {
        CorvaLog(4, "%s\n", "Trying to set master gain higher than 1, set to 1");
        gain = 1.0f;
    }
    MutexLock hold(m_engineMutex);
    // A negative time or a NaN fails the comparison and counts as 0, leaving the 1 ms minimum. A
    // time of 2 s becomes 2.001 s.
    m_master.StartTowards(gain, (time > 0.0f ? time : 0.0f) + GAIN_FADE_EXTRA);
}

void CorvaEngineInternal::SetGroupGain(uint32_t groupMask, float gain, float time) {
    if (!(gain >= 0.0f)) {
        CorvaLog(4, "Trying to set groups %#x gain lower than 0, set to 0\n", groupMask);
        gain = 0.0f;
    } else if (gain > 1.0f) {
        CorvaLog(4, "Trying to set groups %#x gain higher than 1, set to 1\n", groupMask);
        gain = 1.0f;
    }
    MutexLock hold(m_engineMutex);
    if (groupMask == 0) {
        CorvaLog(4, "%s\n", "No group set to set gain to");
        return;
    }
    // Each set bit starts the same fade for its group: a mask of 0x5 touches groups 0 and 2 and
    // leaves the rest alone. The shift needs GROUP_COUNT to be at most 32.
    for (int group = 0; group < GROUP_COUNT; ++group)
        if (groupMask & (1u << group))
            m_groups[group].StartTowards(gain, (time > 0.0f ? time : 0.0f) + GAIN_FADE_EXTRA);
}

// Returns the target: after a request for 0.5 over 2 s the answer is 0.5 at once, while the sound
// is still fading.
float CorvaEngineInternal::GetMasterGain() {
    MutexLock hold(m_engineMutex);
    return m_master.target;
}

float CorvaEngineInternal::GetGroupGain(int group) {
    // The index comes from the caller, so it is checked before it reaches the array.
    if (group < 0 || group >= GROUP_COUNT)
        return 0.0f;
    MutexLock hold(m_engineMutex);
    return m_groups[group].target;
}

// Master times group as computed by the last pass, fades included. Unlike the two getters above,
// it changes only when a pass runs.
float CorvaEngineInternal::GetEffectiveGain(int group) {
    if (group < 0 || group >= GROUP_COUNT)
        return 0.0f;
    MutexLock hold(m_engineMutex);
    return m_effective[group];
}

int CorvaEngineInternal::RegisterStreamType(DataSourceManager::StreamFactory factory) {
    return m_sources ? m_sources->RegisterStreamType(factory) : -1;
}

int CorvaEngineInternal::RegisterDecoderType(DataSourceManager::DecoderFactory factory) {
    return m_sources ? m_sources->RegisterDecoderType(factory) : -1;
}

namespace {

// Copies the values and marks their slot for the next pass. The caller must hold the engine mutex,
// or a pass could read a half-written vector.
void Store(float* target, const float* values, int count, bool& dirty) {
    for (int i = 0; i < count; ++i)
        target[i] = values[i];
    dirty = true;
}

} // namespace

void CorvaEngineInternal::Set3DListenerPosition(float x, float y, float z) {
    const float values[3] = {x, y, z};
    MutexLock hold(m_engineMutex);
    Store(m_listenerPosition, values, 3, m_dirty[ED_POSITION]);
}

void CorvaEngineInternal::Set3DListenerVelocity(float x, float y, float z) {
    const float values[3] = {x, y, z};
    MutexLock hold(m_engineMutex);
    Store(m_listenerVelocity, values, 3, m_dirty[ED_VELOCITY]);
}

void CorvaEngineInternal::Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz) {
    // One array of six, the f values before the u values. The getter below and the driver call
    // rely on this layout.
    const float values[6] = {fx, fy, fz, ux, uy, uz};
    MutexLock hold(m_engineMutex);
    Store(m_listenerOrientation, values, 6, m_dirty[ED_ORIENTATION]);
}

void CorvaEngineInternal::Get3DListenerPosition(float& x, float& y, float& z) {
    MutexLock hold(m_engineMutex);
    x = m_listenerPosition[0];
    y = m_listenerPosition[1];
    z = m_listenerPosition[2];
}

void CorvaEngineInternal::Get3DListenerVelocity(float& x, float& y, float& z) {
    MutexLock hold(m_engineMutex);
    x = m_listenerVelocity[0];
    y = m_listenerVelocity[1];
    z = m_listenerVelocity[2];
}

void CorvaEngineInternal::Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy,
                                                   float& uz) {
    MutexLock hold(m_engineMutex);
    fx = m_listenerOrientation[0];
    fy = m_listenerOrientation[1];
    fz = m_listenerOrientation[2];
    ux = m_listenerOrientation[3];
    uy = m_listenerOrientation[4];
    uz = m_listenerOrientation[5];
}

void CorvaEngineInternal::Set3DGeneralParameter(const Corva3DGeneralParameters& parameters) {
    MutexLock hold(m_engineMutex);
    m_general = parameters;
    // The structure is taken as a whole without comparing, so its three slots are marked even if
    // just one value changed.
    m_dirty[ED_DOPPLER] = m_dirty[ED_SPEED] = m_dirty[ED_MODEL] = true;
}

void CorvaEngineInternal::Get3DGeneralParameter(Corva3DGeneralParameters& parameters) {
    MutexLock hold(m_engineMutex);
    parameters = m_general;
}

// Accepts the two float parameters. The integer one gets its own log text, so a wrong type can be
// told from an unknown index. A refused call marks nothing.
void CorvaEngineInternal::Set3DGeneralParameterf(int index, float value) {
    MutexLock hold(m_engineMutex);
    if (index == EGP_DOPPLER_FACTOR) {
        m_general.dopplerFactor = value;
        m_dirty[ED_DOPPLER] = true;
    } else if (index == EGP_SPEED_OF_SOUND) {
        m_general.speedOfSound = value;
        m_dirty[ED_SPEED] = true;
    } else if (index == EGP_DISTANCE_MODEL) {
        CorvaLog(4, "Emitter parameter %d doesn't take a f32 as value\n", index);
    } else {
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

void CorvaEngineInternal::Set3DGeneralParameteri(int index, int value) {
    MutexLock hold(m_engineMutex);
    if (index == EGP_DISTANCE_MODEL) {
        m_general.distanceModel = value;
        m_dirty[ED_MODEL] = true;
    } else if (index == EGP_DOPPLER_FACTOR || index == EGP_SPEED_OF_SOUND) {
        CorvaLog(4, "Emitter parameter %d doesn't take an int as value\n", index);
    } else {
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

// On a wrong index the caller's value stays as it was and the log is the only sign.
void CorvaEngineInternal::Get3DGeneralParameterf(int index, float& value) {
    MutexLock hold(m_engineMutex);
    if (index == EGP_DOPPLER_FACTOR)
        value = m_general.dopplerFactor;
    else if (index == EGP_SPEED_OF_SOUND)
        value = m_general.speedOfSound;
    else if (index == EGP_DISTANCE_MODEL)
        CorvaLog(4, "Emitter parameter %d doesn't take a f32 as value\n", index);
    else
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
}

void CorvaEngineInternal::Get3DGeneralParameteri(int index, int& value) {
    MutexLock hold(m_engineMutex);
    if (index == EGP_DISTANCE_MODEL)
        value = m_general.distanceModel;
    else if (index == EGP_DOPPLER_FACTOR || index == EGP_SPEED_OF_SOUND)
        CorvaLog(4, "Emitter parameter %d doesn't take an int as value\n", index);
    else
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
}

// The engine mutex is held.
void CorvaEngineInternal::Update3D() {
    // Returns without clearing the marks, so values set before the driver exists are sent on the
    // first pass that has one.
    if (!m_driver)
        return;
    // Untyped pointers, because the distance model is an int and the rest are floats; the kind in
    // the second table tells the driver what it gets. Both tables follow the order of E_DIRTY.
    void* const values[DIRTY_COUNT] = {&m_general.dopplerFactor,  &m_general.speedOfSound,
                                       &m_general.distanceModel,  m_listenerPosition,
                                       m_listenerVelocity,        m_listenerOrientation};
    static const int kinds[DIRTY_COUNT] = {DriverInterface::E3P_DOPPLER_FACTOR,    DriverInterface::E3P_SPEED_OF_SOUND,
                                           DriverInterface::E3P_DISTANCE_MODEL,    DriverInterface::E3P_LISTENER_POSITION,
                                           DriverInterface::E3P_LISTENER_VELOCITY,
                                           DriverInterface::E3P_LISTENER_ORIENTATION};
    for (int i = 0; i < DIRTY_COUNT; ++i) {
        if (!m_dirty[i])
            continue;
        m_driver->Set3DParameter(kinds[i], values[i]);
        // Cleared one slot at a time as it is sent, so an unchanged value is not sent again on the
        // next pass.
        m_dirty[i] = false;
    }
}

// Called with the engine mutex held and after Update3D, so the driver's update already has the new
// listener values.
void CorvaEngineInternal::UpdateDSP(float dt) {
    if (m_driver)
        m_driver->Update(dt);
}

int CorvaEngineInternal::GetOutputMode() { return m_driver ? m_driver->GetOutputMode() : -1; }

void CorvaEngineInternal::SetOutputMode(CorvaOutputMode mode) {
    if (m_driver)
        m_driver->SetOutputMode(mode);
}

void CorvaEngineInternal::SetSFXPresetActive(int preset, bool active, float fade) {
    // The mutex keeps this change, like the two routing calls below, from falling in the middle of
    // a pass's work on the driver.
    MutexLock hold(m_engineMutex);
    if (m_driver)
        m_driver->SetSFXPresetActive(preset, active, fade);
}

void CorvaEngineInternal::SetDynamicBusRouting(char* routing) {
    MutexLock hold(m_engineMutex);
    if (m_driver)
        m_driver->SetDynamicBusRouting(routing);
}

void CorvaEngineInternal::SetStaticBusRouting(char* routing) {
    MutexLock hold(m_engineMutex);
    if (m_driver)
        m_driver->SetStaticBusRouting(routing);
}

namespace {

// Every source's handle; the array grows until it holds them all.
int AllSources(DataSourceManager& sources, CorvaList<DataHandle>& out) {
    // A full array cannot show whether more handles exist, so the size doubles until there is room
    // to spare. With 100 sources the first try fills all 64 places, and the second returns 100 of
    // 128 and ends the search.
    for (int capacity = 64;; capacity *= 2) {
        DataHandle* array = static_cast<DataHandle*>(CorvaAlloc(sizeof(DataHandle) * static_cast<std::size_t>(capacity)));
        if (!array)
            return 0;
        // The memory is raw, so the handles must be constructed before the manager assigns to
        // them, and destroyed by hand below before it is freed.
        for (int i = 0; i < capacity; ++i)
            new (&array[i]) DataHandle();
        const int filled = sources.GetAllDataSources(array, capacity);
        // Copies only on the last round, so handles from a smaller try are not added twice. At
        // 1048576 entries the search stops and keeps what it has.
        if (filled < capacity || capacity >= (1 << 20)) {
            for (int i = 0; i < filled; ++i)
                out.push_back(array[i]);
        }
        for (int i = 0; i < capacity; ++i)
            array[i].~DataHandle();
        CorvaFree(array);
        if (filled < capacity || capacity >= (1 << 20))
            return static_cast<int>(out.size());
    }
}

} // namespace

void CorvaEngineInternal::GetDebugInfo(DebugInfo& info) {
    // The list is needed only to count; its handles are dropped when the method returns.
    CorvaList<DataHandle> sources;
    info.dataSources = m_sources ? AllSources(*m_sources, sources) : 0;
    m_emitters->CountEmitters(info.emitters, info.playingEmitters);
    // Set to -1 on each call, so the caller does not read an old value.
    info.reserved = -1;
}

void CorvaEngineInternal::PrintDebug() {
    {
        // Held for the driver's output only and released before the walk over the sources, which
        // would otherwise hold up the emitter pass.
        MutexLock hold(m_engineMutex);
        if (m_driver)
            m_driver->PrintDebug();
    }
    if (!m_sources)
        return;
    CorvaList<DataHandle> sources;
    AllSources(*m_sources, sources);
    for (DataHandle& handle : sources) {
        {
            // The pointer is used only while read access is held. The inner block ends the hold
            // before the emitter manager is called, so the two are not nested.
            ReadAccessHold hold(m_sources->DataAccess());
            // A source may have gone since the list was made, so a null result is skipped.
            if (DataObj* source = m_sources->GetDataObject(handle))
                source->PrintDebug();
        }
        m_emitters->PrintDebug(handle.GetId());
    }
}

} // namespace corva
