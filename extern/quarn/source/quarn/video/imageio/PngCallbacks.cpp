/*
 * Connects libpng to the engine's files, which arrive as its I/O pointer. A short transfer raises
 * png_error, which does not return.
 */
#include "PngCallbacks.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/core/Printer.h"

#include <csetjmp>

namespace quarn {
namespace video {
namespace imageio {

void user_read_data_fcn(png_structp png, png_bytep data, png_size_t length) {
    io::IReadFile* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    // The file's result is an int, so longer requests are refused before the casts.
    if (length > 0x7FFFFFFFu || file->read(data, static_cast<unsigned int>(length)) != static_cast<int>(length))
        png_error(png, "Read Error");
}

void user_write_data_fcn(png_structp png, png_bytep data, png_size_t length) {
    io::IWriteFile* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFFu || file->write(data, static_cast<unsigned int>(length)) != static_cast<int>(length))
        png_error(png, "Write Error");
}

void png_cpexcept_error(png_structp png, png_const_charp message) {
    os::Printer::log("PNG FATAL ERROR", message, ELL_ERROR);
    // The caller must have run setjmp on this png's buffer, in a frame that is still active.
    longjmp(png_jmpbuf(png), 1);
}

} // namespace imageio
} // namespace video
} // namespace quarn
