#pragma once

#include "quarn/io/file/IReadFile.h"
#include "quarn/core/byteOrder.h"
#include "quarn/core/quarnTypes.h"

#include <cstring>
#include <new>

// Small helpers shared by the image readers. Every header field of an image
// file is untrusted: sizes are checked against what the file holds before
// anything is allocated or read.
namespace quarn {
namespace video {
namespace imageio {

// Reads exactly count bytes; false on a short read.
inline bool readExactly(io::IReadFile* file, void* buffer, u32 count) {
    return count == 0 || (file->read(buffer, count) == static_cast<int>(count));
}

// Bytes between the read position and the end of the file.
inline u64 bytesLeft(const io::IReadFile* file) {
    const long size = file->getSize();
    const long pos = file->getPos();
    return (size > pos && pos >= 0) ? static_cast<u64>(size - pos) : 0;
}

using core::readLE16;
using core::readLE32;

// Pixel memory in the form CImage releases (engine array delete); null when
// the hooks fail.
inline u8* allocatePixels(u64 size) {
    return new (std::nothrow) u8[size ? size : 1];
}

} // namespace imageio
} // namespace video
} // namespace quarn
