#pragma once

#include "Gamestates/Game/CRatedMatchResult.h"
#include "Gamestates/Game/MatchScreenKit.h"

#include "Application/gxGameState.h"

#include <array>
#include <vector>

class CButtonSpr;
class Game;
class GamePlayer;

// The result screen of a skirmish or multiplayer match, over the frozen
// level: the victory or defeat banner, a table of the players' scores in
// the chosen category (sorted, ties in player order), the achievements the
// match earned one per tap, and a continue button back to the menus. A
// match that ends before its first tick goes straight back. Pushed by the
// running state (the local player's match is over) or on the level's
// request (a victory). A rated online match books its result first: the
// continue button waits for that exchange, at most 7 s.
class GS_MultiplayerMenuStatistics : public gxGameState {
public:
    enum { KIND = 60, MAX_ROWS = 4, NEUTRAL_PLAYER_ID = 10 };
    enum E_CATEGORY { CATEGORY_TOTAL = 0, CATEGORY_UNITS, CATEGORY_RESOURCES, CATEGORY_BUILDINGS, CATEGORY_COUNT };
    enum { CONTINUE_TEXT = 1032, VICTORY_TEXT = 1360, DEFEAT_TEXT = 1359, HUMAN_TEXT = 1333, COMPUTER_TEXT = 1334 };
    // The seven counters of a player's score.
    struct SScore {
        int unitsTrained = 0, unitsDestroyed = 0;
        int resource1 = 0, resource2 = 0;
        int buildingsBuilt = 0, buildingsDestroyed = 0, research = 0;
    };

    GS_MultiplayerMenuStatistics();
    ~GS_MultiplayerMenuStatistics() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    static SScore ScoreOf(const GamePlayer& player);
    static int CategoryValue(const SScore& score, int category);
    // Row order of the scores, highest first in the category; equal scores
    // keep their order.
    static std::vector<int> OrderByScore(const std::vector<SScore>& scores, int category);
    // The players drawn: every one but the neutral player.
    static int GetDisplayPlayersCount(const Game& game);

    int GetCategory() const { return m_category; }
    const std::vector<int>& GetRowOrder() const { return m_rows; }
    CButtonSpr* GetContinueButton() { return m_continue; }
    CButtonSpr* GetTab(int category) { return m_tabs[size_t(category)]; }
    matchscreen::CAchievementPanel& GetAchievements() { return m_achievements; }

private:
    void order();
    void goToMainMenu();
    void beginRatedUpload();

    bool m_sheetsLoaded = false;
    int m_category = CATEGORY_TOTAL;
    int m_blinkTimer = -1;
    CRatedMatchResult m_rated;
    std::vector<int> m_rows;
    CButtonSpr* m_continue = nullptr;
    std::array<CButtonSpr*, CATEGORY_COUNT> m_tabs{};
    matchscreen::CAchievementPanel m_achievements;
};
