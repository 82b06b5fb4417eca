/*
 * Encodes an image as PNG through libpng, either straight from its own pixels or from a converted
 * copy. writeImage refuses unsuitable formats, writePng picks the layout and gathers the buffers,
 * and encodePng makes the libpng calls that can jump back on error. One SPngWrite in writeImage's
 * frame is passed by reference through all of them and owns what the run allocates. A failure
 * during encoding returns false but leaves the bytes already written in the file.
 */
#include "CImageWriterPNG.h"

#include "PngCallbacks.h"
#include "quarn/core/Printer.h"

#include <csetjmp>
#include <cstring>
#include <new>

// libpng reports errors by longjmp: the function that sets the recovery
// point holds only plain pointers and frees what it made itself.
namespace quarn {
namespace video {

namespace {

// How the bytes of a format are handed to libpng.
struct SPngLayout {
    E_PIXEL_FORMAT format;
    int colorType;
    int bitDepth;
    // Flags that turn the memory order into PNG's: EPF_A8B8G8R8 needs both, SWAP_ALPHA to move
    // alpha from first to last and BGR to exchange blue and red.
    int transforms;
};

// Formats written from their own bytes; every other writable format is first
// converted to R8G8B8A8 (with alpha) or R8G8B8.
const SPngLayout DirectLayouts[] = {
    {EPF_R8G8B8, PNG_COLOR_TYPE_RGB, 8, PNG_TRANSFORM_IDENTITY},
    {EPF_B8G8R8, PNG_COLOR_TYPE_RGB, 8, PNG_TRANSFORM_BGR},
    {EPF_R8G8B8A8, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_IDENTITY},
    {EPF_B8G8R8A8, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_BGR},
    {EPF_A8R8G8B8, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_SWAP_ALPHA},
    {EPF_A8B8G8R8, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_TRANSFORM_SWAP_ALPHA | PNG_TRANSFORM_BGR},
    {EPF_L8, PNG_COLOR_TYPE_GRAY, 8, PNG_TRANSFORM_IDENTITY},
    {EPF_L8A8, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_TRANSFORM_IDENTITY},
    {EPF_A8L8, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_TRANSFORM_SWAP_ALPHA},
    // Samples are machine words here and big-endian in the file.
    {EPF_L16, PNG_COLOR_TYPE_GRAY, 16, PNG_TRANSFORM_SWAP_ENDIAN},
};

// Null means that the format has to be converted first.
const SPngLayout* directLayout(E_PIXEL_FORMAT format) {
    for (const SPngLayout& layout : DirectLayouts)
        if (layout.format == format)
            return &layout;
    return nullptr;
}

// There is no destructor, so a path that leaves after an allocation must call releaseWrite itself.
struct SPngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Points into the image's own data or into converted, so the pixels must outlive the encoding.
    png_bytep* rows = nullptr;
    // Stays null when the image's own bytes are written.
    u8* converted = nullptr;
};

// Copes with a partly filled struct and clears each pointer, so a second call does nothing.
void releaseWrite(SPngWrite& w) {
    if (w.png)
        png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    w.png = nullptr;
    w.info = nullptr;
    delete[] w.rows;
    w.rows = nullptr;
    delete[] w.converted;
    w.converted = nullptr;
}

// The recovery point lives here, in a frame whose values are all set before
// setjmp and never changed after it.
bool encodePng(io::IWriteFile* file, SPngWrite& w, const SPngLayout layout, const u32 width, const u32 height) {
    // setjmp returns 0 at first; an error in the libpng calls below comes back here with 1, and
    // the buffers are still reachable through w.
    if (setjmp(png_jmpbuf(w.png))) {
        releaseWrite(w);
        return false;
    }
    png_set_write_fn(w.png, file, imageio::user_write_data_fcn, nullptr);
    png_set_IHDR(w.png, w.info, width, height, layout.bitDepth, layout.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(w.png, w.info, w.rows);
    // Writes header, rows and end chunk in one call; libpng applies the transforms to its own copy
    // of each row.
    png_write_png(w.png, w.info, layout.transforms, nullptr);
    releaseWrite(w);
    return true;
}

bool writePng(io::IWriteFile* file, CImage* image, SPngWrite& w) {
    const char* name = file->getFileName();
    const E_PIXEL_FORMAT sourceFormat = image->getPixelFormat();
    const u32 width = static_cast<u32>(image->getDimension().Width);
    const u32 height = static_cast<u32>(image->getDimension().Height);

    const SPngLayout* layout = directLayout(sourceFormat);
    const u8* data = static_cast<const u8*>(image->getData());
    u32 pitch = image->getPitch();
    if (!layout) {
        const bool alpha = (pixel_format::getDesc(sourceFormat).flags & EPFF_ALPHA) != 0;
        const E_PIXEL_FORMAT target = alpha ? EPF_R8G8B8A8 : EPF_R8G8B8;
        const u32 size = pixel_format::computeSizeInBytes(target, width, height);
        // A size of 0 takes the same exit as a failed allocation; nothing else is owned yet, so no
        // release is needed.
        w.converted = size ? new (std::nothrow) u8[size] : nullptr;
        if (!w.converted) {
            os::Printer::log("PNGWriter: Internal PNG create image failure\n", name, ELL_ERROR);
            return false;
        }
        if (!pixel_format::convert(sourceFormat, data, pitch, target, w.converted, 0, width, height, false)) {
            releaseWrite(w);
            return false;
        }
        // Both possible targets are in DirectLayouts, so this lookup cannot give null.
        layout = directLayout(target);
        data = w.converted;
        // The conversion was given a destination pitch of 0, so the row pointers rely on that
        // meaning this computed pitch.
        pitch = pixel_format::computePitch(target, width);
    }

    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, imageio::png_cpexcept_error, nullptr);
    if (!w.png) {
        os::Printer::log("PNGWriter: Internal PNG create write struct failure\n", name, ELL_ERROR);
        releaseWrite(w);
        return false;
    }
    w.info = png_create_info_struct(w.png);
    if (!w.info) {
        os::Printer::log("PNGWriter: Internal PNG create info struct failure\n", name, ELL_ERROR);
        releaseWrite(w);
        return false;
    }
    // A height of 0 still gets a valid array; libpng then rejects the size in png_set_IHDR.
    w.rows = new (std::nothrow) png_bytep[height ? height : 1];
    if (!w.rows) {
        os::Printer::log("PNGWriter: Internal PNG create row pointers failure\n", name, ELL_ERROR);
        releaseWrite(w);
        return false;
    }
    // The product is taken in size_t: at a pitch of 160000, row 30000 starts at byte 4800000000,
    // which a u32 cannot hold.
    for (u32 y = 0; y < height; ++y)
        w.rows[y] = const_cast<u8*>(data) + static_cast<size_t>(y) * pitch;

    return encodePng(file, w, *layout, width, height);
}

} // namespace

bool CImageWriterPNG::isAWriteableFileExtension(const c8* fileName) const {
    return fileName && (std::strstr(fileName, ".png") || std::strstr(fileName, ".PNG"));
}

bool CImageWriterPNG::writeImage(io::IWriteFile* file, CImage* image, u32 /*parameter*/) const {
    if (!file || !image)
        return false;
    const u32 flags = pixel_format::getDesc(image->getPixelFormat()).flags;
    // Tested before libpng is set up, so a refused image leaves the file unwritten.
    if ((flags & (EPFF_FLOAT | EPFF_COMPRESSED | EPFF_DEPTH | EPFF_STENCIL)) ||
        image->getPixelFormat() == EPF_UNKNOWN || !image->getData()) {
        os::Printer::log("PGNWriter: can only handle fixed bit width RGB/L+A formats", ELL_ERROR);
        return false;
    }
    SPngWrite write;
    return writePng(file, image, write);
}

IImageWriter* createImageWriterPNG() { return new CImageWriterPNG(); }

} // namespace video
} // namespace quarn
