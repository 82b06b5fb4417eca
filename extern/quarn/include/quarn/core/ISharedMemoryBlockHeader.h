#pragma once

#include "quarn/core/quarnTypes.h"

#include <new>

namespace quarn {

// Counted header at the start of one memory block that holds an object of
// class T (derived from it at offset zero, without virtual operations)
// together with its variable-size data. The block comes from operator new;
// the last release runs T's destructor, which must not free the block, and
// returns the whole block with operator delete. The count starts at 0: the
// first intrusive holder takes the first reference.
template <class T>
class ISharedMemoryBlockHeader {
public:
    ISharedMemoryBlockHeader() : m_referenceCount(0) {}

    s32 getReferenceCount() const { return m_referenceCount; }

protected:
    ~ISharedMemoryBlockHeader() {}

private:
    template <class U>
    friend void intrusive_ptr_add_ref(const ISharedMemoryBlockHeader<U>* header);
    template <class U>
    friend void intrusive_ptr_release(const ISharedMemoryBlockHeader<U>* header);

    mutable s32 m_referenceCount;
};

template <class T>
inline void intrusive_ptr_add_ref(const ISharedMemoryBlockHeader<T>* header) {
    ++header->m_referenceCount;
}

template <class T>
inline void intrusive_ptr_release(const ISharedMemoryBlockHeader<T>* header) {
    if (--header->m_referenceCount != 0)
        return;
    T* object = static_cast<T*>(const_cast<ISharedMemoryBlockHeader<T>*>(header));
    object->~T();
    ::operator delete(static_cast<void*>(object));
}

} // namespace quarn
