#pragma once

#include "quarn/core/SIDedCollection.h"
#include "quarn/core/SColor.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/quarnString.h"
#include "quarn/io/attributes/IAttributeObjects.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/imageio/IImageLoader.h"
#include "quarn/video/imageio/IImageWriter.h"
#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace io {
class IFileSystem;
} // namespace io

namespace video {

class IVideoDriver;

namespace detail {
namespace texturemanager {

// Kept with every registry entry.
struct STextureProperties {
    // The file the texture was loaded from; empty for made textures.
    core::stringc sourceName;
    E_PIXEL_FORMAT sourceFormat = EPF_UNKNOWN;
};

} // namespace texturemanager
} // namespace detail

enum E_PLACE_HOLDER {
    EPH_TEXTURE_NOT_FOUND = 0,
    EPH_BIND_FAILED,
    EPH_COUNT
};

// The driver's registry of named textures. It finds or loads textures by
// path (loader chosen by content, then by extension; one-member zip files
// unwrapped), makes them from descriptions and images, hands out 1 x 1
// placeholders, and names and finds textures for texture attributes.
// Counted (1 after construction, the driver's). Main thread only.
class CTextureManager : public io::IAttributeTextureResolver {
public:
    typedef core::detail::SIDedCollection<boost::intrusive_ptr<ITexture>, u16, false,
                                          detail::texturemanager::STextureProperties,
                                          core::detail::sidedcollection::SValueTraits>
        TRegistry;

    enum E_OPTION {
        // Binds after loading or creation keep the client copy.
        EO_KEEP_CLIENT_COPY = 0x01,
        // Textures are uploaded as soon as they are loaded or made.
        EO_BIND_ON_LOAD = 0x02,
        // The hash name of a path is its absolute path ...
        EO_HASH_ABSOLUTE_PATH = 0x04,
        // ... or the name of the file opened for it (wins).
        EO_HASH_OPENED_FILE_NAME = 0x08,
        EO_USAGE_DYNAMIC = 0x10,
        // Wins over EO_USAGE_DYNAMIC.
        EO_USAGE_SYSTEM = 0x20,
        // Keep the mip levels stored in image files.
        EO_USE_FILE_MIPMAPS = 0x40
    };

    // The file system comes from the driver's creation parameters (counted).
    explicit CTextureManager(IVideoDriver* driver);
    ~CTextureManager() override;

    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    u32 getOptions() const { return m_options; }
    void setOptions(u32 options) { m_options = options; }
    void setOption(u32 bits, bool on) { m_options = on ? (m_options | bits) : (m_options & ~bits); }

    // Appended after the built-in ones; null is ignored.
    void addExternalImageLoader(IImageLoader* loader);
    void addExternalImageWriter(IImageWriter* writer);

    // The registry key of a path.
    core::stringc getHashName(const char* path) const;
    // The texture registered under name (or the path's key), else loaded from
    // the path; null (logged) when it cannot be found or read.
    boost::intrusive_ptr<ITexture> getTexture(const char* path, const char* name = 0);
    boost::intrusive_ptr<ITexture> getTexture(io::IReadFile* file, const char* name, bool flag);
    // Loads from file (unwrapping a zip) and registers under key.
    boost::intrusive_ptr<ITexture> getTextureInternal(io::IReadFile* file, const char* key, bool flag);
    // A new unregistered texture from the file; sourceFormat gets the file's format.
    boost::intrusive_ptr<ITexture> loadTextureFromFile(io::IReadFile* file, const char* name,
                                                       E_PIXEL_FORMAT& sourceFormat, bool flag);
    IImageLoader* getImageLoader(io::IReadFile* file) const;
    boost::intrusive_ptr<CImage> createImageFromFile(io::IReadFile* file) const;
    boost::intrusive_ptr<CImage> createImageFromFile(const char* path);

    // An empty texture; an existing name gives the texture under it with
    // reuse, else a unique name (name, nameA, ..., nameZ, nameAA, ...).
    boost::intrusive_ptr<ITexture> addTexture(const char* name, const STextureDesc& desc, bool reuse);
    boost::intrusive_ptr<ITexture> addTexture(const core::dimension2di& size, const char* name,
                                              E_PIXEL_FORMAT format, bool reuse);
    // A texture made from the image and registered; null for a null image.
    boost::intrusive_ptr<ITexture> addTexture(const char* name, const boost::intrusive_ptr<CImage>& image,
                                              bool reuse, u8 layoutOverride = 0);
    // Registers a texture under its own name; its id, or 0xFFFF.
    u16 addTexture(const boost::intrusive_ptr<ITexture>& texture, E_PIXEL_FORMAT sourceFormat,
                   const char* sourceName);
    // Unregistered; null when the driver makes none or a conversion fails.
    boost::intrusive_ptr<ITexture> createTextureFromImage(const char* name, const boost::intrusive_ptr<CImage>& image,
                                                          u8 layoutOverride = 0);

    // New images, counted: a part of image (size at position), image
    // converted to format, a blank image, and an image over data (kept
    // without a copy when useForeignMemory; freed by the image when
    // deleteMemory).
    boost::intrusive_ptr<CImage> createImage(const CImage* image, const core::position2di& position,
                                             const core::dimension2di& size) const;
    boost::intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const CImage* image) const;
    boost::intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const core::dimension2di& size) const;
    boost::intrusive_ptr<CImage> createImageFromData(E_PIXEL_FORMAT format, const core::dimension2di& size, void* data,
                                                     bool useForeignMemory, bool deleteMemory) const;

    // Level 0 of an A1R5G5B5 or A8R8G8B8 texture: texels of the key colour
    // (alpha ignored) become transparent black, the others opaque. False
    // (logged) for another format, a failed mapping or a position outside.
    bool makeColorKeyTexture(ITexture* texture, SColor key) const;
    bool makeColorKeyTexture(ITexture* texture, const core::position2di& keyTexel) const;
    // Level 0 of an A1R5G5B5 or A8R8G8B8 height map becomes a normal map in
    // place (heights scaled by amplitude / 255, edges wrap), then mipmaps are
    // generated. False (logged) as above.
    bool makeNormalMapTexture(ITexture* texture, f32 amplitude) const;

    // Placeholders: the registry keeps them alive.
    ITexture* getPlaceHolder(E_PLACE_HOLDER kind, E_TEXTURE_TYPE type);
    // Type 255: the texture's own.
    void setPlaceHolder(E_PLACE_HOLDER kind, ITexture* texture, u8 type = 255);
    void clearPlaceHolder(E_TEXTURE_TYPE type, const ITexture* texture);
    // Empties the slots whose texture only the registry holds.
    void clearPlaceHolders();

    bool removeTexture(ITexture* texture);
    // False (old name kept) when the new name is taken.
    bool renameTexture(ITexture* texture, const char* newName);
    // Removes what only the registry holds (or everything with force); how many.
    u16 removeAll(bool force = false);
    // Destroys the driver objects of bound textures; the driver's context went away.
    void clearDriverSpecificResources();

    // The first writer that takes the path's extension writes the image.
    bool writeImageToFile(CImage* image, const char* path, u32 parameter = 0);

    const TRegistry& getRegistry() const { return m_registry; }
    boost::intrusive_ptr<ITexture> getTexture(u16 id) const { return m_registry.get(id); }
    const std::vector<ITexture*>& getTrackedTextures() const { return m_tracked; }

    // io::IAttributeTextureResolver
    core::stringc getRegisteredTextureName(const ITexture* texture) const override;
    core::stringc getTextureName(const ITexture* texture) const override;

private:
    // The texture under name, or null and the name to create under (the
    // name or a unique one; empty when none could be made).
    boost::intrusive_ptr<ITexture> checkName(const char* name, bool reuse, core::stringc& createName) const;
    E_BUFFER_USAGE newUsage() const;
    bool fillFromImage(const boost::intrusive_ptr<ITexture>& texture, const CImage& image, bool levelZeroOnly);
    void forget(ITexture* texture);
    bool shouldPreBind(const ITexture& texture, const STextureDesc& desc) const;

    TRegistry m_registry;
    IVideoDriver* m_driver;
    io::IFileSystem* m_fileSystem;
    std::vector<boost::intrusive_ptr<IImageLoader> > m_loaders;
    std::vector<IImageWriter*> m_writers;
    ITexture* m_placeHolders[EPH_COUNT][ETT_COUNT];
    std::vector<ITexture*> m_tracked;
    u32 m_options;
};

} // namespace video
} // namespace quarn
