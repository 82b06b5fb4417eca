#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace io {

class IReadFile;

// Completion of readAsync: bytes read, failure flag (1 when nothing was read),
// the file, and the caller's user data.
typedef void (*ReadAsyncCallback)(int bytesRead, int failed, IReadFile* file, void* userData);

// A readable file: a disk file, a memory block, a window onto another file or
// an archive member. Positions and sizes are in bytes.
class IReadFile : public IReferenceCounted {
public:
    // Reads up to count bytes at the current position; returns how many were
    // read (0 at the end of the file or on error).
    virtual int read(void* buffer, unsigned int count) = 0;
    // Reads at the current position and calls back when done. Every file type
    // of the engine reads at once and calls back before returning; false when
    // the read cannot start (the callback is then not called).
    virtual bool readAsync(void* buffer, unsigned int count, ReadAsyncCallback callback, void* userData) = 0;
    // Reads at the given file offset and calls back when done.
    virtual bool readAsync(void* buffer, unsigned int count, long offset, ReadAsyncCallback callback, void* userData) = 0;
    // Moves from the start (relative false) or from the current position; false when refused.
    virtual bool seek(long offset, bool relative = false) = 0;
    // A new, independent file over the same bytes (count 1), at position 0 or at
    // this file's position; null on failure.
    virtual IReadFile* clone(bool keepPosition = false) = 0;
    virtual long getSize() const = 0;
    virtual long getPos() const = 0;
    // The name the file was asked for.
    virtual const char* getFileName() const = 0;
    // The path it was opened with, directory prefix included.
    virtual const char* getFullPath() const = 0;
    // The file's bytes when it lies in memory (and the current position), else null.
    virtual const void* getBuffer(long* position = 0) const { (void)position; return 0; }
    virtual const void* getExternalBuffer(const char* name, long* position = 0) const {
        (void)name;
        (void)position;
        return 0;
    }
    virtual bool isAllInMemory() const { return false; }
};

} // namespace io
} // namespace quarn
