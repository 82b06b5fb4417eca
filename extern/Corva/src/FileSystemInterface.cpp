// Open order: the current directory (the last one pushed) is prefixed with
// no separator added; with an archive set, the archive is tried before the
// disk when archive-first is on, after it otherwise. Every archive member
// gets a handle of its own on the archive file, so reads of two members
// never move each other's position.
#include "corva/FileSystemInterface.h"

#include "corva/CZipReader.h"
#include "corva/FileLimited.h"
#include "corva/Mutex.h"

#include <cstring>

namespace corva {

CorvaIOFunctions FileSystemInterface::m_IOFunc = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
FileSystemInterface* FileSystemInterface::m_instance = nullptr;

FileSystemInterface::~FileSystemInterface() { CorvaDelete(m_archive); }

namespace {

// Streams are opened on the engine's threads as well as the game's, so the
// first use may come from two threads at once.
Mutex s_instanceLock;

} // namespace

FileSystemInterface* FileSystemInterface::GetInstance() {
    MutexLock hold(s_instanceLock);
    if (!m_instance)
        m_instance = CorvaNewFileSystem();
    return m_instance;
}

void FileSystemInterface::DestroyInstance() {
    FileSystemInterface* instance = nullptr;
    {
        MutexLock hold(s_instanceLock);
        instance = m_instance;
        m_instance = nullptr;
    }
    CorvaDelete(instance);
}

int FileSystemInterface::GetDirectory(char* destination, int capacity, const char* path) {
    if (!destination || !path)
        return -1;
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        if (capacity > 0)
            destination[0] = '\0';
        return -1;
    }
    const int length = static_cast<int>(slash - path) + 1;
    if (length >= capacity)
        return -1;
    std::memcpy(destination, path, static_cast<std::size_t>(length));
    destination[length] = '\0';
    return 0;
}

FileInterface* FileSystemInterface::OpenFromArchive(const CorvaString& name, CorvaFileAccessMode mode) {
    int start = 0;
    int length = 0;
    if (!m_archive || !m_archive->getFileInfo(name.c_str(), start, length) || !m_IOFunc.open)
        return nullptr;
    void* handle = m_IOFunc.open(m_archive->GetPath(), mode);
    if (!handle)
        return nullptr;
    FileInterface* file = CorvaNew<FileLimited>(handle, start, length);
    if (!file && m_IOFunc.close)
        m_IOFunc.close(handle);
    return file;
}

FileInterface* FileSystemInterface::OpenFile(const char* path, CorvaFileAccessMode mode) {
    if (!path)
        return nullptr;
    const CorvaString name = GetFullName(path);

    if (m_archive && m_archiveFirst) {
        if (FileInterface* member = OpenFromArchive(name, mode))
            return member;
    }
    void* handle = m_IOFunc.open ? m_IOFunc.open(name.c_str(), mode) : nullptr;
    if (handle) {
        FileInterface* file = CorvaNew<FileInterface>(handle);
        if (!file && m_IOFunc.close)
            m_IOFunc.close(handle);
        return file;
    }
    if (m_archive && !m_archiveFirst)
        return OpenFromArchive(name, mode);
    return nullptr;
}

int FileSystemInterface::CloseFile(FileInterface* file) {
    if (!file)
        return -1;
    void* handle = file->GetFilePtr();
    if (handle && m_IOFunc.close)
        m_IOFunc.close(handle);
    CorvaDelete(file);
    return 0;
}

int FileSystemInterface::SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst) {
    CorvaDelete(m_archive);
    m_archive = nullptr;
    m_archiveFirst = false;
    if (!path)
        return -1;
    CZipReader* reader = CorvaNew<CZipReader>(path, ignoreCase, ignorePaths, this);
    if (!reader || !reader->IsOpen()) {
        CorvaDelete(reader);
        return -1;
    }
    m_archive = reader;
    m_archiveFirst = archiveFirst;
    return 0;
}

CorvaString FileSystemInterface::GetFullName(const char* path) const {
    CorvaString name;
    if (!m_directories.empty())
        name = m_directories.back();
    if (path)
        name += path;
    return name;
}

int FileSystemInterface::PushDirectory(const char* path) {
    if (!path)
        return -1;
    m_directories.push_back(CorvaString(path));
    return 0;
}

int FileSystemInterface::PopDirectory() {
    if (m_directories.empty())
        return -1;
    m_directories.pop_back();
    return 0;
}

} // namespace corva
