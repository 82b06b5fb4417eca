/*
 * Indexes a PACK archive once, at construction, and then opens members by name or by index. The
 * constructor reads the directory into m_fileList and sorts it by lookup name, because findFile
 * does a binary search; an index is therefore a place in the sorted list, not in the stored
 * directory. Opening a member moves the shared archive handle to its data and wraps that handle in
 * a window. The reader holds its own reference to the archive file until it is destroyed.
 */
#include "CPakReader.h"

#include "quarn/core/Printer.h"
#include "sortEntries.h"
#include "CLimitReadFile.h"
#include "quarn/core/byteOrder.h"

#include <algorithm>
#include <cstring>

namespace quarn {
namespace io {

using core::readLE32;
using core::lowerAscii;

namespace {

const int kHeaderSize = 12;
const int kEntrySize = 64;
const int kNameSize = 56;


// Byte by byte as signed characters, a prefix first.
bool lessName(const core::stringc& a, const core::stringc& b) {
    // Signed comparison puts bytes from 0x80 up before ASCII: 0xE9 counts as -23 and sorts ahead
    // of 'a' at 97. findFile searches by this order, so the list has to be sorted by it too.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const signed char x = static_cast<signed char>(a[i]);
        const signed char y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}


} // namespace

bool SPakFileEntry::operator<(const SPakFileEntry& other) const { return lessName(simpleFileName, other.simpleFileName); }

CPakReader::CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : m_file(file), m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths) {
    std::memset(m_header, 0, sizeof(m_header));
    if (!m_file)
        return;
    m_file->grab();
    scanLocalHeader();
    if (m_fileList.size() >= 2)
        heapsortEntries(&m_fileList);
}

CPakReader::~CPakReader() {
    if (m_file)
        m_file->drop();
}

// The directory may only cover bytes the file holds. A member that runs
// past the end is kept (dropping it would change which of two equal names
// is found); its window is cut to the bytes the archive holds.
bool CPakReader::scanLocalHeader() {
    std::memset(m_header, 0, sizeof(m_header));
    if (m_file->read(m_header, kHeaderSize) != kHeaderSize || m_header[0] != 'P' || m_header[1] != 'A')
        return false;

    const u64 archiveSize = static_cast<u64>(m_file->getSize() > 0 ? m_file->getSize() : 0);
    const u64 directoryOffset = readLE32(m_header + 4);
    u64 count = readLE32(m_header + 8) / kEntrySize;
    // Dividing the room that is left avoids any overflow. In an archive of 1000 bytes with the
    // directory at 900, 100 / 64 leaves room for 1 entry, so a stated count of 3 is cut to 1.
    if (directoryOffset > archiveSize || count > (archiveSize - directoryOffset) / kEntrySize) {
        os::Printer::log("PACK directory runs past the end of the archive", m_file->getFileName(), ELL_ERROR);
        count = directoryOffset > archiveSize ? 0 : (archiveSize - directoryOffset) / kEntrySize;
    }
    if (count && !m_file->seek(static_cast<long>(directoryOffset), false))
        return true;

    for (u64 i = 0; i < count; ++i) {
        u8 raw[kEntrySize];
        if (m_file->read(raw, kEntrySize) != kEntrySize)
            break;
        char name[kNameSize + 1];
        std::memcpy(name, raw, kNameSize);
        // A stored name may fill all 56 bytes without a terminator, so the extra byte ends it.
        name[kNameSize] = 0;
        SPakFileEntry entry;
        entry.pakFileName = name;
        entry.pos = readLE32(raw + 56);
        entry.length = readLE32(raw + 60);
        extractFilename(&entry);
        m_fileList.push_back(entry);
    }
    return true;
}

void CPakReader::extractFilename(SPakFileEntry* entry) const {
    if (m_ignoreCase)
        lowerAscii(&entry->pakFileName);
    const core::stringc& stored = entry->pakFileName;
    const size_t slash = stored.rfind('/');
    // With ignore paths, "maps/a.txt" gets the lookup name "a.txt" and the path "maps/"; "/a.txt"
    // stays whole, as a slash in first place does not cut.
    const bool cut = slash != core::stringc::npos && slash != 0;
    entry->simpleFileName = cut ? stored.substr(slash + 1) : stored;
    entry->path.clear();
    if (cut)
        entry->path = stored.substr(0, slash + 1);
    if (!m_ignorePaths)
        entry->simpleFileName = stored;
}

void CPakReader::deletePathFromFilename(core::stringc* filename) {
    const size_t separator = filename->find_last_of("/\\");
    if (separator != core::stringc::npos && separator != 0)
        filename->erase(0, separator + 1);
}

s32 CPakReader::findFile(const char* filename) const {
    SPakFileEntry probe;
    probe.simpleFileName = filename ? filename : "";
    // The stored names were lower-cased under the same flag, so the probe must be too, or the
    // exact comparison below would miss them.
    if (m_ignoreCase)
        lowerAscii(&probe.simpleFileName);
    if (m_ignorePaths)
        deletePathFromFilename(&probe.simpleFileName);
    const auto found = std::lower_bound(m_fileList.begin(), m_fileList.end(), probe);
    if (found == m_fileList.end() || found->simpleFileName != probe.simpleFileName)
        return -1;
    return static_cast<s32>(found - m_fileList.begin());
}

const SPakFileEntry* CPakReader::getEntry(u32 index) const {
    return index < m_fileList.size() ? &m_fileList[index] : 0;
}

IReadFile* CPakReader::openFile(s32 index) {
    if (index < 0 || static_cast<size_t>(index) >= m_fileList.size() || !m_file)
        return 0;
    const SPakFileEntry& entry = m_fileList[index];
    const u64 archiveSize = static_cast<u64>(m_file->getSize() > 0 ? m_file->getSize() : 0);
    // In an archive of 1000 bytes, a member at 900 with length 300 gets a window of 100 bytes, and
    // one at 2000 starts at 1000 and is empty.
    const u64 start = entry.pos < archiveSize ? entry.pos : archiveSize;
    const u64 held = archiveSize - start;
    if (!m_file->seek(static_cast<long>(start), false))
        return 0;
    return createLimitReadFile(entry.simpleFileName.c_str(), m_file,
                               static_cast<long>(entry.length < held ? entry.length : held));
}

IReadFile* CPakReader::openFile(const char* filename) {
    const s32 index = findFile(filename);
    return index < 0 ? 0 : openFile(index);
}

} // namespace io
} // namespace quarn
