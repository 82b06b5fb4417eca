#pragma once

#include "quarn/video/buffer/IBuffer.h"

#include <vector>

namespace quarn {
namespace video {
namespace test {

// A driver buffer whose "driver object" is a byte array in memory. It keeps
// the flag contract of IBuffer's driver operations and counts the calls, so
// tests can see which copy a mapping reached.
class CFakeDriverBuffer : public IBuffer {
public:
    CFakeDriverBuffer(E_BUFFER_TYPE type, u8 usage, u32 size, void* data, bool takeOwnership);
    ~CFakeDriverBuffer() override;

    void bindImpl(bool releaseClientCopy) override;
    void unbindImpl() override;
    void* mapImpl(u32 access) const override;
    void unmapImpl() const override;
    void* getMappedPtr() const override;
    boost::intrusive_ptr<IBuffer> cloneImpl() const override;

    // Puts the flags in a state a test needs (e.g. clean, or stale) without
    // going through a driver round trip.
    void forceFlags(u8 set, u8 clear) {
        setFlags(set);
        clearFlags(clear);
    }

    // The driver copy, as if the GPU wrote it.
    std::vector<u8>& driverStorage() { return m_storage; }

    int mapImplCalls() const { return m_mapImplCalls; }
    u32 lastMapImplAccess() const { return m_lastMapImplAccess; }
    int unmapImplCalls() const { return m_unmapImplCalls; }
    int uploads() const { return m_uploads; }

private:
    void* mapClientFallback(u32 access) const;

    std::vector<u8> m_storage;
    mutable int m_mapImplCalls = 0;
    mutable u32 m_lastMapImplAccess = 0xFFFFFFFF;
    mutable int m_unmapImplCalls = 0;
    int m_uploads = 0;
};

// A buffer of the fake driver, held as createBuffer hands it out.
boost::intrusive_ptr<CFakeDriverBuffer> createFakeBuffer(E_BUFFER_TYPE type, u8 usage, u32 size, void* data,
                                                         bool takeOwnership);

} // namespace test
} // namespace video
} // namespace quarn
