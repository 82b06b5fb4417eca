/*
 * Turns entity state into pairs of atlas and screen rectangles and draws them as health, stealth,
 * worker and production bars. RenderUnitBars sets the atlas as the 2D texture once, then walks the
 * selection for stealth and health bars and the main player's buildings for worker and production
 * bars. The caller's projector gives the positions, LifeBar and StealthBar the geometry, and draw
 * passes both to the driver. LoadAtlas or SetAtlas has to come first, because rendering does not
 * fetch the atlas itself.
 */
#include "Interface/Hud/CUnitBars.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"

#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/texture/CTextureManager.h"

#include <algorithm>

using quarn::core::rect;
using quarn::core::vector3df;
using quarn::video::SColor;

namespace {

bool smallScreen(int screenWidth) { return screenWidth <= 480; }

// Entities that carry no bars: the dead and the resource fields.
bool carriesBars(const Entity& entity) {
    return entity.m_health > 0.f && !entity.IsResource() && !entity.IsEnergyResource();
}

} // namespace

CUnitBars::SMetrics CUnitBars::Metrics(int screenWidth) {
    if (smallScreen(screenWidth))
        return SMetrics{83, 6, 6, 85, 84};
    return SMetrics{0, 9, 9, 113, 112};
}

// Only the health and worker steps have a small-screen value; another step, STEP_NONE included,
// passes through unchanged.
int CUnitBars::ScaledStep(int step, int screenWidth) {
    if (!smallScreen(screenWidth))
        return step;
    if (step == STEP_HEALTH)
        return 3;
    if (step == STEP_WORKERS)
        return 12;
    return step;
}

// The percent is truncated, so 0.499 counts as 49 and is medium while 0.5 is high. Row numbers
// follow the atlas and not the health: the full row is 3, after low at 2, so rows must not be
// compared as levels.
CUnitBars::E_ROW CUnitBars::HealthRow(float fill) {
    const int percent = int(100.f * fill);
    if (percent < 30)
        return ROW_HEALTH_LOW;
    if (percent < 50)
        return ROW_HEALTH_MEDIUM;
    if (percent < 70)
        return ROW_HEALTH_HIGH;
    return ROW_HEALTH_FULL;
}

// The fill is a share of the whole slot, so callers multiply it by the size first; a fill above
// the size is cut to it. On a 1024-pixel-wide screen, fill 0.6 with size 1 and step 4 gives
// int(67.2) = 67, cut to 64, and both rectangles are 65 wide. An empty bar still keeps one pixel
// column.
CUnitBars::SBar CUnitBars::LifeBar(int x, int y, int row, float fill, float size, int step, int screenWidth) {
    const SMetrics m = Metrics(screenWidth);
    int w = int(std::min(fill, size) * float(m.fillWidth));
    const int s = ScaledStep(step, screenWidth);
    // STEP_NONE is 0 and would divide by zero in the remainder.
    if (s != 0)
        w -= w % s;
    const int top = m.rowTop + row * m.rowPitch;
    SBar bar;
    bar.source = rect<int>(0, top, w + 1, top + m.rowHeight);
    // The left edge depends on the size and not on the fill, so a background and its fill drawn
    // with the same size start at the same pixel.
    const int x1 = x - int(size * float(m.slotWidth) * 0.5f);
    bar.destination = rect<int>(x1, y, x1 + w + 1, y + m.rowHeight);
    return bar;
}

// When the projection fails, the fill, size and row keep their old values, so callers must drop
// the info on false.
bool CUnitBars::GetEntityLifebarInfo(const Entity& entity, const TProjector& project, SLifebarInfo& info) {
    if (!project(entity.m_position, info.x, info.y))
        return false;
    const float maximum = entity.m_maxHealth;
    // A maximum of zero gives an empty bar instead of a division by zero, and health above the
    // maximum counts as full.
    info.fill = maximum > 0.f ? std::min(entity.m_health / maximum, 1.f) : 0.f;
    if (entity.m_props && entity.m_props->gfx)
        info.y += entity.m_props->gfx->lifeBarOffset;
    // A lifebar size of 14 gives 0.5, half the slot; sizes above 28 are held at 1.
    info.size = std::min(float(entity.GetLifebarSize()) / float(FULL_BAR_SIZE), 1.f);
    info.row = HealthRow(info.fill);
    return true;
}

// Linear in the camera height: 400 at 3000, 600 at 6000, and less than 400 below 3000.
float CUnitBars::StealthLift(float cameraHeight) { return 400.f + (cameraHeight - 3000.f) * 200.f / 3000.f; }

CUnitBars::SBar CUnitBars::StealthBar(int x, int y, float energy, int screenWidth) {
    // The strip (0, 142)-(20, 149), (0, 153)-(13, 159) on the small screen.
    const bool small = smallScreen(screenWidth);
    const int full = small ? 13 : 20;
    const int top = small ? 153 : 142;
    const int bottom = small ? 159 : 149;
    // The full width needs an energy of at least 1: on the large screen 0.99 gives 19 of 20
    // pixels. Negative energy gives an empty strip, not an inverted rectangle.
    const int width = energy >= 1.f ? full : std::max(0, int(energy * float(full)));
    SBar bar;
    bar.source = rect<int>(0, top, width, bottom);
    bar.destination = rect<int>(x - 10, y, x - 10 + width, y + 8);
    return bar;
}

bool CUnitBars::CarriesStealthBar(const Entity& entity) {
    return entity.m_stealthed || entity.FindBehaviorByType(ACTION_TOGGLE_STEALTH);
}

void CUnitBars::SetAtlas(const boost::intrusive_ptr<quarn::video::ITexture>& atlas) { m_atlas = atlas; }

// Does nothing more once an atlas is held, whether fetched here or given to SetAtlas. A fetch that
// returns null leaves the member empty, so the next call tries again.
bool CUnitBars::LoadAtlas(quarn::video::IVideoDriver* driver) {
    if (!m_atlas && driver && driver->getTextureManager())
        m_atlas = driver->getTextureManager()->getTexture(ATLAS);
    return bool(m_atlas);
}

// Chooses no texture; the atlas must already be the driver's 2D texture when this is called.
void CUnitBars::RenderLifeBar(quarn::video::IVideoDriver* driver, int x, int y, int row, float fill, float size,
                              int step, int screenWidth, int screenHeight) const {
    if (!driver)
        return;
    draw(driver, LifeBar(x, y, row, fill, size, step, screenWidth), screenWidth, screenHeight);
}

void CUnitBars::draw(quarn::video::IVideoDriver* driver, const SBar& bar, int screenWidth, int screenHeight) const {
    const SColor white[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                             SColor(255, 255, 255, 255)};
    // Cuts at the right and bottom screen edges; to the left and above, the clip area reaches one
    // screen further.
    const rect<int> clip(-screenWidth, -screenHeight, screenWidth, screenHeight);
    driver->draw2DRectangle(bar.destination, bar.source, white, &clip);
}

void CUnitBars::renderHealth(quarn::video::IVideoDriver* driver, const Entity& entity, const TProjector& project,
                             int screenWidth, int screenHeight) {
    SLifebarInfo info;
    if (!GetEntityLifebarInfo(entity, project, info))
        return;
    // The background goes first with fill equal to size, which fills its slot, and the coloured
    // bar covers it. At half health and size 0.5 the coloured fill is 0.25, or 28 of 112 pixels on
    // the large screen.
    RenderLifeBar(driver, info.x, info.y, ROW_HEALTH_BACKGROUND, info.size, info.size, STEP_HEALTH, screenWidth,
                  screenHeight);
    RenderLifeBar(driver, info.x, info.y, info.row, info.size * info.fill, info.size, STEP_HEALTH, screenWidth,
                  screenHeight);
    // A later bar overwrites this, so a linked entity's row replaces that of the entity it is
    // linked to. With no bar drawn the old row stays.
    m_lastHealthRow = info.row;
}

void CUnitBars::renderStealth(quarn::video::IVideoDriver* driver, const Entity& entity, const TProjector& project,
                              int screenWidth, int screenHeight, float cameraHeight) const {
    if (!CarriesStealthBar(entity))
        return;
    int x = 0, y = 0;
    // The lift is added in world space before projecting, whereas the health bar's offset is added
    // in screen pixels afterwards.
    if (!project(entity.m_position + vector3df(0.f, 0.f, StealthLift(cameraHeight)), x, y))
        return;
    draw(driver, StealthBar(x, y, entity.m_stealthProgress, screenWidth), screenWidth, screenHeight);
}

void CUnitBars::RenderUnitBars(quarn::video::IVideoDriver* driver, const Game& game, const TProjector& project,
                               int screenWidth, int screenHeight, float cameraHeight) {
    if (!driver || !game.m_entityManager)
        return;
    if (m_atlas)
        quarn::video::C2DDriver::set2DTexture(driver, m_atlas, true);
    const EntityManager& entities = *game.m_entityManager;
    const EntityList* selection = game.m_selection ? game.m_selection->GetCurrentSelection() : nullptr;
    if (selection)
        for (int id : selection->GetIds()) {
            // The selection holds ids, which may no longer lead to an entity, so the result is
            // tested before use.
            const ManagedPtr<Entity> entity = entities.FindEntity(id);
            if (!entity || !carriesBars(*entity) || !entity->m_visible)
                continue;
            renderStealth(driver, *entity, project, screenWidth, screenHeight, cameraHeight);
            renderHealth(driver, *entity, project, screenWidth, screenHeight);
            const ManagedPtr<Entity>& linked = entity->m_attached;
            if (linked && carriesBars(*linked))
                renderHealth(driver, *linked, project, screenWidth, screenHeight);
        }
    // These bars do not depend on the selection. A selected building of the main player gets its
    // health bar from the loop above and the others here.
    for (const ManagedPtr<Entity>& building : entities.GetBuildings())
        if (building && building->m_playerId == game.m_mainPlayerId && building->m_health > 0.f)
            renderBuilding(driver, game, *building.get(), project, screenWidth, screenHeight);
}

void CUnitBars::renderBuilding(quarn::video::IVideoDriver* driver, const Game& game, Entity& entity,
                               const TProjector& project, int screenWidth, int screenHeight) const {
    SLifebarInfo info;
    if (!GetEntityLifebarInfo(entity, project, info))
        return;
    // The workers inside a finished refinery or energy building.
    if ((entity.IsRefinery() || entity.IsEnergyBuilding()) && entity.m_constructionLeft == 0) {
        const int y = info.y + BUILDING_BAR_SHIFT;
        // A lifebar size of 28 gives room for 7, so on the large screen one worker takes 112 / 7 =
        // 16 pixels, the same as the worker step. Sizes below 4 give no room and an empty bar.
        const int room = entity.GetLifebarSize() / 4;
        const float workers = room > 0 ? float(entity.StoredWorkerHealth().size()) / float(room) : 0.f;
        RenderLifeBar(driver, info.x, y, ROW_WORKER_BACKGROUND, info.size, info.size, STEP_WORKERS, screenWidth,
                      screenHeight);
        RenderLifeBar(driver, info.x, y, ROW_WORKER, info.size * workers, info.size, STEP_WORKERS, screenWidth,
                      screenHeight);
        // Moves the base down only when a worker bar was drawn, so the production bar then stands
        // 20 pixels below the health position instead of 10.
        info.y = y;
    }
    // The front job of the research queue, else of the training queue.
    const ActionTrainingResearch* queue = nullptr;
    // Research comes first; the unit queue is looked at only when the research queue is missing or
    // empty.
    for (int kind : {int(ActionTrainingResearch::JOB_RESEARCH), int(ActionTrainingResearch::JOB_UNIT)}) {
        const ActionTrainingResearch* found =
            ActionTrainingResearch::From(entity.FindTrainingResearchBehavior(game, kind, false));
        if (found && !found->GetQueue().empty()) {
            queue = found;
            break;
        }
    }
    if (!queue)
        return;
    const float fill = float(queue->CompletionPercent()) * 0.01f;
    // A negative percentage means no production bar at all, not even its background.
    if (fill < 0.f)
        return;
    const int y = info.y + BUILDING_BAR_SHIFT;
    RenderLifeBar(driver, info.x, y, ROW_PRODUCTION_BACKGROUND, info.size, info.size, STEP_NONE, screenWidth,
                  screenHeight);
    RenderLifeBar(driver, info.x, y, ROW_PRODUCTION, info.size * fill, info.size, STEP_NONE, screenWidth,
                  screenHeight);
}
