#pragma once

namespace corva {

enum CorvaFileSeekOrigin { CFSO_START = 0, CFSO_CURRENT = 1, CFSO_END = 2 };

// One opened file, read and written through the file system's I/O table.
class FileInterface {
public:
    explicit FileInterface(void* handle) : m_handle(handle) {}
    virtual ~FileInterface() = default;
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;

    // Items read; 0 for a null buffer, no handle or no read entry.
    virtual int Read(void* buffer, int size, int count);
    // 0 on success, -1 on failure.
    virtual int Seek(int offset, CorvaFileSeekOrigin origin);
    // The position, or -1.
    virtual int Tell();
    virtual int Write(const void* data, int size, int count);
    virtual void* GetFilePtr() { return m_handle; }

protected:
    void* m_handle;
};

} // namespace corva
