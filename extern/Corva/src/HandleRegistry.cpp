/*
 * Resolves handles to objects by id and counts their references. New objects wait in m_new until
 * MergeNew moves them to m_main. Stamp counters let a handle use its cached pointer without a
 * lookup: detaching an object raises its slot's counter, so older stamps no longer match. Where
 * locks nest, the order is main access, new access, sequence lock.
 */
#include "corva/HandleRegistry.h"

namespace corva {

void HandleRegistry::SetReleaseHook(ReleaseHook hook, void* context) {
    m_releaseHook = hook;
    m_releaseContext = context;
}

// Admission takes no main access at all: its id and stamp come from the
// sequence lock and the object waits in the new-object container. A pass that
// holds main read access for a whole decode (the sources loader, the emitter
// walk) therefore never holds up a load or an emitter made meanwhile.
HandleRegistry::Stamp HandleRegistry::Admit(Handlable* object, AdmitHook hook, void* context) {
    Stamp stamp;
    {
        MutexLock hold(m_sequenceLock);
        stamp.id = m_main.GetFreeHandleId();
        stamp.slot = m_nextSlot;
        stamp.value = m_stamps[stamp.slot];
        m_nextSlot = (m_nextSlot + 1) % STAMP_SLOTS;
    }
    // The id has to be set before Add, which files the object under GetId().
    object->SetId(stamp.id);
    object->SetStampSlot(stamp.slot);
    object->Retain(); // the first handle's, adopted by it
    m_newAccess.GetWriteAccess();
    m_new.Add(object);
    if (hook)
        hook(context, object);
    m_newAccess.ReleaseWriteAccess();
    return stamp;
}

int64_t HandleRegistry::GetFreeId() {
    MutexLock hold(m_sequenceLock);
    return m_main.GetFreeHandleId();
}

HandleRegistry::SSequence HandleRegistry::GetSequence() {
    SSequence sequence;
    MutexLock hold(m_sequenceLock);
    sequence.nextId = m_main.PeekFreeHandleId();
    for (unsigned slot = 0; slot < STAMP_SLOTS; ++slot)
        sequence.stamps[slot] = m_stamps[slot];
    return sequence;
}

// Carries ids and counters on from a saved sequence. Counters that started over could match a
// stamp an old handle still holds, and its cached pointer would pass as current.
void HandleRegistry::ContinueSequence(const SSequence& sequence) {
    MutexLock hold(m_sequenceLock);
    m_main.SetFreeHandleId(sequence.nextId);
    for (unsigned slot = 0; slot < STAMP_SLOTS; ++slot)
        m_stamps[slot] = sequence.stamps[slot];
}

unsigned HandleRegistry::GetStampCounter(unsigned slot) {
    MutexLock hold(m_sequenceLock);
    return m_stamps[slot % STAMP_SLOTS];
}

// Call with main access held: MergeNew needs main write access, so no object can move from m_new
// to m_main between the two lookups and be missed.
Handlable* HandleRegistry::Resolve(Handle& handle) {
    if (handle.GetId() < 0)
        return nullptr;
    unsigned value = 0;
    unsigned slot = 0;
    handle.GetTimeStamp(value, slot);
    // A handle stamped 3 uses its cached pointer while its slot's counter is still 3; once a
    // detach makes that 4, the id is looked up.
    if (handle.GetObjectPointer() && value == GetStampCounter(slot))
        return handle.GetObjectPointer();
    Handlable* object = m_main.Find(handle.GetId());
    if (!object) {
        m_newAccess.GetReadAccess();
        object = m_new.Find(handle.GetId());
        m_newAccess.ReleaseReadAccess();
    }
    if (!object)
        return nullptr;
    // When only a neighbour in the slot was detached, the fresh stamp makes the cached pointer
    // usable again.
    handle.SetTimeStamp(GetStampCounter(object->GetStampSlot()), object->GetStampSlot());
    return object;
}

bool HandleRegistry::IsValid(Handle& handle) {
    m_mainAccess.GetReadAccess();
    const bool found = Resolve(handle) != nullptr;
    m_mainAccess.ReleaseReadAccess();
    return found;
}

void HandleRegistry::IncreaseRefCount(Handle& handle) {
    m_mainAccess.GetReadAccess();
    if (Handlable* object = Resolve(handle))
        object->Retain();
    m_mainAccess.ReleaseReadAccess();
}

void HandleRegistry::DecreaseRefCount(Handle& handle) {
    m_mainAccess.GetReadAccess();
    if (Handlable* object = Resolve(handle)) {
        object->Release();
        // Runs after each release, not only the last, and with main read access still held.
        if (m_releaseHook)
            m_releaseHook(m_releaseContext, object);
    }
    m_mainAccess.ReleaseReadAccess();
}

void HandleRegistry::MergeNew() {
    m_mainAccess.GetWriteAccess();
    m_newAccess.GetWriteAccess();
    for (const HandlableContainer::Map::value_type& entry : m_new)
        m_main.Add(entry.second);
    // Detach empties m_new without deleting; Clear would destroy the objects m_main now owns.
    while (m_new.Size() > 0)
        m_new.Detach(m_new.begin()->first);
    m_newAccess.ReleaseWriteAccess();
    m_mainAccess.ReleaseWriteAccess();
}

Handlable* HandleRegistry::Detach(int64_t id) {
    WriteAccessHold hold(m_mainAccess);
    return DetachHeld(id);
}

// For callers that already hold main write access, as Detach does.
Handlable* HandleRegistry::DetachHeld(int64_t id) {
    Handlable* object = m_main.Detach(id);
    if (!object) {
        WriteAccessHold hold(m_newAccess);
        object = m_new.Detach(id);
    }
    if (object) {
        MutexLock hold(m_sequenceLock);
        ++m_stamps[object->GetStampSlot() % STAMP_SLOTS];
    }
    return object;
}

void HandleRegistry::Clear() {
    m_mainAccess.GetWriteAccess();
    m_newAccess.GetWriteAccess();
    {
        MutexLock hold(m_sequenceLock);
        // Every counter rises before the objects are deleted, so no older stamp matches
        // afterwards.
        for (unsigned& stamp : m_stamps)
            ++stamp;
    }
    m_main.Clear();
    m_new.Clear();
    m_newAccess.ReleaseWriteAccess();
    m_mainAccess.ReleaseWriteAccess();
}

} // namespace corva
