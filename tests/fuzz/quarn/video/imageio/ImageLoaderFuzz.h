#pragma once

#include "quarn/io/fileFactories.h"
#include "quarn/video/imageio/IImageLoader.h"

#include <cstddef>
#include <cstdint>

// The body shared by the image-reader fuzz targets: the bytes go through a
// memory file into every read operation of one loader, and whatever image
// comes back is walked whole so that a buffer smaller than the image claims
// shows up under the address sanitizer.
namespace imageiofuzz {

inline void touchImage(const quarn::video::CImage* image) {
    if (!image)
        return;
    const quarn::u8* data = static_cast<const quarn::u8*>(image->getData());
    const quarn::u32 size = image->getImageDataSizeInBytes();
    quarn::u32 sum = 0;
    if (data)
        for (quarn::u32 i = 0; i < size; ++i)
            sum += data[i];
    const quarn::core::dimension2d<quarn::s32> dim = image->getDimension();
    if (dim.Width > 0 && dim.Height > 0) {
        sum += image->getPixel(0, 0).color;
        sum += image->getPixel(dim.Width - 1, dim.Height - 1).color;
    }
    volatile quarn::u32 sink = sum;
    (void)sink;
}

inline int runLoader(quarn::video::IImageLoader* loader, const uint8_t* data, size_t size) {
    using namespace quarn;
    io::IReadFile* file = io::createMemoryReadFile(data, static_cast<long>(size), "fuzz", false);
    loader->isALoadableFileFormat(file);
    file->seek(0);
    {
        boost::intrusive_ptr<video::CImage> image = loader->loadImage(file);
        touchImage(image.get());
    }
    if (loader->hasTextureLoadInterface()) {
        file->seek(0);
        video::STextureDesc desc;
        loader->loadTextureHeader(file, desc);
    }
    file->drop();
    return 0;
}

} // namespace imageiofuzz
