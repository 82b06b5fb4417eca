#pragma once

#include "quarn/video/imageio/IImageLoader.h"

namespace quarn {
namespace video {

// Windows bitmaps of 1, 4, 8, 16, 24 and 32 bits: uncompressed, run-length
// (4 and 8 bits) or with bit-field masks. Palettised pictures become
// EPF_R5G5B5A1 images. Bottom-up files only.
class CImageLoaderBMP : public IImageLoader {
public:
    bool isALoadableFileExtension(const c8* fileName) const override;
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

} // namespace video
} // namespace quarn
