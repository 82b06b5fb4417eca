#pragma once

#include "quarn/video/imageio/IImageWriter.h"

namespace quarn {
namespace video {

// Writes images of fixed-width integer formats as PNG through libpng.
class CImageWriterPNG : public IImageWriter {
public:
    bool isAWriteableFileExtension(const c8* fileName) const override;
    bool writeImage(io::IWriteFile* file, CImage* image, u32 parameter = 0) const override;
};

} // namespace video
} // namespace quarn
