#pragma once

#include "quarn/io/file/IReadFile.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnString.h"

#include <memory>
#include <vector>

struct libdeflate_decompressor;

namespace quarn {
namespace io {

// The fields of a zip local file header that the reader uses.
struct SZIPFileHeader {
    u32 Sig;
    s16 VersionToExtract;
    s16 GeneralBitFlag;
    s16 CompressionMethod;
    s16 LastModFileTime;
    s16 LastModFileDate;
    u32 CRC32;
    u32 CompressedSize;
    u32 UncompressedSize;
    s16 FilenameLength;
    s16 ExtraFieldLength;
};

struct SZipFileEntry {
    core::stringc zipFileName;  // stored name (lower-cased with ignore case)
    core::stringc simpleFileName; // lookup name
    core::stringc path;         // directory part of the stored name, '/' included
    u32 fileDataPosition;
    SZIPFileHeader header;

    bool operator<(const SZipFileEntry& other) const { return simpleFileName < other.simpleFileName; }
};

// Bytes of one archive's inflated members alive (CZipReader.cpp).
struct SZipInflateBudget;

// Reads a zip archive from its local headers. Stored members open as windows
// onto the archive, deflated ones are inflated whole into memory files.
// Members stay valid after the reader is dropped.
class CZipReader : public IReferenceCounted {
public:
    enum {
        EZF_IGNORE_CASE = 2,
        EZF_IGNORE_PATHS = 4,
        EZF_POOLED = 8
    };
    // Longer member names are skipped by the scan (and refused by the writer).
    static const s32 MaxNameLength = 1023;

    CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, u32 poolSize);
    ~CZipReader() override;

    // The member of that name (count 1), or null.
    virtual IReadFile* openFile(const char* filename);
    IReadFile* openFile(s32 index);
    // Directory index of the member, or -1.
    s32 findFile(const char* filename) const;

    u32 getFileCount() const { return static_cast<u32>(m_fileList.size()); }
    const SZipFileEntry* getEntry(u32 index) const;
    // The archive file (null for a folder archive).
    IReadFile* getArchiveFile() const { return m_file; }

    // Drops pooled handles no open member uses; returns how many.
    s32 releaseUnusedPoolHandles();
    // Called by a pooled member when it closes.
    void releasePoolHandle(s32 handleIndex);

    // The file starts with a zip local header; its position is kept.
    static bool isValid(IReadFile* file);

    // Inflated members live whole in memory until their last clone goes, so
    // the bytes they hold at once are bounded three ways: a member by
    // MaxInflatedMember (and deflate's largest ratio), an archive by the
    // larger of ArchiveInflateFloor and what its deflated members state, the
    // process by a limit (DefaultProcessInflateLimit) that tests may lower.
    // Returns the previous process limit.
    static constexpr u32 MaxInflatedMember = 256u << 20;
    static constexpr u64 ArchiveInflateFloor = 64u << 20;
    static constexpr u64 DefaultProcessInflateLimit = u64(1) << 30;
    static u64 setProcessInflateLimit(u64 bytes);

protected:
    typedef std::vector<SZipFileEntry, core::SAllocator<SZipFileEntry> > EntryList;

    void init(bool ignoreCase, bool ignorePaths, u32 poolSize);
    bool scanLocalHeader();
    void reserveForDirectory();
    const u8* fetch(long position, size_t bytes);
    void extractFilename(SZipFileEntry* entry) const;
    core::stringc makeLookupKey(const char* filename) const;
    bool readName(long position, s32 nameLength, SZipFileEntry* entry);
    bool takeMissingSizes(long headerPosition, bool described, SZIPFileHeader* header);
    bool takeCentralSizes(long headerPosition, SZIPFileHeader* header);
    void readCentralDirectory();
    void skipDataDescriptor(bool zip64, SZIPFileHeader* header);
    IReadFile* openDeflated(const SZipFileEntry& entry);
    IReadFile* openStoredPooled(const SZipFileEntry& entry);

    IReadFile* m_file;
    u32 m_flags;
    EntryList m_fileList;
    std::vector<IReadFile*, core::SAllocator<IReadFile*> > m_pool;
    s32 m_openPooled;
    long m_archiveSize;

    // Sizes the local headers leave out, from the central directory while scanning.
    struct SCentralSizes {
        u32 crc;
        u32 compressedSize;
        u32 uncompressedSize;
        u32 localHeaderOffset;
    };
    static bool byOffset(const SCentralSizes& a, const SCentralSizes& b);
    std::vector<SCentralSizes, core::SAllocator<SCentralSizes> > m_centralSizes;
    bool m_centralDirectoryRead;
    // The scan reads the archive in large blocks and parses headers from
    // this window, instead of a seek and small reads for every member.
    std::vector<u8, core::SAllocator<u8> > m_window;
    long m_windowStart;
    long m_scanPosition;
    // Made on the first deflated member and kept for the next ones.
    ::libdeflate_decompressor* m_inflater;
    // Bytes of this archive's inflated members alive; shared with them, as
    // they may outlive the reader.
    std::shared_ptr<SZipInflateBudget> m_inflateBudget;
    // Reserves an inflated member's bytes against both bounds, or logs why not.
    bool reserveInflated(u32 bytes, const char* name);
    // The block the compressed bytes of a member of an archive file are read
    // into, kept for the next member; null when it cannot be had.
    u8* takeCompressedBlock(u32 bytes);
    void keepCompressedBlock();
    u8* m_compressed;
    u32 m_compressedCapacity;
};

} // namespace io
} // namespace quarn
