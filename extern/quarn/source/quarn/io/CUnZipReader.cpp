/*
 * Serves files of a disk folder through the archive reader's interface: a requested name is
 * appended to the base path and opened directly, and findFile tests for existence by opening the
 * file and dropping it again.
 */
#include "CUnZipReader.h"

#include "CUnzipReadFile.h"

namespace quarn {
namespace io {

// The base reader gets no archive file, so it scans nothing and its member list stays empty.
CUnZipReader::CUnZipReader(IFileSystem* fileSystem, const char* basePath, bool ignoreCase, bool ignorePaths)
    : CZipReader(0, ignoreCase, ignorePaths, 0), m_fileSystem(fileSystem), m_basePath(basePath ? basePath : "") {
    const char last = m_basePath.empty() ? 0 : m_basePath[m_basePath.size() - 1];
    if (last != '/' && last != '\\')
        m_basePath += '/';
}

IReadFile* CUnZipReader::openFile(const char* filename) {
    const core::stringc path = m_basePath + (filename ? filename : "");
    CUnzipReadFile* file = new CUnzipReadFile(path.c_str(), filename);
    if (file->isOpen())
        return file;
    file->drop();
    return 0;
}

s32 CUnZipReader::findFile(const char* filename) {
    IReadFile* file = openFile(filename);
    if (!file)
        return -1;
    file->drop();
    return 1;
}

} // namespace io
} // namespace quarn
