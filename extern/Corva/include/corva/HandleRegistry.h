#pragma once

#include "corva/AccessController.h"
#include "corva/HandlableContainer.h"
#include "corva/Handle.h"

#include <cstdint>

namespace corva {

// One kind of engine object (data sources or emitters) with its handles:
// the main container, the container of objects created since the last
// update pass, their access controllers, and the 16 stamp counters.
//
// Stamps: a new object takes the current slot (round robin over 16) and its
// first handle the slot's counter. Taking an object out advances its slot's
// counter while write access is held and before the object dies, so a handle
// whose stamp still matches may trust its cached pointer under read access;
// any other handle looks its id up and is stamped again.
class HandleRegistry {
public:
    enum { STAMP_SLOTS = 16 };
    // Called after a handle dropped its reference, with read access held.
    typedef void (*ReleaseHook)(void* context, Handlable* object);

    HandleRegistry() = default;
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    void SetReleaseHook(ReleaseHook hook, void* context);

    // Called with the new-object container's write access held, right after
    // the object entered it: nothing else can find the object yet.
    typedef void (*AdmitHook)(void* context, Handlable* object);

    // Takes the object into the new-object container, gives it an id and a
    // stamp slot, and returns its first handle (which holds one reference).
    // `self` is the engine's slot holding this registry. The handle's
    // reference is taken before the object is visible to any other thread,
    // so a concurrent release never sees it unreferenced.
    template <class H>
    H Insert(Handlable* object, HandleRegistry* const* self, AdmitHook hook = nullptr, void* context = nullptr) {
        const Stamp stamp = Admit(object, hook, context);
        return H(Handle::AdoptReference(), stamp.id, self, object, stamp.value, stamp.slot);
    }

    // Resolution: the cached pointer while the stamp is current, else a
    // lookup in the main then the new container (the caller holds main read
    // access). Null for an empty or stale handle.
    Handlable* Resolve(Handle& handle);
    bool IsValid(Handle& handle);
    void IncreaseRefCount(Handle& handle);
    void DecreaseRefCount(Handle& handle);

    // Moves the new objects into the main container (the update pass).
    void MergeNew();
    // Takes the object out of whichever container holds it, advancing its
    // stamp counter; the caller destroys it. Null when absent.
    Handlable* Detach(int64_t id);
    // Detach for a caller that already holds main write access (so that a
    // check and the removal it decides are one step for every reader).
    Handlable* DetachHeld(int64_t id);
    // Destroys every object, advancing every stamp counter.
    void Clear();

    // The next id, under the sequence lock only: taking an id never waits for
    // a holder of either container's access.
    int64_t GetFreeId();

    // The id sequence and stamp counters, so that a registry that replaces
    // this one never hands out an id or a stamp that an old handle still
    // holds: such a handle then finds nothing instead of a stale pointer.
    struct SSequence {
        int64_t nextId = 1;
        unsigned stamps[STAMP_SLOTS] = {};
    };
    SSequence GetSequence();
    // Before the first object only.
    void ContinueSequence(const SSequence& sequence);
    unsigned GetStampCounter(unsigned slot);
    AccessController& MainAccess() { return m_mainAccess; }
    AccessController& NewAccess() { return m_newAccess; }
    HandlableContainer& Main() { return m_main; }
    HandlableContainer& New() { return m_new; }

private:
    struct Stamp {
        int64_t id;
        unsigned value;
        unsigned slot;
    };
    Stamp Admit(Handlable* object, AdmitHook hook, void* context);

    HandlableContainer m_main;
    HandlableContainer m_new;
    AccessController m_mainAccess;
    AccessController m_newAccess;
    // Guards the id sequence (the main container's id counter) and the stamps;
    // never held while waiting for an access controller.
    Mutex m_sequenceLock;
    unsigned m_stamps[STAMP_SLOTS] = {};
    unsigned m_nextSlot = 0;
    ReleaseHook m_releaseHook = nullptr;
    void* m_releaseContext = nullptr;
};

} // namespace corva
