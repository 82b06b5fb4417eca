#pragma once

#include "quarn/io/file/IWriteFile.h"
#include "quarn/core/SAllocator.h"

#include <vector>

namespace quarn {
namespace io {

// A write file that collects its bytes in a growable buffer. The content
// never shrinks; seeking past its end extends it with zero bytes.
class CMemoryWriteFile : public IWriteFile {
public:
    explicit CMemoryWriteFile(u32 initialCapacity = 0);

    int write(const void* buffer, unsigned int count) override;
    void flush() override {}
    bool seek(long offset, bool relative = false) override;
    long getPos() const override { return m_position; }
    const char* getFileName() const override { return "<memory>"; }
    const char* getFullPath() const override { return "<memory>"; }

    // The content; null while no room was ever reserved. Valid until the capacity grows.
    const u8* getBuffer() const { return m_content.capacity() ? m_content.data() : 0; }
    u32 getBufferSize() const { return static_cast<u32>(m_content.size()); }
    size_t getCapacity() const { return m_content.capacity(); }

private:
    void growTo(size_t length);

    long m_position;
    std::vector<u8, core::SAllocator<u8> > m_content;
};

} // namespace io
} // namespace quarn
