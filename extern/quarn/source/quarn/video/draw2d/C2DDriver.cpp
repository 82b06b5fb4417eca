/*
 * Draws 2D lines, rectangles, images and polygon outlines through the video driver, using three
 * built-in materials. init makes these on first demand, get2DMaterial picks one and puts the
 * texture into it, and set2DTexture also makes it current before a rectangle is sent. The
 * materials are shared between draws, so a textured one holds on to its last texture until another
 * replaces it or freeTextures clears it. The static overloads take a video driver and, except for
 * the two that forward directly to it, find the 2D driver through its device.
 */
#include "quarn/video/draw2d/C2DDriver.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/core/IDevice.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/S2DDriverHooks.h"

#include <cmath>
#include <cstdlib>

namespace quarn {
namespace video {

namespace {

const SColor OpaqueWhite(0xFFFFFFFFu);

// The id of the material's texture parameter; none without a material.
u16 textureParameterOf(const boost::intrusive_ptr<CMaterial>& material) {
    // The invalid id keeps init going when a material could not be made; the id is then never
    // used, because the places that set the parameter test the material first.
    if (!material)
        return IVideoDriver::INVALID_ID;
    return material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
}

// Setting a null texture replaces the one held by the parameter. The material may be null, either
// because init has not run yet or because it could not make it.
void clearTexture(const boost::intrusive_ptr<CMaterial>& material, u16 parameter) {
    if (material)
        material->setParameter(parameter, 0, boost::intrusive_ptr<ITexture>());
}

// The driver's removeUnused frees the 2D textures through this: the driver
// library sits below this one. Quiet without a 2D driver, which is no fault
// there.
void freeTexturesOfDevice(IVideoDriver* driver) {
    // Looks the 2D driver up by hand because of() would log an error when there is none.
    IDevice* device = driver->getDevice();
    if (C2DDriver* drawer = device ? device->get2DDriver() : 0)
        drawer->freeTextures();
}

// Has static storage because its address is handed to the hook setter below and must stay valid
// after that call.
const S2DDriverHooks DriverHooks = {&freeTexturesOfDevice};
// Initialising this variable is what installs the hooks, during static initialisation. Nothing
// here reads its value, but removing it would remove the registration.
const S2DDriverHooks* const InstalledDriverHooks = set2DDriverHooks(&DriverHooks);

} // namespace

// Only stores the driver and makes no materials, so the driver's material renderer manager need
// not exist yet.
C2DDriver::C2DDriver(IVideoDriver* driver)
    : m_driver(driver), m_alphaTexturedTextureParameter(IVideoDriver::INVALID_ID),
      m_texturedTextureParameter(IVideoDriver::INVALID_ID), m_initialised(false) {}

// Lets go of the materials in the reverse of the order in which init makes them.
C2DDriver::~C2DDriver() {
    m_texturedMaterial.reset();
    m_alphaTexturedMaterial.reset();
    m_untexturedMaterial.reset();
}

void C2DDriver::init() {
    if (m_initialised)
        return;
    CMaterialRendererManager* manager = m_driver->getMaterialRendererManager();
    if (manager) {
        m_untexturedMaterial = manager->createMaterialInstance(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
        m_alphaTexturedMaterial =
            manager->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH);
        // The id comes from this material's own renderer, so it must stay paired with this
        // material; the other textured material has its own id.
        m_alphaTexturedTextureParameter = textureParameterOf(m_alphaTexturedMaterial);
        m_texturedMaterial = manager->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH);
        m_texturedTextureParameter = textureParameterOf(m_texturedMaterial);
    }
    // A missing built-in type is not retried on every draw, so this is said
    // once: the draws still reach the driver, under no material.
    if (!m_untexturedMaterial || !m_alphaTexturedMaterial || !m_texturedMaterial)
        os::Printer::log("2D driver: the built-in 2D materials could not be made (no effect builder?); 2D drawing "
                         "draws nothing",
                         ELL_ERROR);
    m_initialised = true;
}

// Without a texture, useAlpha has no effect. The result is a shared object, not a fresh one:
// asking for texture A and then B with the same useAlpha returns the same material twice, and the
// first caller's material now shows B. Draw before asking again. The result is null if init could
// not make the material.
boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(const boost::intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha) {
    init();
    if (!texture)
        return m_untexturedMaterial;
    const boost::intrusive_ptr<CMaterial>& material = useAlpha ? m_alphaTexturedMaterial : m_texturedMaterial;
    if (material)
        material->setParameter(useAlpha ? m_alphaTexturedTextureParameter : m_texturedTextureParameter, 0, texture);
    return material;
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DTexture(const boost::intrusive_ptr<ITexture>& texture,
                                                        bool useAlpha) {
    boost::intrusive_ptr<CMaterial> material = get2DMaterial(texture, useAlpha);
    // A null material is passed on too, with NO_TECHNIQUE, so that the draw does not run under
    // whatever material was set before.
    m_driver->setMaterial(material, material ? material->getTechnique() : IVideoDriver::NO_TECHNIQUE, 0);
    return material;
}

// Sets no material, so a caller that depends on a certain one must set it first.
void C2DDriver::draw2DLine(const core::position2di& start, const core::position2di& end, SColor color) {
    m_driver->draw2DLine(start, end, color);
}

// Forwards to the driver without choosing a material. The colors go through unchanged, so they
// must already be in the driver's round-the-corners order, unlike those of the next overload.
void C2DDriver::draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                const SColor* colors, const core::rect<s32>* clip) {
    m_driver->draw2DRectangle(destination, source, colors, clip);
}

// Needs four colors. Corners listed as upper left, lower left, upper right, lower right reach the
// driver as upper left, lower left, lower right, upper right; without swapping the last two, the
// gradient would be crossed.
void C2DDriver::draw2DRectangle(const core::rect<s32>& rectangle, const SColor* colors, const core::rect<s32>* clip) {
    QUARN_ASSERT(colors);
    set2DTexture(boost::intrusive_ptr<ITexture>(), false);
    // Callers list the corners column by column; the driver goes round.
    const SColor corners[4] = {colors[0], colors[1], colors[3], colors[2]};
    // The source rectangle is empty because no texture is set.
    m_driver->draw2DRectangle(rectangle, core::rect<s32>(0, 0, 0, 0), corners, clip);
}

// With four equal colors, the reordering in the overload it calls makes no difference.
void C2DDriver::draw2DRectangle(SColor color, const core::rect<s32>& rectangle, const core::rect<s32>* clip) {
    const SColor colors[4] = {color, color, color, color};
    draw2DRectangle(rectangle, colors, clip);
}

// Destination and source are independent, so the image is scaled when their sizes differ. Null
// colors mean opaque white at all four corners; given ones are passed on as they are, in the
// driver's order and not column by column.
void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::rect<s32>& destination,
                            const core::rect<s32>& source, const core::rect<s32>* clip, const SColor* colors,
                            bool useAlpha) {
    set2DTexture(texture, useAlpha);
    const SColor white[4] = {OpaqueWhite, OpaqueWhite, OpaqueWhite, OpaqueWhite};
    m_driver->draw2DRectangle(destination, source, colors ? colors : white, clip);
}

void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2di& position,
                            const core::rect<s32>& source, const core::rect<s32>* clip, SColor color,
                            bool useAlpha) {
    set2DTexture(texture, useAlpha);
    // The absolute size lets a source with swapped edges still give an upright destination: X from
    // 64 to 32 is 32 wide, so at position 10 it covers 10 to 42. The source itself goes to the
    // driver still swapped.
    const s32 width = std::abs(source.LowerRightCorner.X - source.UpperLeftCorner.X);
    const s32 height = std::abs(source.LowerRightCorner.Y - source.UpperLeftCorner.Y);
    const core::rect<s32> destination(position.X, position.Y, position.X + width, position.Y + height);
    const SColor colors[4] = {color, color, color, color};
    m_driver->draw2DRectangle(destination, source, colors, clip);
}

// Draws a row of cells, such as the glyphs of a text, on one line. With a start X of 100, widths 8
// and 6 and a kerningWidth of 1, the cells are drawn at 100 and 109. A negative kerningWidth moves
// cells closer together.
void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2di& position,
                            const std::vector<core::rect<s32> >& sources, const std::vector<s32>& indices,
                            s32 kerningWidth, const core::rect<s32>* clip, SColor color, bool useAlpha) {
    core::position2di pen(position);
    for (s32 index : indices) {
        // A bad index is logged and skipped without moving the pen, so the next cell takes its
        // place and leaves no gap.
        if (index < 0 || (size_t)index >= sources.size()) {
            os::Printer::logf(ELL_ERROR, "2D driver: cell %d is not among the %u source rectangles", index,
                              (u32)sources.size());
            continue;
        }
        const core::rect<s32>& source = sources[(size_t)index];
        draw2DImage(texture, pen, source, clip, color, useAlpha);
        pen.X += source.getWidth() + kerningWidth;
    }
}

// Draws the whole texture at its own size, untinted and with the material for useAlpha false. The
// null test must come first because the size is read from the texture.
void C2DDriver::draw2DImage(const boost::intrusive_ptr<ITexture>& texture, const core::position2di& position) {
    if (!texture) {
        os::Printer::log("2D driver: no texture to draw", ELL_ERROR);
        return;
    }
    const core::rect<s32> whole(0, 0, (s32)texture->getWidth(), (s32)texture->getHeight());
    draw2DImage(texture, position, whole, 0, OpaqueWhite, false);
}

// Draws an outline, not a filled shape. Sine drives X and cosine drives Y, so the first corner
// lies at centre.Y + radius. Radius 10 and count 4 give the offsets (0, 10), (10, 0), (0, -10) and
// (-10, 0).
void C2DDriver::draw2DPolygon(const core::position2di& centre, f32 radius, SColor color, s32 count) {
    core::position2di first(0, 0), previous(0, 0);
    for (s32 i = 0; i < count; ++i) {
        const f32 angle = ((f32)i / (f32)count) * 6.2831855f;
        // Each offset is truncated on its own before it is added.
        const core::position2di point(centre.X + (s32)(radius * std::sin(angle)),
                                      centre.Y + (s32)(radius * std::cos(angle)));
        // The first corner has no predecessor, so it is only remembered; each later one is joined
        // to the corner before it.
        if (i == 0)
            first = point;
        else
            m_driver->draw2DLine(point, previous, color);
        previous = point;
    }
    // Closes the outline from the last corner back to the first, so four corners get three lines
    // in the loop and the fourth here.
    m_driver->draw2DLine(previous, first, color);
}

// The flush comes first, so that draws the driver still holds back go out while their textures are
// in place. The untextured material has nothing to clear. Does not call init, so before the first
// use there are no materials and only the flush happens.
void C2DDriver::freeTextures() {
    m_driver->flush();
    clearTexture(m_alphaTexturedMaterial, m_alphaTexturedTextureParameter);
    clearTexture(m_texturedMaterial, m_texturedTextureParameter);
}

// Accepts a null driver and returns null if any link in the chain is missing. It logs that itself,
// so callers only test the result and stay silent.
C2DDriver* C2DDriver::of(IVideoDriver* driver) {
    IDevice* device = driver ? driver->getDevice() : 0;
    C2DDriver* drawer = device ? device->get2DDriver() : 0;
    if (!drawer)
        os::Printer::log("2D driver: the video driver has no device with a 2D driver", ELL_ERROR);
    return drawer;
}

// A null result can mean either that there is no 2D driver or that the material could not be made.
boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(IVideoDriver* driver,
                                                         const boost::intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha) {
    C2DDriver* drawer = of(driver);
    return drawer ? drawer->get2DMaterial(texture, useAlpha) : boost::intrusive_ptr<CMaterial>();
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DTexture(IVideoDriver* driver,
                                                        const boost::intrusive_ptr<ITexture>& texture,
                                                        bool useAlpha) {
    C2DDriver* drawer = of(driver);
    return drawer ? drawer->set2DTexture(texture, useAlpha) : boost::intrusive_ptr<CMaterial>();
}

// Goes straight to the video driver, so it works without a 2D driver. For the same reason driver
// must not be null here, whereas the overloads that use of() tolerate it.
void C2DDriver::draw2DLine(IVideoDriver* driver, const core::position2di& start, const core::position2di& end,
                           SColor color) {
    driver->draw2DLine(start, end, color);
}

// Forwards directly like draw2DLine above, with the same need for a non-null driver and with
// colors in the driver's order.
void C2DDriver::draw2DRectangle(IVideoDriver* driver, const core::rect<s32>& destination,
                                const core::rect<s32>& source, const SColor* colors, const core::rect<s32>* clip) {
    driver->draw2DRectangle(destination, source, colors, clip);
}

// Without a 2D driver nothing is drawn, and each call logs the error again.
void C2DDriver::draw2DRectangle(IVideoDriver* driver, const core::rect<s32>& rectangle, const SColor* colors,
                                const core::rect<s32>* clip) {
    if (C2DDriver* drawer = of(driver))
        drawer->draw2DRectangle(rectangle, colors, clip);
}

void C2DDriver::draw2DRectangle(IVideoDriver* driver, SColor color, const core::rect<s32>& rectangle,
                                const core::rect<s32>* clip) {
    if (C2DDriver* drawer = of(driver))
        drawer->draw2DRectangle(color, rectangle, clip);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::rect<s32>& destination, const core::rect<s32>& source,
                            const core::rect<s32>* clip, const SColor* colors, bool useAlpha) {
    if (C2DDriver* drawer = of(driver))
        drawer->draw2DImage(texture, destination, source, clip, colors, useAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2di& position, const core::rect<s32>& source,
                            const core::rect<s32>* clip, SColor color, bool useAlpha) {
    if (C2DDriver* drawer = of(driver))
        drawer->draw2DImage(texture, position, source, clip, color, useAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2di& position, const std::vector<core::rect<s32> >& sources,
                            const std::vector<s32>& indices, s32 kerningWidth, const core::rect<s32>* clip,
                            SColor color, bool useAlpha) {
    if (C2DDriver* drawer = of(driver))
        drawer->draw2DImage(texture, position, sources, indices, kerningWidth, clip, color, useAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture,
                            const core::position2di& position) {
    if (C2DDriver* drawer = of(driver))
        drawer->draw2DImage(texture, position);
}

// Lines need no material, yet this goes through of(), so without a 2D driver no outline appears.
void C2DDriver::draw2DPolygon(IVideoDriver* driver, const core::position2di& centre, f32 radius, SColor color,
                              s32 count) {
    if (C2DDriver* drawer = of(driver))
        drawer->draw2DPolygon(centre, radius, color, count);
}

// Unlike the hook freeTexturesOfDevice, this treats a missing 2D driver as an error and logs it.
void C2DDriver::freeTextures(IVideoDriver* driver) {
    if (C2DDriver* drawer = of(driver))
        drawer->freeTextures();
}

} // namespace video
} // namespace quarn
