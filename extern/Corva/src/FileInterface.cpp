/*
 * Forwards reads, writes, seeks and tells on one open handle to the shared
 * FileSystemInterface::m_IOFunc table. A missing handle or table entry gives a failure value
 * instead of a call.
 */
#include "corva/FileInterface.h"

#include "corva/FileSystemInterface.h"

namespace corva {

int FileInterface::Read(void* buffer, int size, int count) {
    // The size and count checks have to come before the casts: -1 cast to size_t would become a
    // huge length.
    if (!buffer || !m_handle || !FileSystemInterface::m_IOFunc.read || size <= 0 || count <= 0)
        return 0;
    return static_cast<int>(FileSystemInterface::m_IOFunc.read(buffer, static_cast<std::size_t>(size),
                                                               static_cast<std::size_t>(count), m_handle));
}

int FileInterface::Seek(int offset, CorvaFileSeekOrigin origin) {
    if (!m_handle || !FileSystemInterface::m_IOFunc.seek)
        return -1;
    return FileSystemInterface::m_IOFunc.seek(m_handle, offset, origin);
}

int FileInterface::Tell() {
    if (!m_handle || !FileSystemInterface::m_IOFunc.tell)
        return -1;
    return static_cast<int>(FileSystemInterface::m_IOFunc.tell(m_handle));
}

int FileInterface::Write(const void* data, int size, int count) {
    if (!data || !m_handle || !FileSystemInterface::m_IOFunc.write || size <= 0 || count <= 0)
        return 0;
    return static_cast<int>(FileSystemInterface::m_IOFunc.write(data, static_cast<std::size_t>(size),
                                                                static_cast<std::size_t>(count), m_handle));
}

} // namespace corva
