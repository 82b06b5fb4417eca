#pragma once

#include "quarn/io/IFileList.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnString.h"

#include <vector>

namespace quarn {
namespace io {

// The engine scans no directories on this platform: a list starts empty and stays so.
class CFileList : public IFileList {
public:
    struct FileEntry {
        core::stringc Name;
        core::stringc FullName; // composed on first request
        bool IsDirectory;
    };

    CFileList() {}

    u32 getFileCount() const override { return static_cast<u32>(m_files.size()); }
    const char* getFileName(u32 index) const override;
    const char* getFullFileName(u32 index) override;
    bool isDirectory(u32 index) const override;

private:
    core::stringc m_path;
    std::vector<FileEntry, core::SAllocator<FileEntry> > m_files;
};

} // namespace io
} // namespace quarn
