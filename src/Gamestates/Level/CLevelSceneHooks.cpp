/*
 * Draws the level's line overlays on top of the scene when the scene manager calls back during its
 * frame. DrawFrameOverlays takes the current match, draws the patrol line and the rally lines, and
 * adds the debug grid only when it is switched on. The lines rely on driver state: the first two
 * use whatever material and transform are current, while the grid sets its own, so it comes last
 * and cannot affect them within the same call.
 */
#include "Gamestates/Level/CLevelSceneHooks.h"

#include "Application/Log/CGameLog.h"
#include "Application/Settings/CDebugSettings.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

using quarn::core::vector3df;
using quarn::video::SColor;

namespace {
namespace levelSceneHooks {

const float TileSize = 200.f;

// Folds a missing selection manager, a missing selection and an empty one into null, so a caller
// that gets a list may read its first id.
const EntityList* currentSelection(const Game& game) {
    const EntityList* selection = game.m_selection ? game.m_selection->GetCurrentSelection() : nullptr;
    return selection && !selection->IsEmpty() ? selection : nullptr;
}

} // namespace levelSceneHooks
} // namespace

void CLevelSceneHooks::OnCameraSetUp() {
    if (m_windowReported)
        return;
    m_windowReported = true;
    CGameLog::log("The local player's terrain window is not built yet: the camera set-up leaves it as it is");
}

void CLevelSceneHooks::DrawFrameOverlays(quarn::video::IVideoDriver& driver) {
    Game* game = Game::s_game;
    if (!game)
        return;
    DrawPatrolLine(*game, driver);
    DrawRallyLines(driver);
    if (!gridShown())
        return;
    // Without a level the range stays empty: no tile is drawn, but the crosses on the selection
    // still are.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (const CLevel* level = CLevel::m_instance)
        level->GetTerrainLimitsInTiles(x0, y0, x1, y1);
    DrawDebugGrid(*game, x0, y0, x1, y1, driver);
}

bool CLevelSceneHooks::gridShown() const {
    // A negative value means nothing was forced and the debug switch decides; 0 or 1 overrides the
    // switch either way.
    if (m_gridForced >= 0)
        return m_gridForced == 1;
    const CDebugSettings* debug = CDebugSettings::instance();
    return debug && debug->HAVE_GRID;
}

namespace {
CLevelSceneHooks::TRallyLines& rallyLineSource() {
    // One source shared by every hooks object. Being local to the function, it is constructed on
    // first use, so it can be set at any point of program start-up.
    static CLevelSceneHooks::TRallyLines s_source;
    return s_source;
}
} // namespace

void CLevelSceneHooks::SetRallyLineSource(TRallyLines source) { rallyLineSource() = std::move(source); }

void CLevelSceneHooks::DrawRallyLines(quarn::video::IVideoDriver& driver) {
    // Two things may be missing: the source itself, tested before the call because calling an
    // empty std::function throws, and the list it returns. It is asked again on each draw and the
    // pointer is not kept.
    const std::vector<quarn::core::line3df>* lines = rallyLineSource() ? rallyLineSource()() : nullptr;
    for (size_t i = 0; lines && i < lines->size(); ++i)
        driver.draw3DLine((*lines)[i].start, (*lines)[i].end, SColor(0, 255, 0, 255));
}

void CLevelSceneHooks::DrawPatrolLine(Game& game, quarn::video::IVideoDriver& driver) {
    const EntityList* selection = levelSceneHooks::currentSelection(game);
    if (!selection || !game.m_entityManager || !game.m_terrain)
        return;
    // Only the first selected unit counts. Its id may no longer resolve to an entity, and another
    // player's unit shows no line.
    const ManagedPtr<Entity> first = game.m_entityManager->FindEntity(selection->GetIds()[0]);
    if (!first || first->m_playerId != game.m_mainPlayerId)
        return;
    const ActionPatrol* patrol = dynamic_cast<const ActionPatrol*>(first->FindActionByType(ACTION_PATROL));
    if (!patrol)
        return;
    const quarn::core::vector2df& to = patrol->GetFarEnd();
    const quarn::core::vector2df& from = patrol->GetHomeEnd();
    // No material or transform of its own: it draws with the frame's last.
    driver.draw3DLine(vector3df(to.X, to.Y, game.m_terrain->GetGroundUnitZ(to.X, to.Y) + PATROL_LINE_LIFT),
                      vector3df(from.X, from.Y, game.m_terrain->GetGroundUnitZ(from.X, from.Y) + PATROL_LINE_LIFT),
                      SColor(255, 0, 0, 255));
}

void CLevelSceneHooks::DrawDebugGrid(Game& game, int x0, int y0, int x1, int y1,
                                     quarn::video::IVideoDriver& driver) const {
    // Tile corners and entity positions are given in the root node's space, so its transform
    // becomes the world transform; without a scene the driver's current one stays.
    if (m_scene)
        driver.setTransform(quarn::video::ETS_WORLD, m_scene->getRootSceneNode()->getAbsoluteTransformation());
    if (quarn::video::CMaterialRendererManager* manager = driver.getMaterialRendererManager()) {
        // An unlit, untextured material, so that lighting and the last texture bound do not alter
        // the line colours.
        const boost::intrusive_ptr<quarn::video::CMaterial> material =
            manager->getMaterialInstance(manager->createMaterialRenderer(quarn::video::EMT_UNLIT_NON_TEXTURED));
        driver.setMaterial(material, material ? material->getTechnique() : quarn::video::IVideoDriver::NO_TECHNIQUE);
    }
    if (const EntityList* selection = levelSceneHooks::currentSelection(game)) {
        for (int id : selection->GetIds()) {
            const ManagedPtr<Entity> entity = game.m_entityManager ? game.m_entityManager->FindEntity(id) : ManagedPtr<Entity>();
            if (!entity)
                continue;
            const vector3df& p = entity->m_position;
            const SColor white(255, 255, 255, 255);
            // Two lines through the entity's position, along X and along Y, each 120 units long
            // and level at its height.
            driver.draw3DLine(vector3df(p.X - CROSS_HALF, p.Y, p.Z), vector3df(p.X + CROSS_HALF, p.Y, p.Z), white);
            driver.draw3DLine(vector3df(p.X, p.Y - CROSS_HALF, p.Z), vector3df(p.X, p.Y + CROSS_HALF, p.Z), white);
        }
    }
    Terrain* terrain = game.m_terrain;
    if (!terrain)
        return;
    // The edges reach one corner past the tile: keep them on the grid.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    // The upper bounds are exclusive: with a width of 64 the last tile is 63, and the highest
    // corner asked for is 64.
    x1 = x1 > terrain->GetWidth() ? terrain->GetWidth() : x1;
    y1 = y1 > terrain->GetHeight() ? terrain->GetHeight() : y1;
    const float ox = terrain->GetBounds()[0];
    const float oy = terrain->GetBounds()[1];
    const float size = levelSceneHooks::TileSize;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const SColor colour = terrain->CheckTileEmptyFromCoord(x, y) ? SColor(0, 0, 255, 255) : SColor(255, 0, 0, 255);
            // The tile's low corner in world units: with an origin of 0, tile 3 starts at 600 and
            // its edge ends at 800.
            const float ax = ox + size * float(x), ay = oy + size * float(y);
            driver.draw3DLine(vector3df(ax, ay, terrain->heightFromCoord(x, y) + GRID_LIFT),
                              vector3df(ax + size, ay, terrain->heightFromCoord(x + 1, y) + GRID_LIFT), colour);
            // Each tile draws just the two edges that leave its low corner; the other two belong
            // to the next tiles along X and Y, so shared edges are not drawn twice.
            driver.draw3DLine(vector3df(ax, ay, terrain->heightFromCoord(x, y)),
                              vector3df(ax, ay + size, terrain->heightFromCoord(x, y + 1)), colour);
        }
}
