/*
 * Keeps a texture's description, sampling state and optional client copy of the pixels, and
 * records what a driver still has to take over. The constructor packs small values into one word,
 * builds the level table and marks the contents changed; map, setData and the setters add further
 * marks, which bind and the drivers' overrides act on. map hands out either a driver mapping or an
 * address in the client copy, and each successful map needs its own unmap. Level offsets, copy
 * size and change marks all depend on whether the client copy holds only level zero, so that flag
 * must change together with the data.
 */
#include "quarn/video/driver/ITexture.h"

#include "quarn/core/quarnMath.h"
#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/buffer/EBufferType.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/enumName.h"

#include <cstring>
#include <new>

namespace quarn {
namespace video {

namespace {

// The enum value is the index, and the null entry ends the list. The asserts check only the number
// of names, so their order must be kept in step with the enum by hand. Filter and clamp names are
// also what deserializeAttributes looks up, so renaming one makes stored text unknown.
const char* const TextureTypeNames[] = {"2D", "3D", "Cube Map", "Rectangle", 0};
static_assert(sizeof(TextureTypeNames) / sizeof(TextureTypeNames[0]) == ETT_COUNT + 1, "one name per type");
const char* const TextureLayoutNames[] = {"Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled", 0};
static_assert(sizeof(TextureLayoutNames) / sizeof(TextureLayoutNames[0]) == ETL_COUNT + 1, "one name per layout");
const char* const CubeMapFaceNames[] = {"Position X", "Negative X", "Position Y", "Negative Y",
                                        "Position Z", "Negative Z", 0};
static_assert(sizeof(CubeMapFaceNames) / sizeof(CubeMapFaceNames[0]) == ETCMF_COUNT + 1, "one name per face");
const char* const FilterNames[] = {"Nearest",
                                   "Linear",
                                   "Nearest Mipmap Nearest",
                                   "Linear Mipmap Nearest",
                                   "Nearest Mipmap Linear",
                                   "Linear Mipmap Linear",
                                   0};
static_assert(sizeof(FilterNames) / sizeof(FilterNames[0]) == ETFT_COUNT + 1, "one name per filter");
const char* const ClampNames[] = {"Repeat", "Clamp", "Clamp to Edge", "Clamp to Border", "Mirror", 0};
static_assert(sizeof(ClampNames) / sizeof(ClampNames[0]) == ETC_COUNT + 1, "one name per clamp");

// Rounds up to a multiple of 128: 1 and 128 give 128, 129 gives 256.
u32 roundUp128(u32 n) { return (n + 127u) & ~127u; }

} // namespace

// The pointer only selects the overload and is never read; callers pass a null pointer cast to the
// enum type.
const char* const* getStringsInternal(const E_TEXTURE_TYPE*) { return TextureTypeNames; }
const char* const* getStringsInternal(const E_TEXTURE_LAYOUT*) { return TextureLayoutNames; }
const char* const* getStringsInternal(const E_TEXTURE_CUBE_MAP_FACE*) { return CubeMapFaceNames; }
const char* const* getStringsInternal(const E_TEXTURE_FILTER_TYPE*) { return FilterNames; }
const char* const* getStringsInternal(const E_TEXTURE_CLAMP*) { return ClampNames; }

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : m_name(name ? name : ""), m_desc(desc), m_width(desc.width), m_height(desc.height),
      m_depth(desc.type == ETT_3D ? desc.depth : 1), m_data(0), m_levelTable(0), m_driver(driver), m_driverSlot(0),
      m_descWord(0),
      m_id(INVALID_ID), m_levelCount(1), m_status(desc.renderTarget ? ES_RENDER_TARGET : 0), m_changed(0),
      m_mapState(0), m_mappedLevel(0), m_tooLarge(false), m_anisotropy(1.0f), m_lodBias(0.0f), m_minLOD(0.0f),
      m_maxLOD(0.0f) {
    // The count starts at zero so that the first intrusive_ptr to take the texture brings it to
    // one.
    setReferenceCount(0);
    if (m_depth == 0)
        m_depth = 1;
    // The largest dimension decides the length of the chain: 256 x 64 x 1 has logarithms 8, 6 and
    // 0, so there are 9 levels and the highest LOD becomes 8.
    if (desc.hasMipMaps) {
        u32 log = core::floorLog2(m_width);
        log = core::floorLog2(m_height) > log ? core::floorLog2(m_height) : log;
        log = core::floorLog2(m_depth) > log ? core::floorLog2(m_depth) : log;
        m_levelCount = (u8)(log + 1);
    }
    m_maxLOD = (f32)(m_levelCount - 1);
    m_changed = ECB_ALL & ~ECB_MIPMAPS_GENERATED;
    setField(TypeShift, 2, desc.type);
    setField(LayoutShift, 2, desc.layout);
    setField(FormatShift, 6, desc.pixelFormat);
    setField(UsageShift, 2, desc.usage);
    // Without mipmaps the filter must not be a mipmapped one, as there is just one level to
    // sample.
    setField(MinFilterShift, 3, desc.hasMipMaps ? ETFT_LINEAR_MIPMAP_NEAREST : ETFT_LINEAR);
    setField(MagFilterShift, 3, ETFT_LINEAR);
    // Needs the fields packed above, because it reads layout and format back through the getters.
    // It must also precede markAllLevelsChanged, which writes into the words this call allocates.
    buildLevelTable();
    m_changed |= ECB_DATA;
    markAllLevelsChanged();
    // Comes last, so the driver receives a texture whose table and marks are complete.
    if (m_driver)
        m_driver->attachTexture(this);
}

ITexture::ITexture(const char* name, const STextureDesc& desc) : ITexture(name, 0, desc) {}

// The driver lets go first, while pixels and table still exist. setData then frees the client copy
// if the texture owns it.
ITexture::~ITexture() {
    if (m_driver)
        m_driver->detachTexture(this);
    setData(0, true, false);
    delete[] m_levelTable;
}

// One allocation holds the level offsets, one more entry for the size of a whole face, and behind
// them a change bit for each face and level. Six faces with 9 levels need 54 bits, so 2 words
// follow the 10 offsets.
void ITexture::buildLevelTable() {
    const u32 words = (m_levelCount * getFaceCount() + 31) / 32;
    m_levelTable = new u32[m_levelCount + 1 + words];
    std::memset(m_levelTable, 0, sizeof(u32) * (m_levelCount + 1 + words));
    const bool uniform = getLayout() == ETL_LINEAR_UNIFORM_PITCH;
    // Sizes from outside data can add up past what 32 bits address; such a
    // texture keeps an empty table and never gets a client copy.
    u64 offset = 0;
    // Each entry is the sum of the levels before it: levels of 64, 16 and 4 bytes give 0, 64, 80
    // and, after the loop, 84 as the face size.
    for (u32 level = 0; level < m_levelCount; ++level) {
        m_levelTable[level] = (u32)offset;
        const u32 size =
            pixel_format::computeMipmapSizeInBytes(getPixelFormat(), m_width, m_height, m_depth, (u8)level, uniform);
        if (size == 0)
            m_tooLarge = true;
        offset += size;
    }
    // The extra 128 bytes per face cover the padding that roundUp128 adds between faces.
    if (offset * getFaceCount() + 128u * getFaceCount() > pixel_format::MaxSizeInBytes)
        m_tooLarge = true;
    // With the table zeroed and the flag set, getSizeInBytes returns 0 and map allocates nothing.
    // The change words behind the offsets stay usable.
    if (m_tooLarge) {
        std::memset(m_levelTable, 0, sizeof(u32) * (m_levelCount + 1));
        os::Printer::logf(ELL_ERROR, "adding texture %s: texture too large (%ux%ux%u)", m_name.c_str(), m_width,
                          m_height, m_depth);
        return;
    }
    m_levelTable[m_levelCount] = (u32)offset;
}

E_DRIVER_TYPE ITexture::getDriverType() const { return m_driver ? m_driver->getDriverType() : EDT_NULL; }

// Faces holding only level zero follow each other directly; full chains are padded, so 84 bytes
// become a stride of 128.
u32 ITexture::getFaceStride() const {
    if (hasClientLevelZeroOnly())
        return m_levelTable[1] - m_levelTable[0];
    return roundUp128(m_levelTable[m_levelCount]);
}

// The last face carries no padding: six faces of 84 bytes take 84 + 5 * 128 = 724 bytes.
u32 ITexture::getSizeInBytes() const {
    if (m_tooLarge)
        return 0;
    const u32 faceData = hasClientLevelZeroOnly() ? m_levelTable[1] - m_levelTable[0] : m_levelTable[m_levelCount];
    return faceData + roundUp128(faceData) * (getFaceCount() - 1);
}

// With uniform pitch each level keeps the row length of level zero; otherwise the width shrinks
// with the level.
u32 ITexture::getPitch(u32 level) const {
    const u32 width = getLayout() == ETL_LINEAR_UNIFORM_PITCH ? m_width : sizeAt(m_width, level);
    return pixel_format::computePitch(getPixelFormat(), width);
}

// Bits run level by level within a face. With 9 levels, face 4 and level 2 give bit 38, which is
// bit 6 of word 1. Positions outside the texture count as unchanged.
bool ITexture::isLevelChanged(u32 face, u32 level) const {
    if (face >= getFaceCount() || level >= m_levelCount)
        return false;
    const u32 bit = face * m_levelCount + level;
    return (changeWords()[bit / 32] & (1u << (bit % 32))) != 0;
}

// Does no range check, so callers must pass a valid face and level.
void ITexture::markLevelChanged(u32 face, u32 level) {
    const u32 bit = face * m_levelCount + level;
    changeWords()[bit / 32] |= 1u << (bit % 32);
}

// When the client copy holds only level zero, the other levels have no bytes to send and stay
// unmarked.
void ITexture::markAllLevelsChanged() {
    const u32 levels = hasClientLevelZeroOnly() ? 1 : m_levelCount;
    for (u32 face = 0; face < getFaceCount(); ++face)
        for (u32 level = 0; level < levels; ++level)
            markLevelChanged(face, level);
}

void ITexture::clearLevelChanges() { std::memset(changeWords(), 0, sizeof(u32) * changeWordCount()); }

// Replaces the client copy. Handing in the pointer already held neither frees it nor marks it
// changed; only ownership and the level-zero flag are updated. With takeOwnership the memory must
// come from new u8[], because it is released with delete[].
void ITexture::setData(void* data, bool takeOwnership, bool levelZeroOnly) {
    u8* const bytes = static_cast<u8*>(data);
    const bool same = bytes == m_data;
    if (!same) {
        if (m_status & ES_OWNS_DATA)
            delete[] m_data;
        m_data = bytes;
    }
    // Without data the ownership flag is harmless, since delete[] accepts null, and it makes
    // copy() return early. The level-zero flag is still recorded, so a later map allocates a copy
    // of the right size.
    if (!bytes) {
        m_status |= ES_OWNS_DATA;
        // A bound texture has no client pixels left to send, so the pending mark goes; an unbound
        // one keeps it.
        if (m_status & ES_BOUND)
            m_changed &= (u16)~ECB_DATA;
        m_changed &= (u16)~ECB_MIPMAPS_GENERATED;
        if (m_levelCount > 1 && levelZeroOnly)
            m_status |= ES_LEVEL_ZERO_ONLY;
        else
            m_status &= (u8)~ES_LEVEL_ZERO_ONLY;
        return;
    }
    if (takeOwnership)
        m_status |= ES_OWNS_DATA;
    else
        m_status &= (u8)~ES_OWNS_DATA;
    if (m_levelCount > 1 && levelZeroOnly) {
        if (!(m_status & ES_LEVEL_ZERO_ONLY))
            std::memset(changeWords(), 0, sizeof(u32) * ((m_levelCount + 31) / 32));
        m_status |= ES_LEVEL_ZERO_ONLY;
    } else {
        m_status &= (u8)~ES_LEVEL_ZERO_ONLY;
    }
    if (same)
        return;
    m_changed |= ECB_DATA;
    markAllLevelsChanged();
}

// Turns borrowed client memory into an owned duplicate, so the lender may free its own. The
// borrowed block must be readable for getSizeInBytes() bytes. False means there was nothing to
// copy or no memory; the old pointer then stays in use.
bool ITexture::copy() {
    if (!m_data || (m_status & ES_OWNS_DATA))
        return false;
    const u32 size = getSizeInBytes();
    u8* copy = new (std::nothrow) u8[size ? size : 1];
    if (!copy)
        return false;
    std::memcpy(copy, m_data, size);
    m_data = copy;
    m_status |= ES_OWNS_DATA;
    return true;
}

// With the offsets 0, 64, 80, 84, level 1 of face 2 lies at 64 + 2 * 128 = 320. If only level zero
// is held, face 2 starts at 2 * 64 = 128 and other levels yield null.
u8* ITexture::clientAddress(E_TEXTURE_CUBE_MAP_FACE face, u8 level) const {
    if (!m_data)
        return 0;
    if (hasClientLevelZeroOnly())
        return level == 0 ? m_data + (m_levelTable[1] - m_levelTable[0]) * face : 0;
    return m_data + m_levelTable[level] + roundUp128(m_levelTable[m_levelCount]) * face;
}

// Returns null for an invalid face, level or access and when no memory can be had. The low five
// bits of m_mapState count nested mappings, and the access sits above them.
void* ITexture::map(E_BUFFER_MAP_ACCESS access, E_TEXTURE_CUBE_MAP_FACE face, u8 level) {
    if ((u32)face >= getFaceCount() || level >= m_levelCount || (u32)access > EBMA_CLIENT_READ_WRITE)
        return 0;
    // Only the face and level already mapped can be mapped again; the first access stays in force,
    // and the address comes from the same source as before.
    if (isMapped()) {
        if (face != getMappedFace() || level != getMappedLevel())
            return 0;
        ++m_mapState;
        return (m_status & ES_DRIVER_MAPPING) ? getMappedPtr() : clientAddress(face, level);
    }
    // A bound texture goes through mapImpl unless a client access finds a client copy to work on.
    if (isBound() && (access <= EBMA_READ_WRITE || !m_data)) {
        // A driver mapping sets ES_DRIVER_MAPPING itself.
        return mapImpl((u8)(EBMA_WRITE | (access & 1)), face, level);
    }
    // The new copy starts zeroed and keeps the level-zero setting, which also determined the size
    // just computed.
    if (!m_data) {
        const u32 size = getSizeInBytes();
        if (size == 0)
            return 0;
        u8* fresh = new (std::nothrow) u8[size];
        if (!fresh)
            return 0;
        std::memset(fresh, 0, size);
        setData(fresh, true, hasClientLevelZeroOnly());
    }
    // Null when a higher level is asked of a copy that holds only level zero. Testing it before
    // the state is written leaves the texture unmapped.
    u8* address = clientAddress(face, level);
    if (!address)
        return 0;
    setMappedLevel(face, level);
    // Access 2 gives 2 * 32 + 1 = 65, that is, access 2 with a count of one.
    m_mapState = (u8)(access * 32 + 1);
    if (face == 0 && level == 0)
        m_status |= ES_CLIENT_LEVEL_ZERO_MAPPED;
    // Marked whatever the access, so a mapping made only to read also leaves the level pending.
    m_changed |= ECB_DATA;
    markLevelChanged(face, level);
    return address;
}

// Only the last unmap ends the mapping: a state of 66 drops to 65 first, and the next call resets
// it to 0. Calling it on an unmapped texture does nothing.
void ITexture::unmap() const {
    if ((m_mapState & 0x1F) > 1) {
        --m_mapState;
        return;
    }
    if (!isMapped())
        return;
    // Runs while the map state and mapped level are still set, so the driver can see what it has
    // to unmap.
    if (m_status & ES_DRIVER_MAPPING)
        unmapImpl();
    const_cast<ITexture*>(this)->m_status &= (u8)~(ES_CLIENT_LEVEL_ZERO_MAPPED | ES_DRIVER_MAPPING);
    m_mapState = 0;
    m_mappedLevel = 0;
}

void* ITexture::lock(bool) { return map(EBMA_CLIENT_READ_WRITE, ETCMF_POSITIVE_X, 0); }

// Once bound, only changed pixels lead to bindImpl; changed sampling parameters alone do not. A
// false result from bindImpl also skips the forced commit.
void ITexture::bind(bool releaseClientCopy) {
    if (isBound() && !(m_changed & ECB_DATA))
        return;
    if (!bindImpl(releaseClientCopy))
        return;
    // Drivers that upload lazily get a draw now, unless one is under way.
    const u32 busy = IVideoDriver::EIF_DRAW_IN_PROGRESS | IVideoDriver::EIF_SWITCHING_RENDER_TARGET;
    if (m_driver && m_driver->queryFeature(EVDF_FORCE_COMMIT_TEXTURE) && !(m_driver->getInternalFlags() & busy))
        m_driver->forceCommitTexture(boost::intrusive_ptr<ITexture>(this));
}

// Binding first gives the driver a chance to take pending pixels before it derives the smaller
// levels from them.
bool ITexture::generateMipmaps() {
    if (m_levelCount < 2 || !m_driver || !m_driver->queryFeature(EVDF_MIP_MAP_GENERATION))
        return false;
    bind(false);
    generateMipmapsImpl();
    return true;
}

bool ITexture::bindImpl(bool) { return false; }

// The driver object no longer counts, so the parameters and levels are marked again for the next
// bind.
void ITexture::unbindImpl() {
    m_status &= (u8)~(ES_BOUND | ES_BIND_FAILED);
    m_changed |= ECB_ALL & ~ECB_MIPMAPS_GENERATED;
    markAllLevelsChanged();
}

// Leaves ES_DRIVER_MAPPING unset, so unmap does not call unmapImpl and a nested map uses
// clientAddress.
void* ITexture::mapImpl(u8 access, E_TEXTURE_CUBE_MAP_FACE face, u8 level) {
    // No driver mapping here: the client copy stands in for the driver object.
    if (!m_data) {
        os::Printer::log("CTexture::mapImpl", "reallocating client data", ELL_WARNING);
        const u32 size = getSizeInBytes();
        u8* fresh = size ? new (std::nothrow) u8[size] : 0;
        if (!fresh)
            return 0;
        std::memset(fresh, 0, size);
        setData(fresh, true, hasClientLevelZeroOnly());
    }
    u8* address = clientAddress(face, level);
    if (!address)
        return 0;
    m_changed |= ECB_DATA;
    markLevelChanged(face, level);
    setMappedLevel(face, level);
    // Both values start the count at one: 0xA1 is 5 * 32 + 1 and 0x81 is 4 * 32 + 1.
    m_mapState = (access & 1) ? 0xA1 : 0x81;
    return address;
}

// Compares only the bits the field can hold and marks a change only when they differ, so setting
// the current value causes no work for the driver.
void ITexture::changeField(u32 shift, u32 bits, u32 value, u16 changedBit) {
    if (field(shift, bits) == (value & ((1u << bits) - 1)))
        return;
    setField(shift, bits, value);
    m_changed |= changedBit;
}

void ITexture::changeFloat(f32& target, f32 value, u16 changedBit) {
    if (target == value)
        return;
    target = value;
    m_changed |= changedBit;
}

// The 3-bit field could hold 6 and 7, but only six filters exist, so larger values are ignored.
// The wrap setters guard their five modes the same way.
void ITexture::setMinFilter(E_TEXTURE_FILTER_TYPE filter) {
    if ((u32)filter < ETFT_COUNT)
        changeField(MinFilterShift, 3, filter, ECB_MIN_FILTER);
}
void ITexture::setMagFilter(E_TEXTURE_FILTER_TYPE filter) {
    if ((u32)filter < ETFT_COUNT)
        changeField(MagFilterShift, 3, filter, ECB_MAG_FILTER);
}
void ITexture::setWrapS(E_TEXTURE_CLAMP wrap) {
    if ((u32)wrap < ETC_COUNT)
        changeField(WrapSShift, 3, wrap, ECB_WRAP_S);
}
void ITexture::setWrapT(E_TEXTURE_CLAMP wrap) {
    if ((u32)wrap < ETC_COUNT)
        changeField(WrapTShift, 3, wrap, ECB_WRAP_T);
}
void ITexture::setWrapR(E_TEXTURE_CLAMP wrap) {
    if ((u32)wrap < ETC_COUNT)
        changeField(WrapRShift, 3, wrap, ECB_WRAP_R);
}
void ITexture::setCompareRToTexture(bool on) { changeField(CompareRShift, 1, on ? 1 : 0, ECB_COMPARE_R_TO_TEXTURE); }
void ITexture::setCompareMode(E_COMPARE_FUNC mode) { changeField(CompareModeShift, 3, mode, ECB_COMPARE_MODE); }
// Values below 1 are raised to 1 before the comparison, so setting 0 on a fresh texture changes
// nothing.
void ITexture::setAnisotropy(f32 anisotropy) {
    changeFloat(m_anisotropy, anisotropy < 1.0f ? 1.0f : anisotropy, ECB_ANISOTROPY);
}
void ITexture::setLODBias(f32 bias) { changeFloat(m_lodBias, bias, ECB_LOD_BIAS); }
void ITexture::setMinLOD(f32 lod) { changeFloat(m_minLOD, lod, ECB_MIN_LOD); }
void ITexture::setMaxLOD(f32 lod) { changeFloat(m_maxLOD, lod, ECB_MAX_LOD); }

// Goes through the setters, so equal values leave no mark. A mipmapped minification filter is
// skipped if this texture has a single level.
void ITexture::copyParametersFrom(const ITexture& other) {
    setAnisotropy(other.m_anisotropy);
    setLODBias(other.m_lodBias);
    setMinLOD(other.m_minLOD);
    setMaxLOD(other.m_maxLOD);
    if (m_levelCount > 1 || other.getMinFilter() <= ETFT_LINEAR)
        setMinFilter(other.getMinFilter());
    setMagFilter(other.getMagFilter());
    setWrapS(other.getWrapS());
    setWrapT(other.getWrapT());
}

// The entries before the group describe the texture and are not read back; deserializeAttributes
// reads only "Sampling State". Its labels must match there, including "Max Filter", which holds
// the magnification filter.
void ITexture::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    const u32 pitch = pixel_format::computePitch(getPixelFormat(), m_width);
    out->addString("Name", m_name.c_str(), false);
    out->addInt("Id", m_id, false);
    out->addEnum("Type", getType(), getStringsInternal((const E_TEXTURE_TYPE*)0), false);
    out->addEnum("Layout", getLayout(), getStringsInternal((const E_TEXTURE_LAYOUT*)0), false);
    out->addEnum("Usage", getUsage(), getStringsInternal((const E_BUFFER_USAGE*)0), false);
    out->addEnum("Pixel Format", getPixelFormat(), getStringsInternal((const E_PIXEL_FORMAT*)0), false);
    out->addInt("Width", (s32)m_width, false);
    out->addInt("Height", (s32)m_height, false);
    out->addInt("Depth", (s32)m_depth, false);
    out->addInt("Size", (s32)getSizeInBytes(), false);
    out->addInt("Pitch", (s32)pitch, false);
    out->addInt("Slice Pitch", (s32)(pitch * m_height), false);
    out->addInt("Mipmap Count", m_levelCount, false);
    out->addBool("Has Only Client Level 0", hasClientLevelZeroOnly(), false);
    out->addBool("Is Render Target", isRenderTarget(), false);
    out->addString("Bind Status", isBound() ? "bound" : (hasBindFailed() ? "failed" : "not bound"), false);
    out->push("Sampling State");
    out->addEnum("Min Filter", getMinFilter(), FilterNames, false);
    out->addEnum("Max Filter", getMagFilter(), FilterNames, false);
    out->addEnum("Wrap S", getWrapS(), ClampNames, false);
    out->addEnum("Wrap T", getWrapT(), ClampNames, false);
    out->addEnum("Wrap R", getWrapR(), ClampNames, false);
    out->addBool("Compare R To Texture", getCompareRToTexture(), false);
    out->addEnum("Compare Mode", getCompareMode(), getStringsInternal((const E_COMPARE_FUNC*)0), false);
    out->addFloat("Anisotropy", m_anisotropy, false);
    out->addFloat("LOD Bias", m_lodBias, false);
    out->addFloat("Min LOD", m_minLOD, false);
    out->addFloat("Max LOD", m_maxLOD, false);
    out->pop();
}

// Changes sampling state only. Names are looked up inside the pushed group, so the push needs its
// pop at the end, and the sole early return comes before it.
void ITexture::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    if (!in)
        return;
    in->push("Sampling State");
    // Absent or unknown values keep the current state.
    const s32 minFilter = in->getEnum("Min Filter", FilterNames);
    // A mipmapped filter on a single level would sample nothing.
    if (minFilter >= 0 && (minFilter <= ETFT_LINEAR || m_levelCount > 1))
        setMinFilter((E_TEXTURE_FILTER_TYPE)minFilter);
    const s32 magFilter = in->getEnum("Max Filter", FilterNames);
    if (magFilter >= 0)
        setMagFilter((E_TEXTURE_FILTER_TYPE)magFilter);
    // A negative index means the name was not found, and that direction keeps its wrap mode.
    const s32 wraps[3] = {in->getEnum("Wrap S", ClampNames), in->getEnum("Wrap T", ClampNames),
                          in->getEnum("Wrap R", ClampNames)};
    if (wraps[0] >= 0)
        setWrapS((E_TEXTURE_CLAMP)wraps[0]);
    if (wraps[1] >= 0)
        setWrapT((E_TEXTURE_CLAMP)wraps[1]);
    if (wraps[2] >= 0)
        setWrapR((E_TEXTURE_CLAMP)wraps[2]);
    // A bool or float has no value that could mean absent, so these entries are tested for
    // existence first.
    if (in->existsAttribute("Compare R To Texture"))
        setCompareRToTexture(in->getBool("Compare R To Texture"));
    if (in->existsAttribute("Compare Mode")) {
        // "Separate" and unknown names (-1) do not fit the 3-bit field.
        const s32 mode = in->getEnum("Compare Mode", getStringsInternal((const E_COMPARE_FUNC*)0));
        if (mode < 0 || mode > ECF_ALWAYS)
            os::Printer::logf(ELL_WARNING, "Texture %s: value %d of \"Compare Mode\" refused; the field keeps %u",
                              m_name.c_str(), mode, (u32)getCompareMode());
        else
            setField(CompareModeShift, 3, (u32)mode); // stored without a change mark
    }
    if (in->existsAttribute("Anisotropy"))
        setAnisotropy(in->getFloat("Anisotropy"));
    if (in->existsAttribute("LOD Bias"))
        setLODBias(in->getFloat("LOD Bias"));
    if (in->existsAttribute("Min LOD"))
        setMinLOD(in->getFloat("Min LOD"));
    if (in->existsAttribute("Max LOD"))
        setMaxLOD(in->getFloat("Max LOD"));
    in->pop();
}

} // namespace video
} // namespace quarn
