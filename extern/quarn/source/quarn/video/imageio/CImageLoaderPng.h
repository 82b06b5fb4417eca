#pragma once

#include "quarn/video/imageio/IImageLoader.h"

namespace quarn {
namespace video {

// PNG files of every colour type and bit depth, read through libpng into
// 8-bit RGB or RGBA images.
class CImageLoaderPng : public IImageLoader {
public:
    bool isALoadableFileExtension(const c8* fileName) const override;
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

} // namespace video
} // namespace quarn
