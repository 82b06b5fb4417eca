#pragma once

#include "quarn/core/rect.h"
#include "quarn/core/vector3d.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>

class Entity;
class Game;

namespace quarn {
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video
} // namespace quarn

// The bars the level draws over the selected units and the local player's
// buildings, from the bar atlas "life_bar_units_nopvrtc.tga": one bar per
// row, rows 9 pixels apart and high, a full bar 113 pixels wide (on the
// 480-pixel-wide screen rows start at y 83, 6 apart and high, 85 wide).
// A bar is drawn left-aligned in a slot centred on its position whose
// width is the size factor; the fill is cut to a multiple of the step.
// Main thread.
class CUnitBars {
public:
    enum E_ROW {
        ROW_HEALTH_HIGH = 0, // 50 % to below 70 %
        ROW_HEALTH_MEDIUM,   // 30 % to below 50 %
        ROW_HEALTH_LOW,      // below 30 %
        ROW_HEALTH_FULL,     // 70 % and above
        ROW_HEALTH_BACKGROUND,
        ROW_WORKER,
        ROW_WORKER_BACKGROUND,
        ROW_PRODUCTION,
        ROW_PRODUCTION_BACKGROUND,
        ROW_COUNT
    };
    enum { STEP_HEALTH = 4, STEP_WORKERS = 16, STEP_NONE = 0 };
    // The size factor's unit: a template bar size of 28 fills the slot.
    enum { FULL_BAR_SIZE = 28 };
    // Worker and production bars stand this far below the one above them.
    enum { BUILDING_BAR_SHIFT = 10 };

    static constexpr const char* ATLAS = "life_bar_units_nopvrtc.tga";

    // The atlas geometry of a screen width.
    struct SMetrics {
        int rowTop;    // y of row 0
        int rowPitch;  // rows apart
        int rowHeight;
        int slotWidth; // a full bar's slot: the destination's offset
        int fillWidth; // the widest fill
    };
    static SMetrics Metrics(int screenWidth);
    // The step on this screen (4 and 16 become 3 and 12 on the small one).
    static int ScaledStep(int step, int screenWidth);

    // The health row for a fill of 0 to 1, by whole percent.
    static E_ROW HealthRow(float fill);

    struct SBar {
        quarn::core::rect<int> source;
        quarn::core::rect<int> destination;
    };
    // One bar at a screen position with fill and size factor (0 to 1).
    static SBar LifeBar(int x, int y, int row, float fill, float size, int step, int screenWidth);

    // Where a bar stands and how it looks; false without a live entity.
    struct SLifebarInfo {
        int x = -1, y = -1;
        E_ROW row = ROW_HEALTH_FULL;
        float fill = 0.f;
        float size = 0.f;
    };
    // World point to screen pixels; false when it cannot be projected.
    typedef std::function<bool(const quarn::core::vector3df&, int&, int&)> TProjector;
    static bool GetEntityLifebarInfo(const Entity& entity, const TProjector& project, SLifebarInfo& info);

    // The stealth-energy strip over a stealthed entity or one that can
    // toggle its stealth: it stands this many world units above the entity
    // (more as the camera rises above 3000), its width the energy's share
    // of the full strip, cut to whole pixels.
    static float StealthLift(float cameraHeight);
    static SBar StealthBar(int x, int y, float energy, int screenWidth);
    static bool CarriesStealthBar(const Entity& entity);

    // The bar atlas, fetched from the driver's texture manager once.
    void SetAtlas(const boost::intrusive_ptr<quarn::video::ITexture>& atlas);
    bool LoadAtlas(quarn::video::IVideoDriver* driver);

    void RenderLifeBar(quarn::video::IVideoDriver* driver, int x, int y, int row, float fill, float size, int step,
                       int screenWidth, int screenHeight) const;
    // Health bars over the live selection's entities (and their linked
    // entity) and the worker and production bars of the local player's
    // buildings; the row of the last health bar drawn is remembered for the
    // selection panel's health text. cameraHeight: the game camera's
    // height, which lifts the stealth strips.
    void RenderUnitBars(quarn::video::IVideoDriver* driver, const Game& game, const TProjector& project,
                        int screenWidth, int screenHeight, float cameraHeight = 3000.f);
    int GetLastHealthRow() const { return m_lastHealthRow; }

private:
    void renderHealth(quarn::video::IVideoDriver* driver, const Entity& entity, const TProjector& project,
                      int screenWidth, int screenHeight);
    void renderStealth(quarn::video::IVideoDriver* driver, const Entity& entity, const TProjector& project,
                       int screenWidth, int screenHeight, float cameraHeight) const;
    void draw(quarn::video::IVideoDriver* driver, const SBar& bar, int screenWidth, int screenHeight) const;
    void renderBuilding(quarn::video::IVideoDriver* driver, const Game& game, Entity& entity,
                        const TProjector& project, int screenWidth, int screenHeight) const;

    boost::intrusive_ptr<quarn::video::ITexture> m_atlas;
    int m_lastHealthRow = ROW_HEALTH_FULL;
};
