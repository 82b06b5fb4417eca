#pragma once

#include "corva/CorvaMemory.h"
#include "corva/FileInterface.h"

#include <cstddef>

namespace corva {

class CZipReader;

enum CorvaFileAccessMode {
    CFAM_R = 0, CFAM_W, CFAM_A, CFAM_RPLUS, CFAM_WPLUS, CFAM_APLUS,
    CFAM_RB, CFAM_WB, CFAM_AB, CFAM_RPLUSB, CFAM_WPLUSB, CFAM_APLUSB,
    CFAM_COUNT
};

// The platform I/O of every file the library opens, installed once by the
// concrete file system before any file is opened.
struct CorvaIOFunctions {
    std::size_t (*read)(void* destination, std::size_t size, std::size_t count, void* handle);
    std::size_t (*write)(const void* source, std::size_t size, std::size_t count, void* handle);
    int (*seek)(void* handle, long offset, int origin);
    long (*tell)(void* handle);
    void* (*open)(const char* path, CorvaFileAccessMode mode);
    int (*close)(void* handle);
};

// The library's file system: prefixes the current directory, looks into an
// optional zip archive (before or after the disk), and opens files through
// m_IOFunc. The host supplies the singleton through CorvaNewFileSystem and
// may override OpenFile and SetArchive.
class FileSystemInterface {
public:
    FileSystemInterface() = default;
    virtual ~FileSystemInterface();
    FileSystemInterface(const FileSystemInterface&) = delete;
    FileSystemInterface& operator=(const FileSystemInterface&) = delete;

    // A new file object (CloseFile releases it), or null.
    virtual FileInterface* OpenFile(const char* path, CorvaFileAccessMode mode);
    // -1 for null, else closes the handle, destroys the object and gives 0.
    virtual int CloseFile(FileInterface* file);
    // Replaces the archive; 0 when the new one opened, else -1 and no archive.
    virtual int SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst);
    virtual int PushDirectory(const char* path);
    virtual int PopDirectory();
    // The name OpenFile looks for: the current directory's prefix and the path.
    CorvaString GetFullName(const char* path) const;

    // The singleton, made on first use by the host's CorvaNewFileSystem.
    static FileSystemInterface* GetInstance();
    static void DestroyInstance();
    // Copies path through its last '/' into destination (0); -1 for null
    // pointers, no '/' (destination emptied) or too small a capacity (left alone).
    static int GetDirectory(char* destination, int capacity, const char* path);

    static CorvaIOFunctions m_IOFunc;

protected:
    FileInterface* OpenFromArchive(const CorvaString& name, CorvaFileAccessMode mode);

    bool m_archiveFirst = false;
    CZipReader* m_archive = nullptr;
    CorvaList<CorvaString> m_directories;

    static FileSystemInterface* m_instance;
};

// Supplied by the host application: the library's file system.
FileSystemInterface* CorvaNewFileSystem();

} // namespace corva
