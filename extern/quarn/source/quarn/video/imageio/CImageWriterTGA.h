#pragma once

#include "quarn/video/imageio/IImageWriter.h"

namespace quarn {
namespace video {

// Writes 16-, 24- or 32-bit uncompressed TGA files, top row first, with the
// version-2 footer.
class CImageWriterTGA : public IImageWriter {
public:
    bool isAWriteableFileExtension(const c8* fileName) const override;
    bool writeImage(io::IWriteFile* file, CImage* image, u32 parameter = 0) const override;
};

} // namespace video
} // namespace quarn
