#pragma once

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/CFile.h"

#include <cstddef>

namespace quarn {
namespace io {

// A file on disk, opened for reading through CFileSystem::open.
class CReadFile : public IReadFile {
public:
    // Resolves the name through CFileSystem::open.
    CReadFile(const char* fileName, bool restoreStartBytes);
    ~CReadFile() override;

    int read(void* buffer, unsigned int count) override;
    bool readAsync(void* buffer, unsigned int count, ReadAsyncCallback callback, void* userData) override;
    bool readAsync(void* buffer, unsigned int count, long offset, ReadAsyncCallback callback, void* userData) override;
    bool seek(long offset, bool relative = false) override;
    IReadFile* clone(bool keepPosition = false) override;
    long getSize() const override { return m_size; }
    long getPos() const override;
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override;

    bool isOpen() const { return m_handle.get() != 0; }

    // The bytes [offset, offset + count) where they lie in the page cache:
    // the file is mapped read-only on the first call and stays mapped while
    // it is open, so that a large block is used in place instead of copied
    // out. Null when those bytes are not all in the file as it is now, when
    // they take in restored start bytes, or when the system will not map the
    // file: read them then. The bytes are for use at once (a later cut of
    // the file makes its pages fault), so each use asks again.
    const u8* mappedBytes(long offset, size_t count) const;

    // Undoes the map tool's scrambling of a file's first four bytes.
    static u8 restoreStartByte(u8 value, long position);

protected:
    // Opens an already resolved path (a clone reopens its own full path).
    CReadFile(const char* fileName, const char* resolvedPath, bool restoreStartBytes);

    void openFile();
    void adoptHandle(const CFilePtr& handle);

    CFilePtr m_handle;
    long m_size;
    core::stringc m_name;
    bool m_restoreStartBytes;
    // The whole file mapped by mappedBytes, once tried.
    mutable void* m_mapBase;
    mutable size_t m_mapLength;
    mutable bool m_mapTried;
};


} // namespace io
} // namespace quarn
