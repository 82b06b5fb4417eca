/*
 * Writes a whole buffer to a path, replacing what was there and creating parent directories as
 * needed.
 */
#include "writers/FileOutput.h"

#include <filesystem>
#include <fstream>

namespace kvwriters {

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    if (target.has_parent_path()) {
        // Keeps create_directories from throwing; if the directory is still missing, the open
        // below fails and the result is false.
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test lets a failed flush count too.
    out.close();
    return static_cast<bool>(out);
}

bool writeFile(const std::string& path, const std::string& text) {
    return writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

} // namespace kvwriters
