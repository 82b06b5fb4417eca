/*
 * Backs the shared m_IOFunc table with the C stdio functions, so the void* handles are FILE
 * pointers. Constructing a FileSystemStdio fills all six entries; the table is static, so this has
 * to happen before a file is opened through it.
 */
#include "corva/FileSystemStdio.h"

#include <cstdio>

namespace corva {

namespace {

std::size_t readStdIO(void* destination, std::size_t size, std::size_t count, void* handle) {
    return std::fread(destination, size, count, static_cast<FILE*>(handle));
}

std::size_t writeStdIO(const void* source, std::size_t size, std::size_t count, void* handle) {
    return std::fwrite(source, size, count, static_cast<FILE*>(handle));
}

int seekStdIO(void* handle, long offset, int origin) {
    // Mapped by name because the SEEK_ numbers belong to the C library; a value other than
    // CFSO_END or CFSO_CURRENT counts from the start.
    const int whence = origin == CFSO_END ? SEEK_END : origin == CFSO_CURRENT ? SEEK_CUR : SEEK_SET;
    return std::fseek(static_cast<FILE*>(handle), offset, whence);
}

long tellStdIO(void* handle) { return std::ftell(static_cast<FILE*>(handle)); }

// Indexed by CorvaFileAccessMode, so the order has to follow the enum; the assertion below checks
// only the count.
const char* const MODE_TEXT[CFAM_COUNT] = {
    "r",   // CFAM_R
    "w",   // CFAM_W
    "a",   // CFAM_A
    "r+",  // CFAM_RPLUS
    "w+",  // CFAM_WPLUS
    "a+",  // CFAM_APLUS
    "rb",  // CFAM_RB
    "wb",  // CFAM_WB
    "ab",  // CFAM_AB
    "r+b", // CFAM_RPLUSB
    "w+b", // CFAM_WPLUSB
    "a+b", // CFAM_APLUSB
};
static_assert(sizeof(MODE_TEXT) / sizeof(MODE_TEXT[0]) == CFAM_COUNT, "one mode text per access mode");

void* openStdIO(const char* path, CorvaFileAccessMode mode) {
    const char* text = FileSystemStdio::GetModeText(mode);
    // An empty text means the mode was out of range, and fopen is not called with it.
    if (!path || !text[0])
        return nullptr;
    return std::fopen(path, text);
}

int closeStdIO(void* handle) { return std::fclose(static_cast<FILE*>(handle)); }

} // namespace

const char* FileSystemStdio::GetModeText(CorvaFileAccessMode mode) {
    return mode >= 0 && mode < CFAM_COUNT ? MODE_TEXT[mode] : "";
}

FileSystemStdio::FileSystemStdio() {
    m_IOFunc.read = &readStdIO;
    m_IOFunc.write = &writeStdIO;
    m_IOFunc.seek = &seekStdIO;
    m_IOFunc.tell = &tellStdIO;
    m_IOFunc.open = &openStdIO;
    m_IOFunc.close = &closeStdIO;
}

} // namespace corva
