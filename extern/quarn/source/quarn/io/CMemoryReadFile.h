#pragma once

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/core/quarnString.h"

#include <boost/shared_ptr.hpp>

namespace quarn {
namespace io {

// A read file over a block of memory. An owned block is shared with every
// clone and released (engine operator delete) by the last of them; a block
// that is not owned must outlive the file and its clones.
class CMemoryReadFile : public IReadFile {
public:
    CMemoryReadFile(const void* memory, long size, const char* fileName, bool deleteWhenDropped);
    // Over a block that its owner releases (and accounts for) with the last clone.
    CMemoryReadFile(const boost::shared_ptr<const u8>& block, long size, const char* fileName);

    int read(void* buffer, unsigned int count) override;
    bool readAsync(void* buffer, unsigned int count, ReadAsyncCallback callback, void* userData) override;
    bool readAsync(void* buffer, unsigned int count, long offset, ReadAsyncCallback callback, void* userData) override;
    bool seek(long offset, bool relative = false) override;
    IReadFile* clone(bool keepPosition = false) override;
    long getSize() const override { return m_size; }
    long getPos() const override { return m_position; }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_name.c_str(); }
    const void* getBuffer(long* position = 0) const override;
    bool isAllInMemory() const override { return true; }

private:
    CMemoryReadFile(const CMemoryReadFile& other, long position);

    const u8* m_data;
    boost::shared_ptr<const u8> m_owner;
    long m_size;
    long m_position;
    core::stringc m_name;
};


} // namespace io
} // namespace quarn
