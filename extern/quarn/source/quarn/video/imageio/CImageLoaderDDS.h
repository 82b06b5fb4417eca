#pragma once

#include "quarn/video/imageio/IImageLoader.h"

namespace quarn {
namespace video {

// DirectDraw Surface files: S3TC, ATC and PVRTC blocks and mask-described
// uncompressed formats, as 2D textures, full cube maps or volumes with
// complete mip chains.
class CImageLoaderDDS : public IImageLoader {
public:
    bool isALoadableFileExtension(const c8* fileName) const override;
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    // Compressed 2D files only (the first face of a cube map).
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool hasTextureLoadInterface() const override { return true; }
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc) const override;
};

} // namespace video
} // namespace quarn
