#pragma once

#include "corva/CorvaMemory.h"

#include <cstdint>

namespace corva {

class FileInterface;
class FileSystemInterface;

// Orders names byte-wise (unsigned) over the shorter length; then the shorter first.
struct StringComp {
    bool operator()(const CorvaString& a, const CorvaString& b) const;
};

// A member as its local header gives it, with the sizes taken from the
// central directory when the header defers them to a data descriptor.
struct SZipFileEntry {
    CorvaString fullName;
    CorvaString lookupName;
    CorvaString directory;
    int dataPosition = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t compressionMethod = 0;
    uint16_t modificationTime = 0;
    uint16_t modificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
};

// Serves the stored members of one zip archive as windows of the archive
// file. The local headers are scanned once at construction; the scan ends at
// the first record that is not a local header, or at the first member whose
// name or data would lie outside the archive (logged), keeping the members
// before it. Deflated members are listed but never served.
class CZipReader {
public:
    enum { SIGNATURE_ZIP = 0x04034B50, SIGNATURE_QL = 0x05044C51, LOCAL_HEADER_SIZE = 30 };

    // Opens the archive through fileSystem (null: the singleton) with mode "rb".
    CZipReader(const char* path, bool ignoreCase, bool ignorePaths, FileSystemInterface* fileSystem = nullptr);
    virtual ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // True for a stored member, with its data's offset and length in the archive.
    virtual bool getFileInfo(const char* name, int& start, int& length);

    int getFileCount() const { return static_cast<int>(m_members.size()); }
    bool IsOpen() const { return m_file != nullptr; }
    const char* GetPath() const { return m_path.c_str(); }

private:
    struct SCentralSizes {
        uint32_t compressedSize;
        uint32_t uncompressedSize;
        uint32_t crc32;
    };

    bool scanLocalHeader();
    bool readZip64Sizes(int64_t extraPosition, uint16_t extraLength, SZipFileEntry& entry);
    void extractFilename(SZipFileEntry* entry);
    void deletePathFromFilename(CorvaString& name);
    void lowerCase(CorvaString& name) const;
    bool readAt(int64_t position, unsigned char* buffer, int size);
    // Sizes by local-header offset, read once from the central directory.
    const SCentralSizes* centralSizes(uint32_t localHeaderOffset);
    void readCentralDirectory();

    FileInterface* m_file = nullptr;
    FileSystemInterface* m_fileSystem = nullptr;
    CorvaString m_path;
    bool m_ignoreCase;
    bool m_ignorePaths;
    CorvaMap<CorvaString, SZipFileEntry, StringComp> m_members;
    int64_t m_archiveSize = 0;
    int64_t m_scanPosition = 0;
    bool m_centralRead = false;
    CorvaMap<uint32_t, SCentralSizes> m_central;
};

} // namespace corva
