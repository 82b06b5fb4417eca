#pragma once

#include "CZipReader.h"

namespace quarn {
namespace io {

class IFileSystem;

// A disk folder served like an archive: members are the files below the base
// path. The ignore-case and ignore-paths options have no effect on it.
class CUnZipReader : public CZipReader {
public:
    CUnZipReader(IFileSystem* fileSystem, const char* basePath, bool ignoreCase, bool ignorePaths);

    IReadFile* openFile(const char* filename) override;
    // 1 when the file exists below the folder, -1 otherwise.
    s32 findFile(const char* filename);
    // The folder path, always ending in a separator.
    const core::stringc& getBasePath() const { return m_basePath; }
    IFileSystem* getFileSystem() const { return m_fileSystem; }

private:
    IFileSystem* m_fileSystem;
    core::stringc m_basePath;
};

} // namespace io
} // namespace quarn
