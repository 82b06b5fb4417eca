#pragma once

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/CFile.h"

#include <cstddef>

namespace quarn {
namespace io {

// Bytes of a disk file mapped read-only; unmapped when it goes.
class CMappedRange {
public:
    CMappedRange() : m_data(0), m_base(0), m_length(0) {}
    ~CMappedRange() { reset(); }
    CMappedRange(const CMappedRange&) = delete;
    CMappedRange& operator=(const CMappedRange&) = delete;

    // The first byte asked for, or null when nothing is mapped.
    const u8* data() const { return m_data; }
    void reset();

private:
    friend class CReadFile;
    const u8* m_data;
    void* m_base;
    size_t m_length;
};

// A file on disk, opened for reading through CFileSystem::open.
class CReadFile : public IReadFile {
public:
    // Resolves the name through CFileSystem::open.
    CReadFile(const char* fileName, bool restoreStartBytes);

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

    // Maps the bytes [offset, offset + count) into range, so that a large
    // block is used where it lies in the page cache instead of copied out.
    // False (range left empty) when those bytes are not all in the file as it
    // is now, when they take in restored start bytes, or when the system
    // will not map them: read them then.
    bool mapRange(long offset, size_t count, CMappedRange* range) const;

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
};


} // namespace io
} // namespace quarn
