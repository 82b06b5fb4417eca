/*
 * Gives callers one shared audio engine and passes their calls on to an internal engine, which
 * holds the sources, the emitters and the driver. Most calls fetch that internal engine through
 * Internal, which reports a missing one, and then go to its source manager, its emitter manager or
 * the engine itself; calls on a single emitter often go through OnEmitter. The thread mode must be
 * chosen before Initialize, which reads it to pick the driver and to decide whether two worker
 * threads run the source and emitter passes. In manual mode the caller runs the same passes
 * through Update, and the threaded modes refuse those calls.
 */
#include "corva/CorvaEngine.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/CorvaTime.h"
#include "corva/EmitterObj.h"

namespace corva {

CorvaEngine* CorvaEngine::s_corvaEngine = nullptr;
// Static, yet set by the constructor and deleted by the destructor, so its life follows the one
// engine that GetCorvaEngine makes.
CorvaEngineInternal* CorvaEngine::m_internal = nullptr;
// Threaded unless SetThreadMode says otherwise before Initialize.
CorvaThread::E_MODE CorvaEngine::s_threadMode = CorvaThread::EM_THREADED;

namespace {

// Guards the s_corvaEngine pointer while it is made or detached, not the calls made on the engine
// afterwards.
Mutex s_engineLock;

} // namespace

// Creates the engine on the first call. The lock is held through construction, so two threads that
// both arrive first get the same object. The constructor takes the internal engine's instance lock
// while this one is held, so code under that lock must not call back here.
CorvaEngine* CorvaEngine::GetCorvaEngine() {
    MutexLock hold(s_engineLock);
    if (!s_corvaEngine) {
        s_corvaEngine = CorvaNew<CorvaEngine>();
        // A failed creation is reported, and the null pointer is still returned if the report
        // comes back. The next call then tries again.
        if (!s_corvaEngine)
            CorvaAssertFailed("GetCorvaEngine", __LINE__, "CorvaEngine creation failed\n\n");
    }
    return s_corvaEngine;
}

// Detaches the pointer under the lock but deletes outside it. The destructor joins the worker
// threads, and joining with the lock held would hang if a worker were waiting for that same lock.
void CorvaEngine::DestroyCorvaEngine() {
    CorvaEngine* engine = nullptr;
    {
        MutexLock hold(s_engineLock);
        engine = s_corvaEngine;
        s_corvaEngine = nullptr;
    }
    CorvaDelete(engine);
}

// Initialize reads this once to pick the driver and the threads. A later change starts or stops no
// thread; it only changes whether the manual update calls are accepted.
void CorvaEngine::SetThreadMode(CorvaThread::E_MODE mode) { s_threadMode = mode; }

// Can leave m_internal null when the internal engine could not be built; the methods here check
// for that.
CorvaEngine::CorvaEngine() { m_internal = CorvaEngineInternal::GetCorvaEngineInternal(); }

// The order matters: the worker passes use m_internal, so the threads must be gone before it is
// deleted. The console goes last, after the internal engine's destructor, which may still report
// data that was not released.
CorvaEngine::~CorvaEngine() {
    Shutdown();
    if (m_internal) {
        CorvaDelete(m_internal);
        m_internal = nullptr;
    }
    Console::DestroyInstance();
}

// Common gate for the public calls. The caller passes its own name because the line number in the
// report is the one in this method and would not tell which call failed. Callers must still test
// the result, since null comes back if the report returns.
CorvaEngineInternal* CorvaEngine::Internal(const char* operation) {
    if (m_internal)
        return m_internal;
    CorvaAssertFailed(operation, __LINE__, "CorvaInternal doesn't exist\n\n");
    return m_internal;
}

// Runs f on the emitter behind the handle, through the emitter manager's Apply. The getters below
// let f write into their own local variables, so they depend on Apply running f before it returns,
// not later. When f does not run, the getter's starting value is what the caller receives.
template <class F>
void CorvaEngine::OnEmitter(const char* operation, EmitterHandle& handle, F&& f) {
    if (CorvaEngineInternal* internal = Internal(operation))
        internal->Emitters().Apply(handle, f);
}

// Brings the engine up in a fixed order: mode, driver, library types, clock, then threads.
void CorvaEngine::Initialize() {
    CorvaEngineInternal* internal = Internal("Initialize");
    if (!internal)
        return;
    // Must come before the internal Initialize, which reads the mode to choose between the manual
    // and the platform driver.
    internal->SetDriverMode(s_threadMode);
    internal->Initialize();
    // Done before the threads exist, so the source pass does not run while the library's own types
    // are still being registered.
    internal->Sources()->RegisterLibraryTypes();
    // Starts the clock here, so the first threaded pass does not count the time before
    // initialization.
    m_lastEmitterPass = _GetTime();
    // Manual mode makes no threads; the caller drives the engine with Update and StepOutput.
    if (s_threadMode == CorvaThread::EM_MANUAL)
        return;
    // The threads come last because their callbacks use what was set up above. The cast picks the
    // static overload taking two pointers, since the member function has the same name; the engine
    // travels as the first pointer.
    m_emitterThread = CorvaNew<CorvaThread>(static_cast<CorvaThread::Callback>(&CorvaEngine::UpdateEmittersThreaded), this, nullptr,
                                            "CorvaEngine::UpdateEmitters");
    m_sourcesThread = CorvaNew<CorvaThread>(static_cast<CorvaThread::Callback>(&CorvaEngine::UpdateSourcesThreaded), this, nullptr,
                                            "CorvaEngine::UpdateSources");
}

// Called by the destructor as well, so the pointers are cleared to keep a second call from
// deleting the same thread twice. The internal engine stays alive here, and sources and emitters
// are not released.
void CorvaEngine::Shutdown() {
    CorvaDelete(m_emitterThread); // stops and joins
    m_emitterThread = nullptr;
    CorvaDelete(m_sourcesThread);
    m_sourcesThread = nullptr;
}

// Suspend and resume skip the missing-engine report and simply do nothing without an internal
// engine. The internal engine counts the calls, so each suspend needs its own resume.
void CorvaEngine::SuspendEngine() {
    if (m_internal)
        m_internal->Suspend();
}

void CorvaEngine::ResumeEngine() {
    if (m_internal)
        m_internal->Resume();
}

// With no internal engine the answer is true, as nothing can be running.
bool CorvaEngine::IsEngineSuspended() { return m_internal ? m_internal->IsSuspended() : true; }

// One emitter pass on the worker thread, which measures its own time step. m_lastEmitterPass is
// written by Initialize before the thread exists and by this method afterwards.
void CorvaEngine::UpdateEmittersThreaded() {
    CorvaEngineInternal* internal = Internal("UpdateEmittersThreaded");
    if (!internal)
        return;
    const double now = _GetTime();
    // The step needs no check here, because the internal pass turns a negative step or a NaN into
    // 0 and cuts a long one to its maximum.
    const double dt = GetTimeDT(m_lastEmitterPass, now);
    // Moves forward even while the engine is suspended, since the internal pass returns early only
    // after this point. The first pass after a resume therefore does not count the whole
    // suspension.
    if (now > m_lastEmitterPass)
        m_lastEmitterPass = now; // a clock that steps back keeps the later time
    internal->UpdateEmitters(static_cast<float>(dt));
}

void CorvaEngine::UpdateSourcesThreaded() {
    if (CorvaEngineInternal* internal = Internal("UpdateSourcesThreaded"))
        internal->UpdateSources();
}

// Both passes on one thread, sources before emitters, in the same order as the manual Update.
void CorvaEngine::UpdateThreaded() {
    UpdateSourcesThreaded();
    UpdateEmittersThreaded();
}

// Entry point in the shape CorvaThread expects: the first pointer is the engine given in
// Initialize, the second is unused. It must stay static, because a member function cannot be
// passed as a plain callback.
void CorvaEngine::UpdateEmittersThreaded(void* engine, void*) {
    if (engine)
        static_cast<CorvaEngine*>(engine)->UpdateEmittersThreaded();
}

void CorvaEngine::UpdateSourcesThreaded(void* engine, void*) {
    if (engine)
        static_cast<CorvaEngine*>(engine)->UpdateSourcesThreaded();
}

void CorvaEngine::UpdateThreaded(void* engine, void*) {
    if (engine)
        static_cast<CorvaEngine*>(engine)->UpdateThreaded();
}

// One manual step. Sources go first, so the emitter pass that follows sees whatever the source
// pass has just changed.
void CorvaEngine::Update(float dt) {
    // In the threaded modes the workers already run these passes, and a call from outside would
    // run a second pass beside them. The call is logged and dropped.
    if (s_threadMode != CorvaThread::EM_MANUAL) {
        CorvaLog(1, "%s cannot be call when threading is enabled\n", "Update");
        return;
    }
    UpdateSources();
    UpdateEmitters(dt);
}

// Unlike the threaded version, the time step comes from the caller. The internal pass still limits
// it, so a step of 0.5 s moves the fades by 0.1 s only.
void CorvaEngine::UpdateEmitters(float dt) {
    if (s_threadMode != CorvaThread::EM_MANUAL) {
        CorvaLog(1, "%s cannot be call when threading is enabled\n", "UpdateEmitters");
        return;
    }
    if (CorvaEngineInternal* internal = Internal("UpdateEmitters"))
        internal->UpdateEmitters(dt);
}

// Can be called apart from UpdateEmitters when the caller wants its own rhythm for the two passes.
void CorvaEngine::UpdateSources() {
    if (s_threadMode != CorvaThread::EM_MANUAL) {
        CorvaLog(1, "%s cannot be call when threading is enabled\n", "UpdateSources");
        return;
    }
    if (CorvaEngineInternal* internal = Internal("UpdateSources"))
        internal->UpdateSources();
}

// True only when a manual driver exists and its own step returns true. In a threaded mode there is
// no manual driver, so the answer is false and nothing is reported.
bool CorvaEngine::StepOutput() { return m_internal && m_internal->StepOutput(); }

// --- Data sources ---

DataHandle CorvaEngine::LoadDataSource(int streamType, void* streamParams, int decoderType, void* decoderParams,
                                       int group) {
    // If the internal engine is missing, the caller gets a default handle instead of a loaded one,
    // as with the other calls here that return a handle.
    CorvaEngineInternal* internal = Internal("LoadDataSource");
    return internal ? internal->Sources()->LoadDataSource(streamType, streamParams, decoderType, decoderParams, group)
                    : DataHandle();
}

DataHandle CorvaEngine::LoadDataSourceAsync(int streamType, void* streamParams, int decoderType,
                                            void* decoderParams, int group, CorvaSourceLoadingFlags flags) {
    // Same route as LoadDataSource, with the loading flags added. IsReady on the returned handle
    // is the call to ask about progress.
    CorvaEngineInternal* internal = Internal("LoadDataSourceAsync");
    return internal ? internal->Sources()->LoadDataSourceAsync(streamType, streamParams, decoderType, decoderParams,
                                                               group, flags)
                    : DataHandle();
}

DataHandle CorvaEngine::ConvertToRawSource(DataHandle& handle) {
    // Returns a handle of its own, so the caller should go on with the result and not assume that
    // the handle passed in has changed.
    CorvaEngineInternal* internal = Internal("ConvertToRawSource");
    return internal ? internal->Sources()->ConvertToRawSource(handle) : DataHandle();
}

DataHandle CorvaEngine::ConvertToRamBufferSource(DataHandle& handle) {
    CorvaEngineInternal* internal = Internal("ConvertToRamBufferSource");
    return internal ? internal->Sources()->ConvertToRamBufferSource(handle) : DataHandle();
}

void CorvaEngine::ReleaseDatasource(DataHandle& handle) {
    if (CorvaEngineInternal* internal = Internal("ReleaseDatasource"))
        internal->Sources()->ReleaseDatasource(handle);
}

// Releases by group instead of by handle: the argument is a bit mask and not a group number.
void CorvaEngine::ReleaseDatasource(unsigned groupMask) {
    if (CorvaEngineInternal* internal = Internal("ReleaseDatasource"))
        internal->Sources()->ReleaseDatasource(static_cast<uint32_t>(groupMask));
}

// A missing internal engine is reported and then answered with false, so no handle counts as valid
// without one.
bool CorvaEngine::IsValid(DataHandle& handle) {
    CorvaEngineInternal* internal = Internal("IsValid");
    return internal && internal->Sources()->IsValid(handle);
}

bool CorvaEngine::IsReady(DataHandle& handle) {
    CorvaEngineInternal* internal = Internal("IsReady");
    return internal && internal->Sources()->IsReady(handle);
}

// 0 is also the answer when the internal engine is missing, so it does not prove that the source
// is empty.
float CorvaEngine::GetDuration(DataHandle& handle) {
    CorvaEngineInternal* internal = Internal("GetDuration");
    return internal ? internal->Sources()->GetDuration(handle) : 0.0f;
}

// -1 stands for a missing internal engine.
int CorvaEngine::GetUid(DataHandle& handle) {
    CorvaEngineInternal* internal = Internal("GetUid");
    return internal ? internal->Sources()->GetUid(handle) : -1;
}

void CorvaEngine::SetUid(DataHandle& handle, int uid) {
    if (CorvaEngineInternal* internal = Internal("SetUid"))
        internal->Sources()->SetUid(handle, uid);
}

void CorvaEngine::SetPriorityBankId(DataHandle& handle, int bank) {
    if (CorvaEngineInternal* internal = Internal("SetPriorityBankId"))
        internal->Sources()->SetPriorityBankId(handle, bank);
}

DataHandleUserData CorvaEngine::GetUserData(DataHandle& handle) {
    CorvaEngineInternal* internal = Internal("GetUserData");
    return internal ? internal->Sources()->GetUserData(handle) : DataHandleUserData();
}

void CorvaEngine::SetUserData(DataHandle& handle, DataHandleUserData& data) {
    if (CorvaEngineInternal* internal = Internal("SetUserData"))
        internal->Sources()->SetUserData(handle, data);
}

// The caller owns the array and gives its size in count. The result is how many entries were
// filled, and a result equal to count may mean that there are more.
int CorvaEngine::GetAllDataSources(DataHandle* array, int count) {
    CorvaEngineInternal* internal = Internal("GetAllDataSources");
    return internal ? internal->Sources()->GetAllDataSources(array, count) : 0;
}

// Takes a data handle but asks the emitter manager, because that is where the emitters of a source
// are listed.
int CorvaEngine::GetEmitterHandles(DataHandle& handle, EmitterHandle* array, int count) {
    CorvaEngineInternal* internal = Internal("GetEmitterHandles");
    return internal ? internal->Emitters().GetEmitterHandles(handle, array, count) : 0;
}

// --- Emitters ---

EmitterHandle CorvaEngine::CreateEmitter(DataHandle& handle, int priority, void* driverParams) {
    CorvaEngineInternal* internal = Internal("CreateEmitter");
    return internal ? internal->Emitters().CreateEmitter(handle, priority, driverParams) : EmitterHandle();
}

EmitterHandle CorvaEngine::CreateEmitterAsync(DataHandle& handle, int priority, void* driverParams) {
    CorvaEngineInternal* internal = Internal("CreateEmitterAsync");
    return internal ? internal->Emitters().CreateEmitterAsync(handle, priority, driverParams) : EmitterHandle();
}

// Goes to the manager's own KillEmitter and not through OnEmitter, so that the manager decides how
// the emitter is removed.
void CorvaEngine::KillEmitter(EmitterHandle& handle) {
    if (CorvaEngineInternal* internal = Internal("KillEmitter"))
        internal->Emitters().KillEmitter(handle);
}

DataHandle CorvaEngine::GetData(EmitterHandle& handle) {
    CorvaEngineInternal* internal = Internal("GetData");
    return internal ? internal->Emitters().GetData(handle) : DataHandle();
}

// Play and Stop are calls on the manager, while Pause and Resume below act on the emitter itself.
// Keep the split when changing one of them, since only the first pair passes through the manager's
// own logic.
void CorvaEngine::Play(EmitterHandle& handle, bool loop, float fade) {
    if (CorvaEngineInternal* internal = Internal("Play"))
        internal->Emitters().Play(handle, loop, fade);
}

void CorvaEngine::Stop(EmitterHandle& handle, float fade) {
    if (CorvaEngineInternal* internal = Internal("Stop"))
        internal->Emitters().Stop(handle, fade);
}

// The fade is captured by value, like the arguments of the other simple setters, so the lambda
// holds nothing of the caller's.
void CorvaEngine::Pause(EmitterHandle& handle, float fade) {
    OnEmitter("Pause", handle, [fade](EmitterObj& emitter) { emitter.Pause(fade); });
}

void CorvaEngine::Resume(EmitterHandle& handle, float fade) {
    OnEmitter("Resume", handle, [fade](EmitterObj& emitter) { emitter.Resume(fade); });
}

// In the four calls for whole groups, the mask is handed to the manager, which picks the emitters.
void CorvaEngine::PlayAllEmitters(unsigned groupMask, float fade) {
    if (CorvaEngineInternal* internal = Internal("PlayAllEmitters"))
        internal->Emitters().PlayAllEmitters(groupMask, fade);
}

void CorvaEngine::StopAllEmitters(unsigned groupMask, float fade) {
    if (CorvaEngineInternal* internal = Internal("StopAllEmitters"))
        internal->Emitters().StopAllEmitters(groupMask, fade);
}

void CorvaEngine::PauseAllEmitters(unsigned groupMask, float fade) {
    if (CorvaEngineInternal* internal = Internal("PauseAllEmitters"))
        internal->Emitters().PauseAllEmitters(groupMask, fade);
}

void CorvaEngine::ResumeAllEmitters(unsigned groupMask, float fade) {
    if (CorvaEngineInternal* internal = Internal("ResumeAllEmitters"))
        internal->Emitters().ResumeAllEmitters(groupMask, fade);
}

void CorvaEngine::SetGain(EmitterHandle& handle, float gain, float fade) {
    OnEmitter("SetGain", handle, [=](EmitterObj& emitter) { emitter.SetGain(gain, fade); });
}

// Returns the emitter's own gain, without the master or group gain. It is 0 when the handle leads
// to no emitter, which looks the same as a silent one.
float CorvaEngine::GetGain(EmitterHandle& handle) {
    float gain = 0.0f;
    OnEmitter("GetGain", handle, [&](EmitterObj& emitter) { gain = emitter.GetGain(); });
    return gain;
}

void CorvaEngine::SetPitch(EmitterHandle& handle, float pitch, float fade) {
    OnEmitter("SetPitch", handle, [=](EmitterObj& emitter) { emitter.SetPitch(pitch, fade); });
}

// Takes the numeric id of an emitter instead of a handle, so it uses ApplyById and not OnEmitter.
void CorvaEngine::SetPitch(unsigned emitterId, float pitch, float fade) {
    if (CorvaEngineInternal* internal = Internal("SetPitch"))
        internal->Emitters().ApplyById(emitterId, [=](EmitterObj& emitter) { emitter.SetPitch(pitch, fade); });
}

// 0 is the answer when no emitter was reached.
float CorvaEngine::GetPitch(EmitterHandle& handle) {
    float pitch = 0.0f;
    OnEmitter("GetPitch", handle, [&](EmitterObj& emitter) { pitch = emitter.GetPitch(); });
    return pitch;
}

void CorvaEngine::SetLoop(EmitterHandle& handle, bool loop) {
    OnEmitter("SetLoop", handle, [loop](EmitterObj& emitter) { emitter.SetLoop(loop); });
}

void CorvaEngine::SetAutoKillAfterDone(EmitterHandle& handle, bool autoKill) {
    OnEmitter("SetAutoKillAfterDone", handle, [autoKill](EmitterObj& emitter) { emitter.SetAutoKillAfterDone(autoKill); });
}

// Setting the group goes through the manager, while GetGroup reads the emitter directly. The group
// number also selects which gain the emitter pass applies.
void CorvaEngine::SetGroup(EmitterHandle& handle, int group) {
    if (CorvaEngineInternal* internal = Internal("SetGroup"))
        internal->Emitters().SetGroup(handle, group);
}

// Group 0 is a real group and also the answer for a handle without an emitter; use IsValid to tell
// them apart.
int CorvaEngine::GetGroup(EmitterHandle& handle) {
    int group = 0;
    OnEmitter("GetGroup", handle, [&](EmitterObj& emitter) { group = emitter.GetGroup(); });
    return group;
}

void CorvaEngine::SetPlayCursor(EmitterHandle& handle, float seconds) {
    OnEmitter("SetPlayCursor", handle, [seconds](EmitterObj& emitter) { emitter.SetPlayCursor(seconds); });
}

float CorvaEngine::GetPlayCursor(EmitterHandle& handle) {
    float seconds = 0.0f;
    OnEmitter("GetPlayCursor", handle, [&](EmitterObj& emitter) { seconds = emitter.GetPlayCursor(); });
    return seconds;
}

// 0 is the answer when the handle leads to no emitter.
int CorvaEngine::GetStatus(EmitterHandle& handle) {
    int status = 0;
    OnEmitter("GetStatus", handle, [&](EmitterObj& emitter) { status = emitter.GetStatus(); });
    return status;
}

// Starts from true, unlike the queries below: an emitter that no longer exists counts as done. A
// caller that waits for IsDone therefore does not wait forever on an emitter that was already
// removed.
bool CorvaEngine::IsDone(EmitterHandle& handle) {
    bool done = true;
    OnEmitter("IsDone", handle, [&](EmitterObj& emitter) { done = emitter.IsDone(); });
    return done;
}

bool CorvaEngine::IsPlaying(EmitterHandle& handle) {
    bool playing = false;
    OnEmitter("IsPlaying", handle, [&](EmitterObj& emitter) { playing = emitter.IsPlaying(); });
    return playing;
}

// Starts from false, so a removed emitter is not alive, in step with IsDone answering true for it.
bool CorvaEngine::IsAlive(EmitterHandle& handle) {
    bool alive = false;
    OnEmitter("IsAlive", handle, [&](EmitterObj& emitter) { alive = emitter.IsAlive(); });
    return alive;
}

// Asks the manager about the handle and does not touch an emitter, unlike IsAlive and IsReady.
bool CorvaEngine::IsValid(EmitterHandle& handle) {
    CorvaEngineInternal* internal = Internal("IsValid");
    return internal && internal->Emitters().IsValid(handle);
}

bool CorvaEngine::IsReady(EmitterHandle& handle) {
    bool ready = false;
    OnEmitter("IsReady", handle, [&](EmitterObj& emitter) { ready = emitter.IsReady(); });
    return ready;
}

// Default user data comes back when no emitter is reached.
EmitterHandleUserData CorvaEngine::GetUserData(EmitterHandle& handle) {
    EmitterHandleUserData data;
    OnEmitter("GetUserData", handle, [&](EmitterObj& emitter) { data = emitter.GetUserData(); });
    return data;
}

void CorvaEngine::SetUserData(EmitterHandle& handle, EmitterHandleUserData& data) {
    OnEmitter("SetUserData", handle, [&](EmitterObj& emitter) { emitter.SetUserData(data); });
}

int CorvaEngine::GetAllEmitters(EmitterHandle* array, int count) {
    CorvaEngineInternal* internal = Internal("GetAllEmitters");
    return internal ? internal->Emitters().GetAllEmitters(array, count) : 0;
}

// The lambda captures the pointer and not the text, so the string must stay valid until the call
// returns.
void CorvaEngine::SetInteractiveMusicState(EmitterHandle& handle, const char* state) {
    // Only native music has states, and the library has no native decoder:
    // an emitter of any other source ignores the request.
    OnEmitter("SetInteractiveMusicState", handle, [state](EmitterObj& emitter) {
        if (emitter.GetDecoderType() == EmitterObj::NATIVE_DECODER_TYPE)
            emitter.SetInteractiveMusicStateChange(state);
    });
}

void CorvaEngine::SetDSPEmitterParameter(EmitterHandle& handle, int id, void* value) {
    OnEmitter("SetDSPEmitterParameter", handle, [=](EmitterObj& emitter) { emitter.SetDSPParameter(id, value); });
}

void CorvaEngine::Set3DEmitterParameteri(EmitterHandle& handle, int id, int value) {
    OnEmitter("Set3DEmitterParameteri", handle, [=](EmitterObj& emitter) { emitter.Set3DParameteri(id, value); });
}

void CorvaEngine::Set3DEmitterParameterf(EmitterHandle& handle, int id, float value) {
    OnEmitter("Set3DEmitterParameterf", handle, [=](EmitterObj& emitter) { emitter.Set3DParameterf(id, value); });
}

// Sets the whole block inside one Apply, so the handle is looked up once and not eight times. The
// first value is an integer and needs the integer setter; the others are floats. A field added to
// the structure must be added here and in Get3DEmitterParameters.
void CorvaEngine::Set3DEmitterParameters(EmitterHandle& handle, const Corva3DEmitterParameters& parameters) {
    OnEmitter("Set3DEmitterParameters", handle, [&](EmitterObj& emitter) {
        emitter.Set3DParameteri(EEP_RELATIVE, parameters.relativeToListener);
        emitter.Set3DParameterf(EEP_MAX_DISTANCE, parameters.maxDistance);
        emitter.Set3DParameterf(EEP_REFERENCE_DISTANCE, parameters.referenceDistance);
        emitter.Set3DParameterf(EEP_ROLLOFF, parameters.rolloffFactor);
        emitter.Set3DParameterf(EEP_INNER_CONE, parameters.innerConeAngle);
        emitter.Set3DParameterf(EEP_OUTER_CONE, parameters.outerConeAngle);
        emitter.Set3DParameterf(EEP_OUTER_CONE_GAIN, parameters.outerConeGain);
        emitter.Set3DParameterf(EEP_SPARE, parameters.spare);
    });
}

// The caller's variable keeps its old value when no emitter is reached, so set it to something
// sensible first. The same holds for the other getters that answer through a reference.
void CorvaEngine::Get3DEmitterParameteri(EmitterHandle& handle, int id, int& value) {
    OnEmitter("Get3DEmitterParameteri", handle, [&](EmitterObj& emitter) { emitter.Get3DParameteri(id, value); });
}

void CorvaEngine::Get3DEmitterParameterf(EmitterHandle& handle, int id, float& value) {
    OnEmitter("Get3DEmitterParameterf", handle, [&](EmitterObj& emitter) { emitter.Get3DParameterf(id, value); });
}

// Mirror of Set3DEmitterParameters, with the same ids and the same split between integer and
// float.
void CorvaEngine::Get3DEmitterParameters(EmitterHandle& handle, Corva3DEmitterParameters& parameters) {
    OnEmitter("Get3DEmitterParameters", handle, [&](EmitterObj& emitter) {
        emitter.Get3DParameteri(EEP_RELATIVE, parameters.relativeToListener);
        emitter.Get3DParameterf(EEP_MAX_DISTANCE, parameters.maxDistance);
        emitter.Get3DParameterf(EEP_REFERENCE_DISTANCE, parameters.referenceDistance);
        emitter.Get3DParameterf(EEP_ROLLOFF, parameters.rolloffFactor);
        emitter.Get3DParameterf(EEP_INNER_CONE, parameters.innerConeAngle);
        emitter.Get3DParameterf(EEP_OUTER_CONE, parameters.outerConeAngle);
        emitter.Get3DParameterf(EEP_OUTER_CONE_GAIN, parameters.outerConeGain);
        emitter.Get3DParameterf(EEP_SPARE, parameters.spare);
    });
}

// Position, velocity and direction share one three-float setter and differ only in the id passed.
void CorvaEngine::Set3DEmitterPosition(EmitterHandle& handle, float x, float y, float z) {
    OnEmitter("Set3DEmitterPosition", handle, [=](EmitterObj& emitter) { emitter.Set3DParameter3f(EEP_POSITION, x, y, z); });
}

void CorvaEngine::Set3DEmitterVelocity(EmitterHandle& handle, float x, float y, float z) {
    OnEmitter("Set3DEmitterVelocity", handle, [=](EmitterObj& emitter) { emitter.Set3DParameter3f(EEP_VELOCITY, x, y, z); });
}

void CorvaEngine::Set3DEmitterDirection(EmitterHandle& handle, float x, float y, float z) {
    OnEmitter("Set3DEmitterDirection", handle,
              [=](EmitterObj& emitter) { emitter.Set3DParameter3f(EEP_DIRECTION, x, y, z); });
}

void CorvaEngine::Get3DEmitterPosition(EmitterHandle& handle, float& x, float& y, float& z) {
    OnEmitter("Get3DEmitterPosition", handle, [&](EmitterObj& emitter) { emitter.Get3DParameter3f(EEP_POSITION, x, y, z); });
}

void CorvaEngine::Get3DEmitterVelocity(EmitterHandle& handle, float& x, float& y, float& z) {
    OnEmitter("Get3DEmitterVelocity", handle, [&](EmitterObj& emitter) { emitter.Get3DParameter3f(EEP_VELOCITY, x, y, z); });
}

void CorvaEngine::Get3DEmitterDirection(EmitterHandle& handle, float& x, float& y, float& z) {
    OnEmitter("Get3DEmitterDirection", handle,
              [&](EmitterObj& emitter) { emitter.Get3DParameter3f(EEP_DIRECTION, x, y, z); });
}

void CorvaEngine::RegisterForEmitterStateChangeNotification(EmitterHandle&, EmitterStateCallback, void*) {}

void CorvaEngine::UnregisterForEmitterStateChangeNotification(EmitterHandle&) {}

// --- Engine-wide values ---

void CorvaEngine::SetMasterGain(float gain, float fade) {
    if (CorvaEngineInternal* internal = Internal("SetMasterGain"))
        internal->SetMasterGain(gain, fade);
}

// Gives the value the gain is heading for, not its current point in a fade.
float CorvaEngine::GetMasterGain() {
    CorvaEngineInternal* internal = Internal("GetMasterGain");
    return internal ? internal->GetMasterGain() : 0.0f;
}

// Bit n of the mask stands for group n, so a mask of 5 sets groups 0 and 2.
void CorvaEngine::SetGroupGain(unsigned groupMask, float gain, float fade) {
    if (CorvaEngineInternal* internal = Internal("SetGroupGain"))
        internal->SetGroupGain(groupMask, gain, fade);
}

// Takes a group number, not a mask as SetGroupGain does: group 2 is asked for with 2 and not with
// 4.
float CorvaEngine::GetGroupGain(int group) {
    CorvaEngineInternal* internal = Internal("GetGroupGain");
    return internal ? internal->GetGroupGain(group) : 0.0f;
}

// The listener values are only stored by this call; the next emitter pass hands them to the
// driver.
void CorvaEngine::Set3DListenerPosition(float x, float y, float z) {
    if (CorvaEngineInternal* internal = Internal("Set3DListenerPosition"))
        internal->Set3DListenerPosition(x, y, z);
}

void CorvaEngine::Set3DListenerVelocity(float x, float y, float z) {
    if (CorvaEngineInternal* internal = Internal("Set3DListenerVelocity"))
        internal->Set3DListenerVelocity(x, y, z);
}

void CorvaEngine::Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz) {
    if (CorvaEngineInternal* internal = Internal("Set3DListenerOrientation"))
        internal->Set3DListenerOrientation(fx, fy, fz, ux, uy, uz);
}

// Reads back what was stored last, even if the driver has not received it yet. The arguments stay
// untouched without an internal engine.
void CorvaEngine::Get3DListenerPosition(float& x, float& y, float& z) {
    if (CorvaEngineInternal* internal = Internal("Get3DListenerPosition"))
        internal->Get3DListenerPosition(x, y, z);
}

void CorvaEngine::Get3DListenerVelocity(float& x, float& y, float& z) {
    if (CorvaEngineInternal* internal = Internal("Get3DListenerVelocity"))
        internal->Get3DListenerVelocity(x, y, z);
}

void CorvaEngine::Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz) {
    if (CorvaEngineInternal* internal = Internal("Get3DListenerOrientation"))
        internal->Get3DListenerOrientation(fx, fy, fz, ux, uy, uz);
}

// The distance model is the integer parameter; the Doppler factor and the speed of sound are
// floats. Using the wrong call for an id changes nothing and is logged.
void CorvaEngine::Set3DGeneralParameteri(int id, int value) {
    if (CorvaEngineInternal* internal = Internal("Set3DGeneralParameteri"))
        internal->Set3DGeneralParameteri(id, value);
}

void CorvaEngine::Set3DGeneralParameterf(int id, float value) {
    if (CorvaEngineInternal* internal = Internal("Set3DGeneralParameterf"))
        internal->Set3DGeneralParameterf(id, value);
}

void CorvaEngine::Set3DGeneralParameter(const Corva3DGeneralParameters& parameters) {
    if (CorvaEngineInternal* internal = Internal("Set3DGeneralParameter"))
        internal->Set3DGeneralParameter(parameters);
}

void CorvaEngine::Get3DGeneralParameteri(int id, int& value) {
    if (CorvaEngineInternal* internal = Internal("Get3DGeneralParameteri"))
        internal->Get3DGeneralParameteri(id, value);
}

void CorvaEngine::Get3DGeneralParameterf(int id, float& value) {
    if (CorvaEngineInternal* internal = Internal("Get3DGeneralParameterf"))
        internal->Get3DGeneralParameterf(id, value);
}

void CorvaEngine::Get3DGeneralParameter(Corva3DGeneralParameters& parameters) {
    if (CorvaEngineInternal* internal = Internal("Get3DGeneralParameter"))
        internal->Get3DGeneralParameter(parameters);
}

// The banks belong to the emitter manager, since they decide about playing emitters.
void CorvaEngine::SetPriorityBank(int bank, int threshold, int maxPlaybacks, PriorityBankBehavior behavior) {
    if (CorvaEngineInternal* internal = Internal("SetPriorityBank"))
        internal->Emitters().Banks().SetPriorityBank(bank, threshold, maxPlaybacks, behavior);
}

// -1 means that nothing was registered because the internal engine or its source manager is
// missing.
int CorvaEngine::RegisterDecoderType(DataSourceManager::DecoderFactory factory) {
    CorvaEngineInternal* internal = Internal("RegisterDecoderType");
    return internal ? internal->RegisterDecoderType(factory) : -1;
}

int CorvaEngine::RegisterStreamType(DataSourceManager::StreamFactory factory) {
    CorvaEngineInternal* internal = Internal("RegisterStreamType");
    return internal ? internal->RegisterStreamType(factory) : -1;
}

void CorvaEngine::SetOutputMode(CorvaOutputMode mode) {
    if (CorvaEngineInternal* internal = Internal("SetOutputMode"))
        internal->SetOutputMode(mode);
}

// -1 means that there is no internal engine or no driver yet, so ask after Initialize.
int CorvaEngine::GetOutputMode() {
    CorvaEngineInternal* internal = Internal("GetOutputMode");
    return internal ? internal->GetOutputMode() : -1;
}

void CorvaEngine::SetSFXPresetActive(int preset, bool active, float fade) {
    if (CorvaEngineInternal* internal = Internal("SetSFXPresetActive"))
        internal->SetSFXPresetActive(preset, active, fade);
}

void CorvaEngine::SetDynamicBusRouting(char* routing) {
    if (CorvaEngineInternal* internal = Internal("SetDynamicBusRouting"))
        internal->SetDynamicBusRouting(routing);
}

void CorvaEngine::SetStaticBusRouting(char* routing) {
    if (CorvaEngineInternal* internal = Internal("SetStaticBusRouting"))
        internal->SetStaticBusRouting(routing);
}

void CorvaEngine::GetDebugInfo(DebugInfo& info) {
    if (CorvaEngineInternal* internal = Internal("GetDebugInfo"))
        internal->GetDebugInfo(info);
}

void CorvaEngine::PrintDebug() {
    if (CorvaEngineInternal* internal = Internal("PrintDebug"))
        internal->PrintDebug();
}

} // namespace corva
