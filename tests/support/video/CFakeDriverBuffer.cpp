/*
 * Plays the driver's side of a buffer with a byte vector, guided by the buffer's flags. Binding
 * creates the storage and uploads a dirty client copy. Mapping hands out the storage when there is
 * one and the client copy otherwise.
 */
#include "CFakeDriverBuffer.h"

#include <cstring>

namespace quarn {
namespace video {
namespace test {

CFakeDriverBuffer::CFakeDriverBuffer(E_BUFFER_TYPE type, u8 usage, u32 size, void* data, bool takeOwnership)
    : IBuffer(type, usage, size, data, takeOwnership ? EF_OWNS_DATA : 0) {}

CFakeDriverBuffer::~CFakeDriverBuffer() {
    if (hasFlag(EF_DRIVER_MAPPED))
        unmapImpl();
    unbindImpl();
}

void CFakeDriverBuffer::bindImpl(bool releaseClientCopy) {
    if (!hasFlag(EF_HAS_DRIVER_OBJECT)) {
        m_storage.assign(getSize(), 0);
        setFlags(EF_HAS_DRIVER_OBJECT);
    }
    if (hasFlag(EF_DIRTY) && getData()) {
        std::memcpy(m_storage.data(), getData(), getSize());
        ++m_uploads;
        clearFlags(EF_DIRTY);
    }
    // This must come last, since the upload above reads the client copy.
    if (releaseClientCopy)
        reset(getSize(), 0, true);
}

void CFakeDriverBuffer::unbindImpl() {
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<u8>().swap(m_storage);
    clearFlags(EF_HAS_DRIVER_OBJECT);
}

void* CFakeDriverBuffer::mapClientFallback(u32 access) const {
    if (!getData())
        return 0;
    if ((access & 2) && getUsage() != USAGE_CLIENT_MEMORY)
        setFlags(EF_DIRTY);
    // Puts the access in the bits from 5 up, with 1 below: access 2 gives 65. A u8 has room for
    // access values up to 7.
    setMapState(static_cast<u8>(access * 32 + 1));
    return getData();
}

void* CFakeDriverBuffer::mapImpl(u32 access) const {
    ++m_mapImplCalls;
    m_lastMapImplAccess = access;
    if (!hasFlag(EF_HAS_DRIVER_OBJECT) || m_storage.empty())
        return mapClientFallback(access);
    setFlags(EF_DRIVER_MAPPED);
    // Writes through the returned pointer reach only the storage, so a client copy no longer
    // matches it.
    if ((access & 2) && getData())
        setFlags(EF_STALE_CLIENT_COPY);
    setMapState(static_cast<u8>(access * 32 + 1));
    return const_cast<u8*>(m_storage.data());
}

void CFakeDriverBuffer::unmapImpl() const {
    ++m_unmapImplCalls;
    clearFlags(EF_DRIVER_MAPPED);
}

void* CFakeDriverBuffer::getMappedPtr() const {
    return hasFlag(EF_DRIVER_MAPPED) ? const_cast<u8*>(m_storage.data()) : 0;
}

boost::intrusive_ptr<IBuffer> CFakeDriverBuffer::cloneImpl() const {
    boost::intrusive_ptr<CFakeDriverBuffer> clone(
        new CFakeDriverBuffer(getType(), getUsage(), getSize(), getData(), false));
    // Without client data the storage is the only source, so its bytes are copied. Otherwise the
    // clone starts without a driver object.
    if (!getData() && hasFlag(EF_HAS_DRIVER_OBJECT)) {
        clone->m_storage = m_storage;
        clone->setFlags(EF_HAS_DRIVER_OBJECT);
    }
    return clone;
}

boost::intrusive_ptr<CFakeDriverBuffer> createFakeBuffer(E_BUFFER_TYPE type, u8 usage, u32 size, void* data,
                                                         bool takeOwnership) {
    return boost::intrusive_ptr<CFakeDriverBuffer>(new CFakeDriverBuffer(type, usage, size, data, takeOwnership));
}

} // namespace test
} // namespace video
} // namespace quarn
