#pragma once

#include "quarn/video/imageio/IImageLoader.h"

namespace quarn {
namespace video {

// Uncompressed and run-length true-colour TGA files of 16, 24 and 32 bits.
class CImageLoaderTGA : public IImageLoader {
public:
    bool isALoadableFileExtension(const c8* fileName) const override;
    // Recognises the version-2 footer; older files only by their extension.
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
};

} // namespace video
} // namespace quarn
