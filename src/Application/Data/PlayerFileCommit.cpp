#include "Application/Data/PlayerFileCommit.h"

#include "Application/Log/CGameLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// fsync through a descriptor of its own: the stdio stream is already closed.
bool syncPath(const char* path, int flags) {
    const int descriptor = ::open(path, flags);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

quarn::core::stringc folderOf(const quarn::core::stringc& path) {
    const size_t slash = path.rfind('/');
    if (slash == quarn::core::stringc::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// The bytes reach the disk before the rename makes them the file, and the
// folder's entry after it: otherwise a power loss can leave NAME empty or cut.
bool CommitPlayerFile(const quarn::core::stringc& temporary, unsigned long long expectedSize) {
    const size_t suffix = 4;  // ".tmp"
    struct stat status;
    const bool complete = temporary.size() > suffix && stat(temporary.c_str(), &status) == 0 &&
                          S_ISREG(status.st_mode) && static_cast<unsigned long long>(status.st_size) == expectedSize;
    const quarn::core::stringc target = complete ? temporary.substr(0, temporary.size() - suffix) : "";
    if (!complete || !syncPath(temporary.c_str(), O_RDONLY) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    if (!syncPath(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY))
        CGameLog::warning("player file replaced, but its folder could not be synced: %s", target.c_str());
    return true;
}
