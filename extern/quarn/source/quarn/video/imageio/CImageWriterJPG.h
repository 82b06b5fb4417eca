#pragma once

#include "quarn/video/imageio/IImageWriter.h"

namespace quarn {
namespace video {

// Accepts JPG file names and writes nothing: the engine has no JPG encoder,
// so a JPG request ends in a reported failure with an empty file.
class CImageWriterJPG : public IImageWriter {
public:
    bool isAWriteableFileExtension(const c8* fileName) const override;
    bool writeImage(io::IWriteFile* file, CImage* image, u32 parameter = 0) const override;
};

} // namespace video
} // namespace quarn
