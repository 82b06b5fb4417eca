#include "CZipReader.h"

#include "quarn/core/Printer.h"
#include "sortEntries.h"
#include "CLimitReadFile.h"
#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnAlloc.h"
#include "CMemoryReadFile.h"
#include "CZipPoolReadFile.h"
#include "CReadFile.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstring>
#include <new>
#include <utility>

// The directory comes from the local headers: each header gives the
// member's name and compressed size, which is enough to reach the next one.
// Writers that stream (sizes in a data descriptor, or zip64 markers) leave
// sizes out of the local header; those come from the central directory.
// Every length read from the archive is checked against what the archive
// holds before it is followed; a damaged header ends the scan, and the
// members read before it stay usable.

namespace quarn {
namespace io {

using core::readLE16;
using core::readLE32;
using core::lowerAscii;

namespace {

const u32 kLocalHeaderSignature = 0x04034b50;
const u32 kDataDescriptorSignature = 0x08074b50;
const u32 kCentralHeaderSignature = 0x02014b50;
const u32 kEndOfDirectorySignature = 0x06054b50;
const u16 kZip64ExtraTag = 0x0001;
const u32 kSizeInZip64Extra = 0xFFFFFFFFu;
const int kLocalHeaderSize = 30;
const s32 kMaxNameLength = CZipReader::MaxNameLength;
// Deflate cannot expand data by more than this factor, so a larger
// uncompressed size is a lie that would only make us allocate.
const u64 kMaxDeflateRatio = 1032;
// Far above any asset: a deflated member is inflated whole into memory, so
// its stated size must not decide how much we allocate.
const u32 kMaxInflatedSize = CZipReader::MaxInflatedMember;
// Holds a few hundred small members' headers, or one long name and extra field.
const size_t kScanBlock = 64 * 1024;

void parseHeader(const u8* raw, SZIPFileHeader* header) {
    header->Sig = readLE32(raw);
    header->VersionToExtract = static_cast<s16>(readLE16(raw + 4));
    header->GeneralBitFlag = static_cast<s16>(readLE16(raw + 6));
    header->CompressionMethod = static_cast<s16>(readLE16(raw + 8));
    header->LastModFileTime = static_cast<s16>(readLE16(raw + 10));
    header->LastModFileDate = static_cast<s16>(readLE16(raw + 12));
    header->CRC32 = readLE32(raw + 14);
    header->CompressedSize = readLE32(raw + 18);
    header->UncompressedSize = readLE32(raw + 22);
    header->FilenameLength = static_cast<s16>(readLE16(raw + 26));
    header->ExtraFieldLength = static_cast<s16>(readLE16(raw + 28));
}


void logArchiveError(const char* reason, IReadFile* file) {
    os::Printer::log(reason, file ? file->getFileName() : "", ELL_ERROR);
}

u64 readLE64(const u8* p) { return static_cast<u64>(readLE32(p)) | (static_cast<u64>(readLE32(p + 4)) << 32); }

// Zip64 keeps sizes that read 0xFFFFFFFF in an extra field, in the order
// uncompressed, compressed, header offset, each only when its field says so.
// Sizes beyond 32 bits stay at 0xFFFFFFFF: no member of ours is that large.
bool takeZip64Sizes(const u8* extra, size_t length, u32* uncompressed, u32* compressed, u32* offset) {
    for (size_t at = 0; at + 4 <= length;) {
        const u16 tag = readLE16(extra + at);
        const size_t size = readLE16(extra + at + 2);
        if (at + 4 + size > length)
            return false;
        if (tag == kZip64ExtraTag) {
            size_t field = at + 4;
            for (u32* value : {uncompressed, compressed, offset}) {
                if (!value || *value != kSizeInZip64Extra)
                    continue;
                if (field + 8 > at + 4 + size)
                    break;
                const u64 wide = readLE64(extra + field);
                if (wide < kSizeInZip64Extra)
                    *value = static_cast<u32>(wide);
                field += 8;
            }
            return true;
        }
        at += 4 + size;
    }
    return false;
}

std::atomic<u64> s_processInflated(0);
std::atomic<u64> s_processInflateLimit(CZipReader::DefaultProcessInflateLimit);

// Adds bytes to live unless that passes limit.
bool reserveBytes(std::atomic<u64>& live, u64 limit, u64 bytes) {
    u64 now = live.load();
    do {
        if (bytes > limit || now > limit - bytes)
            return false;
    } while (!live.compare_exchange_weak(now, now + bytes));
    return true;
}

// Where a member's bytes are decoded to.
struct SInflateJob {
    libdeflate_decompressor* inflater;
    u8* output;
    u32 size;
};

// Members are read whole, so a whole-buffer decoder fits; a null actual
// size makes anything but exactly the stated size an error.
bool inflateMember(const u8* compressed, size_t count, void* context) {
    const SInflateJob& job = *static_cast<const SInflateJob*>(context);
    return libdeflate_deflate_decompress(job.inflater, compressed, count, job.output, job.size, 0) ==
           LIBDEFLATE_SUCCESS;
}

} // namespace

// Members of an archive on disk with fewer compressed bytes are read, which
// costs little at their size; an archive of small members is never mapped.
const u32 kMinMappedMember = 256u << 10;

// The largest released block an archive keeps for its next member.
const u32 kMaxSpareBlock = 16u << 20;

struct SZipInflateBudget {
    std::atomic<u64> live{0};
    // Set from the directory on the first inflation; 0 until then.
    u64 limit = 0;

    ~SZipInflateBudget() { QuarnFree(spare); }

    // The decoder writes every byte of a member's block, so blocks are taken
    // uninitialised; still, a fresh block of a few megabytes costs a page
    // fault per page on its first use, about a tenth of inflating it: the
    // last released block (up to kMaxSpareBlock) waits for the next member
    // it fits, at most twice that member's size. Members may go on any thread.
    u8* takeSpare(u32 bytes) {
        std::lock_guard<std::mutex> hold(spareLock);
        u8* block = spare;
        spare = 0;
        if (block && bytes <= spareSize && spareSize / 2 <= bytes)
            return block;
        QuarnFree(block);
        return 0;
    }
    void release(u8* block, u32 bytes) {
        if (bytes <= kMaxSpareBlock) {
            std::lock_guard<std::mutex> hold(spareLock);
            if (!spare) {
                spare = block;
                spareSize = bytes;
                return;
            }
        }
        QuarnFree(block);
    }

    std::mutex spareLock;
    u8* spare = 0;
    u32 spareSize = 0;
};

namespace {

// Frees an inflated member's block and returns its bytes to both bounds.
struct SReleaseInflated {
    std::shared_ptr<SZipInflateBudget> budget;
    u64 bytes;
    void operator()(const u8* block) const;
};

} // namespace

void SReleaseInflated::operator()(const u8* block) const {
    if (block)
        budget->release(const_cast<u8*>(block), static_cast<u32>(bytes ? bytes : 1));
    budget->live -= bytes;
    s_processInflated -= bytes;
}

u64 CZipReader::setProcessInflateLimit(u64 bytes) { return s_processInflateLimit.exchange(bytes); }

bool CZipReader::reserveInflated(u32 bytes, const char* name) {
    if (!m_inflateBudget->limit) {
        u64 stated = 0;
        for (size_t i = 0; i < m_fileList.size(); ++i)
            if (m_fileList[i].header.CompressionMethod == 8)
                stated += m_fileList[i].header.UncompressedSize;
        m_inflateBudget->limit = std::max<u64>(ArchiveInflateFloor, stated);
    }
    if (!reserveBytes(m_inflateBudget->live, m_inflateBudget->limit, bytes)) {
        os::Printer::logf(ELL_ERROR, "Zip member %s not inflated: the archive's members alive would pass %llu MiB",
                          name, static_cast<unsigned long long>(m_inflateBudget->limit >> 20));
        return false;
    }
    if (!reserveBytes(s_processInflated, s_processInflateLimit.load(), bytes)) {
        m_inflateBudget->live -= bytes;
        os::Printer::logf(ELL_ERROR, "Zip member %s not inflated: inflated members alive in the process would pass %llu MiB",
                          name, static_cast<unsigned long long>(s_processInflateLimit.load() >> 20));
        return false;
    }
    return true;
}

CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, u32 poolSize)
    : m_file(file), m_flags(0), m_openPooled(0), m_archiveSize(0), m_centralDirectoryRead(false),
      m_windowStart(0), m_scanPosition(0), m_inflater(0), m_inflateBudget(std::make_shared<SZipInflateBudget>()),
      m_compressed(0), m_compressedCapacity(0) {
    if (m_file) {
        m_file->grab();
        m_archiveSize = m_file->getSize();
    }
    init(ignoreCase, ignorePaths, poolSize);
}

CZipReader::~CZipReader() {
    QuarnFree(m_compressed);
    if (m_inflater)
        libdeflate_free_decompressor(m_inflater);
    for (size_t i = 0; i < m_pool.size(); ++i)
        m_pool[i]->drop();
    if (m_file)
        m_file->drop();
}

void CZipReader::init(bool ignoreCase, bool ignorePaths, u32 poolSize) {
    if (ignoreCase)
        m_flags |= EZF_IGNORE_CASE;
    if (ignorePaths)
        m_flags |= EZF_IGNORE_PATHS;
    if (poolSize)
        m_flags |= EZF_POOLED;
    if (m_file) {
        m_scanPosition = m_file->getPos();
        reserveForDirectory();
        while (scanLocalHeader()) {
        }
        m_file->seek(m_scanPosition, false);
    }
    std::vector<u8, core::SAllocator<u8> >().swap(m_window);
    m_centralSizes.clear();
    if (m_fileList.size() >= 2)
        heapsortEntries(&m_fileList);
    if (poolSize >= 2)
        m_pool.reserve(poolSize - 1);
}

// The end record (when no comment follows it) counts the members: room for
// them is taken once instead of growing the list through many copies. The
// count is only a hint, so it is capped by what the archive can hold.
void CZipReader::reserveForDirectory() {
    u8 end[22];
    if (m_archiveSize < static_cast<long>(sizeof(end)) || !m_file->seek(m_archiveSize - sizeof(end), false) ||
        m_file->read(end, sizeof(end)) != static_cast<int>(sizeof(end)) || readLE32(end) != kEndOfDirectorySignature) {
        m_file->seek(m_scanPosition, false);
        return;
    }
    const size_t stated = readLE16(end + 10);
    const size_t room = static_cast<size_t>(m_archiveSize / kLocalHeaderSize);
    m_fileList.reserve(stated < room ? stated : room);
    m_file->seek(m_scanPosition, false);
}

// The bytes [position, position + bytes) of the archive, or null when the
// archive ends before them. Valid until the next fetch.
const u8* CZipReader::fetch(long position, size_t bytes) {
    if (position < 0 || static_cast<u64>(position) + bytes > static_cast<u64>(m_archiveSize))
        return 0;
    if (position >= m_windowStart && static_cast<u64>(position - m_windowStart) + bytes <= m_window.size())
        return m_window.data() + (position - m_windowStart);
    const size_t wanted = bytes > kScanBlock ? bytes : kScanBlock;
    const size_t left = static_cast<size_t>(m_archiveSize - position);
    m_window.resize(wanted < left ? wanted : left);
    m_windowStart = position;
    const int got = m_file->seek(position, false)
                        ? m_file->read(m_window.data(), static_cast<unsigned int>(m_window.size()))
                        : 0;
    m_window.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return m_window.size() >= bytes ? m_window.data() : 0;
}

// A member we cannot use (its name is too long for us) is skipped: its
// length fields still say where the next header starts.
bool CZipReader::scanLocalHeader() {
    const long headerPosition = m_scanPosition;
    const u8* raw = fetch(headerPosition, kLocalHeaderSize);
    if (!raw || readLE32(raw) != kLocalHeaderSignature)
        return false;

    SZipFileEntry entry;
    parseHeader(raw, &entry.header);
    const s32 nameLength = readLE16(raw + 26);
    const s32 extraLength = entry.header.ExtraFieldLength;
    if (extraLength < 0) {
        logArchiveError("Zip member has a bad extra-field length", m_file);
        return false;
    }
    const long dataPosition = headerPosition + kLocalHeaderSize + nameLength + extraLength;
    if (dataPosition > m_archiveSize) {
        logArchiveError("Zip member data runs past the end of the archive", m_file);
        return false;
    }
    const bool named = nameLength <= kMaxNameLength;
    if (named && !readName(headerPosition + kLocalHeaderSize, nameLength, &entry))
        return false;
    if (!named)
        logArchiveError("Zip member name is too long; the member is skipped", m_file);

    const u8* extra = extraLength > 0 ? fetch(headerPosition + kLocalHeaderSize + nameLength, extraLength) : raw;
    if (!extra) {
        logArchiveError("Zip archive is truncated in an extra field", m_file);
        return false;
    }
    const bool zip64 = takeZip64Sizes(extra, static_cast<size_t>(extraLength), &entry.header.UncompressedSize,
                                      &entry.header.CompressedSize, 0);
    const bool described = (entry.header.GeneralBitFlag & 0x8) != 0;
    if (!takeMissingSizes(headerPosition, described, &entry.header))
        return false;
    if (static_cast<u64>(entry.header.CompressedSize) > static_cast<u64>(m_archiveSize - dataPosition)) {
        logArchiveError("Zip member data runs past the end of the archive", m_file);
        return false;
    }
    entry.fileDataPosition = static_cast<u32>(dataPosition);
    m_scanPosition = dataPosition + static_cast<long>(entry.header.CompressedSize);
    if (described)
        skipDataDescriptor(zip64, &entry.header);
    if (named)
        m_fileList.push_back(std::move(entry));
    return true;
}

bool CZipReader::readName(long position, s32 nameLength, SZipFileEntry* entry) {
    const u8* name = nameLength > 0 ? fetch(position, static_cast<size_t>(nameLength)) : 0;
    if (nameLength > 0 && !name) {
        logArchiveError("Zip archive is truncated in a member name", m_file);
        return false;
    }
    // A NUL inside the stored name ends it, as it ends any C text.
    const char* text = reinterpret_cast<const char*>(name);
    const void* nul = nameLength > 0 ? std::memchr(text, 0, static_cast<size_t>(nameLength)) : 0;
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : static_cast<size_t>(nameLength);
    entry->zipFileName.assign(length ? text : "", length);
    extractFilename(entry);
    return true;
}

// Streaming writers leave the local CRC or sizes at 0 (bit 3) or at
// 0xFFFFFFFF without a zip64 field; the central directory then has them.
// A member whose compressed size stays unknown cannot be stepped over.
bool CZipReader::takeMissingSizes(long headerPosition, bool described, SZIPFileHeader* header) {
    const bool incomplete = described && (header->CRC32 == 0 || header->CompressedSize == 0 ||
                                          header->UncompressedSize == 0);
    const bool unmeasured =
        header->CompressedSize == kSizeInZip64Extra || header->UncompressedSize == kSizeInZip64Extra;
    if (!incomplete && !unmeasured)
        return true;
    if (takeCentralSizes(headerPosition, header))
        return true;
    if (!unmeasured && header->CompressedSize != 0)
        return true; // the local sizes are usable; the descriptor gives the CRC
    logArchiveError("Zip member keeps its sizes in a data descriptor that the directory does not repeat", m_file);
    return false;
}

// Bit 3 defers CRC and sizes to a descriptor behind the data. Writers that
// stream still repeat them in the central directory, which is the only way
// to find where the data ends; it is read once, on the first such member.
bool CZipReader::byOffset(const SCentralSizes& a, const SCentralSizes& b) {
    return a.localHeaderOffset < b.localHeaderOffset;
}

bool CZipReader::takeCentralSizes(long headerPosition, SZIPFileHeader* header) {
    if (!m_centralDirectoryRead) {
        m_centralDirectoryRead = true;
        const long resume = m_file->getPos();
        readCentralDirectory();
        m_file->seek(resume, false);
    }
    SCentralSizes probe = SCentralSizes();
    probe.localHeaderOffset = static_cast<u32>(headerPosition);
    const auto found = std::lower_bound(m_centralSizes.begin(), m_centralSizes.end(), probe, byOffset);
    if (found == m_centralSizes.end() || static_cast<long>(found->localHeaderOffset) != headerPosition)
        return false;
    header->CRC32 = found->crc;
    header->CompressedSize = found->compressedSize;
    header->UncompressedSize = found->uncompressedSize;
    return true;
}

void CZipReader::readCentralDirectory() {
    // The end record is the last 22 bytes, unless a comment of up to 65535 bytes follows it.
    const long tailSize = m_archiveSize < 22 + 65535 ? m_archiveSize : 22 + 65535;
    if (tailSize < 22)
        return;
    std::vector<u8, core::SAllocator<u8> > tail(static_cast<size_t>(tailSize));
    if (!m_file->seek(m_archiveSize - tailSize, false) || m_file->read(tail.data(), static_cast<unsigned int>(tailSize)) != tailSize)
        return;
    long end = -1;
    for (long i = tailSize - 22; i >= 0; --i) {
        if (readLE32(&tail[i]) == kEndOfDirectorySignature) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return;
    const u32 directorySize = readLE32(&tail[end + 12]);
    u32 directoryOffset = readLE32(&tail[end + 16]);
    const u64 endPosition = static_cast<u64>(m_archiveSize - tailSize + end);
    // A zip64 marker without the zip64 end record (Info-ZIP streaming zip64
    // to a pipe): the directory is the one that ends at the end record.
    if (directoryOffset == kSizeInZip64Extra && directorySize <= endPosition)
        directoryOffset = static_cast<u32>(endPosition - directorySize);
    if (static_cast<u64>(directoryOffset) + directorySize > endPosition)
        return;
    std::vector<u8, core::SAllocator<u8> > directory(directorySize);
    if (!m_file->seek(directoryOffset, false) ||
        m_file->read(directory.data(), directorySize) != static_cast<int>(directorySize))
        return;
    size_t at = 0;
    while (at + 46 <= directory.size() && readLE32(&directory[at]) == kCentralHeaderSignature) {
        const u8* record = &directory[at];
        SCentralSizes sizes;
        sizes.crc = readLE32(record + 16);
        sizes.compressedSize = readLE32(record + 20);
        sizes.uncompressedSize = readLE32(record + 24);
        sizes.localHeaderOffset = readLE32(record + 42);
        const size_t nameLength = readLE16(record + 28);
        const size_t extraLength = readLE16(record + 30);
        const size_t extraAt = at + 46 + nameLength;
        if (extraAt + extraLength <= directory.size())
            takeZip64Sizes(&directory[extraAt], extraLength, &sizes.uncompressedSize, &sizes.compressedSize,
                           &sizes.localHeaderOffset);
        m_centralSizes.push_back(sizes);
        at += 46 + nameLength + extraLength + readLE16(record + 32);
    }
    std::sort(m_centralSizes.begin(), m_centralSizes.end(), byOffset);
}

// The descriptor (its signature is optional) holds the member's true CRC;
// a zip64 member's descriptor has 8-byte sizes.
void CZipReader::skipDataDescriptor(bool zip64, SZIPFileHeader* header) {
    const long position = m_scanPosition;
    const long left = m_archiveSize - position;
    const size_t got = left < 8 ? (left > 0 ? static_cast<size_t>(left) : 0) : 8;
    const u8* descriptor = got ? fetch(position, got) : 0;
    const bool signature = descriptor && got >= 4 && readLE32(descriptor) == kDataDescriptorSignature;
    if (descriptor && got >= (signature ? 8u : 4u))
        header->CRC32 = readLE32(descriptor + (signature ? 4 : 0));
    m_scanPosition = position + (signature ? 8 : 4) + (zip64 ? 16 : 8);
}

void CZipReader::extractFilename(SZipFileEntry* entry) const {
    if (entry->header.FilenameLength == 0)
        return;
    if (m_flags & EZF_IGNORE_CASE)
        lowerAscii(&entry->zipFileName);

    const core::stringc& stored = entry->zipFileName;
    const size_t slash = stored.rfind('/');
    const bool cut = slash != core::stringc::npos && slash != 0;
    entry->simpleFileName = cut ? stored.substr(slash + 1) : stored;
    entry->path.clear();
    if (cut)
        entry->path = stored.substr(0, slash + 1);
    if (!(m_flags & EZF_IGNORE_PATHS))
        entry->simpleFileName = stored;
}

core::stringc CZipReader::makeLookupKey(const char* filename) const {
    core::stringc key(filename ? filename : "");
    if (m_flags & EZF_IGNORE_CASE)
        lowerAscii(&key);
    if (m_flags & EZF_IGNORE_PATHS) {
        const size_t separator = key.find_last_of("/\\");
        if (separator != core::stringc::npos && separator != 0)
            key.erase(0, separator + 1);
    }
    return key;
}

s32 CZipReader::findFile(const char* filename) const {
    SZipFileEntry probe;
    probe.simpleFileName = makeLookupKey(filename);
    EntryList::const_iterator found = std::lower_bound(m_fileList.begin(), m_fileList.end(), probe);
    if (found == m_fileList.end() || found->simpleFileName != probe.simpleFileName)
        return -1;
    return static_cast<s32>(found - m_fileList.begin());
}

const SZipFileEntry* CZipReader::getEntry(u32 index) const {
    return index < m_fileList.size() ? &m_fileList[index] : 0;
}

IReadFile* CZipReader::openFile(const char* filename) {
    const s32 index = findFile(filename);
    return index < 0 ? 0 : openFile(index);
}

IReadFile* CZipReader::openFile(s32 index) {
    if (index < 0 || static_cast<size_t>(index) >= m_fileList.size() || !m_file)
        return 0;
    const SZipFileEntry& entry = m_fileList[index];
    // Without the key the bytes are noise; say so rather than hand them out.
    if (entry.header.GeneralBitFlag & 0x1) {
        os::Printer::log("Zip member is encrypted, which is not supported", entry.simpleFileName.c_str(), ELL_ERROR);
        return 0;
    }
    switch (entry.header.CompressionMethod) {
    case 8:
        return openDeflated(entry);
    case 0:
        if (m_flags & EZF_POOLED)
            return openStoredPooled(entry);
        if (!m_file->seek(entry.fileDataPosition, false))
            return 0;
        if (static_cast<u64>(entry.fileDataPosition) + entry.header.UncompressedSize > static_cast<u64>(m_archiveSize)) {
            os::Printer::log("Zip member data runs past the end of the archive", entry.simpleFileName.c_str(), ELL_ERROR);
            return 0;
        }
        return createLimitReadFile(entry.simpleFileName.c_str(), m_file, entry.header.UncompressedSize);
    default:
        os::Printer::log("file has unsupported compression method.", entry.simpleFileName.c_str(), ELL_ERROR);
        return 0;
    }
}

// A damaged stream or a CRC that does not match gives no file: a member of
// the right size with wrong bytes would only fail later, far from the cause.
IReadFile* CZipReader::openDeflated(const SZipFileEntry& entry) {
    const char* name = entry.simpleFileName.c_str();
    const u32 compressedSize = entry.header.CompressedSize;
    const u32 uncompressedSize = entry.header.UncompressedSize;
    if (uncompressedSize > kMaxInflatedSize) {
        os::Printer::log("Zip member is too large to inflate (over 256 MiB)", name, ELL_ERROR);
        return 0;
    }
    if (static_cast<u64>(uncompressedSize) > static_cast<u64>(compressedSize) * kMaxDeflateRatio + 16) {
        os::Printer::log("Error decompressing", name, ELL_ERROR);
        return 0;
    }
    if (!reserveInflated(uncompressedSize, name))
        return 0;
    const u32 blockSize = uncompressedSize ? uncompressedSize : 1;
    u8* output = m_inflateBudget->takeSpare(blockSize);
    if (!output)
        output = static_cast<u8*>(QuarnAllocUninitialised(blockSize));
    // From here the block returns its bytes when it goes, whichever way.
    boost::shared_ptr<const u8> block(output, SReleaseInflated{m_inflateBudget, uncompressedSize});
    // An archive in memory is decoded where it lies, a large member of an
    // archive on disk where it lies in the page cache, mapped (reading it out
    // through the file costs about a tenth of the decode); any other is read
    // into the reader's block for compressed bytes first.
    if (!m_inflater)
        m_inflater = libdeflate_alloc_decompressor();
    if (!output || !m_inflater) {
        os::Printer::log("Not enough memory for decompressing", name, ELL_ERROR);
        return 0;
    }
    SInflateJob job = {m_inflater, output, uncompressedSize};
    const u64 dataEnd = static_cast<u64>(entry.fileDataPosition) + compressedSize;
    bool decoded = false;
    bool ok = false;
    if (const u8* inMemory = static_cast<const u8*>(m_file->getBuffer())) {
        if (dataEnd <= static_cast<u64>(m_file->getSize())) {
            decoded = true;
            ok = inflateMember(inMemory + entry.fileDataPosition, compressedSize, &job);
        }
    } else if (compressedSize >= kMinMappedMember) {
        if (const CReadFile* disk = dynamic_cast<const CReadFile*>(m_file)) {
            switch (disk->useMappedBytes(static_cast<long>(entry.fileDataPosition), compressedSize, inflateMember,
                                         &job)) {
            case CReadFile::EMU_UNMAPPED:
                break;
            case CReadFile::EMU_DONE:
                decoded = ok = true;
                break;
            case CReadFile::EMU_FAULTED:
                // Cut off inside the decoder: its state is not trusted again.
                libdeflate_free_decompressor(m_inflater);
                m_inflater = 0;
                decoded = true;
                break;
            case CReadFile::EMU_REFUSED:
            case CReadFile::EMU_COUNT:
                decoded = true;
                break;
            }
        }
    }
    if (decoded) {
        ok = ok && m_file->seek(static_cast<long>(dataEnd), false);
    } else {
        u8* input = takeCompressedBlock(compressedSize ? compressedSize : 1);
        if (!input) {
            os::Printer::log("Not enough memory for decompressing", name, ELL_ERROR);
            return 0;
        }
        ok = m_file->seek(entry.fileDataPosition, false) &&
             m_file->read(input, compressedSize) == static_cast<int>(compressedSize) &&
             inflateMember(input, compressedSize, &job);
    }
    keepCompressedBlock();
    if (ok && libdeflate_crc32(0, output, uncompressedSize) != entry.header.CRC32)
        ok = false;
    if (!ok) {
        os::Printer::log("Error decompressing", name, ELL_ERROR);
        return 0;
    }
    return new CMemoryReadFile(block, uncompressedSize, entry.zipFileName.c_str());
}

// Members of one archive are opened one after another (the reader is not
// shared between threads), so one block serves all their compressed bytes;
// taken uninitialised, as the read fills it. A block above kMaxSpareBlock
// goes once its member is inflated.
u8* CZipReader::takeCompressedBlock(u32 bytes) {
    if (bytes <= m_compressedCapacity)
        return m_compressed;
    QuarnFree(m_compressed);
    m_compressed = static_cast<u8*>(QuarnAllocUninitialised(bytes));
    m_compressedCapacity = m_compressed ? bytes : 0;
    return m_compressed;
}

void CZipReader::keepCompressedBlock() {
    if (m_compressedCapacity <= kMaxSpareBlock)
        return;
    QuarnFree(m_compressed);
    m_compressed = 0;
    m_compressedCapacity = 0;
}

IReadFile* CZipReader::openStoredPooled(const SZipFileEntry& entry) {
    if (static_cast<u64>(entry.fileDataPosition) + entry.header.UncompressedSize > static_cast<u64>(m_archiveSize)) {
        os::Printer::log("Zip member data runs past the end of the archive", entry.simpleFileName.c_str(), ELL_ERROR);
        return 0;
    }
    const s32 k = m_openPooled;
    IReadFile* handle = m_file;
    if (k > 0) {
        if (m_pool.size() < static_cast<size_t>(k)) {
            IReadFile* copy = m_file->clone(false);
            if (!copy)
                return 0;
            m_pool.push_back(copy);
        }
        handle = m_pool[k - 1];
    }
    if (!handle->seek(entry.fileDataPosition, false))
        return 0;
    CZipPoolReadFile* member = new CZipPoolReadFile(this, k, handle, entry.header.UncompressedSize,
                                                    entry.simpleFileName.c_str());
    ++m_openPooled;
    return member;
}

void CZipReader::releasePoolHandle(s32 handleIndex) {
    if (handleIndex > 0 && static_cast<size_t>(handleIndex) <= m_pool.size()) {
        std::swap(m_pool[handleIndex - 1], m_pool.back());
    } else if (handleIndex == 0 && !m_pool.empty()) {
        std::swap(m_file, m_pool.back());
    }
    --m_openPooled;
}

s32 CZipReader::releaseUnusedPoolHandles() {
    if (m_openPooled < 2)
        return 0;
    s32 released = 0;
    while (m_pool.size() > static_cast<size_t>(m_openPooled - 1)) {
        m_pool.back()->drop();
        m_pool.pop_back();
        ++released;
    }
    return released;
}

bool CZipReader::isValid(IReadFile* file) {
    if (!file)
        return false;
    const long position = file->getPos();
    u8 signature[4] = {0};
    const bool valid = file->seek(0, false) && file->read(signature, 4) == 4 && readLE32(signature) == kLocalHeaderSignature;
    file->seek(position, false);
    return valid;
}

} // namespace io
} // namespace quarn
