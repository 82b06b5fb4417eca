#pragma once

#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {

// Holds the count; kept apart from the polymorphic part so that the count
// sits right after the virtual-table pointer. Not atomic: engine objects live
// on the main thread.
class IReferenceCountedBase {
public:
    IReferenceCountedBase() : m_referenceCounter(1) {}

    s32 getReferenceCount() const { return m_referenceCounter; }

protected:
    // Classes whose objects go straight into an intrusive holder start at 0.
    void setReferenceCount(s32 count) const { m_referenceCounter = count; }

    mutable s32 m_referenceCounter;
};

// Base of every counted engine object. The count starts at 1 (the creator owns
// the first reference) unless the class sets 0 in its constructor.
class IReferenceCounted : public IReferenceCountedBase {
public:
    virtual ~IReferenceCounted() {}

    void grab() const { ++m_referenceCounter; }

    // Releases one reference; the last release calls onDelete, then deletes
    // the object, and returns true.
    bool drop() const {
        // A release without a matching reference is a bug of the caller.
        QUARN_ASSERT(m_referenceCounter > 0);
        if (--m_referenceCounter == 0) {
            IReferenceCounted* self = const_cast<IReferenceCounted*>(this);
            self->onDelete();
            delete self;
            return true;
        }
        return false;
    }

protected:
    // Clean-up that still needs the object's virtual operations.
    virtual void onDelete() {}
};

inline void intrusive_ptr_add_ref(const IReferenceCounted* object) { object->grab(); }
inline void intrusive_ptr_release(const IReferenceCounted* object) { object->drop(); }

} // namespace quarn
