#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/rect.h"
#include "quarn/core/quarnTypes.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace io {
class IReadFile;
}
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video
} // namespace quarn

// A sprite sheet (".bsprite"): modules (image regions, colour fills and
// markers), frame-modules that place a module or a whole frame at an offset,
// frames (runs of frame-modules) and animations (runs of anim-frames, each a
// frame shown for some ticks). Paints through the 2D driver of the driver it
// is given, clipped to one clip rectangle shared by every sprite.
//
// Every index the file holds is checked against its table when it is
// loaded; a sheet that names a module, frame-module, frame, rectangle or
// anim-frame it does not hold, that nests a frame in itself or more than
// MAX_NESTING deep, or that ends
// before its tables do, is refused with a log line and left empty. Paint and
// rectangle calls with an index outside the tables draw nothing.
// Main thread only.
class CSprite {
public:
    typedef quarn::core::rect<quarn::s16> TRect16;
    typedef boost::intrusive_ptr<quarn::video::ITexture> TTexture;

    // Paint flag bits.
    enum {
        FLAG_MIRROR_X = 0x01,
        FLAG_MIRROR_Y = 0x02,
        FLAG_ROTATED = 0x04,
        FLAG_NAMES_FRAME = 0x10,
        FLAG_NO_AFRAME_OFFSET = 0x20,
    };
    // Module types.
    enum {
        MODULE_IMAGE = 0,
        MODULE_IMAGE_ALT = 252,
        MODULE_ANCHOR = 253,
        MODULE_FILL = 254,
        MODULE_HIDDEN = 255,
    };
    // Why a sheet was refused (logged with its name).
    enum E_LOAD_STATUS {
        ELS_OK = 0,
        ELS_TRUNCATED,
        ELS_FRAME_FMODULES_OUT_OF_RANGE,
        ELS_FMODULE_MODULE_OUT_OF_RANGE,
        ELS_FMODULE_FRAME_OUT_OF_RANGE,
        ELS_FRAME_NESTING,
        ELS_FRAME_RECTS_OUT_OF_RANGE,
        ELS_AFRAME_FRAME_OUT_OF_RANGE,
        ELS_ANIM_AFRAMES_OUT_OF_RANGE,
        // A well-formed sheet without the glyph layout of a font (CFont::GetFontStatus says why).
        ELS_NOT_A_FONT,
        ELS_COUNT
    };
    // Frames inside frames inside frames: deeper sheets are refused, which
    // also bounds the painter's recursion.
    enum { MAX_NESTING = 16 };

    explicit CSprite(quarn::video::IVideoDriver* driver = 0);
    virtual ~CSprite();

    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // LoadSpriteData then LoadSpriteImages; 0, or -1 when the sheet was refused.
    int LoadSprite(quarn::io::IReadFile* file, const std::vector<TTexture>& textures);
    // Reads the header and the tables from the file's position; 0 or -1.
    int LoadSpriteData(quarn::io::IReadFile* file);
    // With textures, reads the image count and keeps that many of them
    // (never more than were given); without, reads nothing. 0 or -1.
    int LoadSpriteImages(quarn::io::IReadFile* file, const std::vector<TTexture>& textures);
    // What the last load found.
    E_LOAD_STATUS GetLoadStatus() const { return m_status; }
    static const char* GetLoadStatusName(E_LOAD_STATUS status);

    virtual quarn::s32 GetModuleWidth(quarn::s32 module) const;
    virtual quarn::s32 GetModuleHeight(quarn::s32 module) const;
    virtual quarn::s32 GetModuleU1(quarn::s32 module) const;
    virtual quarn::s32 GetModuleV1(quarn::s32 module) const;
    virtual quarn::s32 GetModuleU2(quarn::s32 module) const;
    virtual quarn::s32 GetModuleV2(quarn::s32 module) const;
    // Absolute frame-module index.
    virtual quarn::s32 GetFModuleOffsetX(quarn::s32 fmodule) const;
    virtual quarn::s32 GetFModuleOffsetY(quarn::s32 fmodule) const;
    virtual quarn::u32 GetFModuleFlags(quarn::s32 fmodule) const;
    // Position within the animation.
    virtual quarn::u32 GetAFrameFlags(quarn::s32 animation, quarn::s32 aframe) const;
    virtual quarn::s32 GetAFrameOffsetX(quarn::s32 animation, quarn::s32 aframe) const;
    virtual quarn::s32 GetAFrameOffsetY(quarn::s32 animation, quarn::s32 aframe) const;

    // Top-left corner at (x, y); alpha 0 to 255; palette -1 for the module's
    // own image, else the image to use.
    void PaintModule(quarn::s32 module, quarn::s32 x, quarn::s32 y, quarn::u32 flags, quarn::s32 alpha,
                     quarn::s32 palette) const;
    // fmodule counted from the frame's first frame-module.
    void PaintFModule(quarn::s32 frame, quarn::s32 fmodule, quarn::s32 x, quarn::s32 y, quarn::u32 flags,
                      quarn::s32 offsetX, quarn::s32 offsetY, quarn::s32 alpha, quarn::s32 palette) const;
    void PaintFrame(quarn::s32 frame, quarn::s32 x, quarn::s32 y, quarn::u32 flags, quarn::s32 offsetX,
                    quarn::s32 offsetY, quarn::s32 alpha) const;
    void PaintAFrame(quarn::s32 animation, quarn::s32 aframe, quarn::s32 x, quarn::s32 y, quarn::u32 flags,
                     quarn::s32 offsetX, quarn::s32 offsetY, quarn::s32 alpha) const;

    // Screen rectangles the matching paint calls cover, without scale or the
    // rotated layout. An index outside the tables leaves rect as it was.
    void GetFrameRect(TRect16& rect, quarn::s32 frame, quarn::s32 x, quarn::s32 y, quarn::u32 flags,
                      quarn::s32 offsetX, quarn::s32 offsetY) const;
    void GetAFrameRect(TRect16& rect, quarn::s32 animation, quarn::s32 aframe, quarn::s32 x, quarn::s32 y,
                       quarn::u32 flags, quarn::s32 offsetX, quarn::s32 offsetY) const;
    // fmodule counted from the frame's first frame-module, and may go on past
    // the frame's own count: bounded by the sheet's frame-module table only.
    void GetFModuleRect(TRect16& rect, quarn::s32 frame, quarn::s32 fmodule, quarn::s32 x, quarn::s32 y,
                        quarn::u32 flags) const;
    quarn::s32 GetFrameWidth(quarn::s32 frame) const;
    quarn::s32 GetFrameHeight(quarn::s32 frame) const;
    // Sum of the durations of the animation's anim-frames.
    quarn::s32 GetAnimDuration(quarn::s32 animation) const;

    // Ignored at or beyond the image count.
    void SetPalette(quarn::s32 palette);
    quarn::s32 GetPalette() const { return m_palette; }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    void SetColor(quarn::video::SColor color) { m_color = color; }
    quarn::video::SColor GetColor() const { return m_color; }
    // The colour a font's colour codes save and restore.
    void SetSavedColor(quarn::video::SColor color) { m_savedColor = color; }
    quarn::video::SColor GetSavedColor() const { return m_savedColor; }
    void SetTexCoordDivisor(float divisor) { m_texCoordDivisor = divisor; }

    // The table sizes and raw rows, as read.
    quarn::u16 GetHeaderWord() const { return m_headerWord; }
    quarn::s32 GetModuleCount() const { return quarn::s32(m_modules.type.size()); }
    quarn::s32 GetFModuleCount() const { return quarn::s32(m_fmodules.index.size()); }
    quarn::s32 GetFrameCount() const { return quarn::s32(m_frames.fmoduleCount.size()); }
    quarn::s32 GetRectCount() const { return quarn::s32(m_rects[0].size()); }
    quarn::s32 GetAFrameCount() const { return quarn::s32(m_aframes.frame.size()); }
    quarn::s32 GetAnimCount() const { return quarn::s32(m_anims.aframeCount.size()); }
    quarn::s32 GetImageCount() const { return quarn::s32(m_images.size()); }
    quarn::u8 GetModuleType(quarn::s32 module) const;
    quarn::u8 GetModuleImage(quarn::s32 module) const;
    quarn::u32 GetModuleColor(quarn::s32 module) const;
    quarn::s32 GetFModuleIndex(quarn::s32 fmodule) const;
    quarn::s32 GetFrameFModuleCount(quarn::s32 frame) const;
    quarn::s32 GetFrameFirstFModule(quarn::s32 frame) const;
    quarn::s32 GetFrameFirstRect(quarn::s32 frame) const;
    quarn::s32 GetFrameRectCount(quarn::s32 frame) const;
    // (x, y, width, height) of the frame's bounding box.
    quarn::core::rect<quarn::s16> GetFrameBox(quarn::s32 frame) const;
    // Field 0 to 3 of a rectangle.
    quarn::u16 GetRectField(quarn::s32 rect, quarn::s32 field) const;
    quarn::s32 GetAFrameFrame(quarn::s32 animation, quarn::s32 aframe) const;
    quarn::s32 GetAFrameDuration(quarn::s32 animation, quarn::s32 aframe) const;
    quarn::s32 GetAnimAFrameCount(quarn::s32 animation) const;
    quarn::s32 GetAnimFirstAFrame(quarn::s32 animation) const;
    const TTexture& GetImage(quarn::s32 image) const;

    // The clip every sprite paints into: (x, y, x + width, y + height). A
    // caller that narrows it puts it back (ResetClip or a saved GetClip).
    static void SetClip(quarn::s32 x, quarn::s32 y, quarn::s32 width, quarn::s32 height);
    static void SetClip(const quarn::core::rect<quarn::s32>& clip) { s_clipRect = clip; }
    static void ResetClip();
    static quarn::core::rect<quarn::s32> GetClip() { return s_clipRect; }
    // The screen the whole-screen clip and the anchors refer to.
    static void SetScreenSize(quarn::s32 width, quarn::s32 height);
    static quarn::s32 GetScreenWidth() { return s_screenWidth; }
    static quarn::s32 GetScreenHeight() { return s_screenHeight; }

protected:
    // Empties the tables and images, as a refused sheet is left, with the
    // status a later GetLoadStatus reports.
    void clear(E_LOAD_STATUS status = ELS_OK);
    // PaintFModule by absolute frame-module index, for runs that go on past
    // their frame's one-byte count (a font's glyphs); nothing outside the table.
    void PaintFModuleAt(quarn::s32 fmodule, quarn::s32 x, quarn::s32 y, quarn::u32 flags, quarn::s32 offsetX,
                        quarn::s32 offsetY, quarn::s32 alpha, quarn::s32 palette) const;

private:
    struct SModules {
        std::vector<quarn::u8> type;
        std::vector<quarn::u8> image;
        std::vector<quarn::u32> color;
        std::vector<quarn::s16> width;
        std::vector<quarn::s16> height;
        // left, top, right, bottom in the image
        std::vector<quarn::s32> edges;
    };
    struct SFModules {
        std::vector<quarn::u16> index;
        std::vector<quarn::u8> flags;
        std::vector<quarn::s16> offsetX;
        std::vector<quarn::s16> offsetY;
    };
    struct SFrames {
        std::vector<quarn::u8> fmoduleCount;
        std::vector<quarn::u16> firstFModule;
        std::vector<quarn::u16> firstRect;
        std::vector<quarn::u8> rectCount;
        std::vector<quarn::core::rect<quarn::s16> > box;
    };
    struct SAFrames {
        std::vector<quarn::u16> frame;
        std::vector<quarn::u8> duration;
        std::vector<quarn::u8> flags;
        std::vector<quarn::s16> offsetX;
        std::vector<quarn::s16> offsetY;
    };
    struct SAnims {
        std::vector<quarn::u8> aframeCount;
        std::vector<quarn::u16> firstAFrame;
    };

    class CReader;

    bool readTables(CReader& in);
    E_LOAD_STATUS checkIndices() const;
    quarn::s32 nestingDepth(quarn::s32 frame, quarn::s32 level, std::vector<quarn::s32>& memo) const;
    void computeDerived();
    int refuse(quarn::io::IReadFile* file, E_LOAD_STATUS status);
    // Absolute anim-frame index, or -1.
    quarn::s32 aframeAt(quarn::s32 animation, quarn::s32 aframe) const;
    bool isModule(quarn::s32 module) const { return module >= 0 && module < GetModuleCount(); }
    bool isFrame(quarn::s32 frame) const { return frame >= 0 && frame < GetFrameCount(); }
    bool isFModule(quarn::s32 fmodule) const { return fmodule >= 0 && fmodule < GetFModuleCount(); }

    quarn::video::IVideoDriver* m_driver;
    E_LOAD_STATUS m_status;
    quarn::u16 m_headerWord;
    SModules m_modules;
    SFModules m_fmodules;
    SFrames m_frames;
    std::vector<quarn::u16> m_rects[4];
    SAFrames m_aframes;
    SAnims m_anims;
    std::vector<TTexture> m_images;
    quarn::s32 m_palette;
    float m_scale;
    quarn::video::SColor m_color;
    quarn::video::SColor m_savedColor;
    float m_texCoordDivisor;

    static quarn::core::rect<quarn::s32> s_clipRect;
    static quarn::s32 s_screenWidth;
    static quarn::s32 s_screenHeight;
};
