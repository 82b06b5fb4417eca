/*
 * Draws the resource readout and the selection panel straight from the running game, looking up
 * the player, the selection and the sprites again on each draw. drawResources takes its texts from
 * GetResources and its places from valuePositions, or from a plain row when the sheet lacks the
 * frame. drawSelection turns the selected ids into entities, groups the player's own into icon
 * runs and, for a single entity, adds the name, the health and, through drawJob, the job at the
 * head of its queue. The value places, icon runs and job bar stay in members after the draw.
 */
#include "Interface/Hud/CLevelInterfaceNormal.h"

#include "Application/Application.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"

#include <algorithm>
#include <cstdio>

namespace {

enum { ALIGN_CENTRED_VERTICALLY = 16, ALIGN_BOTTOM_RIGHT = 0x22 };
enum { FALLBACK_MARGIN = 12, FALLBACK_Y = 16, FALLBACK_SPACING = 110 };
const float IconScale = 0.6f;

CSprite* interfaceSheet() {
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(CLevelInterfaceNormal::INTERFACE_SPRITE)
                                     : nullptr;
}

std::string number(int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

} // namespace

// A strict order with the largest values first. std::sort does not keep equal elements in place,
// so the entity id as the last key gives the same order on every frame.
bool CLevelInterfaceNormal::MoreImportantP(const SIconUnit& a, const SIconUnit& b) {
    if (a.importance != b.importance)
        return a.importance > b.importance;
    if (a.templateId != b.templateId)
        return a.templateId > b.templateId;
    return a.entityId > b.entityId;
}

// Only neighbours are merged, so the sort must come first; its template key keeps units of one
// kind together. Two units of icon frame 7 and a less important one of frame 10 give the runs {9,
// 2} and {12, 1}.
std::vector<CLevelInterfaceNormal::SIconRun> CLevelInterfaceNormal::GroupIcons(std::vector<SIconUnit> units) {
    std::sort(units.begin(), units.end(), MoreImportantP);
    std::vector<SIconRun> runs;
    for (const SIconUnit& unit : units) {
        const int frame = unit.iconFrame + 2;
        if (!runs.empty() && runs.back().frame == frame)
            ++runs.back().count;
        else
            runs.push_back(SIconRun{frame, 1});
    }
    return runs;
}

quarn::u32 CLevelInterfaceNormal::SupplyFont(int used, int limit, quarn::u32 normal) {
    return used >= limit ? SUPPLY_FULL_FONT : normal;
}

bool CLevelInterfaceNormal::GetResources(const Game* game, SResources& out) {
    if (!game || !game->m_entityManager)
        return false;
    const GamePlayer* player = game->GetMainPlayer();
    if (!player)
        return false;
    out.minerals = number(player->minerals);
    out.energy = number(player->energy);
    char supply[32];
    std::snprintf(supply, sizeof(supply), "%d/%d", player->supplyUsed, player->supplyCap);
    out.supply = supply;
    // Reaching the cap already counts as full, so 10/10 does, and 0/0 too. SupplyFont makes the
    // same comparison and must stay in step.
    out.supplyFull = player->supplyUsed >= player->supplyCap;
    return true;
}

quarn::core::rect<int> CLevelInterfaceNormal::JobBar(int panelRight, int iconWidth, int iconHeight, int cy,
                                                     int screenWidth, int percent) {
    // With panelRight 700, a 30 by 30 icon, cy 560, a screen width of 1024 and 50 percent, left is
    // 655 less SELECTION_SHIFT, right is 15 further on, bottom is 572 and top is 568.
    const int left = panelRight - SELECTION_SHIFT - iconWidth - iconWidth / 2;
    const int bottom = cy + iconHeight / 2 - 3;
    // Integer division rounds towards zero: 1024 / -480 is -2, so the bar is 4 pixels high. Below
    // a width of 480 it has no height.
    const int top = bottom + 2 * (screenWidth / -480);
    const int right = int(float(left) + float(iconWidth) * float(percent) * 0.01f);
    return quarn::core::rect<int>(left, top, right, bottom);
}

quarn::u32 CLevelInterfaceNormal::HealthFont(int row) {
    switch (row) {
    case 0: return 0x08FFBC02;
    case 1: return 0x08E45200;
    case 2: return 0x08C20001;
    default: return 0x0803BA02;
    }
}

void CLevelInterfaceNormal::Update(float frameMs, bool runningGame) {
    // The timer counts in seconds and stands still while the game does not run. Its last step may
    // end just below zero: 0.01 left and a 16 ms frame give -0.006.
    if (runningGame && m_timer > 0.f)
        m_timer -= frameMs * 0.001f;
}

void CLevelInterfaceNormal::Draw(int alpha) {
    if (m_resourcesPanel)
        drawResources(alpha);
    if (m_selectionPanel)
        drawSelection(alpha);
}

bool CLevelInterfaceNormal::valuePositions(CSprite* sheet, int (&positions)[6]) const {
    // The index is tested before the frame is read, and the minimum of 4 keeps end - 4 inside it.
    // On false the positions are untouched and the caller fills them in.
    if (!sheet || FRAME_RESOURCES >= sheet->GetFrameCount() || sheet->GetFrameFModuleCount(FRAME_RESOURCES) < 4)
        return false;
    // The instance places the frame by its screen anchor: the difference
    // between its rectangle and the stored one is the shift of the values.
    CSpriteInstance instance(0, 0, sheet);
    quarn::core::rect<quarn::s16> placed(0, 0, 0, 0), stored(0, 0, 0, 0);
    instance.GetFrameRect(placed, FRAME_RESOURCES, 0);
    sheet->GetFrameRect(stored, FRAME_RESOURCES, 0, 0, 0, 0, 0);
    const int dx = placed.UpperLeftCorner.X - stored.UpperLeftCorner.X;
    const int end = sheet->GetFrameFirstFModule(FRAME_RESOURCES) + sheet->GetFrameFModuleCount(FRAME_RESOURCES);
    for (int i = 0; i < 3; ++i) {
        // Of the last four modules the first three mark the values: a frame whose first module is
        // 40, with 6 in all, has end 46 and reads 42, 43 and 44. Only x takes the shift; y is used
        // as stored.
        positions[2 * i] = sheet->GetFModuleOffsetX(end - 4 + i) + dx;
        positions[2 * i + 1] = sheet->GetFModuleOffsetY(end - 4 + i);
    }
    return true;
}

void CLevelInterfaceNormal::drawResources(int alpha) {
    CFont* font = FontHelper::GetFont(0, false);
    SResources resources;
    if (!font || !GetResources(Game::s_game, resources))
        return;
    CSprite* sheet = interfaceSheet();
    if (!valuePositions(sheet, m_positions)) {
        // A sheet without the panel's frame: the three values in a row at
        // the top right.
        for (int i = 0; i < 3; ++i) {
            // On a screen 1024 wide the three values are placed at x 682, 792 and 902.
            m_positions[2 * i] = m_screenWidth - FALLBACK_MARGIN - (3 - i) * FALLBACK_SPACING;
            m_positions[2 * i + 1] = FALLBACK_Y;
        }
    } else {
        CSprite::ResetClip();
        CSpriteInstance instance(0, 0, sheet);
        instance.PaintFrame(FRAME_RESOURCES, 0, alpha, 0, 0);
        instance.PaintFrame(FRAME_RESOURCES_OVERLAY, 0, 255, 0, 0);
    }
    font->DrawString(resources.minerals.c_str(), m_positions[0], m_positions[1], ALIGN_CENTRED_VERTICALLY, 255);
    font->DrawString(resources.energy.c_str(), m_positions[2], m_positions[3], ALIGN_CENTRED_VERTICALLY, 255);
    CFont* supplyFont = resources.supplyFull ? FontHelper::GetFont(SUPPLY_FULL_FONT, false) : font;
    if (supplyFont)
        supplyFont->DrawString(resources.supply.c_str(), m_positions[4], m_positions[5], ALIGN_CENTRED_VERTICALLY,
                               255);
}

void CLevelInterfaceNormal::drawSelection(int alpha) {
    // Cleared before the first return, so a draw without a selection keeps no runs or bar from an
    // earlier one.
    m_runs.clear();
    m_jobBar = quarn::core::rect<int>(0, 0, 0, 0);
    Game* game = Game::s_game;
    if (!game || !game->m_entityManager || !game->m_selection)
        return;
    const EntityList* selection = game->m_selection->GetCurrentSelection();
    if (!selection)
        return;
    std::vector<Entity*> entities;
    // Ids that no longer lead to an entity are skipped. The raw pointers are used to the end of
    // the method, so nothing below may remove an entity.
    for (int id : selection->GetIds()) {
        const ManagedPtr<Entity> entity = game->m_entityManager->FindEntity(id);
        if (entity)
            entities.push_back(entity.get());
    }
    if (entities.empty())
        return;
    // The first entity decides for the whole selection. Several foreign entities draw nothing; a
    // single one still gets the panel, name and health, but no icon or job.
    const bool own = entities.front()->m_playerId == game->m_mainPlayerId;
    if (entities.size() > 1 && !own)
        return;
    std::vector<SIconUnit> units;
    for (const Entity* entity : entities) {
        SIconUnit unit;
        unit.entityId = entity->GetId();
        if (const UnitProps* props = entity->m_props) {
            unit.importance = props->importance;
            unit.templateId = props->typeId;
            unit.iconFrame = props->iconFrame;
        }
        units.push_back(unit);
    }
    if (own)
        m_runs = GroupIcons(units);

    CSprite* sheet = interfaceSheet();
    CFont* font = FontHelper::GetFont(0, true);
    int x = m_screenWidth / 2, cy = 0;
    quarn::core::rect<quarn::s16> area(0, 0, 0, 0);
    if (sheet && FRAME_SELECTION < sheet->GetFrameCount()) {
        CSpriteInstance instance(0, 0, sheet);
        instance.PaintFrame(FRAME_SELECTION, 0, alpha, -SELECTION_SHIFT, 0);
        instance.GetFrameRect(area, FRAME_SELECTION, 0);
        cy = (area.UpperLeftCorner.Y + area.LowerRightCorner.Y) / 2;
        const int count = sheet->GetFrameFModuleCount(FRAME_SELECTION);
        if (count >= 2)
            instance.GetRectFModuleX(x, FRAME_SELECTION, count - 2, 0);
    }
    CSprite* icons = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(game->GetIconsUnitsSpriteName())
                                               : nullptr;
    CFont* digits = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont(INTERFACE_SPRITE, true) : nullptr;
    if (icons && own) {
        // The scale stays on the shared sprite, so it must be back at 1 before the method can
        // return; drawJob does the same.
        icons->SetScale(IconScale);
        for (const SIconRun& run : m_runs) {
            const int w = int(float(icons->GetFrameWidth(run.frame)) * IconScale);
            // The icon is painted at the middle of its slot, then x moves to the slot's right
            // edge, where the count goes. An icon 50 wide takes a slot of 30, so its middle is 15
            // in.
            icons->PaintFrame(run.frame, x - SELECTION_SHIFT + w / 2, cy - 3, 0, 0, 0, 255);
            x += w;
            if (run.count > 1 && digits)
                digits->DrawString(number(run.count).c_str(), x - SELECTION_SHIFT, cy + 18, ALIGN_BOTTOM_RIGHT, 255);
        }
        icons->SetScale(1.f);
    }
    if (entities.size() != 1)
        return;
    Entity& entity = *entities.front();
    if (own)
        drawJob(*game, entity, icons, area.LowerRightCorner.X, cy);
    if (!font)
        return;
    // The name and the health together centred on the panel.
    std::string name;
    if (entity.m_props && entity.m_props->nameText >= 0 && m_texts)
        name = m_texts(entity.m_props->nameText);
    char health[48];
    std::snprintf(health, sizeof(health), "- %d/%d", int(entity.m_health), int(entity.m_maxHealth));
    char whole[160];
    // The whole line is measured once to centre it, then drawn in two parts because the health has
    // its own font. A width of 120 around a centre of 512 puts the name at 452 and the health at
    // 572, before the shift.
    std::snprintf(whole, sizeof(whole), "%s - %d/%d", name.c_str(), int(entity.m_health), int(entity.m_maxHealth));
    quarn::s32 width = 0, height = 0;
    font->GetStringSize(whole, &width, &height);
    const int centre = (area.UpperLeftCorner.X + area.LowerRightCorner.X) / 2;
    const int left = centre - width / 2, right = centre + width / 2;
    const int language = CSpriteManager::GetLanguage();
    const int y = language == CSpriteManager::LANGUAGE_KOREAN || language == CSpriteManager::LANGUAGE_JAPANESE ? cy - 4 : cy;
    if (!name.empty())
        font->DrawString(name.c_str(), left - SELECTION_SHIFT, y, ALIGN_CENTRED_VERTICALLY, 255);
    if (CFont* healthFont = FontHelper::GetFont(HealthFont(m_healthRow), true))
        healthFont->DrawString(health, right - SELECTION_SHIFT, y, ALIGN_CENTRED_VERTICALLY | 2, 255);
}

void CLevelInterfaceNormal::drawJob(Game& game, Entity& entity, CSprite* icons, int panelRight, int cy) {
    const ActionTrainingResearch* queue = nullptr;
    // The unit queue is tried before the research queue. Clearing the pointer after an empty one
    // makes null after the loop mean that neither has a job.
    for (int kind : {int(ActionTrainingResearch::JOB_UNIT), int(ActionTrainingResearch::JOB_RESEARCH)}) {
        queue = ActionTrainingResearch::From(entity.FindTrainingResearchBehavior(game, kind, false));
        if (queue && !queue->GetQueue().empty())
            break;
        queue = nullptr;
    }
    if (!queue || !icons)
        return;
    // A unit's job shows the unit's icon; the research frames belong to
    // the training queue's display.
    const ActionTrainingResearch::JOB_TYPE& job = queue->GetQueue().front();
    // A research job leaves unit null and returns below, with m_jobBar still empty from
    // drawSelection.
    const UnitProps* unit = job.kind == ActionTrainingResearch::JOB_UNIT && game.GetDatabase()
                                ? game.GetDatabase()->FindTemplate(job.index)
                                : nullptr;
    if (!unit || unit->iconFrame < 0)
        return;
    const int frame = unit->iconFrame + 2;
    icons->SetScale(IconScale);
    const int w = int(float(icons->GetFrameWidth(frame)) * IconScale);
    const int h = int(float(icons->GetFrameHeight(frame)) * IconScale);
    icons->PaintFrame(frame, panelRight - SELECTION_SHIFT - w, cy - 3, 0, 0, 0, 255);
    icons->SetScale(1.f);
    m_jobBar = JobBar(panelRight, w, h, cy, m_screenWidth, queue->CompletionPercent());
    Application::FillRectangle(m_driver, quarn::video::SColor(JOB_BAR_COLOUR), m_jobBar);
}
