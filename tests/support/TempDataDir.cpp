/*
 * Makes a throwaway folder the working directory while an object lives, then goes back and deletes
 * it; two helpers read or probe files. The working directory belongs to the whole process, so
 * relative paths everywhere resolve inside that folder meanwhile.
 */
#include "support/TempDataDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kvtest {

namespace fs = std::filesystem;

TempDataDir::TempDataDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)))
        m_previousDir = cwd;

    std::string pattern = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
    }
    m_path = buffer.data();
    fs::create_directories(fs::path(m_path) / "app" / "native" / "data");
    fs::create_directories(fs::path(m_path) / "data");
    if (chdir(m_path.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << m_path;
}

TempDataDir::~TempDataDir() {
    // Step out first, so the process is not left in a deleted folder.
    if (!m_previousDir.empty() && chdir(m_previousDir.c_str()) != 0)
        std::perror("chdir");
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
}

std::vector<unsigned char> readFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

} // namespace kvtest
