/*
 * Loads a package's directory and names at construction, then serves members by name or index as
 * file objects. The constructor runs scanLocalHeader and sorts what it collected; findFile needs
 * that order for its binary search. openFile turns an index into a window on the archive or, for
 * EXTERNAL members, goes through openExternal to a disk file. Entry names point into m_names, so
 * the block must live as long as the entries. Reads share m_file and its position, so a seek has
 * to come right before the read that depends on it.
 */
#include "Quarn/Io/CCustomPakReader.h"

#include "Application/Log/CGameLog.h"

#include "Quarn/Io/CMemoryStream.h"
#include "quarn/core/byteOrder.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"

#include <algorithm>
#include <cstring>
#include <string>

using quarn::s32;
using quarn::u32;
using quarn::u8;
using quarn::io::IReadFile;

namespace {

// Bytes other than A-Z stay as they are. Stored names and requests both pass through here, so they
// can be compared byte by byte.
void lowerAsciiInPlace(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = char(text[i] + 0x20);
    }
}

// One read may deliver less than asked, so this goes on until count is used up. On false the
// buffer may be partly filled.
bool readExactly(IReadFile* file, void* buffer, long count) {
    u8* out = static_cast<u8*>(buffer);
    while (count > 0) {
        int got = file->read(out, unsigned(count));
        if (got <= 0)
            return false;
        out += got;
        count -= got;
    }
    return true;
}

// Static because getFileInfo returns a reference, which has to stay valid after the call.
const SCustomPakFileEntry s_noEntry = {0, 0, "", 0};

} // namespace

CCustomPakReader::CCustomPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : m_file(file), m_names(nullptr), m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths) {
    m_header[0] = m_header[1] = m_header[2] = m_header[3] = 0;
    if (!m_file)
        return;
    m_file->grab();
    scanLocalHeader();
    // Stable, so that of two equal names the one listed first is found.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const SCustomPakFileEntry& a, const SCustomPakFileEntry& b) {
                         // Must stay the same byte order as the comparison in findFile, or the
                         // binary search misses names.
                         return std::strcmp(a.name, b.name) < 0;
                     });
}

CCustomPakReader::~CCustomPakReader() {
    if (m_file)
        m_file->drop();
    delete[] m_names;
}

bool CCustomPakReader::scanLocalHeader() {
    m_entries.clear();
    delete[] m_names;
    m_names = nullptr;
    if (!m_file)
        return false;

    const char* archive = m_file->getFileName();
    u8 headerBytes[16];
    // Reading starts at the file's current position, so the file must stand at the package header.
    if (!readExactly(m_file, headerBytes, 16)) {
        CGameLog::error("package: file shorter than its header: %s", archive);
        return false;
    }
    CMemoryStream header(headerBytes, 16, false);
    for (s32& word : m_header)
        word = header.ReadInt();
    const s32 count = m_header[3];
    if (count <= 0)
        return false;

    // Everything below is checked against what the file holds before any
    // allocation is sized from it.
    const long fileSize = m_file->getSize();
    const long available = fileSize - m_file->getPos();
    // Computed in 64 bits: a count of 0x10000000 gives 0x100000000 bytes, which would wrap to 0 in
    // 32 bits and pass the check below.
    const long long directorySize = 16LL * count;
    const long long namesSize = (long long)m_header[1] - (long long)m_header[2];
    if (directorySize > available || (namesSize > 0 && namesSize > available - directorySize)) {
        CGameLog::error("package: directory or name block runs past the end: %s", archive);
        return false;
    }
    std::vector<u8> directoryBytes(static_cast<size_t>(directorySize));
    if (!readExactly(m_file, directoryBytes.data(), long(directorySize))) {
        CGameLog::error("package: directory short: %s", archive);
        return false;
    }
    // A zero or negative difference gives an empty block. Every entry is then dropped below, since
    // no name offset is less than 0.
    const size_t blockSize = namesSize > 0 ? size_t(namesSize) : 0;
    // One spare zero keeps the last name terminated whatever the file holds.
    m_names = new char[blockSize + 1]();
    if (blockSize > 0 && !readExactly(m_file, m_names, long(blockSize))) {
        CGameLog::error("package: name block short: %s", archive);
        delete[] m_names;
        m_names = nullptr;
        return false;
    }
    if (m_ignoreCase)
        lowerAsciiInPlace(m_names, blockSize);

    CMemoryStream directory(directoryBytes.data(), unsigned(directoryBytes.size()), false);
    m_entries.reserve(size_t(count));
    int dropped = 0;
    for (s32 i = 0; i < count; ++i) {
        SCustomPakFileEntry entry;
        entry.offset = u32(directory.ReadInt());
        entry.size = u32(directory.ReadInt());
        const u32 nameOffset = u32(directory.ReadInt());
        entry.flags = u32(directory.ReadInt());
        // The sum is 64-bit so that it cannot wrap: offset 0xFFFFFFF0 with size 0x20 ends at
        // 0x100000010, not at 0x10. An external member needs only the two bytes of its path length
        // here.
        const unsigned long long end =
            (unsigned long long)entry.offset + ((entry.flags & EXTERNAL) ? 2u : entry.size);
        if (nameOffset >= blockSize || end > (unsigned long long)fileSize) {
            ++dropped;
            continue;
        }
        entry.name = m_names + nameOffset;
        m_entries.push_back(entry);
    }
    if (dropped > 0)
        CGameLog::error("package %s: %d entries with a name or data outside the archive dropped",
                      archive, dropped);
    return true;
}

const SCustomPakFileEntry& CCustomPakReader::getFileInfo(int index) const {
    if (index < 0 || index >= getFileCount())
        return s_noEntry;
    return m_entries[size_t(index)];
}

int CCustomPakReader::findFile(const char* name) const {
    if (!name || m_entries.empty())
        return -1;
    std::string key(name);
    if (m_ignoreCase)
        lowerAsciiInPlace(&key[0], key.size());
    if (m_ignorePaths) {
        // "data/tank.pvr" is looked up as "tank.pvr", while "/tank.pvr" keeps its slash. Only the
        // request is cut; stored names keep any path they have.
        size_t separator = key.find_last_of("/\\");
        // A separator in the first position is kept with the name.
        if (separator != std::string::npos && separator > 0)
            key.erase(0, separator + 1);
    }
    const char* wanted = key.c_str();
    auto found = std::lower_bound(m_entries.begin(), m_entries.end(), wanted,
                                  [](const SCustomPakFileEntry& entry, const char* text) {
                                      return std::strcmp(entry.name, text) < 0;
                                  });
    // The search gives the first entry not less than the request, which may be a larger name, so
    // equality is still to be tested.
    if (found == m_entries.end() || std::strcmp(wanted, found->name) < 0)
        return -1;
    return int(found - m_entries.begin());
}

IReadFile* CCustomPakReader::openFile(const char* name) {
    int index = findFile(name);
    return index < 0 ? nullptr : openFile(index);
}

IReadFile* CCustomPakReader::openFile(int index) {
    // A reader without a file has no entries, so this test also keeps a null m_file from being
    // used below.
    if (index < 0 || index >= getFileCount())
        return nullptr;
    const SCustomPakFileEntry& entry = m_entries[size_t(index)];
    // The offset reaches the window and openExternal only through the file position, so this seek
    // must come first.
    if (!m_file->seek(long(entry.offset)))
        return nullptr;
    if (entry.flags & EXTERNAL)
        return openExternal(entry);
    return quarn::io::createLimitReadFile(entry.name, m_file, long(entry.size));
}

IReadFile* CCustomPakReader::openExternal(const SCustomPakFileEntry& entry) {
    u8 countBytes[2];
    if (!readExactly(m_file, countBytes, 2))
        return nullptr;
    // Read as signed, so a stored length of 0x8000 or more turns negative and is refused along
    // with 0.
    const quarn::s16 count = quarn::s16(quarn::core::readLE16(countBytes));
    if (count <= 0) {
        CGameLog::error("package: external member without a path: %s", entry.name);
        return nullptr;
    }
    // The extra zero ends the path even when the stored bytes hold none.
    std::vector<char> pathBytes(size_t(count) + 1, '\0');
    if (!readExactly(m_file, pathBytes.data(), count)) {
        CGameLog::error("package: external path runs past the end: %s", entry.name);
        return nullptr;
    }
    std::string path(pathBytes.data());
    // A path from the archive must stay below the data roots.
    if (!quarn::io::CFileSystem::isSafeName(path.c_str())) {
        CGameLog::error("package: external path leaves the data folders: %s", path.c_str());
        return nullptr;
    }
    IReadFile* disk = quarn::io::createReadFile(path.c_str());
    if (!disk) {
        CGameLog::error("package: external file missing: %s", path.c_str());
        return nullptr;
    }
    // The window spans the whole disk file; the size in the entry is not used for external
    // members.
    IReadFile* window = quarn::io::createLimitReadFile(entry.name, disk, disk->getSize());
    disk->drop();
    return window;
}
