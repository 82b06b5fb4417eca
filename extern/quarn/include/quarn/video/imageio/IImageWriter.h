#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/video/image/CImage.h"

namespace quarn {
namespace video {

// Writes images in one file format. Created with a count of 1.
class IImageWriter : public IReferenceCounted {
public:
    virtual bool isAWriteableFileExtension(const c8* fileName) const = 0;
    // Writes level 0 of the image; the parameter is unused by every writer.
    // False when nothing or only part was written.
    virtual bool writeImage(io::IWriteFile* file, CImage* image, u32 parameter = 0) const = 0;
};

IImageWriter* createImageWriterJPG();
IImageWriter* createImageWriterTGA();
IImageWriter* createImageWriterPNG();

} // namespace video
} // namespace quarn
