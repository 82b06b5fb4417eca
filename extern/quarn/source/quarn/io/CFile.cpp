/*
 * Takes ownership of an open stdio stream and closes it when the object dies.
 */
#include "quarn/io/CFile.h"

namespace quarn {
namespace io {

CFile::CFile(std::FILE* stream, const char* path, bool marked)
    : m_referenceCount(0), m_stream(stream), m_path(path), m_marked(marked) {}

CFile::~CFile() {
    if (m_stream)
        std::fclose(m_stream);
}

} // namespace io
} // namespace quarn
