#pragma once

#include "quarn/core/quarnTypes.h"

template <class T>
class Manager;

// A counted handle to one slot of the live Manager<T>. Objects that refer to
// an entity across ticks keep a handle, never the pointer: when the entity is
// deleted or moves to another slot, its old slot reads empty and every handle
// to it yields null instead of a dangling pointer. A handle is one pointer;
// copying it is an increment.
template <class T>
class ManagedPtr {
public:
    struct TPtr {
        // The object, or null once it was deleted or moved to another slot.
        T* m_entity;
        // In use: the number of handles naming the slot. Free: the link to
        // the next free slot, in the manager's free-head form.
        quarn::s32 m_count;
        // Position in the manager's table (-1 for the null slot), so that a
        // handle can return its slot without searching.
        quarn::s32 m_index;
    };

    // The slot of the null handle: never freed, its count is not kept.
    inline static TPtr nullEntry = {nullptr, 0, -1};

    ManagedPtr() : m_ptr(&nullEntry) {}
    // Shares a slot of the manager (the manager makes handles this way).
    explicit ManagedPtr(TPtr* slot) : m_ptr(slot ? slot : &nullEntry) { IncRef(); }
    ManagedPtr(const ManagedPtr& other) : m_ptr(other.m_ptr) { IncRef(); }
    ManagedPtr(ManagedPtr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = &nullEntry; }
    ~ManagedPtr() { DecRef(); }

    ManagedPtr& operator=(const ManagedPtr& other) {
        if (m_ptr != other.m_ptr) {
            DecRef();
            m_ptr = other.m_ptr;
            IncRef();
        }
        return *this;
    }
    ManagedPtr& operator=(ManagedPtr&& other) noexcept {
        if (this != &other) {
            DecRef();
            m_ptr = other.m_ptr;
            other.m_ptr = &nullEntry;
        }
        return *this;
    }

    // Releases the slot (freeing it with its last handle); the handle is null after.
    void DecRef() {
        TPtr* slot = m_ptr;
        m_ptr = &nullEntry;
        if (slot != &nullEntry && --slot->m_count == 0)
            Manager<T>::ReleaseSlot(slot);
    }

    // The object, or null for the null handle and for a slot whose object is gone.
    T* get() const { return m_ptr->m_entity; }
    T* operator->() const { return m_ptr->m_entity; }
    T& operator*() const { return *m_ptr->m_entity; }
    explicit operator bool() const { return m_ptr->m_entity != nullptr; }

    bool IsNull() const { return m_ptr == &nullEntry; }
    TPtr* GetSlot() const { return m_ptr; }
    bool SharesSlot(const ManagedPtr& other) const { return m_ptr == other.m_ptr; }

private:
    void IncRef() {
        if (m_ptr != &nullEntry)
            ++m_ptr->m_count;
    }

    TPtr* m_ptr;
};

// Releasing a handle needs the manager's free list.
#include "Gameplay/Core/Entities/Manager.h"
