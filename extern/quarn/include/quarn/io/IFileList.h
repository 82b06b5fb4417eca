#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace io {

// A listing of files. Names are owned by the list; an index past the count
// gives null (or false).
class IFileList : public IReferenceCounted {
public:
    virtual u32 getFileCount() const = 0;
    virtual const char* getFileName(u32 index) const = 0;
    // The list's path, '/' (for paths longer than 3 characters) and the name.
    virtual const char* getFullFileName(u32 index) = 0;
    virtual bool isDirectory(u32 index) const = 0;
};

} // namespace io
} // namespace quarn
