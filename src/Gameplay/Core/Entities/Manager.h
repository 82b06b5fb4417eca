#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnTypes.h"

#include <memory>
#include <vector>

// The slot table behind ManagedPtr<T>. Slots live in fixed blocks that are
// never moved or freed while the manager lives, because handles point at
// them; the table grows by whole blocks. Free slots form a LIFO chain through
// their count field: m_freeHead is 0 when none is free, else -1 - index of the
// most recently freed slot, so slots are reused most recently freed first and
// every peer hands out the same slots in the same order.
template <class T>
class Manager {
public:
    typedef typename ManagedPtr<T>::TPtr TPtr;

    enum { BLOCK_SLOTS = 512 };

    // The live manager, through which a handle that drops the last
    // reference returns its slot. One manager lives at a time.
    inline static Manager<T>* This = nullptr;

    Manager() : m_slotCount(0), m_freeHead(0) {
        QUARN_ASSERT(This == nullptr);
        AddBlock();
        This = this;
    }

    // Deletes every object still in a slot. Every handle must be gone by then:
    // one that outlived its manager would point into freed memory.
    virtual ~Manager() {
        for (quarn::s32 i = 0; i < m_slotCount; ++i) {
            TPtr* slot = SlotAt(i);
            T* object = slot->m_entity;
            slot->m_entity = nullptr;
            delete object;
        }
        // Free slots hold links (0 or below); a positive count is a live handle.
        for (quarn::s32 i = 0; i < m_slotCount; ++i)
            QUARN_ASSERT(SlotAt(i)->m_count <= 0);
        This = nullptr;
    }

    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // A handle to a slot holding the object: the most recently freed slot,
    // else a new one at the end of the table.
    ManagedPtr<T> TakeSlot(T* object) {
        TPtr* slot;
        if (m_freeHead < 0) {
            slot = SlotAt(-1 - m_freeHead);
            m_freeHead = slot->m_count;
        } else {
            if (m_slotCount == (quarn::s32)(m_blocks.size() * BLOCK_SLOTS))
                AddBlock();
            slot = SlotAt(m_slotCount);
            slot->m_index = m_slotCount;
            ++m_slotCount;
        }
        slot->m_count = 0;
        slot->m_entity = object;
        return ManagedPtr<T>(slot);
    }

    // Deletes the handle's object, if any; the slot stays in use until its
    // last handle is released, and reads empty meanwhile.
    void destroy(const ManagedPtr<T>& handle) {
        TPtr* slot = handle.GetSlot();
        if (slot == &ManagedPtr<T>::nullEntry)
            return;
        T* object = slot->m_entity;
        slot->m_entity = nullptr;
        delete object;
    }

    // Empties a slot without deleting its object (the object moves to another slot).
    void DetachSlot(const ManagedPtr<T>& handle) {
        TPtr* slot = handle.GetSlot();
        if (slot != &ManagedPtr<T>::nullEntry)
            slot->m_entity = nullptr;
    }

    // Called by the last handle of a slot. The object pointer is left as it
    // is: a slot is only released after its object was deleted or moved.
    static void ReleaseSlot(TPtr* slot) {
        QUARN_ASSERT(This != nullptr);
        if (This == nullptr)
            return;
        slot->m_count = This->m_freeHead;
        This->m_freeHead = -1 - slot->m_index;
    }

    quarn::s32 GetSlotCount() const { return m_slotCount; }
    quarn::s32 GetFreeHead() const { return m_freeHead; }
    const TPtr* GetSlotAt(quarn::s32 index) const { return SlotAt(index); }

private:
    TPtr* SlotAt(quarn::s32 index) const {
        return &m_blocks[(size_t)index / BLOCK_SLOTS][(size_t)index % BLOCK_SLOTS];
    }

    void AddBlock() {
        std::unique_ptr<TPtr[]> block(new TPtr[BLOCK_SLOTS]);
        for (int i = 0; i < BLOCK_SLOTS; ++i)
            block[i] = TPtr{nullptr, 0, -1};
        m_blocks.push_back(std::move(block));
    }

    std::vector<std::unique_ptr<TPtr[]>> m_blocks;
    quarn::s32 m_slotCount;
    quarn::s32 m_freeHead;
};
