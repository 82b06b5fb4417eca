#pragma once

#include "quarn/video/imageio/IImageLoader.h"

namespace quarn {
namespace video {

// PowerVR texture files of header version 2 (".pvr"), also behind the
// 8-byte "BTEXpvr" tag (".btex").
class CImageLoaderPVR : public IImageLoader {
public:
    bool isALoadableFileExtension(const c8* fileName) const override;
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    // The formats a 2D image supports (the first face of a cube map).
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;
    bool hasTextureLoadInterface() const override { return true; }
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc) const override;
};

} // namespace video
} // namespace quarn
