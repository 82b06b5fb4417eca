// The replay driver: the main of every fuzz target in the test tree, where
// libFuzzer is absent. It runs LLVMFuzzerTestOneInput once on each file it
// is given and on each file below each folder it is given (in name order),
// so a target that stops compiling, or a crash that was fixed and comes
// back, fails a plain test run under the sanitizers.
//
// Before that it calls the target's LLVMFuzzerInitialize, if it has one,
// which writes the generated seeds (driver/FuzzSeeds.h) into the folder
// KV_FUZZ_SEED_DIR names; the folder is made first. A file ending ".hex"
// is a kept crash input written as text: pairs of hex digits, blanks
// ignored, '#' to the end of the line a comment. Each input is copied into
// a buffer of exactly its size, so a read past it is caught. Arguments
// starting with '-' are libFuzzer options and are ignored. A run that finds
// no input at all fails: a target must have seeds.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

namespace {

bool readFile(const fs::path& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<unsigned char>(std::tolower(c));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The bytes a ".hex" text spells; false on any other character or an odd digit count.
bool decodeHex(const std::vector<unsigned char>& text, std::vector<unsigned char>& bytes) {
    bytes.clear();
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (std::isspace(c))
            continue;
        const int value = hexValue(c);
        if (value < 0)
            return false;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<unsigned char>(high * 16 + value));
            high = -1;
        }
    }
    return high < 0;
}

bool replay(const fs::path& path) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    if (path.extension() == ".hex") {
        std::vector<unsigned char> decoded;
        if (!decodeHex(bytes, decoded)) {
            std::fprintf(stderr, "replay: %s is not hex text\n", path.c_str());
            return false;
        }
        bytes.swap(decoded);
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    return true;
}

// The regular files of a folder and its subfolders, in name order; hidden ones left out.
bool collect(const fs::path& folder, std::vector<fs::path>& files) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().filename().string()[0] != '.')
            files.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "replay: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* seeds = std::getenv("KV_FUZZ_SEED_DIR")) {
        std::error_code error;
        fs::create_directories(seeds, error);
        if (error) {
            std::fprintf(stderr, "replay: cannot make %s: %s\n", seeds, error.message().c_str());
            return 1;
        }
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        if (argv[i][0] == '-')
            continue;
        std::vector<fs::path> files;
        std::error_code error;
        if (fs::is_directory(path, error)) {
            if (!collect(path, files))
                return 1;
        } else if (fs::exists(path, error)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "replay: no file or folder %s\n", argv[i]);
            return 1;
        }
        for (const fs::path& file : files) {
            if (!replay(file))
                return 1;
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "replay: no inputs; give the target seeds\n");
        return 1;
    }
    std::fprintf(stderr, "replay: %zu inputs, no fault\n", replayed);
    return 0;
}
