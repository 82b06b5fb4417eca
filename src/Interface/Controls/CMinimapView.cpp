/*
 * Paints a match's state into a CPU image and puts it on the screen through two textures used in
 * turn. BuildPicture and OutlineOf are static and keep nothing between calls; their results are
 * handed to Draw. Draw uploads first, which flips m_current, and only then asks Shown for the
 * texture to display. The same layout has to be used throughout, as its corner and size place both
 * the picture and the outline.
 */
#include "Interface/Controls/CMinimapView.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Grid/FogOfWar.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/texture/CTextureManager.h"

#include <algorithm>
#include <cstring>
#include <string>

using quarn::core::vector2di;
using quarn::core::vector3df;

namespace {

int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The dot's pixel, relative to the minimap's corner, of a ground position.
vector2di dotPixel(const SMinimapLayout& layout, const TerrainGrid& terrain, float x, float y) {
    int tx = 0, ty = 0;
    terrain.GetCoordFromPos(x, y, tx, ty);
    const vector2di p = layout.TileToPixel(tx, ty);
    // TileToPixel adds the minimap's screen corner, while Dot counts from the image's own corner.
    return vector2di(p.X - layout.x0, p.Y - layout.y0);
}

} // namespace

// Defined here and not in the header, which only declares ITexture: the intrusive pointers need
// the full type to release their textures.
CMinimapView::CMinimapView() = default;
CMinimapView::~CMinimapView() = default;

void CMinimapView::BuildPicture(CMinimapImage& image, const SMinimapLayout& layout, const Game& game,
                                const CLevel* level, bool largeScreen, float scale) {
    if (image.Width() != layout.width || image.Height() != layout.height)
        image.Resize(layout.width, layout.height);
    // Cleared before the first return, so a match without terrain gives a transparent picture and
    // not the last frame's.
    image.Clear();
    const Terrain* terrain = game.m_terrain;
    if (!terrain)
        return;
    const FogOfWar& fog = terrain->GetFog();
    if (game.m_fogOfWar && fog.IsMinimapReady()) {
        // Unexplored goes first: where both masks cover a pixel, set 0 is painted second and
        // replaces it.
        image.FillFog(fog.GetUnexploredTree(), 1);
        image.FillFog(fog.GetFoggedTree(), 0);
    }
    if (!game.m_entityManager)
        return;
    const GamePlayer* local = game.GetMainPlayer();
    const int marginX = terrain->GetMarginX(), marginY = terrain->GetMarginY();
    // Resources get their own pass before the units, so that unit dots cover them. They are drawn
    // without a visibility test.
    for (const ManagedPtr<Entity>& handle : game.m_entityManager->GetEntities()) {
        const Entity* entity = handle.get();
        if (!entity || !entity->IsResource())
            continue;
        const vector2di p = dotPixel(layout, *terrain, entity->m_position.X, entity->m_position.Y);
        image.Dot(p.X, p.Y, RESOURCE_HALF, CMinimapImage::colorResource);
    }
    for (const ManagedPtr<Entity>& handle : game.m_entityManager->GetEntities()) {
        const Entity* entity = handle.get();
        if (!entity || entity->IsResource() || entity->IsObjective() || entity->IsAttackableProps())
            continue;
        SMinimapEntity seen;
        seen.kind = SMinimapEntity::KIND_UNIT;
        const GamePlayer* owner = game.GetPlayerById(entity->m_playerId, false);
        // The own id is tested first. Allies also end as OWNER_NEUTRAL here; ownerAlliesLocal is
        // what later turns their dot to colorAlly. Without a main player no owner counts as an
        // enemy.
        if (entity->m_playerId == game.m_mainPlayerId)
            seen.owner = SMinimapEntity::OWNER_LOCAL;
        else if (local && local->IsPlayerEnemy(entity->m_playerId))
            seen.owner = SMinimapEntity::OWNER_ENEMY;
        else
            seen.owner = SMinimapEntity::OWNER_NEUTRAL;
        // This asks for the owner's view of the local player, whereas the enemy test above asks
        // for the local player's view of the owner. An owner that is not found counts as no ally.
        seen.ownerAlliesLocal = owner && owner->IsPlayerAllied(game.m_mainPlayerId);
        seen.visible = entity->m_visible != 0;
        seen.stealth = entity->m_stealthed != 0;
        int tx = 0, ty = 0;
        terrain->GetCoordFromPos(entity->m_position.X, entity->m_position.Y, tx, ty);
        // With a width of 100 and a margin of 8, tx from 8 to 91 passes.
        seen.inPlayableArea = tx >= marginX && tx < terrain->GetWidth() - marginX && ty >= marginY &&
                              ty < terrain->GetHeight() - marginY;
        SMinimapColor color;
        if (!CMinimapImage::DotColorOf(seen, color))
            continue;
        const vector2di p = layout.TileToPixel(tx, ty);
        image.Dot(p.X - layout.x0, p.Y - layout.y0, CMinimapImage::DotHalfSize(entity->m_radius, scale, largeScreen),
                  color);
    }
    if (!level)
        return;
    // Painted last, so remembered objects lie over the other dots. No owner is looked up: they all
    // take the enemy colour.
    for (const SFrozenObject* frozen : level->GetFrozenObjects()) {
        if (!frozen || !frozen->object)
            continue;
        const vector3df& at = frozen->object->GetPosition();
        const vector2di p = dotPixel(layout, *terrain, at.X, at.Y);
        image.Dot(p.X, p.Y, FROZEN_HALF, CMinimapImage::colorEnemy);
    }
}

CMinimapView::SOutline CMinimapView::OutlineOf(const SMinimapLayout& layout, const TerrainGrid& terrain,
                                               const vector3df* corners) {
    SOutline outline;
    if (!corners)
        return outline;
    // For a 200-pixel square at (0, 0), a corner at x = 250 is first clamped to 199 and then moved
    // to 195. Corners end up within x 2 to 195 and y 3 to 192.
    const int maxU = std::max(0, layout.width - 1);
    const int maxV = std::max(0, layout.height - 1);
    for (int i = 0; i < 4; ++i) {
        int tx = 0, ty = 0;
        terrain.GetCoordFromPos(corners[i].X, corners[i].Y, tx, ty);
        const vector2di p = layout.TileToPixel(tx, ty);
        const int dx = std::min(std::max(0, p.X - layout.x0), maxU);
        const int dy = std::min(std::max(0, p.Y - layout.y0), maxV);
        int x = layout.x0 + dx, y = layout.y0 + dy;
        // Kept off the minimap's frame.
        if (y > layout.y0 + layout.height - 8)
            y = layout.y0 + layout.height - 8;
        else if (y <= layout.y0 + 2)
            y = layout.y0 + 3;
        const int right = layout.x0 + layout.width;
        if (x >= right - 4)
            x = right - 5;
        else if (x < right - layout.width + 2)
            x = right - layout.width + 2;
        outline.corners[i] = vector2di(x, y);
    }
    outline.valid = true;
    return outline;
}

bool CMinimapView::upload(quarn::video::IVideoDriver* driver, const CMinimapImage& image) {
    // Flipped even if the upload then fails. m_current starts at 1, so the first frame fills
    // texture 0 and Shown has no texture yet.
    m_current ^= 1;
    boost::intrusive_ptr<quarn::video::ITexture>& texture = m_textures[m_current];
    if (!texture) {
        quarn::video::CTextureManager* textures = driver->getTextureManager();
        if (!textures)
            return false;
        const std::string name = std::string(TEXTURE_NAME) + char('0' + m_current);
        // The image's bytes are red, green, blue, alpha: uploaded as they
        // stand, a format every GL ES 2 driver takes.
        texture = textures->addTexture(
            quarn::core::dimension2di(powerOfTwoAtLeast(image.Width()), powerOfTwoAtLeast(image.Height())),
            name.c_str(), quarn::video::EPF_R8G8B8A8, true);
        if (!texture)
            return false;
    }
    uint8_t* pixels = static_cast<uint8_t*>(texture->lock());
    if (!pixels)
        return false;
    const size_t pitch = texture->getPitch();
    // Rows are copied one by one because the texture can be wider than the image: 200 pixels take
    // 800 bytes, while a 256-pixel row has 1024.
    const size_t rowBytes = size_t(image.Width()) * 4u;
    // A texture keeps the size it was made with. Rows beyond its height are dropped, and nothing
    // is copied when a row is longer than the pitch, so memcpy does not run past a row.
    const int rows = std::min<int>(image.Height(), int(texture->getHeight()));
    if (rowBytes <= pitch)
        for (int y = 0; y < rows; ++y)
            std::memcpy(pixels + size_t(y) * pitch, image.Pixels() + size_t(y) * size_t(image.Width()), rowBytes);
    texture->unlock();
    return true;
}

void CMinimapView::Draw(quarn::video::IVideoDriver* driver, const CMinimapImage& image, const SMinimapLayout& layout,
                        float slide, int alpha, const SOutline& outline) {
    if (!driver || image.Width() <= 0 || image.Height() <= 0)
        return;
    if (!upload(driver, image)) {
        if (!m_warned)
            CGameLog::warning("minimap: no texture of %d x %d pixels, the minimap is not drawn", image.Width(),
                              image.Height());
        m_warned = true;
        return;
    }
    const boost::intrusive_ptr<quarn::video::ITexture>& shown = Shown();
    const int a = std::min(255, std::max(0, alpha));
    const quarn::video::SColor tint(255, 255, 255, a);
    if (shown) {
        const quarn::video::SColor colors[4] = {tint, tint, tint, tint};
        const int x1 = layout.x0 + layout.width;
        // The top-right corner stays fixed: at slide 0.5 a 200 x 200 minimap whose right edge is
        // at 1200 spans x 1100 to 1200 and the upper 100 pixels.
        const quarn::core::rect<int> destination(x1 - int(float(layout.width) * slide), layout.y0, x1,
                                                 layout.y0 + int(float(layout.height) * slide));
        // Only the layout's part of the power-of-two texture is taken; the padding beyond it holds
        // no picture.
        const quarn::core::rect<int> source(0, 0, layout.width, layout.height);
        quarn::video::C2DDriver::draw2DImage(driver, shown, destination, source, nullptr, colors, true);
    }
    // The camera's outline only while the minimap stands still, fully shown.
    if (!outline.valid || slide < 1.f)
        return;
    quarn::video::C2DDriver::set2DTexture(driver, boost::intrusive_ptr<quarn::video::ITexture>(), true);
    // The corners come as two pairs and not in ring order, so joining them 0-1-2-3 would cross the
    // shape.
    static const int lines[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (const auto& line : lines)
        quarn::video::C2DDriver::draw2DLine(driver, outline.corners[line[0]], outline.corners[line[1]], tint);
}
