/*
 * Represents a file by its path, opening it once to learn its size and giving each reader a cursor
 * that opens the file for itself.
 */
#include "corva/StreamCFile.h"

#include "corva/Console.h"
#include "corva/FileSystemInterface.h"
#include "corva/StreamCFileCursor.h"

namespace corva {

StreamCFile::StreamCFile(const char* path) : m_path(path ? path : "") { Init(); }

void StreamCFile::Init() {
    m_size = 0;
    m_fileSystem = FileSystemInterface::GetInstance();
    if (m_path.empty() || !m_fileSystem)
        return;
    FileInterface* file = m_fileSystem->OpenFile(m_path.c_str(), CFAM_RB);
    if (!file) {
        CorvaLog(1, "%s could not access %s\n", "Init", m_path.c_str());
        return;
    }
    // If the seek or Tell fails, the size stays 0 and CreateNewCursor refuses.
    if (file->Seek(0, CFSO_END) == 0) {
        const int size = file->Tell();
        m_size = size > 0 ? size : 0;
    }
    m_fileSystem->CloseFile(file);
}

StreamCursorInterface* StreamCFile::CreateNewCursor() {
    if (m_size <= 0)
        return nullptr;
    StreamCFileCursor* cursor = CorvaNew<StreamCFileCursor>(this);
    // Init reports nothing back: if it cannot open the file, the cursor is still returned but
    // reads 0 bytes.
    if (cursor)
        cursor->Init();
    return cursor;
}

StreamInterface* StreamCFileFactory(void* params) {
    return CorvaNew<StreamCFile>(static_cast<const char*>(params));
}

} // namespace corva
