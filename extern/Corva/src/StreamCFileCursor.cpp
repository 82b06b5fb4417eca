// The cursor's end and end-relative seeks count as stdio does (the end is
// one past the last byte), so that a decoder measuring the stream by seeking
// to its end sees the stream's true length and the last byte is read before
// the end is reported.
#include "corva/StreamCFileCursor.h"

#include "corva/Console.h"
#include "corva/FileInterface.h"
#include "corva/FileSystemInterface.h"
#include "corva/StreamCFile.h"

namespace corva {

StreamCFileCursor::StreamCFileCursor(StreamCFile* stream) : m_stream(stream) {}

StreamCFileCursor::~StreamCFileCursor() { Shutdown(); }

void StreamCFileCursor::Init() {
    if (m_file || !m_stream || !m_stream->GetFileSystem())
        return;
    m_file = m_stream->GetFileSystem()->OpenFile(m_stream->GetPath(), CFAM_RB);
    if (!m_file)
        CorvaLog(2, "Could not load file %s\n\n", m_stream->GetPath());
    m_position = -1;
}

void StreamCFileCursor::Shutdown() {
    if (m_file && m_stream && m_stream->GetFileSystem())
        m_stream->GetFileSystem()->CloseFile(m_file);
    m_file = nullptr;
}

int StreamCFileCursor::Tell() {
    if (!m_file)
        return -1;
    if (m_position == -1)
        m_position = m_file->Tell();
    return m_position;
}

int StreamCFileCursor::Read(unsigned char* buffer, int size) {
    if (!m_file || !buffer || size < 1)
        return 0;
    if (Tell() < 0)
        return 0;
    const int bytes = m_file->Read(buffer, 1, size);
    m_position += bytes;
    return bytes;
}

int StreamCFileCursor::Seek(int offset, int origin) {
    if (!m_file)
        return -1;
    long long target = 0;
    switch (origin) {
    case CFSO_START: target = offset; break;
    case CFSO_CURRENT: target = static_cast<long long>(Tell()) + offset; break;
    case CFSO_END: target = static_cast<long long>(m_stream->Size()) + offset; break;
    default: target = Tell(); break;
    }
    if (target < 0 || target > m_stream->Size()) {
        m_position = -1;
        return -1;
    }
    const int result = m_file->Seek(static_cast<int>(target), CFSO_START);
    m_position = result == 0 ? static_cast<int>(target) : -1;
    return result;
}

bool StreamCFileCursor::EndOfStream() {
    if (!m_file)
        return true;
    return Tell() >= m_stream->Size();
}

} // namespace corva
