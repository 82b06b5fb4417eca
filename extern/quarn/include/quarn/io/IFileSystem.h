#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace io {

class IReadFile;
class IWriteFile;
class IFileList;
class IAttributes;
class IXMLWriter;
class IQuarnXMLReader;
class IQuarnXMLReaderUTF8;

// The engine's one entry point to files. Reads look in the mounted archives
// first (zip, then PACK, then folders, each in mounting order), then on disk.
// Every write lands in the save directory. Objects handed out carry the
// caller's reference (count 1) and are null on failure.
class IFileSystem : public IReferenceCounted {
public:
    // The file named, from an archive, from disk or through a zip archive on the path; null when nowhere.
    virtual IReadFile* createAndOpenFile(const char* filename) = 0;
    // A read file over the caller's block; it frees the block when dropped if deleteWhenDropped. Null for a null block.
    virtual IReadFile* createMemoryReadFile(void* memory, s32 size, const char* filename, bool deleteWhenDropped = false) = 0;
    // A disk file in the save directory, emptied first unless append; null when it cannot be opened.
    virtual IWriteFile* createAndWriteFile(const char* filename, bool append = false) = 0;

    // Mounting; false when the archive file cannot be opened (or the folder is already mounted).
    virtual bool addZipFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true, u32 poolSize = 0) = 0;
    virtual bool addFolderFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
    virtual bool addPakFileArchive(const char* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
    // Loads the scrambled map of requested names to stored names; false when missing or damaged (map unchanged).
    virtual bool addObfuscationFileMap(const char* filename, u8 key, const core::stringc& prefix) = 0;
    // Unmounts the first archive mounted under exactly this name (zip, then PACK, then folder).
    virtual bool removeFileArchive(const char* filename) = 0;

    virtual const char* getWorkingDirectory() = 0;
    // chdir; the working directory text is kept only when it succeeded.
    virtual bool changeWorkingDirectoryTo(const char* newDirectory) = 0;
    virtual core::stringc getAbsolutePath(const core::stringc& filename) const = 0;
    // The text before the last '/' or '\\'; "." when there is none.
    virtual core::stringc getFileDir(const core::stringc& filename) const = 0;
    // The text after the last separator, without its last extension unless keepExtension.
    virtual core::stringc getFileBasename(const core::stringc& filename, bool keepExtension = true) const = 0;
    virtual IFileList* createFileList() const = 0;
    // In a mounted archive or on disk (a path through an archive file does not count).
    virtual bool existFile(const char* filename) const = 0;
    virtual bool existFile(const core::stringc& filename) const = 0;

    // XML readers and writers over files of this file system; null when the file is missing.
    virtual IQuarnXMLReader* createXMLReader(const char* filename) = 0;
    virtual IQuarnXMLReader* createXMLReader(IReadFile* file) = 0;
    virtual IQuarnXMLReaderUTF8* createXMLReaderUTF8(const char* filename) = 0;
    virtual IQuarnXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) = 0;
    virtual IXMLWriter* createXMLWriter(const char* filename) = 0;
    virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;
    // A new, empty attribute collection bound to the driver.
    virtual IAttributes* createEmptyAttributes(video::IVideoDriver* driver = 0) = 0;

    // Unmounts every archive.
    virtual void clear() = 0;
    // Drops pooled zip handles that no open member uses; returns how many.
    virtual s32 releaseUnusedPoolHandles() = 0;
    virtual s32 releaseUnusedPoolHandles(const char* archiveName) = 0;
};

} // namespace io
} // namespace quarn
