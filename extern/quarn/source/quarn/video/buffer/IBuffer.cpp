// Buffer mapping and client-copy bookkeeping. The base class decides which
// copy a mapping reaches; the driver only maps its own object (mapImpl). Write
// mappings of kinds 4/5 stay on the client copy so that filling geometry
// costs no driver round trip; reads of kind 1 first refresh a client copy the
// driver wrote past. The nesting count has 5 bits: nesting deeper would spill
// into the access bits, so it is refused.
#include "quarn/video/buffer/IBuffer.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAlloc.h"
#include "quarn/core/quarnAssert.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

const char* const BufferTypeNames[] = {"Vertex", "Index", "Pixel Pack", "Pixel Unpack", "Texture Reference", 0};
static_assert(sizeof(BufferTypeNames) / sizeof(BufferTypeNames[0]) == EBT_COUNT + 1, "one name per buffer type");

const char* const BufferUsageNames[] = {"Static", "Dynamic", "Stream", "System", 0};
static_assert(sizeof(BufferUsageNames) / sizeof(BufferUsageNames[0]) == EBU_COUNT + 1, "one name per buffer usage");
static_assert(IBuffer::USAGE_CLIENT_MEMORY == EBU_COUNT, "the client-memory usage follows the named ones");

u8 mapStateFor(u32 access) { return static_cast<u8>(access * 32 + 1); }

} // namespace

std::atomic<u64> IBuffer::s_stateEdits(0);

const char* const* getStringsInternal(const E_BUFFER_TYPE*) { return BufferTypeNames; }
const char* const* getStringsInternal(const E_BUFFER_USAGE*) { return BufferUsageNames; }

IBuffer::IBuffer(E_BUFFER_TYPE type, u8 usage, u32 size, void* data, u8 flags)
    : m_data(data), m_size(size), m_type(static_cast<u8>(type)), m_usage(usage), m_flags(flags), m_mapState(0) {
    setReferenceCount(0);
    noteStateEdit();
    if (size != 0 && usage != USAGE_CLIENT_MEMORY && data)
        m_flags |= EF_DIRTY;
}

IBuffer::~IBuffer() { reset(0, 0, true); }

void* IBuffer::mapNested() const {
    QUARN_ASSERT(getMapNesting() < MAX_MAP_NESTING && "buffer mapped more than 31 times without unmap");
    if (getMapNesting() >= MAX_MAP_NESTING) {
        os::Printer::log("Buffer mapped more than 31 times without unmap; mapping refused", ELL_ERROR);
        return 0;
    }
    ++m_mapState;
    noteStateEdit();
    return hasFlag(EF_DRIVER_MAPPED) ? getMappedPtr() : m_data;
}

void IBuffer::markDirtyUnlessClientMemory() const {
    if (m_usage != USAGE_CLIENT_MEMORY)
        m_flags |= EF_DIRTY;
    noteStateEdit();
}

void* IBuffer::mapClient(u32 access, bool writes) const {
    if (!m_data)
        return 0;
    m_mapState = mapStateFor(access);
    noteStateEdit();
    if (writes)
        markDirtyUnlessClientMemory();
    return m_data;
}

void* IBuffer::mapWrite(E_BUFFER_MAP_ACCESS access) {
    if (m_mapState)
        return mapNested();
    const bool clientKind = access >= EBMA_CLIENT_WRITE;
    if (hasFlag(EF_HAS_DRIVER_OBJECT) && !(clientKind && m_data))
        return mapImpl(EBMA_WRITE | (access & 1));
    return mapClient(access, true);
}

void IBuffer::refreshStaleClientCopy() const {
    const void* current = mapImpl(EBRMA_CHEAPEST);
    // A driver that cannot map leaves the copy marked stale, so a later read
    // retries instead of trusting outdated bytes.
    if (!current)
        return;
    std::memcpy(m_data, current, m_size);
    m_flags &= static_cast<u8>(~EF_STALE_CLIENT_COPY);
    noteStateEdit();
    unmap();
}

const void* IBuffer::mapRead(E_BUFFER_READ_MAP_ACCESS access) const {
    if (m_mapState)
        return mapNested();
    if (access == EBRMA_CURRENT && m_data) {
        if (hasFlag(EF_STALE_CLIENT_COPY))
            refreshStaleClientCopy();
        m_mapState = mapStateFor(EBRMA_CURRENT);
        noteStateEdit();
        return m_data;
    }
    if (!hasFlag(EF_DIRTY) && hasFlag(EF_HAS_DRIVER_OBJECT))
        return mapImpl(EBRMA_CHEAPEST);
    return mapClient(access, false);
}

void IBuffer::unmapOuter() const {
    if (hasFlag(EF_DRIVER_MAPPED))
        unmapImpl();
    m_mapState = 0;
    noteStateEdit();
}

bool IBuffer::copy() {
    if (hasFlag(EF_OWNS_DATA) && m_data)
        return false;
    if (m_size == 0 || !m_data)
        return false;
    u8* privateCopy = new (__FILE__, __LINE__, "quarn") u8[m_size];
    std::memcpy(privateCopy, m_data, m_size);
    m_data = privateCopy;
    m_flags |= EF_OWNS_DATA;
    noteStateEdit();
    return true;
}

boost::intrusive_ptr<IBuffer> IBuffer::clone() const {
    boost::intrusive_ptr<IBuffer> result = cloneImpl();
    if (result && hasFlag(EF_OWNS_DATA))
        result->copy();
    return result;
}

void IBuffer::freeOwnedData() {
    if (hasFlag(EF_OWNS_DATA) && m_data)
        delete[] static_cast<u8*>(m_data);
}

void IBuffer::setOwnership(bool owns) {
    noteStateEdit();
    if (owns)
        m_flags |= EF_OWNS_DATA;
    else
        m_flags &= static_cast<u8>(~EF_OWNS_DATA);
}

void IBuffer::changeUsage(u8 usage) {
    noteStateEdit();
    if (usage != m_usage && hasFlag(EF_HAS_DRIVER_OBJECT))
        unbindImpl();
    m_usage = usage;
    if (m_data)
        markDirtyUnlessClientMemory();
}

void IBuffer::reset(u32 size, void* data, bool takeOwnership) {
    // Without a client copy the buffer counts as owning (nothing), and a
    // stale mark has no copy left to describe.
    const u8 noClientCopy = EF_OWNS_DATA;
    noteStateEdit();
    if (size == 0) {
        if (hasFlag(EF_OWNS_DATA) && m_data) {
            delete[] static_cast<u8*>(m_data);
            markDirtyUnlessClientMemory();
        }
        m_data = 0;
        m_size = 0;
        m_flags = static_cast<u8>((m_flags | noClientCopy) & ~EF_STALE_CLIENT_COPY);
        return;
    }
    if (data == m_data) {
        m_size = size;
        if (data)
            setOwnership(takeOwnership);
        else
            m_flags = static_cast<u8>((m_flags | noClientCopy) & ~EF_STALE_CLIENT_COPY);
        return;
    }
    freeOwnedData();
    m_data = data;
    if (!data) {
        if (size != m_size && m_usage != USAGE_CLIENT_MEMORY)
            m_flags |= EF_DIRTY;
        m_size = size;
        m_flags = static_cast<u8>((m_flags | noClientCopy) & ~EF_STALE_CLIENT_COPY);
        return;
    }
    if (m_usage != USAGE_CLIENT_MEMORY)
        m_flags |= EF_DIRTY;
    m_size = size;
    setOwnership(takeOwnership);
}

} // namespace video
} // namespace quarn
