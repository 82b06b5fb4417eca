/*
 * Turns presses and drags on the minimap into camera jump events, and draws the minimap with its
 * units, camera outline and pings. One layout, fixed at construction, serves the touch area, the
 * pixel-to-world conversion and the drawing, so they agree on where things are. The slide state
 * decides whether touches count and where the picture is drawn. Update has to run each frame,
 * since it moves the slide, refreshes the touch area when the slide stops and advances the ping
 * clock.
 */
#include "Interface/Controls/CButtonMinimap.h"

#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Interface/Camera/SCameraEvents.h"
#include "Interface/CSpriteInstance.h"

#include "Application/Input/EventManager.h"

CButtonMinimap::CButtonMinimap(const SMinimapLayout& layout, EventManager* bus)
    : CButton(layout.x0, layout.y0, TYPE_MENU, -1), m_layout(layout), m_bus(bus) {
    m_priority = PRIORITY;
    SetPressSound(EBS_SILENT);
    m_image.Resize(layout.width, layout.height);
    m_image.SetVisibilityAlpha(1, 190);
    applyTouchArea();
}

// Done here because virtual calls made from the base destructor would no longer reach this class's
// release.
CButtonMinimap::~CButtonMinimap() { SetEnabled(false); }

SMinimapLayout CButtonMinimap::LayoutFor(const float* bounds, int tilesWide, int tilesHigh, int screenWidth,
                                         int screenHeight) {
    SMinimapLayout layout;
    // Either dimension reaching 720 selects the large size: a 1280 by 720 screen gives side 160
    // and x0 = 1280 - 160 - 32 = 1088.
    const int side = screenWidth > 719 || screenHeight > 719 ? 160 : 80;
    layout.width = layout.height = side;
    // Clear of the HUD's buttons along the right edge (the objectives and
    // skip buttons above it, the selection column below).
    layout.x0 = screenWidth - side - 32;
    layout.y0 = 74;
    // Across the minimap the world's y runs right to left, its x bottom to top.
    layout.umin = -bounds[4];
    // Negating the axis swaps its ends: world y from 10 to 100 becomes u from -100 to -10, keeping
    // umin below umax.
    layout.umax = -bounds[1];
    layout.vmin = bounds[0];
    layout.vmax = bounds[3];
    // A count of zero or less becomes 1, so the grid never has an empty side.
    layout.mapWidth = layout.mapWidth2 = tilesWide > 0 ? tilesWide : 1;
    layout.mapHeight = layout.mapHeight2 = tilesHigh > 0 ? tilesHigh : 1;
    // The tile mapping counts tiles back from the grid's far edge: the
    // shifts of its power-of-two sides.
    while ((1 << layout.shiftX) < layout.mapWidth && layout.shiftX < 30)
        ++layout.shiftX;
    // A side of 100 tiles needs a shift of 7, since 64 is too small and 128 is enough. The cap of
    // 30 keeps 1 << shift within an int.
    while ((1 << layout.shiftY) < layout.mapHeight && layout.shiftY < 30)
        ++layout.shiftY;
    return layout;
}

EventManager* CButtonMinimap::bus() const { return m_bus ? m_bus : EventManager::instance(); }

void CButtonMinimap::applyTouchArea() {
    // An empty rectangle while slid out stops the hidden minimap from claiming touches.
    if (m_slide.IsOut())
        setRect(quarn::core::rect<short>(0, 0, 0, 0));
    else
        setRect(quarn::core::rect<short>(short(m_layout.x0), short(m_layout.y0), short(m_layout.x0 + m_layout.width),
                                         short(m_layout.y0 + m_layout.height)));
}

void CButtonMinimap::raiseTouchAt(int px, int py) {
    if (m_slide.IsHidden() || !m_controller)
        return;
    // Only a touch that began on the minimap moves the camera.
    if (m_touchStartX < m_layout.x0 || m_touchStartX > m_layout.x0 + m_layout.width || m_touchStartY < m_layout.y0 ||
        m_touchStartY > m_layout.y0 + m_layout.height)
        return;
    quarn::core::vector3df at;
    if (!m_controller(at))
        return;
    // The event carries an offset, not a place: world point (50,20) with the controller at (30,25)
    // raises (20,-5).
    const quarn::core::vector2df world = m_layout.PixelToWorld(px, py);
    if (EventManager* events = bus())
        events->raiseAsync(SMinimapEvent(world.X - at.X, world.Y - at.Y));
}

void CButtonMinimap::RaisePressEvent() { raiseTouchAt(m_touchStartX, m_touchStartY); }

// The drag is relative to the touch's start, so the sum is the finger's present pixel, which may
// lie outside the minimap.
void CButtonMinimap::RaiseMoveEvent() { raiseTouchAt(m_touchStartX + m_dragX, m_touchStartY + m_dragY); }

void CButtonMinimap::RaiseReleaseEvent() {
    if (m_slide.IsHidden())
        return;
    if (EventManager* events = bus())
        events->raiseAsync(ZeroEvent(ECE_MINIMAP_RELEASE));
}

void CButtonMinimap::ToggleSlide() {
    // A refused toggle leaves both the slide and the touch area alone.
    if (!m_slide.IsToggleEnabled())
        return;
    m_slide.Toggle();
    // Back in: the area takes touches again from the start of the slide.
    setRect(quarn::core::rect<short>(short(m_layout.x0), short(m_layout.y0), short(m_layout.x0 + m_layout.width),
                                     short(m_layout.y0 + m_layout.height)));
}

void CButtonMinimap::Update(int frameMs) {
    CButton::Update();
    // The speed is read before and after the step, so the touch area is recomputed only in the
    // frame in which the slide stops. A slide that ends outside empties it then.
    const bool wasRunning = m_slide.Speed() != 0.f;
    m_slide.Update();
    if (wasRunning && m_slide.Speed() == 0.f)
        applyTouchArea();
    const bool held = m_pressed != 0 && m_fingerDown;
    // The clock is advanced before m_sendPing is tested, and also while nothing is held, so it
    // learns when the finger lifts.
    if (m_pingClock.Update(m_pingsAllowed, held, m_dragX, m_dragY, frameMs) && m_sendPing)
        m_sendPing();
}

void CButtonMinimap::DrawUnitsAndRect(quarn::video::IVideoDriver* driver, int alpha, const Game& game,
                                      const CLevel* level, const quarn::core::vector3df* cameraCorners) {
    const bool large = m_layout.width >= 160;
    CMinimapView::BuildPicture(m_image, m_layout, game, level, large, large ? 1.25f : 0.625f);
    CMinimapView::SOutline outline;
    // Without corners or terrain the outline keeps its default state, and the picture is still
    // drawn.
    if (cameraCorners && game.m_terrain)
        outline = CMinimapView::OutlineOf(m_layout, *game.m_terrain, cameraCorners);
    m_view.Draw(driver, m_image, m_layout, m_slide.Slide(), alpha, outline);
}

void CButtonMinimap::RenderMinimapPing(const quarn::core::vector3df& position, const CSpriteInstance* ping) const {
    if (!ping || m_slide.IsHidden() || m_slide.IsOut())
        return;
    // The height is ignored; only x and y place the ping.
    const quarn::core::vector2di at = m_layout.WorldToPixel(position.X, position.Y);
    ping->PaintAnimOnScreen(at.X, at.Y, 255);
}
