#pragma once

#include "Gamestates/Level/CAbsentFrameLayers.h"
#include "Gamestates/Level/CLevelGround.h"
#include "Gamestates/Level/CLevelModels.h"
#include "Gamestates/Level/CLevelScene.h"
#include "Gamestates/Level/CLevelSceneHooks.h"

#include "quarn/core/rect.h"
#include "quarn/core/vector3d.h"

class CHaldenSceneManager;
class CLevel;
class ILevelFrameLayers;

namespace quarn {
namespace scene {
class ICameraSceneNode;
}
namespace video {
class IVideoDriver;
}
} // namespace quarn

// One frame of the current level on screen (the running match, or the menus'
// background level): the 3D scene through the game scene manager, then,
// except on the menu level, the 2D layers in a fixed order:
//   scene update (and the menu displays' on the menu level), drawAll, the
//   refraction pass (dropped: no post-effect chain is ever attached, so the
//   flag is false); on the menu level or with "RENDER_INTERFACE" off the
//   frame ends; the cursor's buttons, beginScene2D; objective arrows, unit
//   bars, selection markers; script timer; event text; top band, screen
//   fade; heads-up display; bottom band; level message, message queue;
//   achievement notice, toast; script frames, script animation, script
//   message box; minimap pings; multiplayer messages (multiplayer only);
//   endScene2D.
// Nothing at all is drawn before the level's first logic tick, or with the
// "LEVEL_RENDER" switch off. The bands and the fade are the frame's own;
// every other 2D layer is ILevelFrameLayers'. The scene's in-world
// overlays (the patrol line, the debug grid) come from CLevelSceneHooks,
// installed for the frame's drawAll; the level's sky from CLevelScene and
// the entities' models from CLevelModels, under the global root and shown
// for the frame's update and drawAll only.
// Main thread.
class CLevelRenderFrame {
public:
    // What a frame reads outside the level; FromProgram fills it from the
    // running program.
    struct SContext {
        CHaldenSceneManager* scene = nullptr;
        quarn::video::IVideoDriver* driver = nullptr;
        int screenWidth = 1024;
        int screenHeight = 600;
        float frameTimeMs = 0.f;
        bool levelRender = true;     // "LEVEL_RENDER"
        bool renderInterface = true; // "RENDER_INTERFACE"
        float interfaceOpacity = 0.75f;
        // "CINEMATIC_BAND_HEIGHT", in 320ths of the screen height.
        float bandHeight = 20.f;
        bool multiplayer = false;
        bool scriptGameEnded = false;
    };
    // The cinematic bands, in ms: current moves toward target (the level's
    // interface update); start is current when the last change was asked.
    struct SBands {
        float current = 0.f;
        float target = 0.f;
        float start = 0.f;
        bool active = false;
    };

    // The program's scene manager, driver, screen, frame time and switches.
    static SContext FromProgram();

    // layers null: the absent ones (each logs once, draws nothing). Not owned.
    explicit CLevelRenderFrame(ILevelFrameLayers* layers = nullptr);

    void Render(CLevel& level, const SContext& context);

    void SetLayers(ILevelFrameLayers* layers) { m_layers = layers ? layers : &m_absent; }
    SBands& Bands() { return m_bands; }
    const SBands& Bands() const { return m_bands; }

    // The bands' height in pixels now (0 while closed).
    static float BandHeight(const SBands& bands, int screenHeight, float bandHeight);
    // The heads-up display's alpha: 255 x opacity, falling to 0 as the bands
    // open.
    static int CinematicAlpha(const SBands& bands, int screenHeight, float bandHeight, float opacity);
    // The screen fade's black alpha (0 = nothing drawn) for remaining r,
    // duration d and mode (1 in, 2 out). A finished fade-out stays black,
    // also for a zero duration.
    static int FadeAlpha(int remaining, int duration, int mode);

    // A world point in screen pixels through the camera's matrices and the
    // viewport; false (-1, -1) without a camera. Points behind the camera
    // are not refused.
    static bool ProjectToScreen(const quarn::scene::ICameraSceneNode* camera, const quarn::core::rect<int>& viewport,
                                const quarn::core::vector3df& point, int& x, int& y);
    // The same through the scene's active camera and the driver's viewport.
    static bool GetScreenCoordinatesFrom3DPosition(const CHaldenSceneManager* scene,
                                                   const quarn::video::IVideoDriver* driver,
                                                   const quarn::core::vector3df& point, int& x, int& y);

private:
    void drawScene(CLevel& level, const SContext& context);
    void drawLayers(CLevel& level, const SContext& context);
    void fill(const SContext& context, int alpha, const quarn::core::rect<int>& area);

public:
    // The entities' model nodes this frame draws.
    const CLevelModels& GetModels() const { return m_models; }
    // The level's own scenery (its sky) this frame draws.
    const CLevelScene& GetScenery() const { return m_scenery; }
    // The ground's nodes this frame draws.
    const CLevelGround& GetGround() const { return m_ground; }

private:

    CAbsentFrameLayers m_absent;
    ILevelFrameLayers* m_layers;
    // Installed on the scene manager for the frame's drawAll.
    CLevelSceneHooks m_hooks;
    CLevelScene m_scenery;
    CLevelModels m_models;
    CLevelGround m_ground;
    SBands m_bands;
};
