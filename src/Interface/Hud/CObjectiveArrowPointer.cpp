/*
 * Draws an arrow on a fixed outline of the screen for each objective marker, turned toward the
 * marker's projected position. Render updates the markers, projects each one, gets the anchor from
 * Place and the direction from Angle, then draws the atlas cell through a world transform that
 * turns and moves it. LoadAtlas has to succeed beforehand for the arrows to have their texture.
 * The outline, cell sizes and destinations all come in a small and a large variant, so one size
 * choice must be passed to all of them.
 */
#include "Interface/Hud/CObjectiveArrowPointer.h"

#include "Gameplay/Core/Match/Game.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quaternion.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cmath>

using quarn::core::rect;
using quarn::core::vector2df;

namespace {

// The edge polylines of the small and the large screen, closed back to
// their first point; edges are tested in this order.
const vector2df SmallEdge[] = {{24, 268}, {24, 34}, {374, 34}, {374, 108}, {426, 108},
                               {426, 320}, {24, 268}, {426, 268}};
// The last two points add the horizontal line y 402 above the slanted bottom edge. The slant is
// tested earlier, so the horizontal catches targets lying in the wedge between the two.
const vector2df LargeEdge[] = {{36, 402}, {36, 52}, {561, 52}, {561, 165}, {639, 165},
                               {639, 480}, {36, 402}, {639, 402}};
// Place walks either table with this one count, so both must keep the same number of points.
const int EdgePoints = int(sizeof(SmallEdge) / sizeof(SmallEdge[0]));
static_assert(sizeof(SmallEdge) == sizeof(LargeEdge), "both polylines have their points");

// Solves c - d * t = p + (q - p) * u; t and u must both lie in 0 to 1 for the segments to meet.
// For c (240, 160), s (600, 160) and the edge from (426, 108) to (426, 320), u is about 0.245 and
// t about 0.517, which gives (426, 160).
bool crossing(const vector2df& c, const vector2df& s, const vector2df& p, const vector2df& q, vector2df& out) {
    const vector2df d = c - s;
    const float D = (q.X - p.X) * d.Y - (q.Y - p.Y) * d.X;
    // D is zero for parallel segments and also when c equals s, so a marker at the centre crosses
    // nothing and Place returns the marker itself.
    if (std::fabs(D) < 1e-6f)
        return false;
    const float u = (d.Y * (c.X - p.X) - d.X * (c.Y - p.Y)) / D;
    const float t = ((q.X - p.X) * (c.Y - p.Y) - (q.Y - p.Y) * (c.X - p.X)) / D;
    if (u < 0.f || u > 1.f || t < 0.f || t > 1.f)
        return false;
    out = c - d * t;
    return true;
}

} // namespace

vector2df CObjectiveArrowPointer::Place(const vector2df& centre, const vector2df& target, bool largeScreen) {
    const vector2df* edge = largeScreen ? LargeEdge : SmallEdge;
    for (int i = 0; i < EdgePoints; ++i) {
        vector2df at;
        // The first hit in table order wins, not the one nearest the centre, so reordering the
        // points can move arrows. The modulo joins the last point to the first.
        if (crossing(centre, target, edge[i], edge[(i + 1) % EdgePoints], at))
            return at;
    }
    return target;
}

float CObjectiveArrowPointer::Angle(const vector2df& centre, const vector2df& target) {
    const float dx = centre.X - target.X;
    const float dy = centre.Y - target.Y;
    // The axes are handled apart, since dx 0 would divide by zero below; coinciding points give
    // 90.
    if (dx == 0.f)
        return dy >= 0.f ? 90.f : 270.f;
    if (dy == 0.f)
        return dx > 0.f ? 0.f : 180.f;
    // atan covers only -90 to 90, so the quadrant is restored from the signs: (-1, -1) gives 45 +
    // 180 = 225, and (1, -1) gives -45 + 360 = 315.
    float a = std::atan(dy / dx) * 180.f / 3.14159265f;
    if (dx < 0.f)
        a += 180.f;
    else if (dy < 0.f)
        a += 360.f;
    return a;
}

rect<int> CObjectiveArrowPointer::Cell(int kind, bool largeScreen) {
    // Kinds from SECOND_SET on reuse the cells from the start: kind 11 becomes 4, on the small
    // atlas the cell (33, 40) to (66, 80).
    const int k = kind >= SECOND_SET ? kind - SECOND_SET : kind;
    const int w = largeScreen ? 66 : 33;
    const int h = largeScreen ? 80 : 40;
    const int x = (k % KINDS_PER_ROW) * w;
    const int y = (k / KINDS_PER_ROW) * h;
    return rect<int>(x, y, x + w, y + h);
}

rect<int> CObjectiveArrowPointer::Destination(int bob, bool largeScreen) {
    // The bob lifts the arrow by 0 to 7 pixels; a counter of 300 gives 3 after integer division.
    const int b = bob * 7 / 600;
    if (largeScreen)
        return rect<int>(-33, -b - 80, 33, -b);
    return rect<int>(-16, -b - 40, 16, -b);
}

bool CObjectiveArrowPointer::LoadAtlas(quarn::video::IVideoDriver* driver, bool largeScreen) {
    // Once a texture is held, largeScreen has no further effect; a failed load is tried again on
    // the next call.
    if (!m_atlas && driver && driver->getTextureManager())
        m_atlas = driver->getTextureManager()->getTexture(largeScreen ? ATLAS_LARGE : ATLAS);
    return bool(m_atlas);
}

void CObjectiveArrowPointer::Render(quarn::video::IVideoDriver* driver, Game& game, int bob,
                                    const TProjector& project, int screenWidth, int screenHeight) {
    if (!driver)
        return;
    if (game.m_entityManager)
        game.m_objectiveArrows.Follow(*game.m_entityManager);
    const bool large = screenWidth > LARGE_SCREEN || screenHeight > LARGE_SCREEN;
    if (m_atlas)
        quarn::video::C2DDriver::set2DTexture(driver, m_atlas, true);
    const vector2df centre(float(screenWidth / 2), float(screenHeight / 2));
    const quarn::video::SColor white[4] = {
        quarn::video::SColor(255, 255, 255, 255), quarn::video::SColor(255, 255, 255, 255),
        quarn::video::SColor(255, 255, 255, 255), quarn::video::SColor(255, 255, 255, 255)};
    // Destinations are relative to the arrow's anchor and have negative coordinates, so the clip
    // extends to the negative side too.
    const rect<int> clip(-screenWidth, -screenHeight, screenWidth, screenHeight);
    for (const SObjectiveArrow& arrow : game.m_objectiveArrows.GetArrows()) {
        int x = 0, y = 0;
        if (!project(arrow.position, x, y))
            continue;
        const vector2df s{float(x), float(y)};
        const vector2df at = Place(centre, s, large);
        // The unturned cell stands above its anchor. A marker straight below the centre has angle
        // 270, and the added 90 makes a full turn, leaving the cell upright with its anchor end
        // toward the marker.
        const float turn = (Angle(centre, s) + 90.f) * 3.14159265f / 180.f;
        quarn::core::quaternion q(0.f, 0.f, std::sin(turn * 0.5f), std::cos(turn * 0.5f));
        quarn::core::matrix4 m = q.getMatrix();
        m.setTranslation(quarn::core::vector3df(at.X, at.Y, 0.f));
        driver->setTransform(quarn::video::ETS_WORLD, m);
        driver->draw2DRectangle(Destination(bob, large), Cell(arrow.kind, large), white, &clip);
    }
    // The world transform is shared driver state; without the reset, later drawing would inherit
    // the last arrow's turn and position.
    driver->setTransform(quarn::video::ETS_WORLD, quarn::core::IdentityMatrix);
}
