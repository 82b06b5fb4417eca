// The settings reader on arbitrary "settings.dat" contents.
#include "Application/Data/CGameSettings.h"
#include "quarn/io/CFileSystem.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <vector>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The save root moves to a scratch folder instead of the process moving
// there, so a corpus folder given by a relative path stays where it was.
std::string g_settingsPath;

bool enterScratchFolder() {
    char pattern[] = "/tmp/fuzz-settings-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    const std::string root = std::string(pattern) + "/data";
    if (mkdir(root.c_str(), 0700) != 0 || root.size() >= sizeof(m_savPath))
        return false;
    std::strcpy(m_savPath, root.c_str());
    g_settingsPath = root + "/settings.dat";
    return true;
}

bool scratchReady() {
    static const bool ready = enterScratchFolder();
    return ready;
}

} // namespace

// The seed is what the game itself saves: the default settings.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::getenv("KV_FUZZ_SEED_DIR"))
        return 0;
    if (!scratchReady() || !CGameSettings().Save())
        std::abort();
    std::vector<unsigned char> saved;
    if (std::FILE* file = std::fopen(g_settingsPath.c_str(), "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;)
            saved.push_back(static_cast<unsigned char>(c));
        std::fclose(file);
    }
    kvfuzz::writeSeed("settings.dat", saved);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!scratchReady())
        std::abort();
    std::FILE* file = std::fopen(g_settingsPath.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    CGameSettings settings;
    if (settings.Load() && settings.m_unlocked.size() != settings.m_completed.size())
        __builtin_trap();
    std::remove((g_settingsPath + ".bak").c_str());
    return 0;
}
