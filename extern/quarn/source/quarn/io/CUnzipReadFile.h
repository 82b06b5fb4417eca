#pragma once

#include "CReadFile.h"

namespace quarn {
namespace io {

// A disk file of a folder archive; its name is the one it was asked for
// below the folder, not the folder's path.
class CUnzipReadFile : public CReadFile {
public:
    CUnzipReadFile(const char* path, const char* requestedName);

    const char* getFileName() const override { return m_requestedName.c_str(); }

private:
    core::stringc m_requestedName;
};

} // namespace io
} // namespace quarn
