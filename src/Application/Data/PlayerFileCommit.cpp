#include "Application/Data/PlayerFileCommit.h"

#include <sys/stat.h>

#include <cstdio>

bool CommitPlayerFile(const quarn::core::stringc& temporary, unsigned long long expectedSize) {
    const size_t suffix = 4;  // ".tmp"
    struct stat status;
    const bool complete = temporary.size() > suffix && stat(temporary.c_str(), &status) == 0 &&
                          S_ISREG(status.st_mode) && static_cast<unsigned long long>(status.st_size) == expectedSize;
    if (!complete || std::rename(temporary.c_str(), temporary.substr(0, temporary.size() - suffix).c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
