// The texture manager keys textures by their own name. getTexture by path
// uses the path's hash name as key, so a second call opens nothing. Loading
// picks a loader by content first (extensions lie), then by extension; a
// file that starts with a zip local header is a one-member archive whose
// member has the file's own name. Loaders that stream (DDS, PVR) fill a
// texture made from their header; the others give an image the texture is
// made from, sharing the image's memory only while the texture is uploaded
// at once (and copying it when that upload does not take it).

#include "quarn/video/texture/CTextureManager.h"

#include "quarn/core/quarnMath.h"
#include "quarn/core/Printer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/SScopedDriverOption.h"
#include "quarn/video/driver/STextureManagerHooks.h"
#include "quarn/video/shader/enumName.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace quarn {
namespace video {

namespace {

const char* const PlaceHolderNames[EPH_COUNT] = {"quarn::texture-not-found", "quarn::texture-bind-failed"};
// One RGBA texel per kind, in the byte order of EPF_R8G8B8A8, which getPlaceHolder asks for.
const u8 PlaceHolderColors[EPH_COUNT][4] = {{255, 0, 128, 255}, {55, 215, 55, 255}};
// The bytes 50 4B 03 04 read as a little-endian number.
const u32 ZipSignature = 0x04034B50;
// The unique-name search stops before the suffix outgrows this.
const std::size_t UniqueNameLimit = 1014;

// n & (n - 1) clears the lowest set bit, so it leaves zero only for a single bit: 8 & 7 is 0, 6 &
// 5 is 4. Zero is excluded explicitly.
bool isPowerOfTwo(u32 n) { return n != 0 && (n & (n - 1)) == 0; }

// Advances a suffix of capitals: A..Z, AA..AZ, BAA..BAZ, BBAA, ...; each carry
// appends one more letter.
void advanceSuffix(core::stringc& name, std::size_t suffixStart) {
    // Works from the last letter back. For "AZ" the Z turns into A with one carry, the A before it
    // becomes B and ends the loop, and the carry appends an A: "BAA". "Z" has no letter left to
    // raise and becomes "AA".
    std::size_t carries = 0;
    for (std::size_t i = name.size(); i > suffixStart; --i) {
        if (name[i - 1] < 'Z') {
            ++name[i - 1];
            break;
        }
        name[i - 1] = 'A';
        ++carries;
    }
    name.append(carries, 'A');
}

// Drivers make, clean and release their own manager through these: the
// driver library sits below this one.
CTextureManager* createForDriver(IVideoDriver* driver) { return new CTextureManager(driver); }
void clearDriverObjects(CTextureManager* manager) { manager->clearDriverSpecificResources(); }
void removeUnusedTextures(CTextureManager* manager) {
    // Textures still referenced outside the registry survive this pass, since removeAll without
    // force skips them.
    manager->clearPlaceHolders();
    manager->removeAll(false);
}
void releaseManager(CTextureManager* manager) { manager->drop(); }

const STextureManagerHooks DriverHooks = {&createForDriver, &clearDriverObjects, &removeUnusedTextures,
                                          &releaseManager};
// Initialising this constant is what installs the hooks, during static initialisation and without
// an explicit call from elsewhere. DriverHooks must outlive it, hence its static storage.
const STextureManagerHooks* const InstalledDriverHooks = setTextureManagerHooks(&DriverHooks);

} // namespace

// The file system comes from the driver's creation parameters and is held by a reference that the
// destructor drops. With a null driver there is no file system either, so loading by path finds
// nothing and textures are not created.
CTextureManager::CTextureManager(IVideoDriver* driver)
    : m_driver(driver), m_fileSystem(driver ? driver->getCreationParameters().fileSystem : 0), m_options(0x42) {
    if (m_fileSystem)
        m_fileSystem->grab();
    IImageLoader* const loaders[] = {createImageLoaderBMP(), createImageLoaderTGA(), createImageLoaderPNG(),
                                     createImageLoaderDDS(), createImageLoaderPVR()};
    // List order is priority: getImageLoader takes the first loader that accepts a file. The false
    // makes the smart pointer adopt the reference that the factory returned instead of adding a
    // second one, which would leak the loader.
    for (IImageLoader* loader : loaders)
        m_loaders.push_back(boost::intrusive_ptr<IImageLoader>(loader, false));
    // Writers are kept as plain pointers, each with one reference owned by the manager and dropped
    // in the destructor.
    m_writers.push_back(createImageWriterJPG());
    m_writers.push_back(createImageWriterTGA());
    m_writers.push_back(createImageWriterPNG());
    std::memset(m_placeHolders, 0, sizeof(m_placeHolders));
}

CTextureManager::~CTextureManager() {
    clearPlaceHolders();
    m_registry.removeAll(false);
    for (IImageWriter* writer : m_writers)
        writer->drop();
    m_tracked.clear();
    m_loaders.clear();
    if (m_fileSystem)
        m_fileSystem->drop();
}

// The smart pointer adds its own reference, so the caller keeps and must still release its own.
// The loader goes behind the built-in ones and sees a file only if none of those claims it in the
// same pass.
void CTextureManager::addExternalImageLoader(IImageLoader* loader) {
    if (loader)
        m_loaders.push_back(boost::intrusive_ptr<IImageLoader>(loader));
}

void CTextureManager::addExternalImageWriter(IImageWriter* writer) {
    if (!writer)
        return;
    // The list holds plain pointers, so the reference is taken by hand to balance the drop in the
    // destructor.
    writer->grab();
    m_writers.push_back(writer);
}

// Turns a path into a registry key. The opened file's name takes precedence over the absolute
// path, and without a file system or either option the path is used as given. Under
// EO_HASH_OPENED_FILE_NAME each call opens the file just to ask its name; if that fails the path
// itself is the key. Null gives an empty key.
core::stringc CTextureManager::getHashName(const char* path) const {
    if (!path)
        return core::stringc();
    if ((m_options & EO_HASH_OPENED_FILE_NAME) && m_fileSystem) {
        io::IReadFile* file = m_fileSystem->createAndOpenFile(path);
        if (!file)
            return core::stringc(path);
        const core::stringc name(file->getFileName());
        file->drop();
        return name;
    }
    if ((m_options & EO_HASH_ABSOLUTE_PATH) && m_fileSystem)
        return m_fileSystem->getAbsolutePath(core::stringc(path));
    return core::stringc(path);
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* path, const char* name) {
    // An explicit name replaces the hash name, so the path plays no part when that name is already
    // registered: the texture found is returned whatever file it came from.
    const core::stringc key = name ? core::stringc(name) : getHashName(path);
    const u16 id = m_registry.getId(key.c_str());
    if (id != TRegistry::InvalidId)
        return m_registry.get(id);
    io::IReadFile* file = (m_fileSystem && path) ? m_fileSystem->createAndOpenFile(path) : 0;
    if (!file) {
        os::Printer::log("Could not find texture file", path ? path : "", ELL_ERROR);
        return boost::intrusive_ptr<ITexture>();
    }
    boost::intrusive_ptr<ITexture> texture = getTextureInternal(file, key.c_str(), false);
    file->drop();
    return texture;
}

// The file stays the caller's: it is neither grabbed nor dropped here. A registry hit returns
// before anything is read from it.
boost::intrusive_ptr<ITexture> CTextureManager::getTexture(io::IReadFile* file, const char* name, bool flag) {
    if (!file)
        return boost::intrusive_ptr<ITexture>();
    const core::stringc key = name ? core::stringc(name) : getHashName(file->getFileName());
    const u16 id = m_registry.getId(key.c_str());
    if (id != TRegistry::InvalidId)
        return m_registry.get(id);
    return getTextureInternal(file, key.c_str(), flag);
}

boost::intrusive_ptr<ITexture> CTextureManager::getTextureInternal(io::IReadFile* file, const char* key, bool flag) {
    u8 signature[4] = {0, 0, 0, 0};
    // The bytes are put together by hand, so the test does not depend on the machine's byte order.
    // The top byte is widened to u32 before its shift, as shifting it as an int could reach the
    // sign bit. A file shorter than four bytes is never taken for an archive.
    const bool zipped = file->read(signature, 4) == 4 &&
                        (u32)(signature[0] | signature[1] << 8 | signature[2] << 16 | (u32)signature[3] << 24) ==
                            ZipSignature;
    // Undoes the signature read; both the archive reader and the loaders are handed the file at
    // its start.
    file->seek(0);
    io::IReadFile* source = file;
    if (zipped) {
        source = io::createZipMemberReadFile(file, file->getFileName());
        if (!source) {
            os::Printer::log("Could not load texture", file->getFileName(), ELL_ERROR);
            return boost::intrusive_ptr<ITexture>();
        }
    }
    E_PIXEL_FORMAT sourceFormat = EPF_UNKNOWN;
    boost::intrusive_ptr<ITexture> texture = loadTextureFromFile(source, key, sourceFormat, flag);
    if (texture) {
        os::Printer::log("Loaded texture", source->getFileName(), ELL_INFORMATION);
        // Registers the texture only after a successful load, so a failed one leaves no entry and
        // a later call tries again. The format and name kept with the entry are those of the
        // source, which may differ from the texture's own.
        addTexture(texture, sourceFormat, source->getFileName());
    } else {
        os::Printer::log("Could not load texture", source->getFileName(), ELL_ERROR);
    }
    // Only the archive member reader was created here; the file passed in belongs to the caller.
    if (source != file)
        source->drop();
    return texture;
}

// Returns a pointer borrowed from m_loaders, or null when neither content nor extension matches.
// The caller must not drop it.
IImageLoader* CTextureManager::getImageLoader(io::IReadFile* file) const {
    if (!file)
        return 0;
    const long position = file->getPos();
    for (const boost::intrusive_ptr<IImageLoader>& loader : m_loaders) {
        const bool yes = loader->isALoadableFileFormat(file);
        // Probing moves the read position. Restoring it after each loader gives the next one, and
        // the later load, the same starting point.
        file->seek(position);
        if (yes)
            return loader.get();
    }
    for (const boost::intrusive_ptr<IImageLoader>& loader : m_loaders)
        if (loader->isALoadableFileExtension(file->getFileName()))
            return loader.get();
    return 0;
}

// EO_USAGE_SYSTEM wins when both usage options are set.
E_BUFFER_USAGE CTextureManager::newUsage() const {
    if (m_options & EO_USAGE_SYSTEM)
        return EBU_SYSTEM;
    return (m_options & EO_USAGE_DYNAMIC) ? EBU_DYNAMIC : EBU_STATIC;
}

// Decides whether the driver object may be made before the data is read. That requires binding on
// load without a client copy, as well as the driver feature. Uncompressed formats then pass at
// once; compressed ones need level zero only, a uniform pitch the driver supports, or power-of-two
// sizes throughout. So 256x128x1 passes by size, while 300x200x1 needs one of the other two.
bool CTextureManager::shouldPreBind(const ITexture& texture, const STextureDesc& desc) const {
    if (!m_driver || !m_driver->queryFeature(EVDF_FEATURE_13) || !(m_options & EO_BIND_ON_LOAD) ||
        (m_options & EO_KEEP_CLIENT_COPY))
        return false;
    if (!(pixel_format::getDesc(desc.pixelFormat).flags & EPFF_COMPRESSED))
        return true;
    return texture.hasClientLevelZeroOnly() ||
           (m_driver->queryFeature(EVDF_FEATURE_14) && desc.layout == ETL_LINEAR_UNIFORM_PITCH) ||
           (isPowerOfTwo(desc.width) && isPowerOfTwo(desc.height) && isPowerOfTwo(desc.depth));
}

// Takes one of two routes. A loader without the texture interface decodes to an image, which
// createTextureFromImage turns into a texture. The others read a header, let the driver create a
// matching texture, and then stream the data into it. sourceFormat is set as soon as the format is
// known, so it may be set even when null is returned.
boost::intrusive_ptr<ITexture> CTextureManager::loadTextureFromFile(io::IReadFile* file, const char* name,
                                                                    E_PIXEL_FORMAT& sourceFormat, bool) {
    IImageLoader* loader = getImageLoader(file);
    if (!loader || !m_driver)
        return boost::intrusive_ptr<ITexture>();
    if (!loader->hasTextureLoadInterface()) {
        boost::intrusive_ptr<CImage> image = loader->loadImage(file);
        if (!image)
            return boost::intrusive_ptr<ITexture>();
        sourceFormat = image->getPixelFormat();
        return createTextureFromImage(name, image, 0);
    }
    STextureDesc desc;
    if (!loader->loadTextureHeader(file, desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        return boost::intrusive_ptr<ITexture>();
    }
    sourceFormat = desc.pixelFormat;
    // The file's own levels count only when it has them and the option allows them. Forced mipmaps
    // still give the texture a chain, but then only level zero comes from the file.
    const bool keepLevels = desc.hasMipMaps && (m_options & EO_USE_FILE_MIPMAPS);
    // Two descriptions are needed: desc keeps what the file holds and goes to loadTextureData,
    // while created is what the driver is asked for.
    STextureDesc created = desc;
    created.hasMipMaps = m_driver->getOption(IVideoDriver::EO_FORCE_MIPMAPS) || keepLevels;
    created.usage = newUsage();
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(name, created);
    if (!texture)
        return texture;
    // Must come before shouldPreBind, which asks the texture whether its client data is level zero
    // only.
    texture->setData(0, true, !keepLevels);
    if (shouldPreBind(*texture, desc)) {
        // The driver object exists before the data arrives, so levels go straight to it.
        SScopedDriverOption noForcedCommit(m_driver, IVideoDriver::EO_FORCE_COMMIT_TEXTURE, false);
        texture->bind(false);
    }
    // On failure the local pointer gives up its reference and the texture never reaches the
    // registry.
    if (!loader->loadTextureData(file, texture, desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        return boost::intrusive_ptr<ITexture>();
    }
    // Two cases remain after loading. A texture not yet bound is bound now if the options ask for
    // it. One bound early that still has client data is bound again with true, the value used when
    // no client copy is to be kept.
    if (!texture->isBound() && (m_options & EO_BIND_ON_LOAD))
        texture->bind(!(m_options & EO_KEEP_CLIENT_COPY));
    else if (texture->isBound() && texture->getData() && !(m_options & EO_KEEP_CLIENT_COPY))
        texture->bind(true);
    return texture;
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(io::IReadFile* file) const {
    // A null file is covered too, since getImageLoader answers null for it.
    IImageLoader* loader = getImageLoader(file);
    return loader ? loader->loadImage(file) : boost::intrusive_ptr<CImage>();
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(const char* path) {
    io::IReadFile* file = (m_fileSystem && path) ? m_fileSystem->createAndOpenFile(path) : 0;
    if (!file) {
        os::Printer::log("Could not open file of image", path ? path : "", ELL_WARNING);
        return boost::intrusive_ptr<CImage>();
    }
    boost::intrusive_ptr<CImage> image = createImageFromFile(file);
    file->drop();
    return image;
}

// Has three outcomes. A free name comes back in createName with a null result. A taken name with
// reuse returns the registered texture. A taken name without reuse gets a suffix in createName, or
// an empty createName if none could be found. Callers therefore stop when a texture is returned or
// createName is empty.
boost::intrusive_ptr<ITexture> CTextureManager::checkName(const char* name, bool reuse,
                                                          core::stringc& createName) const {
    createName = name;
    const u16 id = m_registry.getId(name);
    if (id == TRegistry::InvalidId)
        return boost::intrusive_ptr<ITexture>();
    if (reuse) {
        os::Printer::logf(ELL_INFORMATION, "adding texture %s: name exists already", name);
        return m_registry.get(id);
    }
    const std::size_t suffixStart = createName.size();
    createName += 'A';
    // For a taken "rock" the tries are "rockA" to "rockZ", then "rockAA". The limit applies to the
    // whole name, not just the suffix, and is checked only after a collision.
    while (m_registry.getId(createName.c_str()) != TRegistry::InvalidId) {
        advanceSuffix(createName, suffixStart);
        if (createName.size() > UniqueNameLimit) {
            os::Printer::logf(ELL_ERROR, "adding texture %s: Could not generate a unique name", name);
            createName.clear();
            return boost::intrusive_ptr<ITexture>();
        }
    }
    return boost::intrusive_ptr<ITexture>();
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, const STextureDesc& desc, bool reuse) {
    if (!name || !m_driver)
        return boost::intrusive_ptr<ITexture>();
    core::stringc createName;
    boost::intrusive_ptr<ITexture> existing = checkName(name, reuse, createName);
    // An empty name that is still free also ends here, and gives null.
    if (existing || createName.empty())
        return existing;
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(createName.c_str(), desc);
    if (!texture)
        return texture;
    addTexture(texture, desc.pixelFormat, 0);
    // The search keeps a texture from being listed twice; forget takes it out again.
    if (desc.tracked && std::find(m_tracked.begin(), m_tracked.end(), texture.get()) == m_tracked.end())
        m_tracked.push_back(texture.get());
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const core::dimension2di& size, const char* name,
                                                           E_PIXEL_FORMAT format, bool reuse) {
    STextureDesc desc;
    desc.pixelFormat = format;
    // Negative sizes become 0 instead of wrapping to huge unsigned values.
    desc.width = size.Width > 0 ? (u32)size.Width : 0;
    desc.height = size.Height > 0 ? (u32)size.Height : 0;
    desc.usage = newUsage();
    desc.hasMipMaps = m_driver && m_driver->getOption(IVideoDriver::EO_FORCE_MIPMAPS);
    return addTexture(name, desc, reuse);
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, const boost::intrusive_ptr<CImage>& image,
                                                           bool reuse, u8 layoutOverride) {
    if (!image || !name)
        return boost::intrusive_ptr<ITexture>();
    core::stringc createName;
    boost::intrusive_ptr<ITexture> existing = checkName(name, reuse, createName);
    if (existing || createName.empty())
        return existing;
    boost::intrusive_ptr<ITexture> texture = createTextureFromImage(createName.c_str(), image, layoutOverride);
    // Records the image's format, which can differ from the texture's if the driver chose another.
    if (texture)
        addTexture(texture, image->getPixelFormat(), 0);
    return texture;
}

// The registration step the other overloads and file loading end in. The key is the texture's own
// name, so it must already carry its final, unique one. The id stored in the texture is its way
// back to its entry: removal, renaming and name lookup all start from it. If the insert fails the
// texture is left unchanged.
u16 CTextureManager::addTexture(const boost::intrusive_ptr<ITexture>& texture, E_PIXEL_FORMAT sourceFormat,
                                const char* sourceName) {
    if (!texture)
        return TRegistry::InvalidId;
    const u16 id = m_registry.insert(texture->getName().c_str(), texture);
    if (id == TRegistry::InvalidId)
        return id;
    detail::texturemanager::STextureProperties& properties = m_registry.getProperties(id);
    properties.sourceFormat = sourceFormat;
    properties.sourceName = sourceName ? sourceName : "";
    texture->setId(id);
    return id;
}

// Converts the image into the texture level by level, mapping each for writing. It returns false
// as soon as a map or a conversion fails, which leaves the texture partly filled, so the caller
// discards it.
bool CTextureManager::fillFromImage(const boost::intrusive_ptr<ITexture>& texture, const CImage& image,
                                    bool levelZeroOnly) {
    const u32 levels = levelZeroOnly ? 1 : texture->getLevelCount();
    void** extraLevels = image.getMipMapsData();
    for (u32 level = 0; level < levels; ++level) {
        const void* source = level == 0 ? image.getData() : 0;
        // Level zero is the image's main data and the extra levels are stored from index 0, so
        // level 3 is extraLevels[2].
        if (level > 0 && extraLevels && level <= image.getMipMapCount())
            source = extraLevels[level - 1];
        if (!source)
            break; // the driver derives what the image lacks
        void* target = texture->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, (u8)level);
        if (!target)
            return false;
        // The image's pitch describes level zero only; further levels pass 0 instead.
        const bool converted = pixel_format::convert(
            image.getPixelFormat(), source, level == 0 ? image.getPitch() : 0, texture->getPixelFormat(), target,
            texture->getPitch(level), texture->getLevelWidth(level), texture->getLevelHeight(level), false);
        // Unmapped before the result is looked at, so a failed conversion does not leave the level
        // mapped.
        texture->unmap();
        if (!converted)
            return false;
    }
    return true;
}

// Chooses between lending the image's memory to the texture and converting into memory of the
// texture's own. Lending needs equal formats and pitches, an immediate bind and no client copy;
// otherwise fillFromImage does the work. Null means a missing image or driver, a refused creation
// or a failed conversion.
boost::intrusive_ptr<ITexture> CTextureManager::createTextureFromImage(const char* name,
                                                                       const boost::intrusive_ptr<CImage>& image,
                                                                       u8 layoutOverride) {
    if (!image || !m_driver)
        return boost::intrusive_ptr<ITexture>();
    const core::dimension2d<s32> size = image->getDimension(0);
    const bool imageHasLevels = image->getMipMapCount() > 0;
    const bool keepLevels = imageHasLevels && (m_options & EO_USE_FILE_MIPMAPS);
    STextureDesc desc;
    desc.pixelFormat = image->getPixelFormat();
    desc.width = size.Width > 0 ? (u32)size.Width : 0;
    desc.height = size.Height > 0 ? (u32)size.Height : 0;
    desc.usage = newUsage();
    desc.hasMipMaps = m_driver->getOption(IVideoDriver::EO_FORCE_MIPMAPS) || keepLevels;
    // A uniform pitch is the one override honoured, and only for an image without extra levels.
    // Others are logged and ignored, and 0 means no override.
    if (layoutOverride == ETL_LINEAR_UNIFORM_PITCH && !imageHasLevels) {
        desc.layout = ETL_LINEAR_UNIFORM_PITCH;
    } else if (layoutOverride == ETL_LINEAR_UNIFORM_PITCH) {
        os::Printer::logf(ELL_WARNING,
                          "adding texture %s: ignoring layout override %s (not supported when creating textures "
                          "from images with mipmaps)",
                          name, "Linear Uniform Pitch");
    } else if (layoutOverride != 0) {
        os::Printer::logf(ELL_WARNING,
                          "adding texture %s: ignoring layout override %s (not supported when creating textures "
                          "from images)",
                          name, getEnumName((E_TEXTURE_LAYOUT)layoutOverride));
    }
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(name, desc);
    if (!texture)
        return texture;
    // The number of levels below level zero in a complete chain: 256x64 gives max(8, 6) = 8. The
    // image's levels are used only when its count equals this, so a 256x64 image with 3 extra
    // levels contributes level zero alone.
    const u32 fullChain = std::max(core::floorLog2(desc.width), core::floorLog2(desc.height));
    const bool levelZeroOnly = !(image->getMipMapCount() == fullChain && keepLevels);
    const bool sameFormat = image->getPixelFormat() == texture->getPixelFormat();
    const bool keepCopy = (m_options & EO_KEEP_CLIENT_COPY) != 0;
    if (!image->getData()) {
        texture->setData(0, false, levelZeroOnly);
    } else if (sameFormat && !keepCopy && (m_options & EO_BIND_ON_LOAD) && texture->getPitch(0) == image->getPitch() &&
               (texture->getLevelCount() == 1 || levelZeroOnly ||
                texture->getSizeInBytes() == image->getImageDataSizeInBytes())) {
        // Lends the pointer without copying. When several levels are to be read, the condition
        // above also demands equal total sizes, because they are then taken from one block.
        texture->setData(image->getData(), false, levelZeroOnly);
    } else {
        // The repacking warning is for a layout mismatch alone. A copy made because the options
        // ask for a client copy, or do not bind on load, is expected and stays silent.
        if (!sameFormat)
            os::Printer::logf(ELL_WARNING, "adding texture %s: slow path pixel format conversion from %s to %s", name,
                              pixel_format::getName(image->getPixelFormat()),
                              pixel_format::getName(texture->getPixelFormat()));
        else if (!keepCopy && (texture->getPitch(0) != image->getPitch() ||
                               (texture->getLevelCount() > 1 &&
                                texture->getSizeInBytes() != image->getImageDataSizeInBytes())))
            os::Printer::logf(ELL_WARNING, "adding texture %s: repacking", name);
        texture->setData(0, true, levelZeroOnly);
        if (!fillFromImage(texture, *image, levelZeroOnly))
            return boost::intrusive_ptr<ITexture>();
    }
    if (m_options & EO_BIND_ON_LOAD)
        texture->bind(!keepCopy);
    // The image's memory may go before the texture: a texture that still
    // points at it after the bind takes a private copy.
    if (image->getData() && texture->getData() == image->getData())
        texture->copy();
    return texture;
}

// Returns the slot's texture, creating it on first use. The slot is a plain pointer and the
// registry keeps the texture alive. A failed creation leaves the slot null, so the next call tries
// again. Out-of-range arguments give null.
ITexture* CTextureManager::getPlaceHolder(E_PLACE_HOLDER kind, E_TEXTURE_TYPE type) {
    if ((u32)kind >= EPH_COUNT || (u32)type >= ETT_COUNT)
        return 0;
    if (m_placeHolders[kind][type])
        return m_placeHolders[kind][type];
    const ELOG_LEVEL level = os::Printer::getLogLevel();
    // Silences the messages addTexture can log, such as the one for a name that exists already. No
    // return may be added before the level is restored below.
    os::Printer::setLogLevel(ELL_NONE);
    core::stringc name(PlaceHolderNames[kind]);
    name += '-';
    name += getEnumName(type);
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = name[i] == ' ' ? '-' : (char)std::tolower((unsigned char)name[i]);
    STextureDesc desc;
    desc.type = type;
    desc.pixelFormat = EPF_R8G8B8A8;
    // With reuse on, addTexture may hand back a texture already registered under this name. Only
    // growth of the registry shows that it is new, and only a new one is filled and given its
    // filters.
    const u16 before = m_registry.size();
    boost::intrusive_ptr<ITexture> texture = addTexture(name.c_str(), desc, true);
    if (texture && m_registry.size() != before) {
        for (u32 face = 0; face < texture->getFaceCount(); ++face) {
            u8* texel = static_cast<u8*>(texture->map(EBMA_CLIENT_WRITE, (E_TEXTURE_CUBE_MAP_FACE)face, 0));
            if (!texel)
                continue;
            std::memcpy(texel, PlaceHolderColors[kind], 4);
            texture->unmap();
        }
        texture->setMinFilter(ETFT_NEAREST);
        texture->setMagFilter(ETFT_NEAREST);
    }
    os::Printer::setLogLevel(level);
    m_placeHolders[kind][type] = texture.get();
    return texture.get();
}

void CTextureManager::forget(ITexture* texture) {
    m_tracked.erase(std::remove(m_tracked.begin(), m_tracked.end(), texture), m_tracked.end());
}

// Type 255 means the texture's own type, so emptying a slot with a null texture requires an
// explicit type. The slot takes no reference: whoever sets it must see that the texture stays
// alive.
void CTextureManager::setPlaceHolder(E_PLACE_HOLDER kind, ITexture* texture, u8 type) {
    if ((u32)kind >= EPH_COUNT)
        return;
    if (type == 255) {
        if (!texture)
            return;
        type = (u8)texture->getType();
    }
    if (type >= ETT_COUNT)
        return;
    ITexture* old = m_placeHolders[kind][type];
    if (old) {
        // Emptied before removeTexture runs. Setting the same texture again skips the removal,
        // which could otherwise destroy the texture about to be stored.
        m_placeHolders[kind][type] = 0;
        if (old != texture)
            removeTexture(old);
    }
    m_placeHolders[kind][type] = texture;
}

void CTextureManager::clearPlaceHolder(E_TEXTURE_TYPE type, const ITexture* texture) {
    if ((u32)type >= ETT_COUNT)
        return;
    for (u32 kind = 0; kind < EPH_COUNT; ++kind)
        if (m_placeHolders[kind][type] == texture)
            m_placeHolders[kind][type] = 0;
}

void CTextureManager::clearPlaceHolders() {
    // A count of 1 means that only the registry still holds the texture. Placeholders in use
    // elsewhere keep their slots.
    for (u32 kind = 0; kind < EPH_COUNT; ++kind)
        for (u32 type = 0; type < ETT_COUNT; ++type)
            if (m_placeHolders[kind][type] && m_placeHolders[kind][type]->getReferenceCount() == 1)
                m_placeHolders[kind][type] = 0;
}

// Removes a texture only when the registry holds its last reference; false means it is not
// registered here or is still in use.
bool CTextureManager::removeTexture(ITexture* texture) {
    if (!texture)
        return false;
    forget(texture);
    const u16 id = texture->getId();
    // The id alone proves nothing, as the slot may hold another texture, so the entry is compared
    // with the pointer.
    if (m_registry.get(id).get() != texture)
        return false;
    const E_TEXTURE_TYPE type = texture->getType();
    // The slots hold plain pointers: clear them before the registry lets go.
    const bool used = texture->getReferenceCount() != 1;
    if (used)
        return false;
    clearPlaceHolder(type, texture);
    // Must precede the remove: dropping the registry's reference, the last one, may destroy the
    // texture.
    texture->setId(ITexture::INVALID_ID);
    return m_registry.remove(id, false);
}

bool CTextureManager::renameTexture(ITexture* texture, const char* newName) {
    if (!texture || !newName || m_registry.get(texture->getId()).get() != texture)
        return false;
    // The registry goes first because it can refuse the new name. The texture's own name changes
    // only afterwards, so the key and the name stay equal.
    if (!m_registry.rename(texture->getId(), newName))
        return false;
    texture->setName(newName);
    return true;
}

u16 CTextureManager::removeAll(bool force) {
    u16 removed = 0;
    // The highest id is asked for again on each pass, since removals can lower it, and InvalidId
    // there means an empty registry. Without force, textures referenced elsewhere are skipped;
    // with it they lose their entry but live on with their holders.
    for (u16 id = 0; m_registry.getMaxID() != TRegistry::InvalidId && id <= m_registry.getMaxID(); ++id) {
        ITexture* texture = m_registry.get(id).get();
        if (!texture || (!force && texture->getReferenceCount() != 1))
            continue;
        forget(texture);
        for (u32 kind = 0; kind < EPH_COUNT; ++kind)
            for (u32 type = 0; type < ETT_COUNT; ++type)
                if (m_placeHolders[kind][type] == texture)
                    m_placeHolders[kind][type] = 0;
        // A texture held elsewhere outlives its entry: its old id would
        // name whichever texture takes the slot next.
        texture->setId(ITexture::INVALID_ID);
        if (m_registry.remove(id, force))
            ++removed;
    }
    return removed;
}

// Releases only the driver side: textures stay registered and keep their ids.
void CTextureManager::clearDriverSpecificResources() {
    for (u16 id = 0; m_registry.getMaxID() != TRegistry::InvalidId && id <= m_registry.getMaxID(); ++id) {
        ITexture* texture = m_registry.get(id).get();
        if (texture && texture->isBound())
            texture->unbindImpl();
    }
}

bool CTextureManager::writeImageToFile(CImage* image, const char* path, u32 parameter) {
    if (!image || !path || !m_fileSystem)
        return false;
    // Tries each writer that accepts the extension, in list order. Failing to open or write the
    // file moves on to the next one, and false is returned once none has succeeded.
    for (IImageWriter* writer : m_writers) {
        if (!writer->isAWriteableFileExtension(path))
            continue;
        io::IWriteFile* file = m_fileSystem->createAndWriteFile(path, false);
        if (!file)
            continue;
        const bool written = writer->writeImage(file, image, parameter);
        file->drop();
        if (written)
            return true;
    }
    return false;
}

// Gives the registry's key, and only if the entry at the texture's id is this very texture;
// otherwise the result is empty. getTextureName, by contrast, reports the texture's own name
// whether or not it is registered.
core::stringc CTextureManager::getRegisteredTextureName(const ITexture* texture) const {
    if (!texture)
        return core::stringc();
    const char* name =
        m_registry.get(texture->getId()).get() == texture ? m_registry.getName(texture->getId()) : 0;
    return name ? core::stringc(name) : core::stringc();
}

core::stringc CTextureManager::getTextureName(const ITexture* texture) const {
    return texture ? texture->getName() : core::stringc();
}

} // namespace video
} // namespace quarn
