/*
 * Matches names by the text after their last dot and refuses every image, leaving both the file
 * and the image untouched.
 */
#include "CImageWriterJPG.h"

#include <cstring>

namespace quarn {
namespace video {

bool CImageWriterJPG::isAWriteableFileExtension(const c8* fileName) const {
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    if (!dot)
        return false;
    // Mixed case such as photo.Jpg is not matched.
    return std::strcmp(dot, ".jpg") == 0 || std::strcmp(dot, ".jpeg") == 0 || std::strcmp(dot, ".JPG") == 0 ||
           std::strcmp(dot, ".JPEG") == 0;
}

bool CImageWriterJPG::writeImage(io::IWriteFile*, CImage*, u32) const { return false; }

IImageWriter* createImageWriterJPG() { return new CImageWriterJPG(); }

} // namespace video
} // namespace quarn
