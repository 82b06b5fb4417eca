#pragma once

// Bytes into a fresh file under /tmp, for benchmarks whose loaders read
// files by name; the caller removes it. Empty when it cannot be written.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvtest {

inline std::string writeTempFile(const std::vector<unsigned char>& bytes, const char* prefix) {
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        return std::string();
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return std::string();
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) {
        unlink(name.c_str());
        return std::string();
    }
    return name;
}

} // namespace kvtest
