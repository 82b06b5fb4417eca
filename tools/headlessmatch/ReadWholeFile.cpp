/*
 * Reads a file in binary blocks of up to 64 KB, replacing the vector's earlier contents.
 */
#include "ReadWholeFile.h"

#include "Application/Log/CGameLog.h"

#include <cstdio>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        CGameLog::error("Match runner: %s cannot be opened", path.c_str());
        return false;
    }
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and needs the file
    // still open.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        CGameLog::error("Match runner: %s cannot be read", path.c_str());
    return !failed;
}
