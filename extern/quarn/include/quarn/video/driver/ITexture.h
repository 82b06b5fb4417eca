#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"
#include "quarn/io/attributes/IAttributeObjects.h"
#include "quarn/video/buffer/EBufferMapAccess.h"
#include "quarn/video/shader/ECompareFunc.h"
#include "quarn/video/driver/EDriverType.h"
#include "quarn/video/image/ETextureSampling.h"
#include "quarn/video/image/STextureDesc.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class IVideoDriver;
class CTextureManager;

// A named 2D, 3D, cube-map or rectangle texture: its description, sampling
// state with per-field change bits, an optional client copy of the texels
// with a per-level change record, and the status of the driver object.
//
// Client copy layout: within a face, level i starts at getLevelOffset(i);
// faces follow each other at getFaceStride() (the chain size rounded up to
// 128 bytes, or the level-0 size without rounding when the copy holds level
// 0 only). Drivers upload what getChangedBits and isLevelChanged mark and
// clear what they pushed.
//
// The count is 0 after construction: the creator's holder takes the first
// reference. Main thread only.
class ITexture : public IReferenceCounted {
public:
    enum E_STATUS {
        ES_OWNS_DATA = 0x01,
        ES_LEVEL_ZERO_ONLY = 0x02,
        ES_RENDER_TARGET = 0x04,
        ES_BOUND = 0x08,
        ES_BIND_FAILED = 0x10,
        ES_DRIVER_MAPPING = 0x20,
        ES_CLIENT_LEVEL_ZERO_MAPPED = 0x40
    };

    // What the driver must push at the next bind.
    enum E_CHANGED {
        ECB_DATA = 0x0001,
        ECB_MIPMAPS_GENERATED = 0x0002,
        ECB_MIN_FILTER = 0x0004,
        ECB_MAG_FILTER = 0x0008,
        ECB_WRAP_S = 0x0010,
        ECB_WRAP_T = 0x0020,
        ECB_WRAP_R = 0x0040,
        ECB_ANISOTROPY = 0x0080,
        ECB_LOD_BIAS = 0x0100,
        ECB_MIN_LOD = 0x0200,
        ECB_MAX_LOD = 0x0400,
        ECB_COMPARE_R_TO_TEXTURE = 0x0800,
        ECB_COMPARE_MODE = 0x1000,
        ECB_ALL = 0x1FFF
    };

    static constexpr u16 INVALID_ID = 0xFFFF;

    // The driver is not counted; it may be null for textures no driver made
    // (they never bind). A texture still held when its driver goes loses its
    // driver object and its driver, and stays a client-side texture.
    ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc);
    ITexture(const char* name, const STextureDesc& desc);
    ~ITexture() override;

    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;

    const core::stringc& getName() const { return m_name; }
    IVideoDriver* getDriver() const { return m_driver; }
    // EDT_NULL without a driver.
    E_DRIVER_TYPE getDriverType() const;
    // The description the texture was created from.
    const STextureDesc& getDesc() const { return m_desc; }
    E_TEXTURE_TYPE getType() const { return (E_TEXTURE_TYPE)field(TypeShift, 2); }
    E_TEXTURE_LAYOUT getLayout() const { return (E_TEXTURE_LAYOUT)field(LayoutShift, 2); }
    E_PIXEL_FORMAT getPixelFormat() const { return (E_PIXEL_FORMAT)field(FormatShift, 6); }
    E_BUFFER_USAGE getUsage() const { return (E_BUFFER_USAGE)field(UsageShift, 2); }
    u32 getWidth() const { return m_width; }
    u32 getHeight() const { return m_height; }
    u32 getDepth() const { return m_depth; }
    u8 getLevelCount() const { return m_levelCount; }
    // 6 for cube maps, else 1.
    u32 getFaceCount() const { return getType() == ETT_CUBE_MAP ? 6 : 1; }
    u16 getId() const { return m_id; }
    bool isRenderTarget() const { return (m_status & ES_RENDER_TARGET) != 0; }
    bool isBound() const { return (m_status & ES_BOUND) != 0; }
    bool hasBindFailed() const { return (m_status & ES_BIND_FAILED) != 0; }
    bool hasClientLevelZeroOnly() const { return (m_status & ES_LEVEL_ZERO_ONLY) != 0; }
    u8 getStatus() const { return m_status; }
    u16 getChangedBits() const { return m_changed; }
    u8 getMapState() const { return m_mapState; }
    bool isMapped() const { return (m_mapState & 0x1F) != 0; }
    // Both valid only while mapped.
    E_TEXTURE_CUBE_MAP_FACE getMappedFace() const { return (E_TEXTURE_CUBE_MAP_FACE)(m_mappedLevel & 7); }
    u8 getMappedLevel() const { return (u8)(m_mappedLevel >> 3); }

    // Client copy, or null.
    void* getData() const { return m_data; }
    // Byte offset of a level within one face; getLevelOffset(levelCount) is
    // the size of one face's whole chain. 0 past that.
    u32 getLevelOffset(u32 level) const { return level <= m_levelCount ? m_levelTable[level] : 0; }
    // Distance between faces in the client copy.
    u32 getFaceStride() const;
    // Size of the client copy (0 for a texture too large to address).
    u32 getSizeInBytes() const;
    // Row pitch of a level (full width at every level with the uniform-pitch layout).
    u32 getPitch(u32 level = 0) const;
    // Width, height or depth of a level, at least 1.
    u32 getLevelWidth(u32 level) const { return sizeAt(m_width, level); }
    u32 getLevelHeight(u32 level) const { return sizeAt(m_height, level); }
    u32 getLevelDepth(u32 level) const { return sizeAt(m_depth, level); }
    bool isLevelChanged(u32 face, u32 level) const;

    // Replaces the client copy. With takeOwnership the texture frees data
    // (allocated with new[]); levelZeroOnly matters for mipmapped textures.
    void setData(void* data, bool takeOwnership, bool levelZeroOnly);
    // Makes the client copy private; false when it already is, or without data.
    bool copy();

    // Begins a mapping of one level of one face; null for another face or
    // level while mapped, an index out of range, or when no client copy can
    // be made. Every non-null result is matched by one unmap.
    void* map(E_BUFFER_MAP_ACCESS access, E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X, u8 level = 0);
    void unmap() const;
    // Level 0 of face 0 on the client copy.
    void* lock(bool readOnly = false);
    void unlock() { unmap(); }

    // Uploads through the driver what changed; with releaseClientCopy the
    // client copy goes after the upload.
    void bind(bool releaseClientCopy = false);
    // False for one level or a driver that cannot generate mip levels.
    bool generateMipmaps();

    // Marks every level of every face changed (level 0 only with a level-0
    // copy), as a writer that filled the whole client copy does.
    void markAllDataChanged() {
        m_changed |= ECB_DATA;
        markAllLevelsChanged();
    }

    // Sampling state. Setters store and mark a change only on a new value.
    E_TEXTURE_FILTER_TYPE getMinFilter() const { return (E_TEXTURE_FILTER_TYPE)field(MinFilterShift, 3); }
    E_TEXTURE_FILTER_TYPE getMagFilter() const { return (E_TEXTURE_FILTER_TYPE)field(MagFilterShift, 3); }
    E_TEXTURE_CLAMP getWrapS() const { return (E_TEXTURE_CLAMP)field(WrapSShift, 3); }
    E_TEXTURE_CLAMP getWrapT() const { return (E_TEXTURE_CLAMP)field(WrapTShift, 3); }
    E_TEXTURE_CLAMP getWrapR() const { return (E_TEXTURE_CLAMP)field(WrapRShift, 3); }
    bool getCompareRToTexture() const { return field(CompareRShift, 1) != 0; }
    E_COMPARE_FUNC getCompareMode() const { return (E_COMPARE_FUNC)field(CompareModeShift, 3); }
    f32 getAnisotropy() const { return m_anisotropy; }
    f32 getLODBias() const { return m_lodBias; }
    f32 getMinLOD() const { return m_minLOD; }
    f32 getMaxLOD() const { return m_maxLOD; }
    void setMinFilter(E_TEXTURE_FILTER_TYPE filter);
    void setMagFilter(E_TEXTURE_FILTER_TYPE filter);
    void setWrapS(E_TEXTURE_CLAMP wrap);
    void setWrapT(E_TEXTURE_CLAMP wrap);
    void setWrapR(E_TEXTURE_CLAMP wrap);
    void setCompareRToTexture(bool on);
    void setCompareMode(E_COMPARE_FUNC mode);
    void setAnisotropy(f32 anisotropy);
    void setLODBias(f32 bias);
    void setMinLOD(f32 lod);
    void setMaxLOD(f32 lod);
    // Anisotropy, LOD range and bias, filters and wraps S and T; the min
    // filter only where this texture can sample it.
    void copyParametersFrom(const ITexture& other);

    // Description (read-only) and, in the group "Sampling State", the
    // sampling fields, which deserializeAttributes reads back.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);

    // Driver side. The defaults suit a driver without driver objects: nothing
    // binds, and mappings go to the client copy.
    // Creates or updates the driver object from what changed; true when
    // anything was created or updated. Sets ES_BIND_FAILED on failure.
    virtual bool bindImpl(bool releaseClientCopy);
    // Destroys the driver object and marks everything changed.
    virtual void unbindImpl();
    virtual void* mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level);
    virtual void unmapImpl() const {}
    virtual void* getMappedPtr() const { return 0; }
    virtual void generateMipmapsImpl() {}

protected:
    // For drivers.
    void setStatusBits(u8 bits) { m_status |= bits; }
    void clearStatusBits(u8 bits) { m_status &= (u8)~bits; }
    void clearChangedBits(u16 bits) { m_changed &= (u16)~bits; }
    void setChangedBits(u16 bits) { m_changed |= bits; }
    // Marks every level of every face (level 0 only with a level-0 copy).
    void markAllLevelsChanged();
    void clearLevelChanges();
    void setMapState(u8 state) const { m_mapState = state; }
    void setMappedLevel(E_TEXTURE_CUBE_MAP_FACE face, u8 level) const {
        m_mappedLevel = (u8)((face & 7) | (level << 3));
    }
    // Address of a level of a face in the client copy, or null.
    u8* clientAddress(E_TEXTURE_CUBE_MAP_FACE face, u8 level) const;

private:
    friend class CTextureManager;
    // Keeps the slot in its list of live textures and cuts it loose.
    friend class IVideoDriver;

    enum {
        TypeShift = 0,
        LayoutShift = 2,
        FormatShift = 4,
        UsageShift = 10,
        MinFilterShift = 12,
        MagFilterShift = 15,
        WrapSShift = 18,
        WrapTShift = 21,
        WrapRShift = 24,
        CompareRShift = 27,
        CompareModeShift = 28
    };

    u32 field(u32 shift, u32 bits) const { return (m_descWord >> shift) & ((1u << bits) - 1); }
    void setField(u32 shift, u32 bits, u32 value) {
        const u32 mask = ((1u << bits) - 1) << shift;
        m_descWord = (m_descWord & ~mask) | ((value << shift) & mask);
    }
    // Stores a field and marks it changed when the value is new.
    void changeField(u32 shift, u32 bits, u32 value, u16 changedBit);
    void changeFloat(f32& field, f32 value, u16 changedBit);
    static u32 sizeAt(u32 size, u32 level) {
        const u32 shifted = size >> (level > 31 ? 31 : level);
        return shifted ? shifted : 1;
    }
    u32* changeWords() const { return m_levelTable + m_levelCount + 1; }
    u32 changeWordCount() const { return (m_levelCount * getFaceCount() + 31) / 32; }
    void markLevelChanged(u32 face, u32 level);
    void buildLevelTable();

    // Registry and renaming belong to the texture manager.
    void setId(u16 id) { m_id = id; }
    void setName(const char* name) { m_name = name ? name : ""; }

    core::stringc m_name;
    STextureDesc m_desc;
    u32 m_width;
    u32 m_height;
    u32 m_depth;
    u8* m_data;
    u32* m_levelTable;
    IVideoDriver* m_driver;
    // Index in the driver's live textures while m_driver is set.
    u32 m_driverSlot;
    u32 m_descWord;
    u16 m_id;
    u8 m_levelCount;
    u8 m_status;
    u16 m_changed;
    mutable u8 m_mapState;
    mutable u8 m_mappedLevel;
    bool m_tooLarge;
    f32 m_anisotropy;
    f32 m_lodBias;
    f32 m_minLOD;
    f32 m_maxLOD;
};

// Holds a texture and a write mapping of it; unmaps (when the mapping
// succeeded) and releases the texture at the end of the scope.
struct SMapTextureWrite {
    SMapTextureWrite(const boost::intrusive_ptr<ITexture>& texture, E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X,
                     u8 level = 0, E_BUFFER_MAP_ACCESS access = EBMA_CLIENT_WRITE)
        : texture(texture), data(texture ? texture->map(access, face, level) : 0) {}
    ~SMapTextureWrite() {
        if (data)
            texture->unmap();
    }
    SMapTextureWrite(const SMapTextureWrite&) = delete;
    SMapTextureWrite& operator=(const SMapTextureWrite&) = delete;

    boost::intrusive_ptr<ITexture> texture;
    void* data;
};

} // namespace video
} // namespace quarn
