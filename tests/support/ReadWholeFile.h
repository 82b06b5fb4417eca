#pragma once

// A whole file into memory with plain stdio: the baseline the loaders'
// benchmarks measure against. Empty when the file cannot be read. Kept out
// of line so that a benchmark times the read, not what the compiler folds
// into its caller.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvtest {

__attribute__((noinline)) inline std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

} // namespace kvtest
