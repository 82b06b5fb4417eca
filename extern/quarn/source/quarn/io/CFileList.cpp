/*
 * Answers queries about entries by index, giving null or false past the end.
 */
#include "CFileList.h"

namespace quarn {
namespace io {

const char* CFileList::getFileName(u32 index) const {
    return index < m_files.size() ? m_files[index].Name.c_str() : 0;
}

const char* CFileList::getFullFileName(u32 index) {
    if (index >= m_files.size())
        return 0;
    FileEntry& entry = m_files[index];
    // Once composed, the full name is at least as long as the name, so later calls reuse it.
    if (entry.FullName.size() < entry.Name.size()) {
        entry.FullName = m_path;
        if (m_path.size() > 3)
            entry.FullName += '/';
        entry.FullName += entry.Name;
    }
    return entry.FullName.c_str();
}

bool CFileList::isDirectory(u32 index) const {
    return index < m_files.size() && m_files[index].IsDirectory;
}

} // namespace io
} // namespace quarn
