#pragma once

#include <png.h>

// The engine's side of libpng: I/O over the engine's file objects and an
// error hook that logs and unwinds to the caller's recovery point.
namespace quarn {
namespace video {
namespace imageio {

void user_read_data_fcn(png_structp png, png_bytep data, png_size_t length);
void user_write_data_fcn(png_structp png, png_bytep data, png_size_t length);
[[noreturn]] void png_cpexcept_error(png_structp png, png_const_charp message);

} // namespace imageio
} // namespace video
} // namespace quarn
