// Streaming of texture files into textures. One run maps the texture once
// (face 0, level 0) and picks a strategy:
// - CWholeLoading: the client copy is mapped whole and the file's data has
//   exactly its layout, so one read fills every level of every face;
// - CPerFaceLoading: mapped whole, but faces in the file are not padded to
//   the texture's 128-byte face stride, so one read per face;
// - CPerLevelRemapLoading: anything else (a driver mapping, or a file with
//   mip levels the texture does not want): each level is mapped and read on
//   its own, and the file's unwanted levels are skipped.
// When the pixel sizes or the file's pitch differ from the texture's, the
// whole file goes into a conversion buffer first and each level is converted
// out of it; same-sized formats are converted in place. Every read is exact
// and every source span is checked against what the file holds.

#include "quarn/core/Printer.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/imageio/IImageLoader.h"
#include "quarn/video/driver/ITexture.h"

#include <cstring>
#include <new>

namespace quarn {
namespace video {

namespace {

u32 atLeastOne(u32 n) { return n ? n : 1; }

u32 fullChain(u32 width, u32 height, u32 depth) {
    u32 largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    u32 levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// What one streaming run shares.
struct SLoadInfo {
    boost::intrusive_ptr<ITexture> texture;
    u8* mapping = 0;
    u8* buffer = 0;
    u32 bufferSize = 0;
    E_BUFFER_MAP_ACCESS access = EBMA_CLIENT_WRITE;
    bool convert = false;
    bool swap = false;
};

class ITextureDataLoading {
public:
    ITextureDataLoading(io::IReadFile* file, const IImageLoader::IDataInfo& info, const STextureDesc& desc,
                        SLoadInfo& load)
        : m_file(file), m_info(info), m_desc(desc), m_load(load), m_texture(*load.texture), m_source(0),
          m_destination(0), m_sourcePitch(0), m_error(false), m_levelsToLoad(1), m_dataStart(file->getPos()) {}
    virtual ~ITextureDataLoading() {}

    bool load();

protected:
    // False ends the run (successfully unless an error was flagged).
    virtual bool preprocess() = 0;
    // Positions source and destination at a level; false ends the run.
    virtual bool process(u32 face, u32 level) = 0;

    bool read(void* destination, u32 size);
    u32 loadedLevels() const {
        return m_levelsToLoad < m_texture.getLevelCount() ? m_levelsToLoad : m_texture.getLevelCount();
    }
    // Levels the file holds per face.
    u32 fileLevels() const {
        const u32 full = fullChain(m_desc.width, m_desc.height, depth());
        const u32 stored = m_info.getFileLevelCount();
        if (stored)
            return stored < full ? stored : full;
        return m_desc.hasMipMaps ? full : 1;
    }
    u32 depth() const { return m_desc.type == ETT_3D ? atLeastOne(m_desc.depth) : 1; }
    u32 filePitch(u32 level) const {
        const u32 pitch = m_info.getFilePitch(level);
        return pitch ? pitch : pixel_format::computePitch(m_desc.pixelFormat, atLeastOne(m_desc.width >> level));
    }
    // Bytes of one level in the file.
    u32 fileLevelSize(u32 level) const;
    // Where a level starts in the file's data (faces are not padded).
    u64 fileOffset(u32 face, u32 level) const;
    // Bytes of one level in the texture's client layout.
    u32 textureLevelSize(u32 level) const {
        return m_texture.getLevelOffset(level + 1) - m_texture.getLevelOffset(level);
    }
    u32 texturePitch(u32 level) const { return m_texture.getPitch(level); }
    // Source of a level inside the conversion buffer; false (logged) when the
    // file holds less than the level needs.
    bool sourceFromBuffer(u32 face, u32 level);
    void readError() {
        m_error = true;
        os::Printer::logf(ELL_ERROR, "loading %s: read error", m_file->getFileName());
    }

    io::IReadFile* m_file;
    const IImageLoader::IDataInfo& m_info;
    const STextureDesc& m_desc;
    SLoadInfo& m_load;
    ITexture& m_texture;
    const u8* m_source;
    u8* m_destination;
    u32 m_sourcePitch;
    bool m_error;
    u8 m_levelsToLoad;
    long m_dataStart;
};

u32 ITextureDataLoading::fileLevelSize(u32 level) const {
    if (m_info.getFilePitch(level) == 0)
        return pixel_format::computeMipmapSizeInBytes(m_desc.pixelFormat, m_desc.width, m_desc.height, depth(),
                                                      (u8)level, m_desc.layout == ETL_LINEAR_UNIFORM_PITCH);
    const u64 size = (u64)m_info.getFilePitch(level) * atLeastOne(m_desc.height >> level) *
                     atLeastOne(depth() >> level);
    return size > pixel_format::MaxSizeInBytes ? 0 : (u32)size;
}

u64 ITextureDataLoading::fileOffset(u32 face, u32 level) const {
    u64 faceSize = 0;
    for (u32 i = 0; i < fileLevels(); ++i)
        faceSize += fileLevelSize(i);
    u64 offset = faceSize * face;
    for (u32 i = 0; i < level; ++i)
        offset += fileLevelSize(i);
    return offset;
}

bool ITextureDataLoading::sourceFromBuffer(u32 face, u32 level) {
    const u64 offset = fileOffset(face, level);
    const u32 size = fileLevelSize(level);
    if (size == 0 || offset + size > m_load.bufferSize) {
        readError();
        return false;
    }
    m_source = m_load.buffer + offset;
    m_sourcePitch = filePitch(level);
    return true;
}

bool ITextureDataLoading::read(void* destination, u32 size) {
    if (size == 0 || m_file->read(destination, size) != (int)size) {
        readError();
        return false;
    }
    if (m_load.swap)
        pixel_format::swapBytes(m_desc.pixelFormat, destination, size, false, destination);
    return true;
}

bool ITextureDataLoading::load() {
    m_destination = m_load.mapping;
    if (m_load.buffer) {
        m_source = m_load.buffer;
        m_sourcePitch = filePitch(0);
    } else {
        m_source = m_load.mapping;
        m_sourcePitch = texturePitch(0);
    }
    if (m_desc.hasMipMaps) {
        if (m_texture.getLevelCount() <= 1)
            m_levelsToLoad = (u8)fullChain(m_texture.getWidth(), m_texture.getHeight(), m_texture.getDepth());
        else
            m_levelsToLoad = m_texture.hasClientLevelZeroOnly() ? 1 : m_texture.getLevelCount();
    }
    if (!preprocess())
        return !m_error;
    const bool uniform = m_texture.getLayout() == ETL_LINEAR_UNIFORM_PITCH;
    for (u32 face = 0; face < m_texture.getFaceCount(); ++face) {
        for (u32 level = 0; level < loadedLevels(); ++level) {
            if (!process(face, level))
                return !m_error;
            if (!m_load.convert)
                continue;
            const u32 width = m_texture.getLevelWidth(level);
            const u32 rows = m_texture.getLevelHeight(level) * m_texture.getLevelDepth(level);
            const u32 destinationPitch =
                pixel_format::computePitch(m_texture.getPixelFormat(), uniform ? m_texture.getWidth() : width);
            if (!pixel_format::convert(m_desc.pixelFormat, m_source, m_sourcePitch, m_texture.getPixelFormat(),
                                       m_destination, destinationPitch, width, rows, m_info.needsFlip())) {
                m_error = true;
                return false;
            }
        }
    }
    return !m_error;
}

// The client copy is mapped whole: levels and faces sit at their offsets.
class IMappedWholeLoading : public ITextureDataLoading {
public:
    using ITextureDataLoading::ITextureDataLoading;

protected:
    void markModified() {
        // Mapping face 0 level 0 marked only that level; the run writes all.
        m_texture.markAllDataChanged();
    }
    u8* levelAddress(u32 face, u32 level) const {
        return m_load.mapping + (u64)m_texture.getFaceStride() * face + m_texture.getLevelOffset(level) -
               m_texture.getLevelOffset(0);
    }
    // Called only when converting.
    bool process(u32 face, u32 level) override {
        m_destination = levelAddress(face, level);
        if (!m_load.buffer) {
            m_source = m_destination;
            m_sourcePitch = texturePitch(level);
            return true;
        }
        return sourceFromBuffer(face, level);
    }
};

class CWholeLoading : public IMappedWholeLoading {
public:
    using IMappedWholeLoading::IMappedWholeLoading;

protected:
    bool preprocess() override {
        markModified();
        u8* target = m_load.buffer ? m_load.buffer : m_load.mapping;
        const u32 size = m_load.buffer ? m_load.bufferSize : m_texture.getSizeInBytes();
        return read(target, size) && m_load.convert;
    }
};

class CPerFaceLoading : public IMappedWholeLoading {
public:
    using IMappedWholeLoading::IMappedWholeLoading;

protected:
    bool preprocess() override {
        markModified();
        const u32 faceSize = m_texture.hasClientLevelZeroOnly() ? textureLevelSize(0)
                                                               : m_texture.getLevelOffset(m_texture.getLevelCount());
        for (u32 face = 0; face < m_texture.getFaceCount(); ++face) {
            // A file with more levels than the texture keeps has them between faces.
            const u64 offset = fileOffset(face, 0);
            if (face > 0 && (offset > (u64)0x7FFFFFFF || !m_file->seek(m_dataStart + (long)offset))) {
                readError();
                return false;
            }
            if (!read(levelAddress(face, 0), faceSize))
                return false;
        }
        return m_load.convert;
    }
};

class CPerLevelRemapLoading : public ITextureDataLoading {
public:
    using ITextureDataLoading::ITextureDataLoading;

protected:
    bool preprocess() override {
        if (m_load.buffer)
            return read(m_load.buffer, m_load.bufferSize) && sourceFromBuffer(0, 0);
        if (!read(m_load.mapping, textureLevelSize(0)))
            return false;
        m_sourcePitch = texturePitch(0);
        return true;
    }

    bool process(u32 face, u32 level) override {
        if (face == 0 && level == 0)
            return true;
        m_texture.unmap();
        m_load.mapping = static_cast<u8*>(m_texture.map(m_load.access, (E_TEXTURE_CUBE_MAP_FACE)face, (u8)level));
        if (!m_load.mapping) {
            m_error = true;
            os::Printer::logf(ELL_ERROR, "loading %s: map failed", m_file->getFileName());
            return false;
        }
        m_destination = m_load.mapping;
        if (m_load.buffer)
            return sourceFromBuffer(face, level);
        // Levels of the file that the texture does not take are skipped.
        const u64 offset = fileOffset(face, level);
        if (offset > (u64)0x7FFFFFFF || !m_file->seek(m_dataStart + (long)offset)) {
            readError();
            return false;
        }
        if (!read(m_destination, textureLevelSize(level)))
            return false;
        m_source = m_destination;
        m_sourcePitch = texturePitch(level);
        return true;
    }
};

} // namespace

bool IImageLoader::loadData(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc,
                            const boost::intrusive_ptr<ITexture>& texture) {
    if (!file || !texture)
        return false;
    const char* name = file->getFileName();
    const SPixelFormatDesc& source = pixel_format::getDesc(desc.pixelFormat);
    const SPixelFormatDesc& target = pixel_format::getDesc(texture->getPixelFormat());
    SLoadInfo load;
    load.texture = texture;
    load.swap = !info.isLittleEndian() && !(source.flags & EPFF_COMPRESSED) && source.componentType != EPCT_UINT8;

    const u32 fileSize = info.getFileDataSize();
    const bool needsBuffer = source.bitsPerPixel != target.bitsPerPixel ||
                             (info.getFilePitch(0) != 0 && info.getFilePitch(0) != texture->getPitch(0));
    bool layoutMismatch = false;
    if (needsBuffer) {
        load.buffer = fileSize ? new (std::nothrow) u8[fileSize] : 0;
        if (!load.buffer) {
            os::Printer::logf(ELL_ERROR, "loading %s: out of memory", name);
            return false;
        }
        load.bufferSize = fileSize;
        load.convert = true;
    } else {
        load.convert = desc.pixelFormat != texture->getPixelFormat();
        layoutMismatch = fileSize != texture->getSizeInBytes();
    }
    const bool superfluous = texture->getLevelCount() <= 1 && desc.hasMipMaps;

    load.access = ((load.convert && !load.buffer) || load.swap) ? EBMA_CLIENT_READ_WRITE : EBMA_CLIENT_WRITE;
    load.mapping = static_cast<u8*>(texture->map(load.access, ETCMF_POSITIVE_X, 0));
    if (!load.mapping) {
        os::Printer::logf(ELL_ERROR, "loading %s: map failed", name);
        delete[] load.buffer;
        return false;
    }

    bool result;
    const bool whole = (texture->getStatus() & ITexture::ES_CLIENT_LEVEL_ZERO_MAPPED) != 0;
    if (whole && !superfluous) {
        if (layoutMismatch) {
            CPerFaceLoading strategy(file, info, desc, load);
            result = strategy.load();
        } else {
            CWholeLoading strategy(file, info, desc, load);
            result = strategy.load();
        }
    } else {
        if (superfluous)
            os::Printer::logf(ELL_WARNING,
                              "loading %s: superfluous texture data (texture file has mipmaps but texture requests "
                              "none)",
                              name);
        CPerLevelRemapLoading strategy(file, info, desc, load);
        result = strategy.load();
    }
    if (texture->isMapped())
        texture->unmap();
    delete[] load.buffer;
    return result;
}

} // namespace video
} // namespace quarn
