#pragma once

#include "corva/CorvaMemory.h"
#include "corva/Handle.h"
#include "corva/HandleRegistry.h"
#include "corva/PriorityBankManager.h"

#include <cstdint>
#include <vector>

namespace corva {

class DataObj;
class DataSourceManager;
class DriverInterface;
class EmitterObj;

// The engine's side of emitters: creation from a data source, killing,
// reaching an emitter through its handle, starting and stopping through the
// priority banks, the group operations, and the emitter pass's walk.
//
// New emitters wait in the registry's side container until the next pass
// merges them. Removal happens under the main container's write access, with
// the emitter's stamp advanced before it is destroyed, so a handle that
// trusts its cached pointer under read access never reaches a dead emitter.
//
// Every emitter keeps a handle on its data source, so the source cannot go
// while it plays; killing the emitter drops that handle, which queues the
// source for the sources pass. A source released on purpose kills its
// emitters first (SourceReleased, the data-source manager's hook).
//
// Lock orders: data read access, then emitter write access (creation takes
// its id); emitter write access, then data read access (a kill); bank lock,
// then emitter lock; emitter lock, then the voice's lock.
class EmitterManager {
public:
    EmitterManager();
    ~EmitterManager();
    EmitterManager(const EmitterManager&) = delete;
    EmitterManager& operator=(const EmitterManager&) = delete;

    // The engine's driver (null: no emitter can be made) and data sources.
    void SetDriver(DriverInterface* driver) { m_driver = driver; }
    void SetSources(DataSourceManager* sources);

    // Emitters start stopped; the empty handle when the source is unknown or
    // not ready (level 3), has no data, or the driver gives no voice.
    EmitterHandle CreateEmitter(DataHandle& source, int priority, void* driverParams);
    // The cursor and ring are made by the emitter's first pass.
    EmitterHandle CreateEmitterAsync(DataHandle& source, int priority, void* driverParams);
    // At once, without a fade; the emitter's other handles turn stale.
    void KillEmitter(EmitterHandle& handle);
    // Destroys an emitter already taken out of the containers.
    void KillEmitter(EmitterObj* emitter);

    // Start through the emitter's bank (a refused emitter is stopped) and stop.
    void Play(EmitterHandle& handle, bool loop, float fade);
    void Stop(EmitterHandle& handle, float fade);
    void PlayAllEmitters(uint32_t groupMask, float fade);
    void StopAllEmitters(uint32_t groupMask, float fade);
    void PauseAllEmitters(uint32_t groupMask, float fade);
    void ResumeAllEmitters(uint32_t groupMask, float fade);

    // Calls f(EmitterObj&) under read access when the handle names an
    // emitter; false (and no call) for an empty or stale handle.
    template <class F>
    bool Apply(EmitterHandle& handle, F&& f) {
        ReadAccessHold hold(m_registry.MainAccess());
        EmitterObj* emitter = GetEmitterObject(handle);
        if (!emitter)
            return false;
        f(*emitter);
        return true;
    }
    // By id, as the id form of SetPitch needs it.
    template <class F>
    bool ApplyById(int64_t id, F&& f) {
        EmitterHandle handle(id, nullptr, nullptr, 0, 0);
        return Apply(handle, f);
    }
    bool IsValid(EmitterHandle& handle);
    // Outside 0 to 31: level 3 and group 0.
    void SetGroup(EmitterHandle& handle, int group);
    // A handle on the emitter's data source; empty for an unknown emitter.
    DataHandle GetData(EmitterHandle& handle);
    // Emitters of the source, merged ones first, each part in id order.
    int GetEmitterHandles(DataHandle& source, EmitterHandle* array, int count);
    int GetAllEmitters(EmitterHandle* array, int count);

    // The emitter pass after the engine's fades: merges new emitters,
    // updates each with its group's gain (32 entries), removes the ones that
    // should die, and lets the banks drop what no longer plays.
    void UpdateEmitters(float dt, const float* groupGains);

    PriorityBankManager& Banks() { return m_banks; }
    // Merged emitters and how many of them play.
    void CountEmitters(int& emitters, int& playing);
    // Resolution; the caller holds main read access.
    EmitterObj* GetEmitterObject(EmitterHandle& handle);
    AccessController& Access() { return m_registry.MainAccess(); }
    // Writes every merged emitter of the source at level 1.
    void PrintDebug(int64_t sourceId);

private:
    typedef std::vector<EmitterObj*, SAllocator<EmitterObj*>> EmitterList;

    EmitterHandle Admit(EmitterObj* emitter, DataObj* source);
    EmitterHandle HandleOf(EmitterObj* emitter);
    void StartEmitter(EmitterObj& emitter, bool loop, float fade);
    void StopEmitter(EmitterObj& emitter, float fade);
    template <class F>
    void ForGroup(uint32_t groupMask, F&& f);
    int Fill(const HandlableContainer& container, DataObj* source, EmitterHandle* array, int count, int filled);
    void Destroy(EmitterObj* emitter, bool sourceReleasing);
    static void SourceReleased(void* manager, int64_t emitterId);

    HandleRegistry m_registry;
    PriorityBankManager m_banks;
    EmitterList m_dying;
    DriverInterface* m_driver = nullptr;
    DataSourceManager* m_sources = nullptr;

    // The slot every EmitterHandle keeps; cleared with the manager.
    static HandleRegistry* s_registry;
};

} // namespace corva
