// The library asks for files by the names the sound pack gives; the game
// ships them in "sounds.gla" or loose below its data root. The package is
// read with the game's own reader (names lowered and cut to their last
// component when it was set so), and every member opened from it gets a C
// handle of its own on the package file, so the engine's threads can read
// several members at once. The package file is reopened by its file name
// through the open entry, which with _CorvaOpen installed finds it where
// the engine found it.
#include "Sound/CustomFileSystemInterface.h"

#include "Quarn/Io/CCustomPakReader.h"
#include "corva/FileLimited.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"

#include <climits>
#include <cstdio>

namespace corva {

// The game's file system replaces the library's plain stdio one.
FileSystemInterface* CorvaNewFileSystem() { return CorvaNew<CustomFileSystemInterface>(); }

} // namespace corva

CustomFileSystemInterface::~CustomFileSystemInterface() { ReleasePackage(); }

void CustomFileSystemInterface::ReleasePackage() {
    if (m_package)
        m_package->drop();
    m_package = nullptr;
}

int CustomFileSystemInterface::SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst) {
    ReleasePackage();
    m_archiveFirst = false;
    quarn::io::IReadFile* file = path ? quarn::io::createReadFile(path) : nullptr;
    if (!file)
        return -1;
    m_package = new CCustomPakReader(file, ignoreCase, ignorePaths);
    m_archiveFirst = archiveFirst;
    file->drop();
    return 0;
}

corva::FileInterface* CustomFileSystemInterface::OpenFromPackage(const corva::CorvaString& name,
                                                                 corva::CorvaFileAccessMode mode) {
    const int index = m_package->findFile(name.c_str());
    quarn::io::IReadFile* packageFile = m_package->getArchiveFile();
    if (index < 0 || !packageFile || !m_IOFunc.open)
        return nullptr;
    const SCustomPakFileEntry& entry = m_package->getFileInfo(index);
    // FileLimited counts in int; the reader has already kept every entry inside the file.
    if (entry.offset > unsigned(INT_MAX) || entry.size > unsigned(INT_MAX))
        return nullptr;
    void* handle = m_IOFunc.open(packageFile->getFileName(), mode);
    if (!handle)
        return nullptr;
    corva::FileInterface* member = corva::CorvaNew<corva::FileLimited>(handle, int(entry.offset), int(entry.size));
    if (!member && m_IOFunc.close)
        m_IOFunc.close(handle);
    return member;
}

corva::FileInterface* CustomFileSystemInterface::OpenFile(const char* path, corva::CorvaFileAccessMode mode) {
    if (!path)
        return nullptr;
    const corva::CorvaString name = GetFullName(path);

    if (m_package && m_archiveFirst) {
        if (corva::FileInterface* member = OpenFromPackage(name, mode))
            return member;
    }
    if (void* handle = m_IOFunc.open ? m_IOFunc.open(name.c_str(), mode) : nullptr) {
        corva::FileInterface* file = corva::CorvaNew<corva::FileInterface>(handle);
        if (!file && m_IOFunc.close)
            m_IOFunc.close(handle);
        return file;
    }
    if (m_package && !m_archiveFirst)
        return OpenFromPackage(name, mode);
    return nullptr;
}

void* _CorvaOpen(const char* path, corva::CorvaFileAccessMode mode) {
    const char* modeText = corva::FileSystemStdio::GetModeText(mode);
    if (!path || !modeText[0])
        return nullptr;
    quarn::io::CFilePtr found = quarn::io::CFileSystem::open(path, modeText);
    if (!found)
        return nullptr;
    // A stream of our own: the engine's closes when its last holder lets go.
    return std::fopen(found->getPath().c_str(), modeText);
}
