/*
 * Keeps one set of ground nodes for the loaded terrain block and refreshes the view they share
 * each frame. Sync drives it all: it rebuilds the nodes when the load id or driver changes, fills
 * m_view, lets the placement source edit it, regenerates the placement grid and finally shows the
 * group under the parent. The nodes hold a pointer to m_view, so they see new values without being
 * handed them again. Hide only switches the group off, while Clear forces a rebuild on the next
 * Sync.
 */
#include "Gamestates/Level/CLevelGround.h"

#include "Application/Settings/CDebugSettings.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "Quarn/SceneNodes/CFogOfWarSceneNode.h"
#include "Quarn/SceneNodes/CPlaceBuildingNode.h"
#include "Quarn/SceneNodes/CTiledTerrainSceneNode.h"

#include "quarn/scene/CEmptySceneNode.h"

#include <algorithm>

namespace {

// What the level loader hands the fog and placement nodes.
const unsigned GRID_SPACING = 120;
// With GRID_SPACING at 120, 128 cells span 15360 along a side, and the 6 placement cells below
// span 720.
const unsigned FOG_CELLS = 128;
const unsigned PLACEMENT_CELLS = 6;
const int TILE_MARGIN = 5;

} // namespace

CLevelGround::CLevelGround() : m_group(new quarn::scene::CEmptySceneNode(-1)) {}

// Clear still uses the group, so the group's own reference is dropped last.
CLevelGround::~CLevelGround() {
    Detach();
    Clear();
    m_group->drop();
}

void CLevelGround::Clear() {
    // This ends the group's hold on its children; the loop then drops the references kept since
    // new. Both are needed, and on the ending level the terrain and fog are held by these pointers
    // alone.
    m_group->removeAll();
    for (quarn::scene::ISceneNode* node : {static_cast<quarn::scene::ISceneNode*>(m_terrain),
                                           static_cast<quarn::scene::ISceneNode*>(m_fog),
                                           static_cast<quarn::scene::ISceneNode*>(m_placement)})
        if (node)
            node->drop();
    m_terrain = nullptr;
    m_fog = nullptr;
    m_placement = nullptr;
    m_loadId = 0;
    // Sync never gets past its checks with a null driver, so a null here always differs from the
    // one it is given and makes it build again.
    m_driver = nullptr;
}

void CLevelGround::Hide() { m_group->setVisible(false); }

void CLevelGround::Detach() {
    if (m_group->getParent())
        m_group->remove();
}

void CLevelGround::build(const CLevel& level, quarn::video::IVideoDriver* driver) {
    Clear();
    const SLevelLayout& layout = level.GetLayout();
    m_driver = driver;
    // Stored before Init is tried, so terrain that fails to initialise is not built again each
    // frame; its node stays, without loaded resources.
    m_loadId = layout.terrain->GetLoadId();
    m_terrain = new CTiledTerrainSceneNode(driver, -1);
    m_terrain->SetView(&m_view);
    if (m_terrain->Init(*layout.terrain, layout.terrainSizes))
        m_terrain->LoadResources();
    // The ending level shows neither its ground nor fog, only its scene.
    const bool shown = !level.IsEndLevel();
    if (shown)
        m_group->addChild(m_terrain);
    // On the menu backdrop m_fog and m_placement stay null, which is why fillView and Sync test
    // them.
    if (level.IsMenuLevel())
        return;
    m_fog = new CFogOfWarSceneNode(driver, -1);
    m_fog->SetView(&m_view);
    m_fog->Init(GRID_SPACING, GRID_SPACING, FOG_CELLS, FOG_CELLS, quarn::video::SColor(0, 0, 0, 0));
    if (shown)
        m_group->addChild(m_fog);
    m_placement = new CPlaceBuildingNode(driver, -1);
    m_placement->SetView(&m_view);
    m_placement->Init(GRID_SPACING, GRID_SPACING, PLACEMENT_CELLS, PLACEMENT_CELLS, quarn::video::SColor(0, 0, 0, 0));
    m_group->addChild(m_placement);
}

// Needs a level with a terrain block, which Sync has checked. It leaves m_view.placement alone, so
// values set through EditPlacement last from frame to frame.
void CLevelGround::fillView(const CLevel& level, const Game* game) {
    const SLevelLayout& layout = level.GetLayout();
    m_view.terrain = game ? game->m_terrain : nullptr;
    std::copy(layout.terrainSizes, layout.terrainSizes + 4, m_view.terrainSizes);
    if (level.HasTerrainLimits()) {
        level.GetTerrainLimitsInTiles(m_view.view[0], m_view.view[1], m_view.view[2], m_view.view[3]);
    } else {
        // No camera has looked yet: the whole grid.
        m_view.view[0] = m_view.view[1] = 0;
        // The match's terrain is preferred, with the loaded block as fallback when there is no
        // match. A grid of 96 by 80 gives the window 0, 0, 96, 80.
        m_view.view[2] = m_view.terrain ? m_view.terrain->GetWidth() : layout.terrain->GetWidth();
        m_view.view[3] = m_view.terrain ? m_view.terrain->GetHeight() : layout.terrain->GetHeight();
    }
    m_view.marginX = m_view.marginY = TILE_MARGIN;
    m_view.fogOfWar = game ? game->m_fogOfWar : false;
    m_view.fogSlot = 0;
    const CDebugSettings* debug = CDebugSettings::instance();
    // Without debug settings terrain and fog are both drawn. HAVE_FOW is separate from FOW_RENDER:
    // it hides the fog node itself.
    m_view.renderTerrain = !debug || debug->TERRAIN_RENDER;
    m_view.renderFog = !debug || debug->FOW_RENDER;
    if (m_fog)
        m_fog->setVisible(!debug || debug->HAVE_FOW);
}

namespace {
// One source serves all CLevelGround objects. As a function-local static it is constructed on
// first use, so it can be set at any point of start-up.
CLevelGround::TPlacementSource& PlacementSource() {
    static CLevelGround::TPlacementSource source;
    return source;
}
} // namespace

void CLevelGround::SetPlacementSource(TPlacementSource source) { PlacementSource() = std::move(source); }

void CLevelGround::Sync(const CLevel& level, const Game* game, quarn::scene::ISceneNode* parent,
                        quarn::video::IVideoDriver* driver) {
    if (!parent || !driver)
        return;
    const SLevelLayout& layout = level.GetLayout();
    if (!layout.terrain) {
        // Detached as well as cleared, so that no empty group stays behind in the scene.
        Detach();
        Clear();
        return;
    }
    if (layout.terrain->GetLoadId() != m_loadId || driver != m_driver)
        build(level, driver);
    fillView(level, game);
    // The cursor's update: shown and rebuilt while a building is placed.
    if (PlacementSource())
        PlacementSource()(m_view.placement);
    // Runs after the source has written the placement, or the grid would follow the previous
    // frame's values.
    if (m_placement)
        m_placement->RegenerateGrid(false);
    // The group is moved only when the parent changes; in other frames it is merely made visible
    // again.
    if (m_group->getParent() != parent) {
        Detach();
        parent->addChild(m_group);
    }
    m_group->setVisible(true);
}
