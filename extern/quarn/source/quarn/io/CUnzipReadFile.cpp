#include "CUnzipReadFile.h"

namespace quarn {
namespace io {

CUnzipReadFile::CUnzipReadFile(const char* path, const char* requestedName)
    : CReadFile(path, false), m_requestedName(requestedName ? requestedName : "") {
    // Folder files are plain copies: their start bytes are never scrambled.
    m_restoreStartBytes = false;
}

} // namespace io
} // namespace quarn
