#pragma once

#include "quarn/io/file/IReadFile.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/image/STextureDesc.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {

class ITexture;

// Reads one image file format. Loaders hold no state: every operation may be
// called any number of times on any file. Created with a count of 1.
class IImageLoader : public IReferenceCounted {
public:
    // True when the name looks like a file of this format.
    virtual bool isALoadableFileExtension(const c8* fileName) const = 0;
    // True when the content is of this format; may move the read position
    // (the caller restores it).
    virtual bool isALoadableFileFormat(io::IReadFile* file) const = 0;
    // The file as a new image; null (logged) on failure.
    virtual boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const = 0;

    // Formats that stream straight into a texture answer true and implement
    // the two operations below.
    virtual bool hasTextureLoadInterface() const { return false; }
    // Fills type, format, layout, size and the mipmaps flag from the header.
    virtual bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const {
        (void)file;
        (void)desc;
        return false;
    }
    // Streams the file's levels and faces into the texture.
    virtual bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                 const STextureDesc& desc) const {
        (void)file;
        (void)texture;
        (void)desc;
        return false;
    }

    // What a streaming loader tells about its file's pixel data.
    class IDataInfo {
    public:
        virtual ~IDataInfo() {}
        // Bytes of pixel data in the file, all faces and levels.
        virtual u32 getFileDataSize() const = 0;
        // Bytes per row of a level in the file; 0 for the format's natural pitch.
        virtual u32 getFilePitch(u32 level) const = 0;
        virtual bool isLittleEndian() const = 0;
        // The file stores rows bottom-up.
        virtual bool needsFlip() const = 0;
        // Levels each face holds in the file when they differ from what the
        // description asks for (a chain the loader cut to level 0); 0 when
        // the description says.
        virtual u32 getFileLevelCount() const { return 0; }
    };

    // Streams a file's pixel data, from its current position, into the
    // texture's memory, converting pixel format, pitch, byte order and row
    // order on the way. True when the texture holds the file's data; on
    // failure (logged) it keeps what was written so far.
    static bool loadData(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc,
                         const boost::intrusive_ptr<ITexture>& texture);
};

IImageLoader* createImageLoaderBMP();
IImageLoader* createImageLoaderTGA();
IImageLoader* createImageLoaderPNG();
IImageLoader* createImageLoaderDDS();
IImageLoader* createImageLoaderPVR();

} // namespace video
} // namespace quarn
