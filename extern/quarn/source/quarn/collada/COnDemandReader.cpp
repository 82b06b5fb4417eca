/*
 * Serves positioned reads from one file: it seeks before reading, and a missing file, negative
 * argument or failed seek yields 0.
 */
#include "quarn/collada/COnDemandReader.h"

#include "quarn/io/file/IReadFile.h"

namespace quarn {
namespace collada {

int COnDemandReader::read(int size, int offset, void* buffer) {
    if (!m_file || size < 0 || offset < 0 || !m_file->seek(offset))
        return 0;
    return m_file->read(buffer, static_cast<unsigned int>(size));
}

// Reads before it returns and never calls the completion.
int COnDemandReader::read(int size, int offset, void* buffer, Completion, void*) {
    return read(size, offset, buffer);
}

long COnDemandReader::getSize() const { return m_file ? m_file->getSize() : 0; }

} // namespace collada
} // namespace quarn
