#pragma once

#include "quarn/collada/database/databaseRecords.h"

#include <vector>

namespace quarn {
namespace collada {

// The run-time side of one animation segment's key data, shared by every
// block and cache entry that uses it; the resource file keeps one per
// segment. Embedded data keeps the image's own use and is never freed;
// on-demand data is read from the file on its first use and freed when
// its last holder lets it go.
struct SAnimationSegmentData {
    // Holders: 1 for embedded data from the start (the image's own).
    s32 useCount = 0;
    bool embedded = false;
    // Embedded data has been taken into use once.
    bool relocated = false;
    // On-demand data: where it lies in the file and its byte size.
    u32 fileOffset = 0;
    u32 byteSize = 0;
    // The bytes read for on-demand data.
    std::vector<u8> buffer;
    // The key data; null while on-demand data is not loaded (or could not be).
    db::SKeyDataRecord keyData;
};

} // namespace collada
} // namespace quarn
