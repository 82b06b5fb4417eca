#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnTypes.h"

#include <vector>

namespace quarn {
namespace io {
class IReadFile;
}
} // namespace quarn

// One directory entry of a package archive. name points into the reader's
// name block.
struct SCustomPakFileEntry {
    quarn::u32 offset;
    quarn::u32 size;
    const char* name;
    quarn::u32 flags;
};

// Reader of a ".gla" package archive.
//
// Layout (big-endian): header words 0 (unused), 1 and 2 (the name block is
// word 1 - word 2 bytes long) and the entry count; count entries of 16 bytes
// (data offset, data size, name offset in the name block, flags); the name
// block of zero-terminated names. A member flagged EXTERNAL is a whole disk
// file whose path (16-bit little-endian byte count, then the path with its
// zero) lies at the entry's offset.
//
// The directory is sorted by name once and searched by lower bound. With
// ignore-case the letters A-Z of stored and requested names are lowered; with
// ignore-paths a request is cut after its last '/' or '\\'.
//
// Damaged input never reaches memory it does not own: a directory or name
// block longer than the file empties the reader, entries whose name offset or
// data lie outside the archive are dropped, and an external path that is
// absolute or climbs with ".." is not opened. Each case logs its reason.
class CCustomPakReader : public quarn::IReferenceCounted {
public:
    enum { EXTERNAL = 0x10000 };

    // Grabs the file for the reader's life; a null file gives an empty reader.
    CCustomPakReader(quarn::io::IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CCustomPakReader() override;

    // Reads header, directory and name block; true when there are entries.
    bool scanLocalHeader();
    int getFileCount() const { return int(m_entries.size()); }
    // The entry at index of the sorted directory (an empty entry when out of range).
    const SCustomPakFileEntry& getFileInfo(int index) const;
    // Index in the sorted directory, or -1.
    int findFile(const char* name) const;
    // A new file for the member (the caller drops it), or null.
    quarn::io::IReadFile* openFile(int index);
    virtual quarn::io::IReadFile* openFile(const char* name);

    quarn::io::IReadFile* getArchiveFile() const { return m_file; }

private:
    quarn::io::IReadFile* openExternal(const SCustomPakFileEntry& entry);

    quarn::io::IReadFile* m_file;
    quarn::s32 m_header[4];
    char* m_names;
    std::vector<SCustomPakFileEntry, quarn::core::SAllocator<SCustomPakFileEntry> > m_entries;
    bool m_ignoreCase;
    bool m_ignorePaths;
};
