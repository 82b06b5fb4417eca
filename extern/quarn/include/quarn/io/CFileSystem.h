#pragma once

#include "quarn/io/IFileSystem.h"
#include "quarn/io/dataRoots.h"
#include "quarn/core/SAllocator.h"
#include "quarn/io/CFile.h"

#include <map>
#include <vector>


namespace quarn {
namespace io {

class CZipReader;
class CPakReader;
class CUnZipReader;

class CFileSystem : public IFileSystem {
public:
    typedef std::map<core::stringc, core::stringc, std::less<core::stringc>,
                     core::SAllocator<std::pair<const core::stringc, core::stringc> > >
        NameMap;

    // Starts with a reference count of 0: the creator grabs it.
    CFileSystem();
    ~CFileSystem() override;

    IReadFile* createAndOpenFile(const char* filename) override;
    IReadFile* createMemoryReadFile(void* memory, s32 size, const char* filename, bool deleteWhenDropped = false) override;
    IWriteFile* createAndWriteFile(const char* filename, bool append = false) override;

    bool addZipFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true, u32 poolSize = 0) override;
    bool addFolderFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addPakFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addObfuscationFileMap(const char* filename, u8 key, const core::stringc& prefix) override;
    bool removeFileArchive(const char* filename) override;

    const char* getWorkingDirectory() override;
    bool changeWorkingDirectoryTo(const char* newDirectory) override;
    core::stringc getAbsolutePath(const core::stringc& filename) const override;
    core::stringc getFileDir(const core::stringc& filename) const override;
    core::stringc getFileBasename(const core::stringc& filename, bool keepExtension = true) const override;
    IFileList* createFileList() const override;
    bool existFile(const char* filename) const override;
    bool existFile(const core::stringc& filename) const override;

    IQuarnXMLReader* createXMLReader(const char* filename) override;
    IQuarnXMLReader* createXMLReader(IReadFile* file) override;
    IQuarnXMLReaderUTF8* createXMLReaderUTF8(const char* filename) override;
    IQuarnXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) override;
    IXMLWriter* createXMLWriter(const char* filename) override;
    IXMLWriter* createXMLWriter(IWriteFile* file) override;
    IAttributes* createEmptyAttributes(video::IVideoDriver* driver = 0) override;

    void clear() override;
    s32 releaseUnusedPoolHandles() override;
    s32 releaseUnusedPoolHandles(const char* archiveName) override;

    // Opens a name below the data root or the save root (see the .cpp);
    // null when refused or when the stream does not open. Thread-safe while
    // the map and the roots do not change.
    static CFilePtr open(const char* filename, const char* mode);
    // Reopens a path that open() resolved before (clones of disk files).
    static CFilePtr openResolved(const char* path, const char* mode, bool marked);
    // False for a name that is absolute or whose ".." components climb above
    // its root; those would leave the data roots.
    static bool isSafeName(const char* filename);
    // The name with "." and ".." resolved lexically (unchanged when it has no
    // ".."); false, as isSafeName, when it leaves its root.
    static bool resolveName(const char* filename, core::stringc* resolved);

    // Scrambling of map files, shared with the tool that writes them.
    static u8 scrambleMapByte(u8 value, u8 key, size_t position);
    static const char* const MapCheckMarker;

    static char WorkingDirectory[1024];
    static NameMap ObfuscationMap;

protected:
    // Steps 1 and 2 of the read lookup: the mounted archives, then the disk.
    IReadFile* openFromArchives(const char* filename);
    IReadFile* openFromArchivesOrDisk(const char* filename);
    static void logRefusedName(const char* filename);
    // A path through a zip archive: each component is a member of the file opened before it.
    IReadFile* openThroughArchives(IReadFile* archive, const core::stringc& rest);

    std::vector<CZipReader*, core::SAllocator<CZipReader*> > m_zipFileSystems;
    std::vector<CPakReader*, core::SAllocator<CPakReader*> > m_pakFileSystems;
    std::vector<CUnZipReader*, core::SAllocator<CUnZipReader*> > m_unzipFileSystems;
};

} // namespace io
} // namespace quarn
