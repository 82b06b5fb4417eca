#include "CImageLoaderPng.h"

#include "ImageFileUtil.h"
#include "PngCallbacks.h"
#include "quarn/core/Printer.h"

#include <csetjmp>
#include <cstring>

// libpng reports errors by longjmp to the last setjmp: the functions that
// set recovery points hold only plain pointers, never objects with
// destructors, and free what they made themselves.
namespace quarn {
namespace video {

namespace {

struct SPngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    CImage* image = nullptr; // count 0 until the caller wraps it
    png_bytep* rows = nullptr;
};

void releaseRead(SPngRead& r) {
    if (r.png)
        png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
    r.png = nullptr;
    r.info = nullptr;
    delete[] r.rows;
    r.rows = nullptr;
}

// Reads the whole file into r.image; false (states released, image deleted)
// on any libpng error.
bool readPng(io::IReadFile* file, SPngRead& r) {
    const char* name = file->getFileName();
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, imageio::png_cpexcept_error, nullptr);
    if (!r.png) {
        os::Printer::log("LOAD PNG: Internal PNG create read struct failure\n", name, ELL_ERROR);
        return false;
    }
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        os::Printer::log("LOAD PNG: Internal PNG create info struct failure\n", name, ELL_ERROR);
        releaseRead(r);
        return false;
    }
    if (setjmp(png_jmpbuf(r.png))) {
        releaseRead(r);
        delete r.image;
        r.image = nullptr;
        return false;
    }
    png_set_read_fn(r.png, file, imageio::user_read_data_fcn);
    // Ancillary chunks that no transformation here uses are skipped unread:
    // libpng would otherwise allocate whatever length the file gives them.
    static const png_byte Ignored[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                      "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, Ignored, static_cast<int>(sizeof(Ignored) / 5));
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    // Deflate expands at most 1032 times, so the pixel bits the file can
    // hold are bounded by what is left of it: a header alone cannot claim
    // an image of gigabytes.
    const u64 rowBytes = static_cast<u64>(width) * png_get_channels(r.png, r.info) * bitDepth / 8;
    const u64 mostBytes = (imageio::bytesLeft(file) + 1) * 1032;
    if (height && rowBytes > mostBytes / height) {
        os::Printer::log("LOAD PNG: image larger than the file can hold\n", name, ELL_ERROR);
        releaseRead(r);
        return false;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(r.png);
    if (bitDepth < 8) {
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_expand_gray_1_2_4_to_8(r.png);
        else
            png_set_packing(r.png);
    }
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(r.png);
    if (bitDepth == 16)
        png_set_strip_16(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.png);
    // Interlaced files are read whole, every pass merged into the rows.
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    colorType = png_get_color_type(r.png, r.info);

    const E_PIXEL_FORMAT format = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? EPF_R8G8B8A8 : EPF_R8G8B8;
    // Sizes come from the file: nothing is allocated for an image the engine cannot hold.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || pixel_format::computeSizeInBytes(format, width, height) == 0 ||
        png_get_rowbytes(r.png, r.info) > pixel_format::computePitch(format, width)) {
        os::Printer::log("LOAD PNG: Internal PNG create image struct failure\n", name, ELL_ERROR);
        releaseRead(r);
        return false;
    }
    r.image = new (std::nothrow) CImage(format, core::dimension2d<s32>(static_cast<s32>(width), static_cast<s32>(height)));
    if (!r.image || !r.image->getData()) {
        os::Printer::log("LOAD PNG: Internal PNG create image struct failure\n", name, ELL_ERROR);
        releaseRead(r);
        delete r.image;
        r.image = nullptr;
        return false;
    }
    r.rows = new (std::nothrow) png_bytep[height ? height : 1];
    if (!r.rows) {
        os::Printer::log("LOAD PNG: Internal PNG create row pointers failure\n", name, ELL_ERROR);
        releaseRead(r);
        delete r.image;
        r.image = nullptr;
        return false;
    }
    u8* data = static_cast<u8*>(r.image->getData());
    for (png_uint_32 y = 0; y < height; ++y)
        r.rows[y] = data + static_cast<size_t>(y) * r.image->getPitch();

    png_read_image(r.png, r.rows);
    png_read_end(r.png, nullptr);
    releaseRead(r);
    return true;
}

} // namespace

bool CImageLoaderPng::isALoadableFileExtension(const c8* fileName) const {
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    return dot && (std::strcmp(dot, ".png") == 0 || std::strcmp(dot, ".PNG") == 0);
}

bool CImageLoaderPng::isALoadableFileFormat(io::IReadFile* file) const {
    png_byte signature[8];
    return file && imageio::readExactly(file, signature, 8) && png_sig_cmp(signature, 0, 8) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderPng::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    const char* name = file->getFileName();
    png_byte signature[8];
    if (!imageio::readExactly(file, signature, 8)) {
        os::Printer::log("LOAD PNG: can't read file\n", name, ELL_ERROR);
        return nullptr;
    }
    if (png_sig_cmp(signature, 0, 8) != 0) {
        os::Printer::log("LOAD PNG: not really a png\n", name, ELL_ERROR);
        return nullptr;
    }
    SPngRead read;
    if (!readPng(file, read))
        return nullptr;
    return boost::intrusive_ptr<CImage>(read.image);
}

IImageLoader* createImageLoaderPNG() { return new CImageLoaderPng(); }

} // namespace video
} // namespace quarn
