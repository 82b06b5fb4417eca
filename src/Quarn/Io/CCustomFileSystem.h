#pragma once

#include "Quarn/Io/CCustomPakReader.h"
#include "quarn/core/SAllocator.h"
#include "quarn/io/CFileSystem.h"

#include <boost/intrusive_ptr.hpp>
#include <vector>

// The game's file system: the engine's, with the game's package archives
// consulted before every engine archive and the disk, and texture names
// mapped to the ".pvr" files the game ships.
class CCustomFileSystem : public quarn::io::CFileSystem {
public:
    // Reference count 0, like its base; g_FileSystem holds the one instance.
    CCustomFileSystem();
    ~CCustomFileSystem() override;

    // Packages first (in mounting order), then the engine lookup. ".psd" names
    // are looked for as ".pvr" only; ".tga", ".TGA" and ".dds" names are tried
    // as they are in the packages, then as ".pvr" in the packages and by the
    // engine. Null when the file is found nowhere.
    quarn::io::IReadFile* createAndOpenFile(const char* filename) override;
    // The last mounted package opened under exactly this name is unmounted;
    // else the engine's archives are searched.
    bool removeFileArchive(const char* filename) override;
    // In a package (no extension mapping), else as the engine decides.
    bool existFile(const char* filename) const override;
    using quarn::io::CFileSystem::existFile;

    // Opens the package through this file system's own lookup and mounts it;
    // false (with a message) when the file cannot be opened.
    virtual bool addCustomPakArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true);

    int getCustomPakCount() const { return int(m_customPaks.size()); }
    CCustomPakReader* getCustomPak(int index) const;

private:
    quarn::io::IReadFile* openFromPackages(const char* filename) const;

    std::vector<CCustomPakReader*, quarn::core::SAllocator<CCustomPakReader*> > m_customPaks;
};

// The process's file system, created during static initialisation and
// released at exit; the engine device shares it.
extern boost::intrusive_ptr<CCustomFileSystem> g_FileSystem;
