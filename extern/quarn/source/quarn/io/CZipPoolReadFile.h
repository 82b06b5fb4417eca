#pragma once

#include "CLimitReadFile.h"

namespace quarn {
namespace io {

class CZipReader;

// A stored zip member read through one of its reader's pooled archive
// handles. It keeps the reader alive and gives the handle back when closed.
class CZipPoolReadFile : public CLimitReadFile {
public:
    CZipPoolReadFile(CZipReader* reader, s32 handleIndex, IReadFile* handle, long size, const char* name);
    ~CZipPoolReadFile() override;

private:
    CZipReader* m_reader;
    s32 m_handleIndex;
};

} // namespace io
} // namespace quarn
