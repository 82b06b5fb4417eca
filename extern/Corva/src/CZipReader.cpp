// The reader walks the local headers from the start of the archive. A member
// written in one pass (Info-ZIP reading a pipe, Python writing to a stream)
// has bit 3 set and zeros in its local sizes: the real sizes follow its data
// in a descriptor, so the walk cannot know where the data ends. Those sizes
// are taken from the central directory, found through the end record, and
// the optional descriptor is stepped over. Every name, extra field and data
// range is checked against the archive's size before it is used.
#include "corva/CZipReader.h"

#include "corva/Console.h"
#include "corva/FileInterface.h"
#include "corva/FileSystemInterface.h"

#include <cstring>

namespace corva {

namespace {

const uint16_t FLAG_DATA_DESCRIPTOR = 1u << 3;
const uint32_t SIGNATURE_DESCRIPTOR = 0x08074B50;
const uint32_t SIGNATURE_CENTRAL = 0x02014B50;
const uint32_t SIGNATURE_END = 0x06054B50;
const int END_RECORD_SIZE = 22;
const int CENTRAL_HEADER_SIZE = 46;
const int MAX_COMMENT = 0xFFFF;
const uint32_t ZIP64_MARK = 0xFFFFFFFFu;
const uint16_t ZIP64_EXTRA_ID = 0x0001;

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// Orders by bytes, then by length, so "ab" sorts before "abc" and bytes above 0x7F sort after
// ASCII whatever the signedness of char.
bool StringComp::operator()(const CorvaString& a, const CorvaString& b) const {
    const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
    const int order = std::memcmp(a.data(), b.data(), shorter); // memcmp compares as unsigned char
    if (order != 0)
        return order < 0;
    return a.size() < b.size();
}

CZipReader::CZipReader(const char* path, bool ignoreCase, bool ignorePaths, FileSystemInterface* fileSystem)
    : m_fileSystem(fileSystem ? fileSystem : FileSystemInterface::GetInstance()), m_ignoreCase(ignoreCase),
      m_ignorePaths(ignorePaths) {
    if (!path || !m_fileSystem)
        return;
    m_file = m_fileSystem->OpenFile(path, CFAM_RB);
    if (!m_file)
        return;
    // Members are reopened by this name, so it is the one the file was found
    // under, with the directory that was current then.
    m_path = m_fileSystem->GetFullName(path);
    if (m_file->Seek(0, CFSO_END) == 0)
        m_archiveSize = m_file->Tell();
    // With a size of 0 readAt refuses the first header, so the archive simply ends up with no
    // members.
    if (m_archiveSize < 0)
        m_archiveSize = 0;
    // Each call indexes one member and moves m_scanPosition past it. The first failure ends the
    // walk, but the members found before it stay usable.
    while (scanLocalHeader()) {
    }
}

CZipReader::~CZipReader() {
    if (m_file && m_fileSystem)
        m_fileSystem->CloseFile(m_file);
}

bool CZipReader::readAt(int64_t position, unsigned char* buffer, int size) {
    // The sum is made in 64 bits and cannot wrap. The last test keeps the cast to the int that
    // Seek takes from changing the position.
    if (position < 0 || position + size > m_archiveSize || position > 0x7FFFFFFF)
        return false;
    if (m_file->Seek(static_cast<int>(position), CFSO_START) != 0)
        return false;
    return m_file->Read(buffer, 1, size) == size;
}

void CZipReader::readCentralDirectory() {
    // Set before anything can fail, so an archive without a usable directory is searched once and
    // not again for every deferred member.
    m_centralRead = true;
    if (m_archiveSize < END_RECORD_SIZE)
        return;
    // The end record sits at the end, before a comment of up to 64 KiB.
    const int64_t tailSize = m_archiveSize < END_RECORD_SIZE + MAX_COMMENT ? m_archiveSize : END_RECORD_SIZE + MAX_COMMENT;
    CorvaString tail(static_cast<std::size_t>(tailSize), '\0');
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&tail[0]);
    if (!readAt(m_archiveSize - tailSize, bytes, static_cast<int>(tailSize)))
        return;
    int64_t end = -1;
    // Searches backwards from the last place a whole record fits, which is where it stands when
    // there is no comment. Starting there also keeps the field reads at end + 10 to end + 19
    // inside the tail.
    for (int64_t i = tailSize - END_RECORD_SIZE; i >= 0; --i) {
        if (le32(bytes + i) == SIGNATURE_END) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return;
    const unsigned entries = le16(bytes + end + 10);
    const uint32_t directorySize = le32(bytes + end + 12);
    const uint32_t directoryOffset = le32(bytes + end + 16);
    // Widened to 64 bits first, since two 32-bit values could wrap to a small sum and pass.
    if (static_cast<int64_t>(directoryOffset) + directorySize > m_archiveSize) {
        CorvaLog(2, "Zip %s: central directory lies outside the archive\n", m_path.c_str());
        return;
    }
    int64_t position = directoryOffset;
    unsigned char header[CENTRAL_HEADER_SIZE];
    for (unsigned i = 0; i < entries; ++i) {
        // A bad entry ends the reading, but the sizes gathered so far are kept.
        if (!readAt(position, header, CENTRAL_HEADER_SIZE) || le32(header) != SIGNATURE_CENTRAL)
            break;
        SCentralSizes sizes;
        sizes.crc32 = le32(header + 16);
        sizes.compressedSize = le32(header + 20);
        sizes.uncompressedSize = le32(header + 24);
        // Keyed by the offset of the member's local header, the one thing the walk knows for
        // certain about a member; names may repeat.
        m_central[le32(header + 42)] = sizes;
        // Name, extra field and comment follow the fixed part: lengths 9, 24 and 0 put the next
        // entry 46 + 33 = 79 bytes further on.
        position += CENTRAL_HEADER_SIZE + le16(header + 28) + le16(header + 30) + le16(header + 32);
    }
}

const CZipReader::SCentralSizes* CZipReader::centralSizes(uint32_t localHeaderOffset) {
    // The directory is read only when the first member with deferred sizes asks for it; other
    // archives never pay for the search.
    if (!m_centralRead)
        readCentralDirectory();
    CorvaMap<uint32_t, SCentralSizes>::const_iterator it = m_central.find(localHeaderOffset);
    return it == m_central.end() ? nullptr : &it->second;
}

// A writer that did not know a member's size in advance (Info-ZIP reading a
// pipe) marks the 32-bit sizes and gives them in a 64-bit extra field:
// uncompressed first, then compressed, each only when its field is marked.
bool CZipReader::readZip64Sizes(int64_t extraPosition, uint16_t extraLength, SZipFileEntry& entry) {
    CorvaString extra(extraLength, '\0');
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&extra[0]);
    if (extraLength == 0 || !readAt(extraPosition, bytes, extraLength))
        return false;
    // The extra field is a chain of records, each a 2-byte id, a 2-byte size and a body. Records
    // with other ids are stepped over.
    for (int at = 0; at + 4 <= extraLength;) {
        const uint16_t id = le16(bytes + at);
        const uint16_t size = le16(bytes + at + 2);
        const int body = at + 4;
        if (body + size > extraLength)
            return false;
        if (id == ZIP64_EXTRA_ID) {
            int field = body;
            uint64_t values[2] = {entry.uncompressedSize, entry.compressedSize};
            for (uint64_t& value : values) {
                // An unmarked size takes no room in the record, so field must not advance for it:
                // when only the compressed size is marked, it is the first 8 bytes of the body.
                if (value != ZIP64_MARK)
                    continue;
                if (field + 8 > body + size)
                    return false;
                value = static_cast<uint64_t>(le32(bytes + field)) | (static_cast<uint64_t>(le32(bytes + field + 4)) << 32);
                field += 8;
            }
            // getFileInfo hands lengths out as int, so larger sizes are refused before they are
            // narrowed. The entry is changed only after both have passed.
            if (values[0] > 0x7FFFFFFF || values[1] > 0x7FFFFFFF)
                return false;
            entry.uncompressedSize = static_cast<uint32_t>(values[0]);
            entry.compressedSize = static_cast<uint32_t>(values[1]);
            return true;
        }
        at = body + size;
    }
    return false;
}

// Indexes the member at m_scanPosition and moves on to the next header. With a 30-byte header at
// 0, an 8-byte name, no extra field and 100 data bytes, the data starts at 38 and the next scan at
// 138. False means the walk is over, either at its natural end or at a member that cannot be used.
bool CZipReader::scanLocalHeader() {
    const int64_t headerPosition = m_scanPosition;
    unsigned char header[LOCAL_HEADER_SIZE];
    if (!readAt(headerPosition, header, LOCAL_HEADER_SIZE))
        return false;
    const uint32_t signature = le32(header);
    // The normal way out: after the last member the central directory begins, and its signature is
    // neither of these.
    if (signature != SIGNATURE_ZIP && signature != SIGNATURE_QL)
        return false;

    SZipFileEntry entry;
    entry.versionNeeded = le16(header + 4);
    entry.flags = le16(header + 6);
    entry.compressionMethod = le16(header + 8);
    entry.modificationTime = le16(header + 10);
    entry.modificationDate = le16(header + 12);
    entry.crc32 = le32(header + 14);
    entry.compressedSize = le32(header + 18);
    entry.uncompressedSize = le32(header + 22);
    const uint16_t nameLength = le16(header + 26);
    const uint16_t extraLength = le16(header + 28);

    const int64_t namePosition = headerPosition + LOCAL_HEADER_SIZE;
    const int64_t dataPosition = namePosition + nameLength + extraLength;
    if (dataPosition > m_archiveSize) {
        CorvaLog(2, "Zip %s: member header at %lld runs past the archive's end\n", m_path.c_str(),
                 static_cast<long long>(headerPosition));
        return false;
    }
    entry.fullName.assign(nameLength, '\0');
    if (nameLength > 0 && !readAt(namePosition, reinterpret_cast<unsigned char*>(&entry.fullName[0]), nameLength))
        return false;

    // Members with a descriptor are left out because their sizes are replaced from the central
    // directory just below.
    if (!(entry.flags & FLAG_DATA_DESCRIPTOR) &&
        (entry.compressedSize == ZIP64_MARK || entry.uncompressedSize == ZIP64_MARK)) {
        if (!readZip64Sizes(namePosition + nameLength, extraLength, entry)) {
            CorvaLog(2, "Zip %s: member %s has no usable 64-bit sizes\n", m_path.c_str(), entry.fullName.c_str());
            return false;
        }
    }
    if (entry.flags & FLAG_DATA_DESCRIPTOR) {
        const SCentralSizes* sizes =
            headerPosition <= 0xFFFFFFFFll ? centralSizes(static_cast<uint32_t>(headerPosition)) : nullptr;
        if (!sizes) {
            CorvaLog(2, "Zip %s: member %s defers its sizes and the central directory does not list it\n",
                     m_path.c_str(), entry.fullName.c_str());
            return false;
        }
        entry.compressedSize = sizes->compressedSize;
        entry.uncompressedSize = sizes->uncompressedSize;
        entry.crc32 = sizes->crc32;
    }
    // Must follow both size corrections, since only then is compressedSize the real length of the
    // data.
    if (dataPosition + entry.compressedSize > m_archiveSize) {
        CorvaLog(2, "Zip %s: data of member %s runs past the archive's end\n", m_path.c_str(),
                 entry.fullName.c_str());
        return false;
    }
    entry.dataPosition = static_cast<int>(dataPosition);

    int64_t next = dataPosition + entry.compressedSize;
    if (entry.flags & FLAG_DATA_DESCRIPTOR) {
        unsigned char mark[4];
        // A descriptor holds a CRC and two 4-byte sizes, 12 bytes in all, or 16 with the optional
        // signature in front. Data ending at 138 therefore puts the next header at 150 or 154.
        const bool signed4 = readAt(next, mark, 4) && le32(mark) == SIGNATURE_DESCRIPTOR;
        next += signed4 ? 16 : 12;
    }
    m_scanPosition = next;

    extractFilename(&entry);
    CorvaString key = entry.lookupName;
    // A later member with the same key replaces the earlier one. With m_ignorePaths set, a/hit.wav
    // and b/hit.wav share the key hit.wav, so the second wins.
    m_members[key] = entry;
    return true;
}

void CZipReader::lowerCase(CorvaString& name) const {
    for (char& c : name) {
        // Folds ASCII letters only, independent of the locale; the bytes of UTF-8 names pass
        // unchanged.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

// Splits the stored name and picks the lookup key. With both ignore flags set, Sfx/Hit.WAV gives
// directory sfx/ and key hit.wav; with only m_ignoreCase the key is sfx/hit.wav. fullName itself
// is lowered too.
void CZipReader::extractFilename(SZipFileEntry* entry) {
    if (entry->fullName.empty())
        return;
    if (m_ignoreCase)
        lowerCase(entry->fullName);
    const std::size_t slash = entry->fullName.rfind('/');
    if (slash == CorvaString::npos) {
        entry->lookupName = entry->fullName;
        entry->directory.clear();
    } else {
        entry->lookupName = entry->fullName.substr(slash + 1);
        entry->directory = entry->fullName.substr(0, slash + 1);
    }
    if (!m_ignorePaths)
        entry->lookupName = entry->fullName;
}

void CZipReader::deletePathFromFilename(CorvaString& name) {
    const std::size_t separator = name.find_last_of("/\\");
    if (separator == CorvaString::npos || separator == 0)
        return;
    name.erase(0, separator + 1);
}

// Gives the byte range of a member inside the archive, for reading straight from the file. That
// works only for stored data (method 0), so a compressed member is reported like an absent one. On
// false, start and length are left untouched.
bool CZipReader::getFileInfo(const char* name, int& start, int& length) {
    if (!name)
        return false;
    CorvaString key(name);
    // The name must go through the same reductions as the keys did in extractFilename, or members
    // would never match.
    if (m_ignorePaths)
        deletePathFromFilename(key);
    if (m_ignoreCase)
        lowerCase(key);
    CorvaMap<CorvaString, SZipFileEntry, StringComp>::const_iterator it = m_members.find(key);
    if (it == m_members.end() || it->second.compressionMethod != 0)
        return false;
    // The scan checked only compressedSize against the archive's end; requiring equal sizes makes
    // that check hold for the length returned here.
    if (it->second.uncompressedSize != it->second.compressedSize) {
        CorvaLog(2, "Zip %s: stored member %s gives two sizes\n", m_path.c_str(), name);
        return false;
    }
    start = it->second.dataPosition;
    length = static_cast<int>(it->second.uncompressedSize);
    CorvaLog(5, "Found file %s\n", name);
    return true;
}

} // namespace corva
