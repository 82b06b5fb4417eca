#pragma once

#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/res/CContainer.h"

#include <cstring>

namespace quarn {
namespace collada {

struct SRecord;

// A counted array of records of one size inside a database image.
struct SRecordArray {
    const res::CContainer* container = 0;
    u32 stored = 0;
    const u8* data = 0;
    u32 count = 0;
    u32 elementSize = 0;

    SRecord operator[](u32 index) const;
};

// A record of a database image: where it is stored and its bytes. Fields
// are read little-endian at their offsets; pointer fields are resolved
// through the container. A database that loaded has had every field these
// accessors follow checked, so they only return null where the file holds 0.
struct SRecord {
    const res::CContainer* container = 0;
    u32 stored = 0;
    const u8* data = 0;

    explicit operator bool() const { return data != 0; }

    u8 u8At(u32 offset) const { return data[offset]; }
    s8 s8At(u32 offset) const { return static_cast<s8>(data[offset]); }
    u32 u32At(u32 offset) const { return core::readLE32(data + offset); }
    s32 s32At(u32 offset) const { return static_cast<s32>(u32At(offset)); }
    f32 f32At(u32 offset) const {
        const u32 bits = u32At(offset);
        f32 value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // A string field: its text, or null for 0.
    const char* text(u32 offset) const { return container->getString(u32At(offset)); }
    // The record a pointer field points at, of at least size bytes.
    SRecord pointer(u32 offset, u32 size) const {
        SRecord r;
        r.container = container;
        r.stored = container->addressed(u32At(offset));
        r.data = container->resolve(r.stored, size);
        return r;
    }
    // A count at countOffset and a pointer to the elements at pointerOffset.
    SRecordArray array(u32 countOffset, u32 pointerOffset, u32 elementSize) const {
        SRecordArray a;
        a.container = container;
        a.count = u32At(countOffset);
        a.elementSize = elementSize;
        a.stored = container->addressed(u32At(pointerOffset));
        const u64 bytes = u64(a.count) * elementSize;
        a.data = a.count && bytes <= 0xFFFFFFFFu ? container->resolve(a.stored, static_cast<u32>(bytes)) : 0;
        if (!a.data)
            a.count = 0;
        return a;
    }
};

inline SRecord SRecordArray::operator[](u32 index) const {
    SRecord r;
    r.container = container;
    r.stored = stored + index * elementSize;
    r.data = data + size_t(index) * elementSize;
    return r;
}

} // namespace collada
} // namespace quarn
