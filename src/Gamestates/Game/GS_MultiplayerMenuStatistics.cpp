/*
 * Shows the scores of a match as a table sorted by the selected category, with tabs, a victory or
 * defeat banner and new achievements. The constructor turns off the match's interface, loads the
 * sheets, disconnects a multiplayer level and stops sounds; Create then makes the buttons and
 * starts a rated upload where one is due. Each Update with a running match sorts again and handles
 * taps, and Render draws from the resulting m_rows. Those rows are indices into the player list of
 * Game::s_game, which both methods read afresh and test for null on each call.
 */
#include "Gamestates/Game/GS_MultiplayerMenuStatistics.h"

#include "Gamestates/Game/CRatedMatchResult.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CAchievementsManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"
#include "Interface/CSprite.h"
#include "Multiplayer/RTSMpManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstdio>

namespace {

const quarn::u32 ST_MEDIUM_FONT = 0x01000000;
const quarn::u32 ST_NUMBER_FONT = 0x0855A49C;
// The match clock's value before its first tick.
const int ST_UNSTARTED_TIME = 1;
// Every group but the interface and the music's first.
const int ST_STOP_GROUPS = 2044;

struct ST_STab {
    int frame, selectedFrame, text;
};
// Category tabs of the interface sheet: the first frame unselected.
const ST_STab ST_TABS[] = {
    {387, 386, 1370}, // total
    {389, 388, 1373}, // units
    {391, 390, 1372}, // resources
    {393, 392, 1371}, // buildings and research
};
// Only the count is checked here. The order must follow the category values too, since a tab's
// index becomes m_category.
static_assert(sizeof(ST_TABS) / sizeof(ST_TABS[0]) == GS_MultiplayerMenuStatistics::CATEGORY_COUNT, "a tab a category");
// The table's column headers by category, and the value columns.
const int ST_COLUMN_TEXT[GS_MultiplayerMenuStatistics::CATEGORY_COUNT][3] = {
    {1373, 1372, 1371},
    {1392, 1391, -1},
    {1393, 1394, -1},
    {1395, 1396, 1397},
};
const int ST_SUM_TEXT = 1390;
const int ST_TABLE_FRAME = 385, ST_ROWS_FRAME = 392, ST_BANNER_FRAME = 439;
const int ST_SILENT_PRESS = 1, ST_TAB_PRESS = 5;

// Gives one value for each header of ST_COLUMN_TEXT that is not -1, in the same order. The default
// case is the total, whose three columns are the sums of the other categories: 10 units trained
// and 4 destroyed show as 14 there.
std::vector<int> stColumnValues(const GS_MultiplayerMenuStatistics::SScore& s, int category) {
    switch (category) {
    case GS_MultiplayerMenuStatistics::CATEGORY_UNITS:
        return {s.unitsTrained, s.unitsDestroyed};
    case GS_MultiplayerMenuStatistics::CATEGORY_RESOURCES:
        return {s.resource1, s.resource2};
    case GS_MultiplayerMenuStatistics::CATEGORY_BUILDINGS:
        return {s.buildingsBuilt, s.buildingsDestroyed, s.research};
    default:
        return {s.unitsTrained + s.unitsDestroyed, s.resource1 + s.resource2,
                s.buildingsBuilt + s.buildingsDestroyed + s.research};
    }
}

} // namespace

GS_MultiplayerMenuStatistics::SScore GS_MultiplayerMenuStatistics::ScoreOf(const GamePlayer& player) {
    SScore s;
    s.unitsTrained = player.stats[GamePlayer::STAT_UNITS_PRODUCED];
    s.unitsDestroyed = player.stats[GamePlayer::STAT_ENEMY_UNITS_KILLED];
    s.resource1 = player.stats[GamePlayer::STAT_MINERALS_GATHERED];
    s.resource2 = player.stats[GamePlayer::STAT_ENERGY_GATHERED];
    s.buildingsBuilt = player.stats[GamePlayer::STAT_BUILDINGS_PRODUCED];
    // The value of the enemy buildings the player destroyed.
    s.buildingsDestroyed = player.spent;
    s.research = player.researchSpent;
    return s;
}

// Serves both as the sort key and as the table's last column, so the order of the rows agrees with
// the sums shown.
int GS_MultiplayerMenuStatistics::CategoryValue(const SScore& s, int category) {
    int sum = 0;
    for (int value : stColumnValues(s, category))
        sum += value;
    return sum;
}

// Returns positions in scores, highest first, by repeated passes until one makes no swap. Sums of
// 5, 9 and 9 go from {0, 1, 2} to {1, 2, 0} in the first pass, and the second ends the loop.
// Swapping equal neighbours as well would never end.
std::vector<int> GS_MultiplayerMenuStatistics::OrderByScore(const std::vector<SScore>& scores, int category) {
    std::vector<int> rows(scores.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    // Neighbours swap only on a strictly higher score below: ties stay.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Written as i + 1 < size because size - 1 would wrap around on an empty list.
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            if (CategoryValue(scores[size_t(rows[i + 1])], category) >
                CategoryValue(scores[size_t(rows[i])], category)) {
                std::swap(rows[i], rows[i + 1]);
                swapped = true;
            }
    }
    return rows;
}

int GS_MultiplayerMenuStatistics::GetDisplayPlayersCount(const Game& game) {
    int count = 0;
    for (const GamePlayer* player : game.m_players)
        if (player && player->id != NEUTRAL_PLAYER_ID)
            ++count;
    return count;
}

GS_MultiplayerMenuStatistics::GS_MultiplayerMenuStatistics() {
    if (Game* game = Game::s_game)
        game->NewPendingCommand(-1, 0);
    CLevel* level = CLevel::m_instance;
    if (level) {
        level->Services().DisableInterface();
        if (Game::s_game)
            level->Services().UnloadSprite(Game::s_game->GetIconsUnitsSpriteName());
    }
    m_sheetsLoaded = matchscreen::LoadSheet(matchscreen::INTERFACE_SHEET, matchscreen::INTERFACE_TEXTURE) &&
                     matchscreen::LoadSheet(matchscreen::MENU_SHEET, matchscreen::MENU_TEXTURE);
    // Without both sheets the connection and the sounds are left as they are.
    if (!m_sheetsLoaded)
        return;
    if (level && level->IsMultiplayerGame())
        if (IRTSMpManager* mp = level->GetMultiplayerManager())
            mp->Disconnect();
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopSounds(ST_STOP_GROUPS);
}

// A virtual call from a destructor runs this class's own Release, whatever a derived class
// overrides.
GS_MultiplayerMenuStatistics::~GS_MultiplayerMenuStatistics() { Release(); }

int GS_MultiplayerMenuStatistics::Create() {
    gxGameState::Create();
    CSprite* menuSheet = matchscreen::Sheet(matchscreen::MENU_SHEET);
    CSprite* interfaceSheet = matchscreen::Sheet(matchscreen::INTERFACE_SHEET);
    // The frame carries the button's place on the screen.
    m_continue = new CButtonSpr(0, 0, menuSheet, 4, 11, CONTINUE_TEXT, 1, 17, 0, 0);
    m_continue->SetCaptionFont(ST_MEDIUM_FONT);
    // Without the sheet the width is 0 and the tabs all land on the centre of the screen.
    const int tabW = interfaceSheet ? interfaceSheet->GetFrameWidth(ST_TABS[0].frame) : 0;
    for (int c = 0; c < CATEGORY_COUNT; ++c) {
        const ST_STab& tab = ST_TABS[c];
        // The four tabs sit at -2, -1, 0 and 1 widths from the centre: 100 wide, they are placed
        // at -200, -100, 0 and 100.
        m_tabs[size_t(c)] = new CButtonSpr(SCR_W / 2 + (c - CATEGORY_COUNT / 2) * tabW, SCR_H / 8, interfaceSheet,
                                           tab.frame, tab.selectedFrame, tab.text, 1, 17, 0, 0);
        m_tabs[size_t(c)]->SetCaptionFont(ST_MEDIUM_FONT);
    }
    order();
    // Must follow the making of m_continue, which it disables without a null check.
    beginRatedUpload();
    if (CAchievementsManager* achievements = CAchievementsManager::Singleton)
        m_achievements.Create(achievements->GetNewlyUnlocked());
    else
        m_achievements.Create({});
    return 1;
}

void GS_MultiplayerMenuStatistics::beginRatedUpload() {
    const RTSMpManager& session = RTSMpManager::Singleton();
    const Game* game = Game::s_game;
    if (!game || game->GetGameMode() != Game::E_GAME_MODE_MULTIPLAYER || !CRatedMatchResult::IsRated(session))
        return;
    const GamePlayer* local = game->GetPlayerById(session.GetLocalPlayerId(), true);
    // The player cannot leave by the button while the result is being sent; Update enables it
    // again when the upload ends.
    m_continue->SetEnabled(false);
    // The last argument is false as well when the local player is not found in the match.
    m_rated.BeginUpload(*CRatedMatchResult::s_board, session, local && local->victoryTime > 0);
}

// Clears each pointer after deleting it, so the destructor can run this again after an explicit
// call.
void GS_MultiplayerMenuStatistics::Release() {
    delete m_continue;
    m_continue = nullptr;
    for (CButtonSpr*& tab : m_tabs) {
        delete tab;
        tab = nullptr;
    }
}

void GS_MultiplayerMenuStatistics::order() {
    // Cleared before the match is looked up, so no stale index outlives it.
    m_rows.clear();
    const Game* game = Game::s_game;
    if (!game)
        return;
    std::vector<SScore> scores;
    const int shown = std::min<int>(MAX_ROWS, GetDisplayPlayersCount(*game));
    // An empty slot gets a zero score instead of being skipped, which keeps positions in scores
    // equal to positions in m_players.
    for (int i = 0; i < shown && size_t(i) < game->m_players.size(); ++i)
        scores.push_back(game->m_players[size_t(i)] ? ScoreOf(*game->m_players[size_t(i)]) : SScore());
    m_rows = OrderByScore(scores, m_category);
}

void GS_MultiplayerMenuStatistics::goToMainMenu() {
    CLevel* level = CLevel::m_instance;
    // Read before LeaveToMenus, so that nothing after that call touches the level.
    const bool multiplayer = level && level->IsMultiplayerGame();
    if (multiplayer)
        level->Services().EndMultiplayerCommunication();
    matchscreen::LeaveToMenus();
    // The menus' load then rebuilds the road the players came by.
    if (multiplayer)
        Application::GetInstance()->SetRebuildMultiplayerMenus(true);
}

void GS_MultiplayerMenuStatistics::Update() {
    matchscreen::ResetGameSpeed();
    const Game* game = Game::s_game;
    // A null m_continue means the buttons do not exist, before Create or after Release.
    if (!game || game->m_time == ST_UNSTARTED_TIME || !m_continue) {
        goToMainMenu();
        return;
    }
    order();
    // UpdateUpload advances by the frame's time, and its first false result gives the button back.
    if (m_rated.IsPending() && CRatedMatchResult::s_board &&
        !m_rated.UpdateUpload(*CRatedMatchResult::s_board, matchscreen::FrameMs()))
        m_continue->SetEnabled(true);
    m_achievements.Update();
    // Runs from 500 down past -500 and starts over, about one second a cycle. A 33 ms frame at
    // -490 reaches -523 and resets to 500; the excess is dropped.
    m_blinkTimer -= matchscreen::FrameMs();
    if (m_blinkTimer < -500)
        m_blinkTimer = 500;
    // Taps reach nothing else while achievements remain to be seen.
    if (m_achievements.IsShowing())
        return;
    m_continue->Update();
    // No null checks are needed: Create makes the tabs together with m_continue, which was tested
    // above.
    for (CButtonSpr* tab : m_tabs)
        tab->Update();
    if (m_continue->Pressed()) {
        goToMainMenu();
        return;
    }
    for (int c = 0; c < CATEGORY_COUNT; ++c)
        if (m_tabs[size_t(c)]->Pressed())
            m_category = c;
    // Runs after the taps are read, so the highlight moves in the same frame. The rows take the
    // new category's order at the next Update.
    for (int c = 0; c < CATEGORY_COUNT; ++c) {
        const bool selected = c == m_category;
        m_tabs[size_t(c)]->SetFrame(selected ? ST_TABS[c].selectedFrame : ST_TABS[c].frame, ST_TABS[c].selectedFrame);
        m_tabs[size_t(c)]->SetPressSound(selected ? ST_SILENT_PRESS : ST_TAB_PRESS);
    }
}

void GS_MultiplayerMenuStatistics::Render() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    const Game* game = Game::s_game;
    if (!game || game->m_time == ST_UNSTARTED_TIME) {
        if (driver) {
            driver->beginScene2D();
            app->FillRectangle(quarn::video::SColor(0, 0, 0, 0), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
            driver->endScene2D();
        }
        return;
    }
    // The state below draws before this one opens its own 2D scene, and so lies under the table.
    if (gxGameState* below = GetParent())
        below->Render();
    if (!driver)
        return;
    // No path below returns early, so this scene is closed by the endScene2D at the end.
    driver->beginScene2D();
    CSprite* menuSheet = matchscreen::Sheet(matchscreen::MENU_SHEET);
    CSprite* interfaceSheet = matchscreen::Sheet(matchscreen::INTERFACE_SHEET);
    if (menuSheet)
        menuSheet->PaintFrame(matchscreen::BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
    if (interfaceSheet)
        interfaceSheet->PaintFrame(ST_TABLE_FRAME, 0, 0, 0, 0, 0, 255);
    // A disabled button is hidden altogether, not drawn greyed.
    if (m_continue && m_continue->IsEnabled())
        m_continue->Draw(255);
    for (CButtonSpr* tab : m_tabs)
        if (tab)
            tab->Draw(255);
    if (interfaceSheet)
        interfaceSheet->PaintFrame(ST_ROWS_FRAME + int(m_rows.size()), 0, 0, 0, 0, 0, 255);

    // The table: label, race, the category's columns and their sum.
    const int rowH = SCR_H / 10, top = SCR_H * 3 / 8;
    // On a screen 800 wide the labels are at 100, the races at 266, the value columns at 400, 500
    // and 600, and the sum at 700.
    const int labelX = SCR_W / 8, raceX = SCR_W / 3, firstColumn = SCR_W / 2, columnW = SCR_W / 8;
    // Room for the longest 32-bit value, -2147483648, which takes 12 characters with its
    // terminator.
    char number[16];
    for (int c = 0; c < 3; ++c)
        if (ST_COLUMN_TEXT[m_category][c] >= 0)
            matchscreen::DrawText(matchscreen::Text(ST_COLUMN_TEXT[m_category][c]), ST_NUMBER_FONT,
                                  firstColumn + c * columnW, top - rowH, 17);
    // The sum stays in the fourth column even when a category fills only two, leaving the third
    // blank.
    matchscreen::DrawText(matchscreen::Text(ST_SUM_TEXT), ST_NUMBER_FONT, firstColumn + 3 * columnW, top - rowH, 17);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const GamePlayer* player = game->m_players[size_t(m_rows[r])];
        if (!player)
            continue;
        // The place comes from r, so a skipped player leaves a gap and the rows below do not move
        // up.
        const int y = top + int(r) * rowH;
        // The id is checked against the array's bounds before it is used as an index; a player
        // outside them is labelled human.
        const bool computer = player->id >= 0 && player->id < Game::AI_SLOTS && game->m_aiExecutors[player->id];
        if (game->GetGameMode() == Game::E_GAME_MODE_MULTIPLAYER)
            matchscreen::DrawText(player->name.c_str(), ST_MEDIUM_FONT, labelX, y, 16);
        else
            matchscreen::DrawText(matchscreen::Text(computer ? COMPUTER_TEXT : HUMAN_TEXT), ST_MEDIUM_FONT, labelX, y, 16);
        // The random-race bit is masked off first: race 0x42 becomes 2 and paints frame 78.
        if (menuSheet)
            menuSheet->PaintFrame(76 + (player->race & ~0x40), raceX, y, 0, 0, 0, 255);
        const SScore score = ScoreOf(*player);
        const std::vector<int> values = stColumnValues(score, m_category);
        for (size_t c = 0; c < values.size(); ++c) {
            std::snprintf(number, sizeof(number), "%d", values[c]);
            matchscreen::DrawText(number, ST_NUMBER_FONT, firstColumn + int(c) * columnW, y, 17);
        }
        std::snprintf(number, sizeof(number), "%d", CategoryValue(score, m_category));
        matchscreen::DrawText(number, ST_NUMBER_FONT, firstColumn + 3 * columnW, y, 17);
    }

    // The banner: the local player's victory, else its defeat.
    const GamePlayer* local = game->GetMainPlayer();
    // Victory wins if both times are set. With neither set, or no main player, -1 leaves the
    // banner out.
    const int banner = !local ? -1 : local->victoryTime >= 1 ? VICTORY_TEXT : local->defeatTime >= 1 ? DEFEAT_TEXT : -1;
    if (banner >= 0) {
        if (interfaceSheet)
            interfaceSheet->PaintFrame(ST_BANNER_FRAME, SCR_W / 2, SCR_H / 16, 0, 0, 0, 255);
        matchscreen::DrawText(matchscreen::Text(banner), matchscreen::TITLE_FONT, SCR_W / 2, SCR_H / 16, 17);
    }
    // Drawn last, so that achievements lie over the table and banner.
    m_achievements.Render(m_blinkTimer);
    driver->endScene2D();
}
