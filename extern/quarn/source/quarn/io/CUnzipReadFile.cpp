#include "quarn/io/CUnzipReadFile.h"

namespace quarn {
namespace io {

CUnzipReadFile::CUnzipReadFile(const char* path, const char* requestedName)
    : CReadFile(path, false), m_requestedName(requestedName ? requestedName : "") {}

} // namespace io
} // namespace quarn
