// Reading: the tables are stored one column at a time, each exactly as long
// as its count, so the header fixes the size of everything after it. The
// reader reads exactly that many bytes (never more than the header can
// describe), refuses a file that ends early, then checks every stored index
// against the table it names before anything follows one: painting and the
// rectangle queries can then trust the tables, and only the caller's
// indices need a range check.
//
// Painting walks frame -> frame-module -> module (or a nested frame), each
// offset scaled and truncated toward zero, and sends one rectangle per
// module through the 2D driver, clipped to the shared clip rectangle.
#include "CSprite.h"

#include "Application/Log/CGameLog.h"

#include "quarn/core/quarnAssert.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/ITexture.h"

#include <algorithm>

using namespace quarn;

// Static, so one clip rectangle serves each sprite; it stays as SetClip left it until ResetClip
// puts the screen size back.
core::rect<s32> CSprite::s_clipRect(0, 0, 1024, 600);
s32 CSprite::s_screenWidth = 1024;
s32 CSprite::s_screenHeight = 600;

namespace {

const char* const LOAD_STATUS_NAMES[] = {
    "ok",                                      // ELS_OK
    "file ends before its tables",             // ELS_TRUNCATED
    "frame's frame-modules run past the table", // ELS_FRAME_FMODULES_OUT_OF_RANGE
    "frame-module names a missing module",     // ELS_FMODULE_MODULE_OUT_OF_RANGE
    "frame-module names a missing frame",      // ELS_FMODULE_FRAME_OUT_OF_RANGE
    "frames nested in themselves or too deep", // ELS_FRAME_NESTING
    "frames' rectangles run past the table",   // ELS_FRAME_RECTS_OUT_OF_RANGE
    "anim-frame names a missing frame",        // ELS_AFRAME_FRAME_OUT_OF_RANGE
    "animation's anim-frames run past the table", // ELS_ANIM_AFRAMES_OUT_OF_RANGE
    "no glyph layout a font can use",          // ELS_NOT_A_FONT
};
static_assert(sizeof(LOAD_STATUS_NAMES) / sizeof(LOAD_STATUS_NAMES[0]) == CSprite::ELS_COUNT,
              "one name per load status");

const s32 HEADER_BYTES = 16;
const s32 BOX_START = 0x40000000;

// Bytes per row of each table, all its columns together.
const s32 MODULE_ROW = 1 + 1 + 4 + 2 + 2 + 2 + 2;
// Seven bytes: index, flags and two offsets. These sums must match the column reads in
// LoadSpriteData; a column added there without its bytes here makes the reader run past the end
// and trips the assertion after the last column.
const s32 FMODULE_ROW = 2 + 1 + 2 + 2;
const s32 FRAME_ROW = 1 + 2 + 1;
const s32 RECT_ROW = 4 * 2;
const s32 AFRAME_ROW = 2 + 1 + 1 + 2 + 2;
const s32 ANIM_ROW = 1 + 2;

s32 truncated(float value) { return s32(value); }

} // namespace

// Little-endian reads over the bytes the header promised; past the end it
// yields zeros and remembers the failure.
class CSprite::CReader {
public:
    explicit CReader(const std::vector<u8>& bytes) : m_bytes(bytes), m_pos(0), m_failed(false) {}
    u8 u8le() { return m_pos < m_bytes.size() ? m_bytes[m_pos++] : fail(); }
    u16 u16le() {
        // Read in its own statement because C++ does not fix the order in which the operands of |
        // are evaluated; with both calls in one expression the bytes could swap. The bytes 34 12
        // give 0x1234.
        const u16 low = u8le();
        return u16(low | (u16(u8le()) << 8));
    }
    u32 u32le() {
        const u32 low = u16le();
        return low | (u32(u16le()) << 16);
    }
    template <typename T, typename Read>
    void column(std::vector<T>& out, size_t count, Read read) {
        out.resize(count);
        for (T& value : out)
            value = T(read(*this));
    }
    bool failed() const { return m_failed; }

private:
    // Reading goes on with zeros after a failure, which lets the caller test failed once at the
    // end instead of after each column.
    u8 fail() {
        m_failed = true;
        return 0;
    }
    const std::vector<u8>& m_bytes;
    size_t m_pos;
    bool m_failed;
};

CSprite::CSprite(video::IVideoDriver* driver)
    : m_driver(driver), m_status(ELS_OK), m_headerWord(0), m_palette(0), m_scale(1.0f),
      m_color(255, 255, 255, 255), m_savedColor(255, 255, 255, 255), m_texCoordDivisor(1.0f) {}

CSprite::~CSprite() {}

const char* CSprite::GetLoadStatusName(E_LOAD_STATUS status) {
    return status >= 0 && status < ELS_COUNT ? LOAD_STATUS_NAMES[status] : "unknown";
}

// The image count follows the tables in the same file, so the data must be read first; it leaves
// the file positioned on that count. A refusal in either half leaves the sprite empty with the
// reason in m_status.
int CSprite::LoadSprite(io::IReadFile* file, const std::vector<TTexture>& textures) {
    if (LoadSpriteData(file) < 0)
        return -1;
    return LoadSpriteImages(file, textures);
}

// Empties the sprite, reads header and tables, checks the indices, then derives rectangles. The
// check has to come before computeDerived, which follows the indices without testing them.
int CSprite::LoadSpriteData(io::IReadFile* file) {
    clear();
    if (!file)
        return refuse(file, ELS_TRUNCATED);
    u8 header[HEADER_BYTES];
    if (file->read(header, HEADER_BYTES) != HEADER_BYTES)
        return refuse(file, ELS_TRUNCATED);
    const auto word = [&header](int i) { return s32(header[2 * i] | (header[2 * i + 1] << 8)); };
    const s32 modules = word(2), fmodules = word(3), frames = word(4);
    const s32 rects = word(5), aframes = word(6), anims = word(7);
    // At most a few megabytes, as the counts are 16-bit.
    const s32 tableBytes = modules * MODULE_ROW + fmodules * FMODULE_ROW + frames * FRAME_ROW +
                           rects * RECT_ROW + aframes * AFRAME_ROW + anims * ANIM_ROW;
    std::vector<u8> bytes(static_cast<size_t>(tableBytes));
    if (tableBytes > 0 && file->read(bytes.data(), unsigned(tableBytes)) != tableBytes)
        return refuse(file, ELS_TRUNCATED);

    m_headerWord = u16(word(1));
    // The order of these calls is the order of the columns in the file, so they cannot be
    // rearranged. left and top go to temporaries because edges stores four values per module side
    // by side: left, top, right, bottom.
    CReader in(bytes);
    const auto u8r = [](CReader& r) { return r.u8le(); };
    const auto u16r = [](CReader& r) { return r.u16le(); };
    const auto s16r = [](CReader& r) { return s16(r.u16le()); };
    in.column(m_modules.type, modules, u8r);
    in.column(m_modules.image, modules, u8r);
    in.column(m_modules.color, modules, [](CReader& r) { return r.u32le(); });
    std::vector<s16> left, top;
    in.column(left, modules, s16r);
    in.column(top, modules, s16r);
    in.column(m_modules.width, modules, s16r);
    in.column(m_modules.height, modules, s16r);
    in.column(m_fmodules.index, fmodules, u16r);
    in.column(m_fmodules.flags, fmodules, u8r);
    in.column(m_fmodules.offsetX, fmodules, s16r);
    in.column(m_fmodules.offsetY, fmodules, s16r);
    in.column(m_frames.fmoduleCount, frames, u8r);
    in.column(m_frames.firstFModule, frames, u16r);
    in.column(m_frames.rectCount, frames, u8r);
    for (std::vector<u16>& field : m_rects)
        in.column(field, rects, u16r);
    in.column(m_aframes.frame, aframes, u16r);
    in.column(m_aframes.duration, aframes, u8r);
    in.column(m_aframes.flags, aframes, u8r);
    in.column(m_aframes.offsetX, aframes, s16r);
    in.column(m_aframes.offsetY, aframes, s16r);
    in.column(m_anims.aframeCount, anims, u8r);
    in.column(m_anims.firstAFrame, anims, u16r);
    QUARN_ASSERT(!in.failed());

    // Right and bottom edges follow once the images are known; until then
    // every module keeps its left and top.
    m_modules.edges.resize(size_t(modules) * 4);
    for (s32 m = 0; m < modules; ++m) {
        m_modules.edges[m * 4 + 0] = left[m];
        m_modules.edges[m * 4 + 1] = top[m];
    }
    const E_LOAD_STATUS status = checkIndices();
    if (status != ELS_OK)
        return refuse(file, status);
    computeDerived();
    return 0;
}

// With no textures the count is not read and the right and bottom edges stay 0. Sizes and
// rectangle queries still work then, since they come from the width and height columns.
int CSprite::LoadSpriteImages(io::IReadFile* file, const std::vector<TTexture>& textures) {
    if (textures.empty())
        return 0;
    u8 count[2];
    if (!file || file->read(count, 2) != 2)
        return refuse(file, ELS_TRUNCATED);
    // A sheet that counts more images than it was given keeps what it got;
    // its modules on the missing images draw nothing.
    const size_t images = std::min(size_t(count[0] | (count[1] << 8)), textures.size());
    m_images.assign(textures.begin(), textures.begin() + images);
    // A module with left 10 and width 32 gets right edge 42, while the types skipped here keep 0,
    // as they take nothing from an image.
    for (s32 m = 0; m < GetModuleCount(); ++m) {
        const u8 type = m_modules.type[m];
        if (type != MODULE_IMAGE && type != MODULE_IMAGE_ALT)
            continue;
        m_modules.edges[m * 4 + 2] = m_modules.edges[m * 4 + 0] + m_modules.width[m];
        m_modules.edges[m * 4 + 3] = m_modules.edges[m * 4 + 1] + m_modules.height[m];
    }
    return 0;
}

CSprite::E_LOAD_STATUS CSprite::checkIndices() const {
    s32 rectsUsed = 0;
    for (s32 f = 0; f < GetFrameCount(); ++f) {
        // The 16-bit start is widened before adding, so 65535 + 255 is compared as 65790 and does
        // not wrap. The start may equal the table size when the count is 0.
        if (s32(m_frames.firstFModule[f]) + m_frames.fmoduleCount[f] > GetFModuleCount())
            return ELS_FRAME_FMODULES_OUT_OF_RANGE;
        // Frames store a rectangle count but no start; computeDerived lays them end to end in
        // frame order. The total is therefore the only thing to check.
        rectsUsed += m_frames.rectCount[f];
    }
    if (rectsUsed > GetRectCount())
        return ELS_FRAME_RECTS_OUT_OF_RANGE;
    for (s32 fm = 0; fm < GetFModuleCount(); ++fm) {
        const bool namesFrame = (m_fmodules.flags[fm] & FLAG_NAMES_FRAME) != 0;
        if (namesFrame && m_fmodules.index[fm] >= GetFrameCount())
            return ELS_FMODULE_FRAME_OUT_OF_RANGE;
        if (!namesFrame && m_fmodules.index[fm] >= GetModuleCount())
            return ELS_FMODULE_MODULE_OUT_OF_RANGE;
    }
    // One memo serves the whole loop, so a frame whose depth is known is not walked again. The
    // checks above must have passed, as nestingDepth follows frame ranges and frame indices
    // directly.
    std::vector<s32> memo(size_t(GetFrameCount()), -1);
    for (s32 f = 0; f < GetFrameCount(); ++f)
        if (nestingDepth(f, 0, memo) > MAX_NESTING)
            return ELS_FRAME_NESTING;
    for (s32 a = 0; a < GetAFrameCount(); ++a)
        if (m_aframes.frame[a] >= GetFrameCount())
            return ELS_AFRAME_FRAME_OUT_OF_RANGE;
    for (s32 a = 0; a < GetAnimCount(); ++a)
        if (s32(m_anims.firstAFrame[a]) + m_anims.aframeCount[a] > GetAFrameCount())
            return ELS_ANIM_AFRAMES_OUT_OF_RANGE;
    return ELS_OK;
}

// How many frames deep the frame nests others (0 for none); above
// MAX_NESTING for a cycle or a chain too deep. memo: -1 unknown, -2 on the
// current path, else the depth found.
s32 CSprite::nestingDepth(s32 frame, s32 level, std::vector<s32>& memo) const {
    const s32 tooDeep = MAX_NESTING + 1;
    // The level also bounds the recursion itself, and -2 catches a frame that reaches itself. For
    // frame 5 naming 3 and 3 naming none, 3 gets depth 0 and 5 gets 1. Without this refusal
    // PaintFrame and PaintFModuleAt would call each other without end on a cycle.
    if (level > MAX_NESTING || memo[frame] == -2)
        return tooDeep;
    if (memo[frame] >= 0)
        return memo[frame];
    memo[frame] = -2;
    s32 depth = 0;
    const s32 first = m_frames.firstFModule[frame];
    for (s32 fm = first; fm < first + m_frames.fmoduleCount[frame] && depth <= MAX_NESTING; ++fm)
        if (m_fmodules.flags[fm] & FLAG_NAMES_FRAME)
            depth = std::max(depth, 1 + nestingDepth(m_fmodules.index[fm], level + 1, memo));
    // Replaces the -2 mark, so a frame used by two separate branches is not mistaken for a cycle.
    // The cap keeps the value at one past the limit however many levels report it.
    memo[frame] = std::min(depth, tooDeep);
    return memo[frame];
}

void CSprite::computeDerived() {
    const s32 frames = GetFrameCount();
    m_frames.firstRect.assign(size_t(frames), 0);
    // A running sum: rectangle counts 2, 0, 3 give starts 0, 2, 2. checkIndices has bounded the
    // total by the rectangle table, so it fits 16 bits.
    for (s32 f = 1; f < frames; ++f)
        m_frames.firstRect[f] = u16(m_frames.firstRect[f - 1] + m_frames.rectCount[f - 1]);
    // In frame order on empty boxes: a frame-module naming a later frame adds
    // only its own position. The skip test reads the stored index as a module
    // index whatever the flags; an index past the modules counts.
    m_frames.box.assign(size_t(frames), core::rect<s16>());
    for (s32 f = 0; f < frames; ++f) {
        s32 minX = BOX_START, minY = BOX_START, maxX = -BOX_START, maxY = -BOX_START;
        for (s32 i = 0; i < m_frames.fmoduleCount[f]; ++i) {
            const s32 index = m_fmodules.index[m_frames.firstFModule[f] + i];
            if (isModule(index) && (m_modules.type[index] == MODULE_ANCHOR || m_modules.type[index] == MODULE_HIDDEN))
                continue;
            TRect16 r;
            GetFModuleRect(r, f, i, 0, 0, 0);
            minX = std::min(minX, s32(r.UpperLeftCorner.X));
            minY = std::min(minY, s32(r.UpperLeftCorner.Y));
            maxX = std::max(maxX, s32(r.LowerRightCorner.X));
            maxY = std::max(maxY, s32(r.LowerRightCorner.Y));
        }
        if (minX == BOX_START)
            continue;
        // The box holds position and size, not two corners: LowerRightCorner is width and height,
        // and its readers depend on that. Modules covering (-4, 0) to (12, 20) and (10, 5) to (30,
        // 15) give (-4, 0, 34, 20).
        m_frames.box[f] = core::rect<s16>(s16(minX), s16(minY), s16(maxX - minX), s16(maxY - minY));
    }
}

// Drops tables and images but keeps scale, colours, texture divisor and the palette number. That
// number may then exceed the images loaded next; PaintModule tests it on each draw, so a stale one
// draws nothing.
void CSprite::clear(E_LOAD_STATUS status) {
    m_status = status;
    m_headerWord = 0;
    m_modules = SModules();
    m_fmodules = SFModules();
    m_frames = SFrames();
    for (std::vector<u16>& field : m_rects)
        field.clear();
    m_aframes = SAFrames();
    m_anims = SAnims();
    m_images.clear();
}

int CSprite::refuse(io::IReadFile* file, E_LOAD_STATUS status) {
    CGameLog::error("sprite sheet %s refused: %s", file ? file->getFileName() : "(no file)",
                    GetLoadStatusName(status));
    clear(status);
    return -1;
}

// These getters answer an index outside their table with a neutral value instead of failing, so
// callers can pass on a -1 or a number from another sheet.
s32 CSprite::GetModuleWidth(s32 module) const { return isModule(module) ? m_modules.width[module] : 0; }
s32 CSprite::GetModuleHeight(s32 module) const { return isModule(module) ? m_modules.height[module] : 0; }
s32 CSprite::GetModuleU1(s32 module) const { return isModule(module) ? m_modules.edges[module * 4 + 0] : 0; }
s32 CSprite::GetModuleV1(s32 module) const { return isModule(module) ? m_modules.edges[module * 4 + 1] : 0; }
s32 CSprite::GetModuleU2(s32 module) const { return isModule(module) ? m_modules.edges[module * 4 + 2] : 0; }
s32 CSprite::GetModuleV2(s32 module) const { return isModule(module) ? m_modules.edges[module * 4 + 3] : 0; }
s32 CSprite::GetFModuleOffsetX(s32 fmodule) const { return isFModule(fmodule) ? m_fmodules.offsetX[fmodule] : 0; }
s32 CSprite::GetFModuleOffsetY(s32 fmodule) const { return isFModule(fmodule) ? m_fmodules.offsetY[fmodule] : 0; }
u32 CSprite::GetFModuleFlags(s32 fmodule) const { return isFModule(fmodule) ? m_fmodules.flags[fmodule] : 0; }

// Turns an animation's own position into an index of the anim-frame table: first entry 12 and
// position 3 give 15. -1 means either number is out of range; checkIndices guarantees the rest.
s32 CSprite::aframeAt(s32 animation, s32 aframe) const {
    if (animation < 0 || animation >= GetAnimCount() || aframe < 0 || aframe >= m_anims.aframeCount[animation])
        return -1;
    return m_anims.firstAFrame[animation] + aframe;
}

u32 CSprite::GetAFrameFlags(s32 animation, s32 aframe) const {
    const s32 p = aframeAt(animation, aframe);
    return p < 0 ? 0 : m_aframes.flags[p];
}
s32 CSprite::GetAFrameOffsetX(s32 animation, s32 aframe) const {
    const s32 p = aframeAt(animation, aframe);
    return p < 0 ? 0 : m_aframes.offsetX[p];
}
s32 CSprite::GetAFrameOffsetY(s32 animation, s32 aframe) const {
    const s32 p = aframeAt(animation, aframe);
    return p < 0 ? 0 : m_aframes.offsetY[p];
}
s32 CSprite::GetAFrameFrame(s32 animation, s32 aframe) const {
    const s32 p = aframeAt(animation, aframe);
    return p < 0 ? -1 : m_aframes.frame[p];
}
s32 CSprite::GetAFrameDuration(s32 animation, s32 aframe) const {
    const s32 p = aframeAt(animation, aframe);
    return p < 0 ? 0 : m_aframes.duration[p];
}
s32 CSprite::GetAnimAFrameCount(s32 animation) const {
    return animation >= 0 && animation < GetAnimCount() ? m_anims.aframeCount[animation] : 0;
}
s32 CSprite::GetAnimFirstAFrame(s32 animation) const {
    return animation >= 0 && animation < GetAnimCount() ? m_anims.firstAFrame[animation] : 0;
}
u8 CSprite::GetModuleType(s32 module) const { return isModule(module) ? m_modules.type[module] : u8(MODULE_HIDDEN); }
u8 CSprite::GetModuleImage(s32 module) const { return isModule(module) ? m_modules.image[module] : 0; }
u32 CSprite::GetModuleColor(s32 module) const { return isModule(module) ? m_modules.color[module] : 0; }
s32 CSprite::GetFModuleIndex(s32 fmodule) const { return isFModule(fmodule) ? m_fmodules.index[fmodule] : -1; }
s32 CSprite::GetFrameFModuleCount(s32 frame) const { return isFrame(frame) ? m_frames.fmoduleCount[frame] : 0; }
s32 CSprite::GetFrameFirstFModule(s32 frame) const { return isFrame(frame) ? m_frames.firstFModule[frame] : 0; }
s32 CSprite::GetFrameFirstRect(s32 frame) const { return isFrame(frame) ? m_frames.firstRect[frame] : 0; }
s32 CSprite::GetFrameRectCount(s32 frame) const { return isFrame(frame) ? m_frames.rectCount[frame] : 0; }
core::rect<s16> CSprite::GetFrameBox(s32 frame) const {
    return isFrame(frame) ? m_frames.box[frame] : core::rect<s16>();
}
u16 CSprite::GetRectField(s32 rect, s32 field) const {
    return rect >= 0 && rect < GetRectCount() && field >= 0 && field < 4 ? m_rects[field][rect] : 0;
}
const CSprite::TTexture& CSprite::GetImage(s32 image) const {
    // Returned by reference, so a missing image needs an object that outlives the call.
    static const TTexture none;
    return image >= 0 && image < GetImageCount() ? m_images[image] : none;
}

// Draws image types and fills; other types produce nothing. x and y are the final top-left corner,
// with offsets and box mirroring already done by PaintFModuleAt; the mirror bits here flip only
// what is sampled.
void CSprite::PaintModule(s32 module, s32 x, s32 y, u32 flags, s32 alpha, s32 palette) const {
    if (!isModule(module) || !m_driver)
        return;
    const u8 type = m_modules.type[module];
    const float scale = m_scale;
    // The sum is truncated, not the scaled size: x 10, width 15 and scale 0.5 give 17.5 and a
    // right edge of 17.
    core::rect<s32> destination(x, y, truncated(x + GetModuleWidth(module) * scale),
                                truncated(y + GetModuleHeight(module) * scale));
    if (type == MODULE_IMAGE || type == MODULE_IMAGE_ALT) {
        const s32 image = palette == -1 ? m_modules.image[module] : palette;
        // The image numbers in the modules are not checked at load, so this test is what stops a
        // number past the images, or an empty image, from being used.
        if (image < 0 || image >= GetImageCount() || !m_images[image])
            return;
        s32 u1 = GetModuleU1(module), v1 = GetModuleV1(module), u2 = GetModuleU2(module), v2 = GetModuleV2(module);
        if (flags & FLAG_ROTATED) {
            std::swap(v1, v2);
            destination = core::rect<s32>(x, y, x + GetModuleHeight(module), y + GetModuleWidth(module));
        } else {
            // Swapping the source edges flips the picture while the destination stays put: 10 to
            // 42 is sampled as 42 to 10.
            if (flags & FLAG_MIRROR_X)
                std::swap(u1, u2);
            if (flags & FLAG_MIRROR_Y)
                std::swap(v1, v2);
        }
        if (m_texCoordDivisor != 1.0f) {
            u1 = truncated(u1 / m_texCoordDivisor);
            v1 = truncated(v1 / m_texCoordDivisor);
            u2 = truncated(u2 / m_texCoordDivisor);
            v2 = truncated(v2 / m_texCoordDivisor);
        }
        video::SColor color = m_color;
        // alpha replaces the sprite colour's own alpha here; a fill multiplies the two instead.
        color.setAlpha(u32(alpha));
        const video::SColor corners[4] = {color, color, color, color};
        video::C2DDriver::set2DTexture(m_driver, m_images[image], alpha == 255);
        video::C2DDriver::draw2DRectangle(m_driver, destination, core::rect<s32>(u1, v1, u2, v2), corners,
                                          &s_clipRect);
    } else if (type == MODULE_FILL) {
        const u32 argb = m_modules.color[module];
        const u32 fillAlpha = (argb >> 24) * u32(alpha) / 255;
        const video::SColor color((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, fillAlpha);
        const video::SColor corners[4] = {color, color, color, color};
        video::C2DDriver::set2DTexture(m_driver, TTexture(), true);
        video::C2DDriver::draw2DRectangle(m_driver, destination, core::rect<s32>(0, 0, 1, 1), corners, &s_clipRect);
    }
}

void CSprite::PaintFModule(s32 frame, s32 fmodule, s32 x, s32 y, u32 flags, s32 offsetX, s32 offsetY, s32 alpha,
                           s32 palette) const {
    if (!isFrame(frame) || fmodule < 0 || fmodule >= m_frames.fmoduleCount[frame])
        return;
    PaintFModuleAt(m_frames.firstFModule[frame] + fmodule, x, y, flags, offsetX, offsetY, alpha, palette);
}

// offsetX and offsetY are passed on to nested frames and not added to the position: PaintAFrame
// has already taken them off x and y. The caller's flags are combined with the stored ones by
// exclusive or, so two mirrors cancel out.
void CSprite::PaintFModuleAt(s32 fm, s32 x, s32 y, u32 flags, s32 offsetX, s32 offsetY, s32 alpha,
                             s32 palette) const {
    if (!isFModule(fm))
        return;
    const float s = m_scale;
    const s32 ox = truncated(GetFModuleOffsetX(fm) * s);
    const s32 oy = truncated(GetFModuleOffsetY(fm) * s);
    const bool mirrorX = (flags & FLAG_MIRROR_X) != 0, mirrorY = (flags & FLAG_MIRROR_Y) != 0;
    const bool rotated = (flags & FLAG_ROTATED) != 0;
    // The rotated layout swaps the axes the offsets move along.
    s32& alongX = rotated ? y : x;
    s32& alongY = rotated ? x : y;
    alongX += mirrorX ? -ox : ox;
    alongY += mirrorY ? -oy : oy;
    const u32 fmFlags = GetFModuleFlags(fm);
    const s32 index = m_fmodules.index[fm];
    if (fmFlags & FLAG_NAMES_FRAME) {
        // The names-frame bit travels down with the flags and changes nothing there, as that bit
        // is tested in the stored flags alone. The palette is not passed on; modules in a nested
        // frame use their own images.
        PaintFrame(index, x, y, flags ^ fmFlags, offsetX, offsetY, alpha);
        return;
    }
    // Mirrored by the caller, the module's box flips to the other side of
    // the origin; its own mirror bits flip only the image.
    if (mirrorX)
        alongX -= truncated(GetModuleWidth(index) * s);
    // Same as for x, where offset 5, width 20 and x 100 give 105 to 125 unmirrored and 75 to 95
    // mirrored, a reflection about 100.
    if (mirrorY)
        alongY -= truncated(GetModuleHeight(index) * s);
    PaintModule(index, x, y, flags ^ fmFlags, alpha, palette);
}

void CSprite::PaintFrame(s32 frame, s32 x, s32 y, u32 flags, s32 offsetX, s32 offsetY, s32 alpha) const {
    if (!isFrame(frame))
        return;
    // Table order is drawing order, so later frame-modules land on earlier ones. Palette -1 lets
    // each module use its stored image.
    for (s32 i = 0; i < m_frames.fmoduleCount[frame]; ++i)
        PaintFModule(frame, i, x, y, flags, offsetX, offsetY, alpha, -1);
}

void CSprite::PaintAFrame(s32 animation, s32 aframe, s32 x, s32 y, u32 flags, s32 offsetX, s32 offsetY,
                          s32 alpha) const {
    const s32 p = aframeAt(animation, aframe);
    if (p < 0)
        return;
    if (!(flags & FLAG_NO_AFRAME_OFFSET)) {
        const s32 ax = truncated(GetAFrameOffsetX(animation, aframe) * m_scale);
        const s32 ay = truncated(GetAFrameOffsetY(animation, aframe) * m_scale);
        // The sign is negated because the offset is subtracted from x below: an anim-frame offset
        // of 6 gives -6 and a position of x + 6, or x - 6 when the caller mirrors. The caller's
        // mirror bit decides, before the anim-frame's own flags are mixed in.
        offsetX += (flags & FLAG_MIRROR_X) ? ax : -ax;
        offsetY += (flags & FLAG_MIRROR_Y) ? ay : -ay;
    }
    PaintFrame(m_aframes.frame[p], x - offsetX, y - offsetY, flags ^ GetAFrameFlags(animation, aframe), offsetX,
               offsetY, alpha);
}

// Takes the precomputed box without applying m_scale, so the answer is in the sheet's own units. A
// missing frame leaves rect untouched, so the caller must give it a value first.
void CSprite::GetFrameRect(TRect16& rect, s32 frame, s32 x, s32 y, u32 flags, s32 offsetX, s32 offsetY) const {
    if (!isFrame(frame))
        return;
    const core::rect<s16>& box = m_frames.box[frame];
    const s32 bx = box.UpperLeftCorner.X, by = box.UpperLeftCorner.Y;
    const s32 bw = box.LowerRightCorner.X, bh = box.LowerRightCorner.Y;
    // A box with x -4 and width 34 at x 100 covers 96 to 130; mirrored, the left edge is 100 - 30
    // = 70 and the right 104, the reflection about 100.
    const s32 left = (flags & FLAG_MIRROR_X) ? x - offsetX - (bx + bw) : x - offsetX + bx;
    const s32 top = (flags & FLAG_MIRROR_Y) ? y - offsetY - (by + bh) : y - offsetY + by;
    rect = TRect16(s16(left), s16(top), s16(left + bw), s16(top + bh));
}

void CSprite::GetAFrameRect(TRect16& rect, s32 animation, s32 aframe, s32 x, s32 y, u32 flags, s32 offsetX,
                            s32 offsetY) const {
    const s32 p = aframeAt(animation, aframe);
    if (p < 0)
        return;
    const s32 ax = GetAFrameOffsetX(animation, aframe), ay = GetAFrameOffsetY(animation, aframe);
    offsetX += (flags & FLAG_MIRROR_X) ? ax : -ax;
    offsetY += (flags & FLAG_MIRROR_Y) ? ay : -ay;
    GetFrameRect(rect, m_aframes.frame[p], x, y, flags ^ (GetAFrameFlags(animation, aframe) & 0x0F), offsetX,
                 offsetY);
}

void CSprite::GetFModuleRect(TRect16& rect, s32 frame, s32 fmodule, s32 x, s32 y, u32 flags) const {
    // The index may run past the frame's own one-byte count into the frame
    // modules that follow (the interface sheet's layout places live there);
    // only the table itself bounds it.
    if (!isFrame(frame) || fmodule < 0)
        return;
    const s32 fm = m_frames.firstFModule[frame] + fmodule;
    if (!isFModule(fm))
        return;
    const bool mirrorX = (flags & FLAG_MIRROR_X) != 0, mirrorY = (flags & FLAG_MIRROR_Y) != 0;
    // Follows the same mirroring as PaintFModuleAt at scale 1, without rotation. computeDerived
    // builds the frame boxes from these results, so a change here moves the boxes too.
    x += mirrorX ? -GetFModuleOffsetX(fm) : GetFModuleOffsetX(fm);
    y += mirrorY ? -GetFModuleOffsetY(fm) : GetFModuleOffsetY(fm);
    const u32 fmFlags = GetFModuleFlags(fm);
    const s32 index = m_fmodules.index[fm];
    if (fmFlags & FLAG_NAMES_FRAME) {
        GetFrameRect(rect, index, x, y, fmFlags, 0, 0);
        return;
    }
    if (mirrorX)
        x -= GetModuleWidth(index);
    if (mirrorY)
        y -= GetModuleHeight(index);
    rect = TRect16(s16(x), s16(y), s16(x + GetModuleWidth(index)), s16(y + GetModuleHeight(index)));
}

s32 CSprite::GetFrameWidth(s32 frame) const { return isFrame(frame) ? m_frames.box[frame].LowerRightCorner.X : 0; }
s32 CSprite::GetFrameHeight(s32 frame) const { return isFrame(frame) ? m_frames.box[frame].LowerRightCorner.Y : 0; }

s32 CSprite::GetAnimDuration(s32 animation) const {
    // Durations of 4, 4 and 6 give 14; a missing animation has no anim-frames and gives 0.
    s32 total = 0;
    for (s32 i = 0; i < GetAnimAFrameCount(animation); ++i)
        total += GetAFrameDuration(animation, i);
    return total;
}

void CSprite::SetPalette(s32 palette) {
    // A number past the images is ignored and the old one kept. With no images loaded this refuses
    // 0 as well, so images must be in place before a palette is chosen.
    if (palette < GetImageCount())
        m_palette = palette;
}

void CSprite::SetClip(s32 x, s32 y, s32 width, s32 height) { s_clipRect = core::rect<s32>(x, y, x + width, y + height); }

// Uses the size last given to SetScreenSize, which does not touch the clip itself: after a size
// change the old clip stays in force until this call or SetClip.
void CSprite::ResetClip() { s_clipRect = core::rect<s32>(0, 0, s_screenWidth, s_screenHeight); }

void CSprite::SetScreenSize(s32 width, s32 height) {
    s_screenWidth = width;
    s_screenHeight = height;
}
