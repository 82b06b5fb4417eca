#pragma once

#include "Quarn/SceneNodes/SGroundView.h"

#include <functional>

class CFogOfWarSceneNode;
class CLevel;
class CPlaceBuildingNode;
class CTiledTerrainSceneNode;
class Game;

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The level's ground in its scene: the tiled terrain built from the terrain
// block the level loaded, and, except on the menu backdrop, the fog of war
// and the building placement grid over it (the ending level keeps the
// terrain and the fog out of its scene). The nodes are built once per
// loaded block (a new level's block is told from the last one by its load
// id, never by its address) and for the driver they were built with; each
// frame Sync fills the view they read (the match's terrain and fog, the
// camera's tile window, the debug switches) and shows them under the parent
// until Hide, as the level's models do, so that two frames of one level
// never draw its ground twice. Main thread.
class CLevelGround {
public:
    CLevelGround();
    CLevelGround(const CLevelGround&) = delete;
    CLevelGround& operator=(const CLevelGround&) = delete;
    ~CLevelGround();

    // Nothing without a parent or a driver; drops the nodes when the level
    // has no terrain block.
    void Sync(const CLevel& level, const Game* game, quarn::scene::ISceneNode* parent,
              quarn::video::IVideoDriver* driver);
    // Hides the ground until the next Sync.
    void Hide();
    // Takes the ground out of the scene.
    void Detach();
    void Clear();

    CTiledTerrainSceneNode* GetTerrain() const { return m_terrain; }
    CFogOfWarSceneNode* GetFog() const { return m_fog; }
    CPlaceBuildingNode* GetPlacementGrid() const { return m_placement; }
    const SGroundView& GetView() const { return m_view; }
    // The load id of the block the nodes were built from (0: none).
    unsigned GetLoadId() const { return m_loadId; }
    // What the command cursor would set while placing a building.
    SGroundView::SPlacement& EditPlacement() { return m_view.placement; }
    // Fills the placement each Sync, before the grid regenerates (the
    // program's command cursor); unset, the placement stays as edited.
    typedef std::function<void(SGroundView::SPlacement&)> TPlacementSource;
    static void SetPlacementSource(TPlacementSource source);

private:
    void build(const CLevel& level, quarn::video::IVideoDriver* driver);
    void fillView(const CLevel& level, const Game* game);

    quarn::scene::ISceneNode* m_group;
    CTiledTerrainSceneNode* m_terrain = nullptr;
    CFogOfWarSceneNode* m_fog = nullptr;
    CPlaceBuildingNode* m_placement = nullptr;
    SGroundView m_view;
    unsigned m_loadId = 0;
    quarn::video::IVideoDriver* m_driver = nullptr;
};
