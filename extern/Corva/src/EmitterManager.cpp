/*
 * Creates, plays, stops and destroys emitters, each joining a driver voice to a cursor on a data
 * source. Creation resolves the source under data read access, obtains a voice and files the
 * emitter in the registry, whose handles callers use from then on. UpdateEmitters is the regular
 * pass: it merges new emitters, updates them, then destroys those that should die. Every removal
 * ends in Destroy, which expects the emitter to be out of the registry already. Sources and a
 * driver must be set before creation can succeed; until then it returns an empty handle.
 */
#include "corva/EmitterManager.h"

#include "corva/Console.h"
#include "corva/DataObj.h"
#include "corva/DataSourceManager.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderInterface.h"
#include "corva/DriverInterface.h"
#include "corva/DriverSourceInterface.h"
#include "corva/EmitterObj.h"
#include "corva/StreamInterface.h"

namespace corva {

// Handles are given the address of this pointer, not of the registry, so clearing it when the
// manager goes is seen by every handle still kept.
HandleRegistry* EmitterManager::s_registry = nullptr;

namespace {

// Where the previous manager's ids and stamps stopped, so that a handle kept
// across engines never matches an emitter of a later one.
HandleRegistry::SSequence s_sequence;

// Initial capacity of the dying list, not a limit: push_back grows the list if more emitters die
// in one pass.
enum { DYING_RESERVE = 128 };

// Gives both cursors back to the decoder and stream that made them, or deletes them directly when
// the source or that part of it is gone. A null cursor ends the call at once.
void DestroyCursors(DecoderCursorInterface* cursor, DataObj* source) {
    if (!cursor)
        return;
    // Read before the decoder cursor is destroyed, because it is the only way here to reach the
    // stream cursor.
    StreamCursorInterface* streamCursor = cursor->GetStreamCursor();
    if (source && source->GetDecoder())
        source->GetDecoder()->DestroyCursor(cursor);
    else
        CorvaDelete(cursor);
    if (source && source->GetStream())
        source->GetStream()->DestroyCursor(streamCursor);
    else
        CorvaDelete(streamCursor);
}

} // namespace

EmitterManager::EmitterManager() : m_banks(PriorityBankManager::ENGINE_BANK_COUNT) {
    m_dying.reserve(DYING_RESERVE);
    // Must come before the first insertion, or new emitters could reuse ids of the previous
    // manager.
    m_registry.ContinueSequence(s_sequence);
    s_registry = &m_registry;
}

// Detaching shrinks the container, so each loop takes the first entry anew until none is left.
// Destroy still calls the driver and the sources, so any that are set must outlive the manager.
EmitterManager::~EmitterManager() {
    while (m_registry.Main().Size() > 0)
        Destroy(static_cast<EmitterObj*>(m_registry.Detach(m_registry.Main().begin()->first)), false);
    while (m_registry.New().Size() > 0)
        Destroy(static_cast<EmitterObj*>(m_registry.Detach(m_registry.New().begin()->first)), false);
    m_registry.Clear();
    s_sequence = m_registry.GetSequence();
    // A manager constructed meanwhile has put its own registry here, and that one must stay.
    if (s_registry == &m_registry)
        s_registry = nullptr;
}

// The sources call back through a plain function pointer, with this manager as its user argument,
// when a source with registered emitters is released.
void EmitterManager::SetSources(DataSourceManager* sources) {
    m_sources = sources;
    if (sources)
        sources->SetEmitterKiller(&EmitterManager::SourceReleased, this);
}

// The data read access is held: the source cannot go before it knows its emitter.
EmitterHandle EmitterManager::Admit(EmitterObj* emitter, DataObj* source) {
    // Set before the insertion, so that a group-wide call finding the new emitter already sees the
    // group it inherits from its source.
    emitter->SetGroup(static_cast<int>(source->GetGroup()));
    EmitterHandle handle = m_registry.Insert<EmitterHandle>(emitter, &s_registry);
    source->RegisterEmitter(emitter->GetId());
    return handle;
}

// Makes a further handle for an emitter already registered, using the current stamp of its slot.
// Fill calls it while the containers are held for reading.
EmitterHandle EmitterManager::HandleOf(EmitterObj* emitter) {
    const unsigned slot = emitter->GetStampSlot();
    return EmitterHandle(emitter->GetId(), &s_registry, emitter, m_registry.GetStampCounter(slot), slot);
}

EmitterObj* EmitterManager::GetEmitterObject(EmitterHandle& handle) {
    return static_cast<EmitterObj*>(m_registry.Resolve(handle));
}

bool EmitterManager::IsValid(EmitterHandle& handle) { return m_registry.IsValid(handle); }

namespace {

// Returns a source only if it resolves, is ready and has both stream and decoder. The caller must
// hold data read access for as long as it uses the pointer.
DataObj* ReadySource(DataSourceManager* sources, DataHandle& handle) {
    DataObj* source = sources->GetDataObject(handle);
    if (!source) {
        CorvaLog(3, "%s\n", "Could not get a data source, cannot create emitter");
        return nullptr;
    }
    if (!source->IsReady()) {
        CorvaLog(3, "%s\n", "Data source not ready yet, cannot create emitter");
        return nullptr;
    }
    if (!source->GetStream() || !source->GetDecoder())
        return nullptr;
    return source;
}

} // namespace

// Builds everything at once: stream cursor, decoder cursor on top of it, voice, then emitter. Each
// failure gives back what was made before it and returns an empty handle.
EmitterHandle EmitterManager::CreateEmitter(DataHandle& sourceHandle, int priority, void* driverParams) {
    if (!m_sources)
        return EmitterHandle();
    ReadAccessHold hold(m_sources->DataAccess());
    DataObj* source = ReadySource(m_sources, sourceHandle);
    if (!source)
        return EmitterHandle();
    StreamCursorInterface* streamCursor = source->GetStream()->CreateNewCursor();
    if (!streamCursor)
        return EmitterHandle();
    DecoderCursorInterface* cursor = source->GetDecoder()->CreateNewCursor(streamCursor);
    if (!cursor) {
        source->GetStream()->DestroyCursor(streamCursor);
        return EmitterHandle();
    }
    TrackParams params = cursor->GetTrackParams();
    DriverSourceInterface* voice = nullptr;
    if (params.numChannels >= 1 && m_driver)
        voice = m_driver->CreateDriverSource(&params, driverParams, priority);
    // Without a voice the size stays 0, so no emitter is made and the shared clean-up below
    // handles that case too.
    const int size = voice ? EmitterObj::ComputeBufferSize(*voice, *cursor, true) : 0;
    EmitterObj* emitter = nullptr;
    if (size > 0)
        emitter = CorvaNew<EmitterObj>(priority, source->GetPriorityBankId(), size, voice, cursor, source, sourceHandle);
    // Reached with no voice, a zero buffer size or a failed allocation. A voice exists only if
    // m_driver was set, so the driver needs no further check.
    if (!emitter) {
        DestroyCursors(cursor, source);
        if (voice)
            m_driver->DestroyDriverSource(voice);
        return EmitterHandle();
    }
    return Admit(emitter, source);
}

// Makes only the voice here; the cursors and buffers follow in EmitterObj::LoadAsync on the first
// update. The track parameters therefore come from the source itself, and a failure has just the
// voice to give back.
EmitterHandle EmitterManager::CreateEmitterAsync(DataHandle& sourceHandle, int priority, void* driverParams) {
    if (!m_sources)
        return EmitterHandle();
    ReadAccessHold hold(m_sources->DataAccess());
    DataObj* source = ReadySource(m_sources, sourceHandle);
    if (!source)
        return EmitterHandle();
    TrackParams params = source->GetTrackParams();
    if (params.numChannels < 1 || !m_driver)
        return EmitterHandle();
    DriverSourceInterface* voice = m_driver->CreateDriverSource(&params, driverParams, priority);
    if (!voice)
        return EmitterHandle();
    EmitterObj* emitter = CorvaNew<EmitterObj>(priority, source->GetPriorityBankId(), voice, source, sourceHandle);
    if (!emitter) {
        m_driver->DestroyDriverSource(voice);
        return EmitterHandle();
    }
    return Admit(emitter, source);
}

void EmitterManager::KillEmitter(EmitterHandle& handle) {
    EmitterObj* emitter = nullptr;
    {
        // Resolving and detaching share one write hold, so no other thread can detach the emitter
        // in between. Destroy runs after the hold has ended and ignores null, which covers a stale
        // handle.
        WriteAccessHold hold(m_registry.MainAccess());
        EmitterObj* found = static_cast<EmitterObj*>(m_registry.Resolve(handle));
        if (found)
            emitter = static_cast<EmitterObj*>(m_registry.DetachHeld(found->GetId()));
    }
    Destroy(emitter, false);
}

// Takes an emitter already detached: Destroy deletes it without touching the registry, which would
// otherwise keep a dangling entry.
void EmitterManager::KillEmitter(EmitterObj* emitter) { Destroy(emitter, false); }

void EmitterManager::SourceReleased(void* manager, int64_t emitterId) {
    EmitterManager* self = static_cast<EmitterManager*>(manager);
    EmitterObj* emitter = static_cast<EmitterObj*>(self->m_registry.Detach(emitterId));
    self->Destroy(emitter, true);
}

// A source being released is out of its containers but alive until its
// emitters are gone, so its decoder and stream can take the cursors back.
// Otherwise the source is used only while it still resolves: a source that
// the sources pass took out meanwhile gets its cursors back directly.
void EmitterManager::Destroy(EmitterObj* emitter, bool sourceReleasing) {
    if (!emitter)
        return;
    CorvaLog(5, "Killing Emitter %lld\n", static_cast<long long>(emitter->GetId()));
    // The bank holds a plain pointer, so the emitter has to leave it before being deleted.
    if (emitter->IsInBank())
        m_banks.RemoveEmitter(emitter->GetPriorityBankId(), emitter);
    emitter->SetInBank(false);
    if (emitter->GetDriverSource() && m_driver)
        m_driver->DestroyDriverSource(emitter->GetDriverSource());
    // Must precede TakeCursor: CleanUp asks the cursor whether the ring buffers belong to the
    // emitter, and with the cursor gone it would leave them allocated.
    emitter->CleanUp();
    DecoderCursorInterface* cursor = emitter->TakeCursor();
    if (sourceReleasing) {
        // The handle may no longer resolve at this point, so the source is reached through the
        // emitter's own pointer.
        DestroyCursors(cursor, emitter->GetDataSource());
    } else if (m_sources) {
        // Held for this block only, so it is released before the deletion below drops the source
        // handle.
        ReadAccessHold hold(m_sources->DataAccess());
        DataObj* source = m_sources->GetDataObject(emitter->SourceHandle());
        DestroyCursors(cursor, source);
        if (source)
            source->UnregisterEmitter(emitter->GetId());
    } else {
        DestroyCursors(cursor, nullptr);
    }
    CorvaDelete(emitter); // drops its source handle, which queues the source
}

// Leaves the bank and asks to join again, so an emitter is never entered twice and the bank
// decides afresh on every start.
void EmitterManager::StartEmitter(EmitterObj& emitter, bool loop, float fade) {
    if (emitter.IsInBank()) {
        m_banks.RemoveEmitter(emitter.GetPriorityBankId(), &emitter);
        emitter.SetInBank(false);
    }
    if (!m_banks.AddEmitter(emitter.GetPriorityBankId(), &emitter)) {
        emitter.SetInBank(false);
        emitter.Stop(0.0f); // refused: stopped, and removed once unreferenced
        return;
    }
    // Asked before Play, which sets the very request that IsPlaying reports; afterwards every
    // start would look like a restart.
    if (emitter.IsPlaying())
        emitter.Reset(); // a second Play restarts from the beginning
    emitter.Play(fade);
    emitter.SetLoop(loop);
    emitter.SetInBank(true);
}

// Gives up the bank place at once, even though a fade-out may still be heard for a while.
void EmitterManager::StopEmitter(EmitterObj& emitter, float fade) {
    if (emitter.IsInBank())
        m_banks.RemoveEmitter(emitter.GetPriorityBankId(), &emitter);
    emitter.SetInBank(false);
    emitter.Stop(fade);
}

void EmitterManager::Play(EmitterHandle& handle, bool loop, float fade) {
    Apply(handle, [&](EmitterObj& emitter) { StartEmitter(emitter, loop, fade); });
}

void EmitterManager::Stop(EmitterHandle& handle, float fade) {
    Apply(handle, [&](EmitterObj& emitter) { StopEmitter(emitter, fade); });
}

template <class F>
void EmitterManager::ForGroup(uint32_t groupMask, F&& f) {
    // Bit n of the mask selects group n, so mask 5 reaches groups 0 and 2. Emitters not yet merged
    // are included. The function runs with both containers held for reading, so it must not insert
    // or detach.
    ReadAccessHold hold(m_registry.MainAccess());
    ReadAccessHold holdNew(m_registry.NewAccess());
    for (const HandlableContainer* container : {&m_registry.Main(), &m_registry.New()}) {
        for (const HandlableContainer::Map::value_type& entry : *container) {
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            if (emitter && emitter->IsGroup(groupMask))
                f(*emitter);
        }
    }
}

void EmitterManager::PlayAllEmitters(uint32_t groupMask, float fade) {
    ForGroup(groupMask, [&](EmitterObj& emitter) { StartEmitter(emitter, emitter.GetLoop(), fade); });
}

void EmitterManager::StopAllEmitters(uint32_t groupMask, float fade) {
    ForGroup(groupMask, [&](EmitterObj& emitter) { StopEmitter(emitter, fade); });
}

// Pausing leaves bank membership alone, unlike stopping, so resuming needs no new admission.
void EmitterManager::PauseAllEmitters(uint32_t groupMask, float fade) {
    ForGroup(groupMask, [&](EmitterObj& emitter) { emitter.Pause(fade); });
}

void EmitterManager::ResumeAllEmitters(uint32_t groupMask, float fade) {
    ForGroup(groupMask, [&](EmitterObj& emitter) { emitter.Resume(fade); });
}

void EmitterManager::SetGroup(EmitterHandle& handle, int group) {
    // The range matches the 32 bits of a group mask and the 32 gains read by UpdateEmitters; 32 or
    // -1 becomes 0.
    if (group < 0 || group > 31) {
        CorvaLog(3, "Emitter group Id cannot be %d (needs %d~%d), set to k_nCorvaGroupId_default\n", group, 0, 31);
        group = 0;
    }
    Apply(handle, [group](EmitterObj& emitter) { emitter.SetGroup(group); });
}

DataHandle EmitterManager::GetData(EmitterHandle& handle) {
    DataHandle source;
    Apply(handle, [&](EmitterObj& emitter) { source = emitter.SourceHandle(); });
    return source;
}

// Continues at index filled and returns the new total, so calls can be chained over both
// containers. With count 4 and three found in the first, the second adds at most one, at index 3.
// A null source matches every emitter.
int EmitterManager::Fill(const HandlableContainer& container, DataObj* source, EmitterHandle* array, int count,
                         int filled) {
    for (const HandlableContainer::Map::value_type& entry : container) {
        if (filled >= count)
            break;
        EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
        if (emitter && (!source || emitter->GetDataSource() == source))
            array[filled++] = HandleOf(emitter);
    }
    return filled;
}

int EmitterManager::GetEmitterHandles(DataHandle& sourceHandle, EmitterHandle* array, int count) {
    if (!m_sources || !array || count < 1)
        return 0;
    // Data access is taken before registry access, the order creation also follows.
    ReadAccessHold holdData(m_sources->DataAccess());
    DataObj* source = m_sources->GetDataObject(sourceHandle);
    if (!source)
        return 0;
    ReadAccessHold hold(m_registry.MainAccess());
    ReadAccessHold holdNew(m_registry.NewAccess());
    const int filled = Fill(m_registry.Main(), source, array, count, 0);
    return Fill(m_registry.New(), source, array, count, filled);
}

int EmitterManager::GetAllEmitters(EmitterHandle* array, int count) {
    if (!array || count < 1)
        return 0;
    ReadAccessHold hold(m_registry.MainAccess());
    ReadAccessHold holdNew(m_registry.NewAccess());
    const int filled = Fill(m_registry.Main(), nullptr, array, count, 0);
    return Fill(m_registry.New(), nullptr, array, count, filled);
}

// Updates the emitters, then collects the dying, then removes them. groupGains must hold 32
// values.
void EmitterManager::UpdateEmitters(float dt, const float* groupGains) {
    // Done first, since the loops below walk only the main container; new emitters thus get their
    // first update in this pass.
    m_registry.MergeNew();
    {
        ReadAccessHold hold(m_registry.MainAccess());
        for (const HandlableContainer::Map::value_type& entry : m_registry.Main()) {
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            if (!emitter)
                continue;
            const int group = emitter->GetGroup();
            emitter->SetGainModifier(group >= 0 && group < 32 ? groupGains[group] : 0.0f);
            emitter->Update(dt);
        }
        // Only collects: detaching here would change the map being walked, and only read access is
        // held.
        for (const HandlableContainer::Map::value_type& entry : m_registry.Main()) {
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            if (emitter && emitter->ShouldDie())
                m_dying.push_back(emitter);
        }
        m_banks.Update();
    }
    if (m_dying.empty())
        return;
    WriteAccessHold hold(m_registry.MainAccess());
    while (!m_dying.empty()) {
        EmitterObj* emitter = m_dying.back();
        m_dying.pop_back();
        // DetachHeld, because this thread already has write access to the container.
        Destroy(static_cast<EmitterObj*>(m_registry.DetachHeld(emitter->GetId())), false);
    }
}

// Counts the main container only, so an emitter created since the last pass is not included yet.
void EmitterManager::CountEmitters(int& emitters, int& playing) {
    ReadAccessHold hold(m_registry.MainAccess());
    emitters = static_cast<int>(m_registry.Main().Size());
    playing = 0;
    for (const HandlableContainer::Map::value_type& entry : m_registry.Main())
        if (entry.second && static_cast<EmitterObj*>(entry.second)->IsPlaying())
            ++playing;
}

void EmitterManager::PrintDebug(int64_t sourceId) {
    ReadAccessHold hold(m_registry.MainAccess());
    for (const HandlableContainer::Map::value_type& entry : m_registry.Main()) {
        EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
        if (emitter && emitter->SourceHandle().GetId() == sourceId)
            emitter->PrintDebug();
    }
}

} // namespace corva
