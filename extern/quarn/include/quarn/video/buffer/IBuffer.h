#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/EBufferMapAccess.h"
#include "quarn/video/buffer/EBufferType.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>

namespace quarn {
namespace video {

// A block of vertex, index or pixel data with an optional client copy and an
// optional driver-side object. The base class keeps the client copy, the
// flags that say which copy is current, and the nesting of mappings; the
// driver subclass owns the driver object.
//
// Contract of the driver operations (the flags are the E_FLAG bits):
// - bindImpl(releaseClientCopy): create the driver object if missing (set
//   EF_HAS_DRIVER_OBJECT) and upload the client data when EF_DIRTY is set
//   (then clear it). With true, release the client copy after the upload
//   with reset(getSize(), 0, true). When the storage cannot be created:
//   delete the driver object, set EF_DRIVER_STORAGE_FAILED (and EF_DIRTY if
//   there is client data), release any driver binding and store usage
//   USAGE_CLIENT_MEMORY. A type with no driver target gets no driver object.
// - unbindImpl(): destroy the driver object, clear EF_HAS_DRIVER_OBJECT.
// - mapImpl(access), access always 0, 2 or 3: either map the driver object
//   (keep its address for getMappedPtr, set EF_DRIVER_MAPPED, and set
//   EF_STALE_CLIENT_COPY when the mapping may write while a client copy
//   exists), or fall back to the client copy (set EF_DIRTY when the mapping
//   may write, unless the usage is USAGE_CLIENT_MEMORY). Either way record
//   the mapping with setMapState(access * 32 + 1) and return the address;
//   return null, leaving the map state 0, when there is no data at all.
//   Must not allocate.
// - unmapImpl(): end the driver mapping and clear EF_DRIVER_MAPPED.
// - getMappedPtr(): the address of the current driver mapping.
// - cloneImpl(): a new buffer of the same driver class with the same type,
//   usage and size that refers to the same client data without owning it;
//   with no client data, the clone holds a copy of the driver data.
// The driver subclass's destructor ends a driver mapping (unmapImpl) and then
// destroys the driver object (unbindImpl); the base destructor frees owned
// client data.
//
// Every map that returns an address is matched by exactly one unmap. Main
// thread only. Mapping never allocates.
class IBuffer : public IReferenceCounted {
public:
    enum E_FLAG {
        // The client data came from array new for this buffer and is freed by it.
        EF_OWNS_DATA = 0x01,
        // The client copy is newer than the driver copy and must be uploaded.
        EF_DIRTY = 0x02,
        // The driver copy was written directly while a client copy exists.
        EF_STALE_CLIENT_COPY = 0x04,
        EF_HAS_DRIVER_OBJECT = 0x08,
        // The driver could not create storage; the data stays in client memory.
        EF_DRIVER_STORAGE_FAILED = 0x10,
        // The current mapping is a mapping of the driver object.
        EF_DRIVER_MAPPED = 0x20
    };

    // A usage beyond the named ones: no driver copy, drawn from client
    // memory, so nothing marks it dirty.
    static constexpr u8 USAGE_CLIENT_MEMORY = 4;

    // The map state: low 5 bits the nesting count, high 3 bits the access of
    // the outermost mapping.
    static constexpr u8 MAP_NESTING_MASK = 0x1F;
    static constexpr u8 MAX_MAP_NESTING = 31;

    // flags is the initial flags byte (the driver passes its take-ownership
    // boolean, which sets or clears EF_OWNS_DATA). Dirty when there is data
    // to upload. The reference count starts at 0.
    IBuffer(E_BUFFER_TYPE type, u8 usage, u32 size, void* data, u8 flags);
    ~IBuffer() override;

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Begins a write mapping; null when there is no data at all. A nested
    // mapping returns the same address and keeps the outer access.
    void* map(E_BUFFER_MAP_ACCESS access) {
        if (isNestedClientMapping())
            return nestClientMapping();
        return mapWrite(access);
    }
    // Begins a read mapping; null when there is no data at all.
    const void* map(E_BUFFER_READ_MAP_ACCESS access) const {
        if (isNestedClientMapping())
            return nestClientMapping();
        return mapRead(access);
    }
    // The address a read mapping of the cheapest kind would give, when that
    // is the client copy and mapping and unmapping would leave no trace (no
    // mapping open, and the driver object not the current copy); null
    // otherwise, and the caller maps. Lets baking read many small draws
    // without a map and unmap each.
    const void* peekCheapestRead() const {
        if (m_mapState || !m_data)
            return 0;
        return (m_flags & EF_DIRTY) || !(m_flags & EF_HAS_DRIVER_OBJECT) ? m_data : 0;
    }
    // The address a nested mapping would give while a mapping of the
    // client copy is open (what a batch keeps open while it is filled);
    // null otherwise, and the caller maps. Writing through it is writing
    // through the open mapping.
    void* peekOpenClientMapping() const {
        return isNestedClientMapping() ? m_data : 0;
    }
    // Ends one level of mapping.
    void unmap() const {
        if ((m_mapState & MAP_NESTING_MASK) > 1) {
            --m_mapState;
            noteStateEdit();
            return;
        }
        unmapOuter();
    }

    // Moves on whenever any buffer anywhere is made or destroyed, mapped or
    // unmapped, or has its data, size, usage or flags changed. A cache of
    // what the peeks above gave and of buffer sizes that saw this value
    // knows that they still hold, without asking again.
    static u64 getStateEditCount() { return s_stateEdits.load(std::memory_order_relaxed); }

    // Makes the client copy private: false when the data is already owned,
    // when the size is 0 or when there is no client copy to copy.
    bool copy();
    // A buffer of the same driver class; a private copy of the data when this
    // buffer owns its data, else the same borrowed data.
    boost::intrusive_ptr<IBuffer> clone() const;
    // Replaces the client data and size; data is freed with array delete when
    // takeOwnership. A size of 0 releases the client copy whatever data says.
    void reset(u32 size, void* data, bool takeOwnership);
    // Switches to another usage (an E_BUFFER_USAGE or USAGE_CLIENT_MEMORY). A
    // driver object made for a different usage is destroyed first; client
    // data is then marked for upload unless the new usage draws from it.
    void changeUsage(u8 usage);

    // Driver operations (see the contract above).
    virtual void bindImpl(bool releaseClientCopy) = 0;
    virtual void unbindImpl() = 0;
    virtual void* mapImpl(u32 access) const = 0;
    virtual void unmapImpl() const = 0;
    virtual void* getMappedPtr() const = 0;
    virtual boost::intrusive_ptr<IBuffer> cloneImpl() const = 0;

    // The client copy, or null.
    void* getData() const { return m_data; }
    u32 getSize() const { return m_size; }
    E_BUFFER_TYPE getType() const { return static_cast<E_BUFFER_TYPE>(m_type); }
    // An E_BUFFER_USAGE or USAGE_CLIENT_MEMORY.
    u8 getUsage() const { return m_usage; }
    u8 getFlags() const { return m_flags; }
    bool hasFlag(E_FLAG flag) const { return (m_flags & flag) != 0; }
    u8 getMapState() const { return m_mapState; }
    u8 getMapNesting() const { return m_mapState & MAP_NESTING_MASK; }
    bool isMapped() const { return m_mapState != 0; }

protected:
    // For the driver's operations, which the contract lets change these even
    // from const mappings.
    void setFlags(u8 flags) const {
        m_flags |= flags;
        noteStateEdit();
    }
    void clearFlags(u8 flags) const {
        m_flags &= static_cast<u8>(~flags);
        noteStateEdit();
    }
    void setMapState(u8 state) const {
        m_mapState = state;
        noteStateEdit();
    }
    void setUsage(u8 usage) {
        m_usage = usage;
        noteStateEdit();
    }

private:
    // Baking maps buffers already mapped by the batch many times a frame;
    // those nest inline, everything else goes through the checked paths.
    bool isNestedClientMapping() const {
        return m_mapState != 0 && !(m_flags & EF_DRIVER_MAPPED) && (m_mapState & MAP_NESTING_MASK) < MAX_MAP_NESTING;
    }
    void* nestClientMapping() const {
        ++m_mapState;
        noteStateEdit();
        return m_data;
    }
    // Buffers may be made on loading threads, so the count is atomic.
    static void noteStateEdit() { s_stateEdits.fetch_add(1, std::memory_order_relaxed); }
    static std::atomic<u64> s_stateEdits;
    void* mapWrite(E_BUFFER_MAP_ACCESS access);
    const void* mapRead(E_BUFFER_READ_MAP_ACCESS access) const;
    void unmapOuter() const;
    // Nesting of an already mapped buffer; the same address as the outer map.
    void* mapNested() const;
    // A mapping of the client copy with the given access.
    void* mapClient(u32 access, bool writes) const;
    void refreshStaleClientCopy() const;
    void markDirtyUnlessClientMemory() const;
    void freeOwnedData();
    void setOwnership(bool owns);

    void* m_data;
    u32 m_size;
    u8 m_type;
    u8 m_usage;
    mutable u8 m_flags;
    mutable u8 m_mapState;
};

} // namespace video
} // namespace quarn
