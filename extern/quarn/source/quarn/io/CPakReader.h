#pragma once

#include "quarn/io/file/IReadFile.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnString.h"

#include <vector>

namespace quarn {
namespace io {

struct SPakFileEntry {
    core::stringc pakFileName;    // stored name (lower-cased with ignore case)
    core::stringc simpleFileName; // lookup name
    core::stringc path;           // directory part, '/' included
    u32 pos;
    u32 length;

    // By lookup name, byte by byte as signed characters, a prefix first.
    bool operator<(const SPakFileEntry& other) const;
};

// Reads a PACK archive: a 12-byte header ("PA" tag, directory offset and
// length) and a directory of 64-byte entries naming stored members.
class CPakReader : public IReferenceCounted {
public:
    CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CPakReader() override;

    // A window onto the member (count 1), or null.
    virtual IReadFile* openFile(const char* filename);
    IReadFile* openFile(s32 index);
    s32 findFile(const char* filename) const;

    u32 getFileCount() const { return static_cast<u32>(m_fileList.size()); }
    const SPakFileEntry* getEntry(u32 index) const;
    IReadFile* getArchiveFile() const { return m_file; }

    // Cuts everything up to the last '/' or '\\' unless that is the first character.
    static void deletePathFromFilename(core::stringc* filename);

private:
    bool scanLocalHeader();
    void extractFilename(SPakFileEntry* entry) const;

    IReadFile* m_file;
    u8 m_header[12];
    std::vector<SPakFileEntry, core::SAllocator<SPakFileEntry> > m_fileList;
    bool m_ignoreCase;
    bool m_ignorePaths;
};

} // namespace io
} // namespace quarn
