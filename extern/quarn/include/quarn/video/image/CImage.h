#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SColor.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/rect.h"
#include "quarn/video/image/EPixelFormat.h"

namespace quarn {
namespace video {

// The engine's in-memory picture: one pixel format, a size, rows of the
// format's natural pitch from the top down, and optionally a chain of mip
// levels (level i is max(1, width >> i) x max(1, height >> i)).
//
// The reference count starts at 0: wrap a new image in a
// boost::intrusive_ptr at once. Single-pixel access, fill and drawing work on
// level 0 of A8, R5G6B5, A1R5G5B5, R8G8B8, A8R8G8B8, B8G8R8A8 and R8G8B8A8
// images; anything else (or outside the image) does nothing and reads as
// transparent black. Not thread-aware.
class CImage : public IReferenceCounted {
public:
    // New level 0 of pitch x height bytes (contents undefined), no mip chain.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size);
    // As above; with withMipMaps also a full chain down to 1 x 1.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, bool withMipMaps);
    // useForeignMemory keeps data as level 0 (no copy; deleteMemory says
    // whether the image frees it); otherwise pitch x height bytes are copied
    // into memory the image owns.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, void* data, bool useForeignMemory,
           bool deleteMemory);
    // data holds level 0 followed by mipMapCount levels (dataSize bytes, the
    // natural level-0 size when 0). Levels that do not fit in dataSize are
    // dropped with an error.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, void* data, u32 dataSize, u32 mipMapCount,
           bool useForeignMemory, bool deleteMemory);
    // mipMapsData lists levels 1, 2, ... ended by a null entry (null: none).
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<s32>& size, void* data, void** mipMapsData,
           bool useForeignMemory, bool deleteMemory);
    // A copy of the size x size rectangle at pos of source's level 0. A null
    // source, or a rectangle outside it, gives an empty image.
    CImage(const CImage* source, const core::position2d<s32>& pos, const core::dimension2d<s32>& size);
    // source's level 0 converted to format; empty (EPF_UNKNOWN, 0 x 0) when
    // the conversion is refused. A null source gives a 0 x 0 image of format.
    CImage(E_PIXEL_FORMAT format, const CImage* source);

    ~CImage() override;

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Size of a mip level: each side >> level, at least 1; sides of 0 or less
    // stay as they are.
    core::dimension2d<s32> getDimension(u32 level = 0) const;

    void* getData() const { return m_data; }
    void** getMipMapsData() const { return m_mipMapsData; }
    E_PIXEL_FORMAT getPixelFormat() const { return m_format; }
    u32 getPitch() const { return m_pitch; }
    u32 getImageDataSizeInBytes() const { return m_dataSize; }
    u32 getMipMapCount() const { return m_mipMapCount; }
    bool hasMipMaps() const { return m_hasMipMaps; }
    bool isOwningMemory() const { return m_deleteMemory; }

    SColor getPixel(s32 x, s32 y) const;
    void setPixel(s32 x, s32 y, SColor color);

    // Fills level 0 (R5G6B5, A1R5G5B5, A8R8G8B8, B8G8R8A8, R8G8B8A8 only).
    void fill(SColor color);
    // Clipped line on level 0 of A1R5G5B5 and A8R8G8B8 images, blended by the
    // colour's alpha; the end point is not drawn.
    void drawLine(const core::position2d<s32>& from, const core::position2d<s32>& to, SColor color);
    // Fills the part of the rectangle inside the image, blended by alpha.
    void drawRectangle(const core::rect<s32>& rect, SColor color);

    // Converting copy of sourceRect (of level 0) into mip level `level` of
    // target at pos, cut to clipRect (null: the whole level).
    void copyTo(CImage* target, const core::position2d<s32>& pos, const core::rect<s32>& sourceRect,
                const core::rect<s32>* clipRect = nullptr, u32 level = 0) const;
    void copyTo(CImage* target, const core::position2d<s32>& pos = core::position2d<s32>(0, 0), u32 level = 0) const;
    // Blends sourceRect over target at pos by its alpha; tinted by color
    // unless it is opaque white. Both images must have the same format (one
    // of A1R5G5B5, A8R8G8B8, B8G8R8A8, R8G8B8A8). False when nothing was done.
    bool copyToWithAlpha(CImage* target, const core::position2d<s32>& pos, const core::rect<s32>& sourceRect,
                         SColor color, const core::rect<s32>* clipRect = nullptr) const;

    // Box-filtered copy of level 0 into width x height pixels of format at
    // target (pitch 0 = natural); bias is added to each weighted sum.
    void copyToScaling(void* target, u32 width, u32 height, E_PIXEL_FORMAT format, u32 pitch = 0,
                       f32 bias = 0.0f) const;
    void copyToScaling(CImage* target, u32 pitch = 0) const;
    void copyToScalingBoxFilter(CImage* target, u32 pitch = 0) const;

protected:
    // Pitch and size; allocates level 0 when m_data is null and, with
    // allocateMipMaps, the chain when m_hasMipMaps asks for one.
    void initData(bool allocateMipMaps);

private:
    void releaseMemory();
    void makeEmpty();
    u32 levelZeroSize() const;

    u8* m_data;
    void** m_mipMapsData;
    core::dimension2d<s32> m_size;
    u32 m_pitch;
    u32 m_dataSize;
    E_PIXEL_FORMAT m_format;
    u32 m_mipMapCount;
    bool m_hasMipMaps;
    bool m_deleteMemory;
};

} // namespace video
} // namespace quarn
