#pragma once

#include "corva/FileSystemStdio.h"

class CCustomPakReader;

// The audio library's file system in the game: members of the game's own
// package archive (".gla") in place of the library's zip archive, and loose
// files through whatever open entry m_IOFunc holds (the game puts
// _CorvaOpen there). The library makes it through CorvaNewFileSystem.
class CustomFileSystemInterface : public corva::FileSystemStdio {
public:
    CustomFileSystemInterface() = default;
    ~CustomFileSystemInterface() override;

    // The current directory's prefix, then the package and the disk in the
    // archive-first order; a package member is a window of its own handle on
    // the package file. Null when neither has the file.
    corva::FileInterface* OpenFile(const char* path, corva::CorvaFileAccessMode mode) override;
    // Replaces the package with the one at path, opened through the engine;
    // 0, or -1 (no package, archive-first off) when it does not open.
    int SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst) override;

    CCustomPakReader* GetPackage() const { return m_package; }

private:
    corva::FileInterface* OpenFromPackage(const corva::CorvaString& name, corva::CorvaFileAccessMode mode);
    void ReleasePackage();

    CCustomPakReader* m_package = nullptr;
};

// The open entry the game installs in corva::FileSystemInterface::m_IOFunc:
// resolves the path through the engine's file system (its data roots and
// file-name map) and opens what it found with stdio. A C file handle, or
// null when nothing was found or the mode is not one of the twelve.
void* _CorvaOpen(const char* path, corva::CorvaFileAccessMode mode);
