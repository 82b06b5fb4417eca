#pragma once

// Seeds a fuzz target writes for itself. Its LLVMFuzzerInitialize builds a
// few valid inputs with the fixture writers and hands them to writeSeed,
// which stores them in the folder named by KV_FUZZ_SEED_DIR (set by the
// replay test and by scripts/fuzz) and does nothing when it is unset, so
// the corpus is always made from the writers of this tree.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kvfuzz {

inline bool writeSeed(const std::string& name, const void* data, size_t size) {
    const char* folder = std::getenv("KV_FUZZ_SEED_DIR");
    if (!folder || !*folder)
        return false;
    const std::string path = std::string(folder) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "fuzz seeds: cannot write %s\n", path.c_str());
        std::abort();
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "fuzz seeds: cannot write %s\n", path.c_str());
        std::abort();
    }
    return true;
}

template <typename Byte>
bool writeSeed(const std::string& name, const std::vector<Byte>& bytes) {
    static_assert(sizeof(Byte) == 1, "seeds are bytes");
    return writeSeed(name, bytes.data(), bytes.size());
}

inline bool writeSeed(const std::string& name, const std::string& text) {
    return writeSeed(name, text.data(), text.size());
}

// A seed whose first byte picks the target's options, as several targets read it.
template <typename Byte>
bool writeSeed(const std::string& name, unsigned char options, const std::vector<Byte>& bytes) {
    std::vector<unsigned char> seed(1, options);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return writeSeed(name, seed);
}

} // namespace kvfuzz
