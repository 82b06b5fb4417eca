/*
 * Runs image readers and writers over byte vectors in memory, so the tests need no files on disk.
 * load wraps the bytes in a FilePtr and passes it to a loader; write goes the other way, from an
 * image through a writer to bytes; pixelsOf copies an image's stored pixels out for comparison.
 * The two holders each drop their engine object once, at the end of their scope.
 */
#pragma once

#include "support/CCaptureLogger.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/imageio/IImageLoader.h"
#include "quarn/video/imageio/IImageWriter.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace imagetest {

using quarn::io::IReadFile;
using quarn::video::CImage;
using quarn::video::IImageLoader;
using quarn::video::IImageWriter;
typedef boost::intrusive_ptr<CImage> ImagePtr;

// Holders for the engine's count-1 creations.
struct LoaderPtr {
    explicit LoaderPtr(IImageLoader* l) : loader(l) {}
    ~LoaderPtr() { loader->drop(); }
    IImageLoader* operator->() const { return loader; }
    IImageLoader* loader;
};

// A memory file over its own copy of the bytes.
struct FilePtr {
    // bytes is declared before file, so the copy exists when the memory file is created over it;
    // data may be a temporary.
    FilePtr(const std::vector<unsigned char>& data, const char* name)
        : bytes(data),
          file(quarn::io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), name, false)) {}
    ~FilePtr() { file->drop(); }
    // A copied holder would drop the same file a second time.
    FilePtr(const FilePtr&) = delete;
    FilePtr& operator=(const FilePtr&) = delete;
    std::vector<unsigned char> bytes;
    operator IReadFile*() const { return file; }
    IReadFile* operator->() const { return file; }
    IReadFile* file;
};

inline ImagePtr load(IImageLoader* loader, const std::vector<unsigned char>& bytes, const char* name) {
    FilePtr file(bytes, name);
    return loader->loadImage(file);
}

// Writes an image through a writer into memory; empty when the writer refused.
inline std::vector<unsigned char> write(IImageWriter* writer, CImage* image, bool* ok = nullptr) {
    quarn::io::CMemoryWriteFile* out = new quarn::io::CMemoryWriteFile();
    const bool written = writer->writeImage(out, image);
    if (ok)
        *ok = written;
    std::vector<unsigned char> bytes;
    // Copied before the drop below, which gives up the buffer's owner; a null buffer leaves the
    // result empty.
    if (out->getBuffer())
        bytes.assign(out->getBuffer(), out->getBuffer() + out->getBufferSize());
    out->drop();
    return bytes;
}

// Copies pitch times height bytes, so any row padding would be included.
inline std::vector<unsigned char> pixelsOf(const CImage* image) {
    const unsigned char* p = static_cast<const unsigned char*>(image->getData());
    return std::vector<unsigned char>(p, p + image->getPitch() * image->getDimension().Height);
}

} // namespace imagetest
