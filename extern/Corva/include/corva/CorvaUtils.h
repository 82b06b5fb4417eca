#pragma once

#include "corva/DataSourceTypes.h"
#include "corva/Handle.h"

namespace corva {

// The loading utilities: a data source from a file, in one of four ways,
// through the data-source manager. Every operation gives the empty handle
// on failure (no manager, a missing or empty file, data that does not decode).
class CorvaUtils {
public:
    enum { READ_CHUNK = 65536 };

    // Streams from the file; the track format is read at once.
    static DataHandle LoadDataSourceFromFile(const char* path, int decoderType, int group);
    // Reads the whole file into memory first.
    static DataHandle LoadDataSourceFromFileToRAM(const char* path, int decoderType, int group);
    // Decodes the whole file to PCM in memory; the file source goes with the next sources pass.
    static DataHandle LoadDataSourceFromFileAsRAW(const char* path, int decoderType, int group);
    // CSLF_ASYNC: an asynchronous load in the flags' mode; else flags with
    // bit 0 as ToRAM, flags 2 as AsRAW, anything else as FromFile.
    static DataHandle LoadDataSourceFromFileEx(const char* path, int decoderType, CorvaSourceLoadingFlags flags,
                                               int group);
    // The decoder chosen by the file name's extension.
    static DataHandle LoadDataSourceFromFileAutoDetectDecoder(const char* path, int group);
    // The user data is not used.
    static DataHandle LoadDataSourceFromFileAutoDetectDecoderEx(const char* path, int group,
                                                                CorvaSourceLoadingFlags flags,
                                                                DataHandleUserData* userData);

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
