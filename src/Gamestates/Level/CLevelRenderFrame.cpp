// The level's frame on screen. The order of the 2D layers is fixed (see the
// header) because later layers must cover earlier ones: the fade covers the
// world's markers but not the interface, the bottom band covers the
// interface, messages and the toast cover both bands.
#include "Gamestates/Level/CLevelRenderFrame.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Settings/CDebugSettings.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cmath>

using quarn::core::rect;
using quarn::core::vector3df;

namespace {
namespace levelFrame {

enum { FADE_IN = 1, FADE_OUT = 2 };

} // namespace levelFrame
} // namespace

// Only what the program globals supply is filled in: multiplayer and scriptGameEnded keep their
// false defaults unless the caller sets them. Without an Application the driver is null and the
// frame time 0, so Render stops after the 3D scene.
CLevelRenderFrame::SContext CLevelRenderFrame::FromProgram() {
    SContext context;
    // Null when the global manager is absent or of another type; drawScene then returns at once.
    context.scene = dynamic_cast<CHaldenSceneManager*>(g_sceneManager);
    Application* app = Application::GetInstance();
    context.driver = app ? app->GetVideoDriver() : nullptr;
    context.screenWidth = SCR_W;
    context.screenHeight = SCR_H;
    context.frameTimeMs = app ? float(app->GetFrameTime()) : 0.f;
    if (const CDebugSettings* debug = CDebugSettings::instance()) {
        context.levelRender = debug->LEVEL_RENDER;
        context.renderInterface = debug->RENDER_INTERFACE;
    }
    if (const CGameSettings* settings = app ? app->GetSettings() : nullptr)
        context.interfaceOpacity = settings->m_interfaceOpacity;
    context.bandHeight = CLevel::consts[0];
    return context;
}

// Null is replaced by m_absent here and in SetLayers, so m_layers is never null and drawLayers
// calls it without a check.
CLevelRenderFrame::CLevelRenderFrame(ILevelFrameLayers* layers) : m_layers(layers ? layers : &m_absent) {}

void CLevelRenderFrame::Render(CLevel& level, const SContext& context) {
    if (!context.levelRender || !level.HasTickRun())
        return;
    drawScene(level, context);
    if (level.IsMenuLevel() || !context.renderInterface || !context.driver)
        return;
    drawLayers(level, context);
}

void CLevelRenderFrame::drawScene(CLevel& level, const SContext& context) {
    CHaldenSceneManager* scene = context.scene;
    if (!scene)
        return;
    // The syncs come before the update and drawAll because the previous frame ended by hiding
    // these nodes: they must be shown again, under the global root, to take part in either.
    m_scenery.Sync(level, scene->GetGlobalRoot(), scene->getVideoDriver());
    if (Game::s_game)
        m_models.Sync(*Game::s_game, scene->GetGlobalRoot(), scene->getVideoDriver());
    m_ground.Sync(level, Game::s_game, scene->GetGlobalRoot(), scene->getVideoDriver());
    scene->update(context.frameTimeMs, false);
    if (level.IsMenuLevel())
        scene->UpdateMenuScene(int(context.frameTimeMs));
    // No post-effect chain is attached in this system: its hooks are
    // skipped and the refraction flag is false, so the refraction lists are
    // dropped.
    IGameSceneHooks* previous = scene->GetHooks();
    m_hooks.SetScene(scene);
    // m_hooks is a member of this object, so the former hooks go back as soon as drawAll returns;
    // the scene manager then holds no pointer to it between frames.
    scene->SetHooks(&m_hooks);
    scene->drawAll(nullptr);
    scene->SetHooks(previous);
    scene->drawAllRefraction(false);
    // Hiding keeps the nodes built for the next frame, while another frame object that draws the
    // same scene does not show them too.
    m_models.Hide();
    m_scenery.Hide();
    m_ground.Hide();
}

void CLevelRenderFrame::drawLayers(CLevel& level, const SContext& context) {
    const int w = context.screenWidth;
    const int h = context.screenHeight;
    // Cut to whole pixels: with 600 lines and a band height of 20, fully open bands are 37.5 high
    // and drawn 37. A band thinner than one pixel becomes 0 and is skipped at both edges.
    const int band = int(BandHeight(m_bands, h, context.bandHeight));
    m_layers->UpdateCursorButtons();
    context.driver->beginScene2D();
    m_layers->DrawObjectiveArrows();
    m_layers->DrawUnitBars();
    m_layers->DrawSelectionMarkers();
    m_layers->DrawScriptTimer();
    m_layers->DrawEventString(context.scriptGameEnded);
    if (m_bands.active && band != 0)
        fill(context, 255, rect<int>(0, 0, w, band));
    const int remaining = level.GetScreenFadeRemaining();
    // Drawing writes back to the level here: a fade-out that ran past its end is held at 0, which
    // FadeAlpha turns into full black. The remaining time is therefore read again below instead of
    // reusing the local.
    if (remaining < 0 && level.GetScreenFadeKind() == levelFrame::FADE_OUT)
        level.SetScreenFadeRemaining(0);
    const int fade = FadeAlpha(level.GetScreenFadeRemaining(), level.GetScreenFadeLength(), level.GetScreenFadeKind());
    if (fade > 0)
        fill(context, fade, rect<int>(0, 0, w, h));
    m_layers->DrawInterface(CinematicAlpha(m_bands, h, context.bandHeight, context.interfaceOpacity));
    if (m_bands.active && band != 0)
        fill(context, 255, rect<int>(0, h - band, w, h));
    m_layers->DrawLevelMessage();
    m_layers->DrawMessageQueue();
    m_layers->DrawAchievementNotice();
    m_layers->DrawAchievementToast();
    m_layers->DrawScriptFrames();
    m_layers->DrawScriptAnimation();
    m_layers->DrawScriptMessageBox();
    m_layers->DrawMinimapPings();
    if (context.multiplayer)
        m_layers->DrawMultiplayerMessages();
    context.driver->endScene2D();
}

void CLevelRenderFrame::fill(const SContext& context, int alpha, const rect<int>& area) {
    Application::FillRectangle(context.driver, quarn::video::SColor(0, 0, 0, quarn::u32(alpha)), area);
}

// The full height is scaled by how far the bands have moved: current over target while opening,
// current over start while closing. With a full height of 37.5, current 250 gives 9.375 both when
// opening to 1000 and when closing from 1000 to 0.
float CLevelRenderFrame::BandHeight(const SBands& bands, int screenHeight, float bandHeight) {
    const float full = float(screenHeight) * bandHeight / 320.f;
    const float c = bands.current;
    const float t = bands.target;
    const float s = bands.start;
    if (c < t && c != 0.f)
        return full * c / t;
    // Closing measures against start because the target is usually 0 and could not divide; a start
    // of 0 falls through to a height of 0.
    if (c > t && s != 0.f)
        return full * c / s;
    // Equal values mean the movement is over: non-zero is fully open, zero is closed.
    if (c == t && c != 0.f)
        return full;
    return 0.f;
}

int CLevelRenderFrame::CinematicAlpha(const SBands& bands, int screenHeight, float bandHeight, float opacity) {
    const float visible = 255.f * opacity;
    const float full = float(screenHeight) * bandHeight / 320.f;
    // Also keeps a zero full height away from the division below.
    if (!bands.active || full <= 0.f)
        return int(visible);
    const float open = BandHeight(bands, screenHeight, bandHeight) / full;
    // With opacity 0.75 the display starts at 191; half-open bands leave 95 and fully open ones 0.
    // The clamp keeps the alpha from going negative or above its normal value.
    const float alpha = visible * (1.f - std::fmin(std::fmax(open, 0.f), 1.f));
    return int(alpha);
}

// While time remains, a fade-in follows the remaining time and any other mode the elapsed time.
// With 250 of 1000 left, a fade-in gives 63 and a fade-out 191. Once finished, only a fade-out
// still returns black.
int CLevelRenderFrame::FadeAlpha(int remaining, int duration, int mode) {
    int alpha = 0;
    if (remaining >= 1 && duration >= 1) {
        // The wider type matters for the product with 255, which would overflow an int once the
        // value passes about 8.4 million.
        const long long value = mode == levelFrame::FADE_IN ? remaining : (long long)duration - remaining;
        alpha = int(value * 255 / duration);
    } else if (mode == levelFrame::FADE_OUT) {
        // Finished (or of no length): fully black. A zero duration would
        // divide by zero in the stored formula; its result is black too.
        const long long r = remaining < 0 ? 0 : remaining;
        alpha = duration >= 1 ? int(((long long)duration - r) * 255 / duration) : 255;
    }
    // Reached when more time remains than the whole duration: 1200 of 1000 gives 306 for a
    // fade-in, cut to 255, and -51 for a fade-out, cut to 0.
    return alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
}

bool CLevelRenderFrame::ProjectToScreen(const quarn::scene::ICameraSceneNode* camera, const rect<int>& viewport,
                                        const vector3df& p, int& x, int& y) {
    x = -1;
    y = -1;
    if (!camera)
        return false;
    const quarn::core::matrix4& projection = camera->getProjectionMatrix();
    const quarn::core::matrix4& view = camera->getViewMatrix();
    float m[16];
    // A matrix flagged as identity would not change the product, so the other one is copied and
    // the multiplication is skipped.
    if (view.getDefinitelyIdentityMatrix()) {
        for (int i = 0; i < 16; ++i)
            m[i] = projection[i];
    } else if (projection.getDefinitelyIdentityMatrix()) {
        for (int i = 0; i < 16; ++i)
            m[i] = view[i];
    } else {
        // Column-major: element (row r, column c) at r + 4c.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                // Projection times view, in that order, so that the point goes through the view
                // first.
                float sum = 0.f;
                for (int k = 0; k < 4; ++k)
                    sum += projection[r + 4 * k] * view[k + 4 * c];
                m[r + 4 * c] = sum;
            }
    }
    // Only the viewport's size is used, so the result counts from the viewport's own corner.
    const int hw = int(float(viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X) * 0.5f);
    const int hh = int(float(viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y) * 0.5f);
    // The absolute value makes the divisor positive for points behind the camera as well, and a
    // zero is replaced by 1 below to avoid dividing by it.
    const float w = std::fabs(p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15]);
    const float k = w == 0.f ? 1.f : 1.f / w;
    // Maps -1..1 to pixels, rounding to the nearest. In a 1024 by 600 viewport, 0.5 on both axes
    // gives x = 256 + 512 = 768 and y = 300 - 150 = 150; y is subtracted because screen rows grow
    // downwards.
    x = int(std::floor(0.5f + k * float(hw) * (p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12]))) + hw;
    y = hh - int(std::floor(0.5f + float(hh) * k * (p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13])));
    return true;
}

bool CLevelRenderFrame::GetScreenCoordinatesFrom3DPosition(const CHaldenSceneManager* scene,
                                                           const quarn::video::IVideoDriver* driver,
                                                           const vector3df& point, int& x, int& y) {
    const quarn::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    // The viewport comes from the current render target, so without one there is nothing to
    // project into.
    if (!camera || !driver || !driver->getCurrentRenderTarget()) {
        x = -1;
        y = -1;
        return false;
    }
    return ProjectToScreen(camera, driver->getCurrentRenderTarget()->getViewport(), point, x, y);
}
