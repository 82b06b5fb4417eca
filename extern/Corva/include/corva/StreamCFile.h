#pragma once

#include "corva/CorvaMemory.h"
#include "corva/StreamInterface.h"

namespace corva {

class FileSystemInterface;

// A file named by a path, opened through the file system that was current
// at construction. Measured once; each cursor opens the file for itself.
class StreamCFile : public StreamInterface {
public:
    explicit StreamCFile(const char* path);

    void Init() override;
    // Null when the file measured 0 bytes or could not be opened.
    StreamCursorInterface* CreateNewCursor() override;
    int GetType() override { return EST_FILE; }

    const char* GetPath() const { return m_path.c_str(); }
    FileSystemInterface* GetFileSystem() const { return m_fileSystem; }

private:
    CorvaString m_path;
    FileSystemInterface* m_fileSystem = nullptr;
};

// Factory of stream type 1: params is the path (const char*).
StreamInterface* StreamCFileFactory(void* params);

} // namespace corva
