#pragma once

namespace corva {

// File helpers of the loading utilities.
class CorvaUtils {
public:
    enum { READ_CHUNK = 65536 };

    // Reads a whole file through the file system into a new CorvaAlloc block
    // (the caller frees it). Never writes past the size measured at open,
    // even if the file delivers more. False for a missing or empty file or
    // when memory is short; a short read keeps the bytes that came.
    static bool ReadWholeFile(const char* path, unsigned char*& block, int& size);

    // The decoder type for a file name's extension, letters compared without
    // case ("wav" 1, "ogg" 2, "mpc" 3, "crn" 4); -1 for any other, or none.
    static int DecoderTypeFromExtension(const char* path);
};

} // namespace corva
