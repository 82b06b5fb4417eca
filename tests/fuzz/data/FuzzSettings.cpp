// The settings reader on arbitrary "settings.dat" contents.
#include "Application/Data/CGameSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// mkdtemp writes the final name into pattern, so it must be a writable array. The process then
// stays in that folder, where the relative path "data" is resolved.
bool enterScratchFolder() {
    char pattern[] = "/tmp/fuzz-settings-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        return false;
    return mkdir("data", 0700) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process; later inputs reuse the folder.
    static bool ready = enterScratchFolder();
    if (!ready)
        std::abort();
    std::FILE* file = std::fopen("data//settings.dat", "wb");
    if (!file)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    CGameSettings settings;
    // After a successful load both lists must have the same size; a mismatch is turned into a
    // crash that the fuzzer reports.
    if (settings.Load() && settings.m_unlocked.size() != settings.m_completed.size())
        __builtin_trap();
    std::remove("data//settings.dat.bak");
    return 0;
}
