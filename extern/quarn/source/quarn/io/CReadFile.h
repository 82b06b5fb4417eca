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

    CReadFile(const CReadFile&) = delete;
    CReadFile& operator=(const CReadFile&) = delete;

    // The bytes [offset, offset + count) where they lie in the page cache:
    // the file is mapped read-only on the first call and stays mapped while
    // it is open, so that a large block is used in place instead of copied
    // out. Null when those bytes are not all in the file as it is now, when
    // they take in restored start bytes, or when the system will not map the
    // file: read them then. A cut of the file makes its pages fault when
    // touched, so read them through useMappedBytes, which survives that.
    const u8* mappedBytes(long offset, size_t count) const;

    enum E_MAPPED_USE {
        EMU_UNMAPPED, // mappedBytes lends no such bytes: read them instead
        EMU_DONE,     // use ran and answered true
        EMU_REFUSED,  // use ran and answered false
        EMU_FAULTED,  // the pages faulted under use (the file was cut meanwhile, or the device failed)
        EMU_COUNT
    };
    typedef bool (*MappedUse)(const u8* bytes, size_t count, void* context);

    // Runs use on the mapped bytes [offset, offset + count), on this thread,
    // with a fault on those pages turned into EMU_FAULTED instead of a
    // SIGBUS that ends the program. use is cut off where the fault hit: it
    // must hold no resource it would have to release, and nothing it wrote
    // can be trusted.
    E_MAPPED_USE useMappedBytes(long offset, size_t count, MappedUse use, void* context) const;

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
