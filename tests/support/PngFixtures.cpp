/*
 * Encodes and decodes PNG images in memory through libpng. makePng() points libpng at the caller's
 * rows and collects the output through writeBytes(); readPng() feeds the bytes in through
 * readBytes(). A libpng error jumps back into encode() or decode(), which frees the libpng structs
 * and returns false, so the caller gets an empty vector or ok left false.
 */
#include "support/PngFixtures.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace kvtest {

namespace {

struct SReader {
    const std::vector<unsigned char>* bytes;
    size_t pos;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    SReader* r = static_cast<SReader*>(png_get_io_ptr(png));
    // png_error() does not return, so the copy below runs only when enough bytes remain.
    if (r->pos + length > r->bytes->size())
        png_error(png, "fixture read past the end");
    std::memcpy(out, r->bytes->data() + r->pos, length);
    r->pos += length;
}

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Kept apart from functions with destructors because of setjmp.
bool encode(const PngFileFields& fields, std::vector<unsigned char>* out, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png could not be created, so this one test covers both failures.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Must come before the calls below, since libpng's default error handling jumps here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, writeBytes, nullptr);
    png_set_IHDR(png, info, fields.width, fields.height, fields.bitDepth, fields.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng takes a count of colours, not bytes: 6 palette bytes make 2 entries.
    if (!fields.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(fields.palette.data()),
                     static_cast<int>(fields.palette.size() / 3));
    if (!fields.trns.empty()) {
        png_color_16 grey = {};
        png_set_tRNS(png, info, fields.trns.data(), static_cast<int>(fields.trns.size()), &grey);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decode(const std::vector<unsigned char>& bytes, PngDecoded* d) {
    SReader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readBytes);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    d->width = png_get_image_width(png, info);
    d->height = png_get_image_height(png, info);
    d->colorType = png_get_color_type(png, info);
    d->bitDepth = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    // The row pointers belong to the libpng structs, so the pixels are copied out before those are
    // destroyed.
    d->rows.resize(rowBytes * d->height);
    for (uint32_t y = 0; y < d->height; ++y)
        std::memcpy(d->rows.data() + y * rowBytes, rows[y], rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

std::vector<unsigned char> makePng(const PngFileFields& fields) {
    std::vector<unsigned char> out;
    // Keeps one null pointer at height 0, so rows.data() points at a real element.
    std::vector<png_bytep> rows(fields.height ? fields.height : 1);
    // The stride comes from the buffer size, 48 bytes over 4 rows giving 12, so rows must hold
    // whole rows of equal length.
    const size_t rowBytes = fields.height ? fields.rows.size() / fields.height : 0;
    for (uint32_t y = 0; y < fields.height; ++y)
        rows[y] = const_cast<png_bytep>(fields.rows.data()) + y * rowBytes;
    // An encode that fails midway may already have appended bytes; dropping them makes empty the
    // sign of failure.
    if (!encode(fields, &out, rows.data()))
        out.clear();
    return out;
}

PngDecoded readPng(const std::vector<unsigned char>& bytes) {
    PngDecoded d;
    // decode() fills the fields only after the whole image is read, so a failure leaves their
    // defaults.
    d.ok = decode(bytes, &d);
    return d;
}

} // namespace kvtest
