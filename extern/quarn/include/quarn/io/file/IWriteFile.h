#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace io {

// A writable file: a disk file in the save directory or a growable memory buffer.
class IWriteFile : public IReferenceCounted {
public:
    // Writes count bytes at the current position; returns how many were written.
    virtual int write(const void* buffer, unsigned int count) = 0;
    virtual void flush() = 0;
    // Moves from the start (relative false) or from the current position; false when refused.
    virtual bool seek(long offset, bool relative = false) = 0;
    virtual long getPos() const = 0;
    virtual const char* getFileName() const = 0;
    virtual const char* getFullPath() const = 0;
};

} // namespace io
} // namespace quarn
