#pragma once

#include "Quarn/SceneManager/IGameSceneHooks.h"

#include "quarn/core/line3d.h"

#include <functional>
#include <vector>

class CLevel;
class Game;

namespace quarn {
namespace scene {
class CSceneManager;
}
} // namespace quarn

// The level's side of the game scene manager's frame: after the lists, the
// patrol line of the first selected unit (the local player's, while it
// patrols: one red line from the patrol point to its start, 20 above the
// ground) and, with the "HAVE_GRID" debug switch, white crosses on the
// selection and the tile grid the camera sees (blue free, red taken).
// The camera set-up's terrain window belongs to the local player's
// controller, which is not built yet: that hook says so once and does
// nothing. Reads the current match and level; draws nothing without a
// match. Main thread.
class CLevelSceneHooks : public IGameSceneHooks {
public:
    enum { PATROL_LINE_LIFT = 20, CROSS_HALF = 60, GRID_LIFT = 10 };

    explicit CLevelSceneHooks(quarn::scene::CSceneManager* scene = nullptr) : m_scene(scene) {}
    // The scene whose root transform the debug grid draws in.
    void SetScene(quarn::scene::CSceneManager* scene) { m_scene = scene; }

    void OnCameraSetUp() override;
    void DrawFrameOverlays(quarn::video::IVideoDriver& driver) override;

    // With the "HAVE_GRID" switch by default; tests set it.
    void SetGridShown(bool shown) { m_gridForced = shown ? 1 : 0; }

    static void DrawPatrolLine(Game& game, quarn::video::IVideoDriver& driver);
    // The rally lines of the selected buildings (the world markers'), drawn
    // opaque green after the patrol line; none without a source.
    typedef std::function<const std::vector<quarn::core::line3df>*()> TRallyLines;
    static void SetRallyLineSource(TRallyLines source);
    static void DrawRallyLines(quarn::video::IVideoDriver& driver);
    // The tiles x0 <= x < x1, y0 <= y < y1 (cut to the grid).
    void DrawDebugGrid(Game& game, int x0, int y0, int x1, int y1, quarn::video::IVideoDriver& driver) const;

private:
    bool gridShown() const;

    quarn::scene::CSceneManager* m_scene;
    int m_gridForced = -1;
    bool m_windowReported = false;
};
