#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/position2d.h"
#include "quarn/core/rect.h"
#include "quarn/core/SColor.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {

class CMaterial;
class ITexture;
class IVideoDriver;

// Screen-space drawing beside the video driver: lines, filled rectangles
// with a colour per corner, textured images (whole, by source rectangle or
// as a run of cells) and regular polygon outlines, in pixels of the current
// render target. It draws through the driver's own 2D primitives and adds
// the choice of material: three built-in 2D materials, created on first use,
// into which each textured draw puts its texture before making the material
// current. Source rectangles are in texture pixels.
//
// The device owns one (count 1 at construction). Each operation also exists
// as a static overload that takes a driver and draws with the 2D driver of
// that driver's device. Main thread only.
class C2DDriver : public IReferenceCounted {
public:
    explicit C2DDriver(IVideoDriver* driver);
    ~C2DDriver() override;

    C2DDriver(const C2DDriver&) = delete;
    C2DDriver& operator=(const C2DDriver&) = delete;

    // Creates the three materials; once only, even when the built-in types
    // are unavailable.
    void init();
    bool isInitialised() const { return m_initialised; }
    IVideoDriver* getDriver() const { return m_driver; }

    // The material for a draw with texture (its alpha channel blended when
    // useAlpha), holding the texture until the next textured draw or
    // freeTextures; the untextured material for an empty texture. Null when
    // the built-in type has no renderer.
    boost::intrusive_ptr<CMaterial> get2DMaterial(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    // The same material, made the driver's current one.
    boost::intrusive_ptr<CMaterial> set2DTexture(const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);

    // With the driver's current material.
    void draw2DLine(const core::position2di& start, const core::position2di& end, SColor color);
    // Straight to the driver, with the current material; colours in the
    // driver's order: upper-left, lower-left, lower-right, upper-right.
    void draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source, const SColor* colors,
                         const core::rect<s32>* clip = 0);
    // Filled, untextured. Colours: upper-left, lower-left, upper-right,
    // lower-right.
    void draw2DRectangle(const core::rect<s32>& rectangle, const SColor* colors, const core::rect<s32>* clip = 0);
    void draw2DRectangle(SColor color, const core::rect<s32>& rectangle, const core::rect<s32>* clip = 0);

    // Source stretched onto destination; colours in the driver's order,
    // opaque white when null.
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<s32>& destination,
                     const core::rect<s32>& source, const core::rect<s32>* clip = 0, const SColor* colors = 0,
                     bool useAlpha = false);
    // Source at its own size with its upper-left corner at position; a
    // source whose corners are swapped draws mirrored.
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2di& position,
                     const core::rect<s32>& source, const core::rect<s32>* clip, SColor color, bool useAlpha);
    // Cells sources[indices[0]], sources[indices[1]], ... left to right from
    // position, each followed by kerningWidth pixels. An index outside the
    // list is skipped (logged).
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2di& position,
                     const std::vector<core::rect<s32> >& sources, const std::vector<s32>& indices,
                     s32 kerningWidth, const core::rect<s32>* clip, SColor color, bool useAlpha);
    // The whole texture at position, opaque white, alpha not blended.
    void draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2di& position);

    // Outline of a regular polygon of count corners, the first straight
    // below centre (y grows downwards), with the current material.
    void draw2DPolygon(const core::position2di& centre, f32 radius, SColor color, s32 count);

    // Flushes the driver and lets go of the last texture of each textured
    // material (when a level ends, at exit, and from the driver's
    // removeUnused).
    void freeTextures();

    // The same through the 2D driver of driver's device; draw2DLine and the
    // draw2DRectangle with a source call the driver itself. Without a 2D
    // driver they draw nothing and answer null (logged).
    static boost::intrusive_ptr<CMaterial> get2DMaterial(IVideoDriver* driver,
                                                         const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    static boost::intrusive_ptr<CMaterial> set2DTexture(IVideoDriver* driver,
                                                        const boost::intrusive_ptr<ITexture>& texture, bool useAlpha);
    static void draw2DLine(IVideoDriver* driver, const core::position2di& start, const core::position2di& end,
                           SColor color);
    static void draw2DRectangle(IVideoDriver* driver, const core::rect<s32>& destination,
                                const core::rect<s32>& source, const SColor* colors, const core::rect<s32>* clip = 0);
    static void draw2DRectangle(IVideoDriver* driver, const core::rect<s32>& rectangle, const SColor* colors,
                                const core::rect<s32>* clip = 0);
    static void draw2DRectangle(IVideoDriver* driver, SColor color, const core::rect<s32>& rectangle,
                                const core::rect<s32>* clip = 0);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::rect<s32>& destination, const core::rect<s32>& source,
                            const core::rect<s32>* clip = 0, const SColor* colors = 0, bool useAlpha = false);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2di& position, const core::rect<s32>& source,
                            const core::rect<s32>* clip, SColor color, bool useAlpha);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2di& position, const std::vector<core::rect<s32> >& sources,
                            const std::vector<s32>& indices, s32 kerningWidth, const core::rect<s32>* clip,
                            SColor color, bool useAlpha);
    static void draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2di& position);
    static void draw2DPolygon(IVideoDriver* driver, const core::position2di& centre, f32 radius, SColor color,
                              s32 count);
    static void freeTextures(IVideoDriver* driver);

private:
    // The 2D driver of driver's device, or null (logged).
    static C2DDriver* of(IVideoDriver* driver);

    IVideoDriver* m_driver;
    boost::intrusive_ptr<CMaterial> m_untexturedMaterial;
    boost::intrusive_ptr<CMaterial> m_alphaTexturedMaterial;
    u16 m_alphaTexturedTextureParameter;
    boost::intrusive_ptr<CMaterial> m_texturedMaterial;
    u16 m_texturedTextureParameter;
    bool m_initialised;
};

} // namespace video
} // namespace quarn
