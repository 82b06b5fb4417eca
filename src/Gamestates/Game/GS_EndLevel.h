#pragma once

#include "Gamestates/Game/MatchScreenKit.h"

#include "Application/gxGameState.h"

#include <functional>
#include <string>
#include <vector>

class CButtonSpr;
class CLevelCatalogue;

// The victory screen of a campaign level, over the frozen level: the
// result texts, the achievements the match earned one per tap, then the
// next-level and main-menu buttons. Input waits one second. Pushed on the
// level's request when the local player wins a campaign level (the level
// has already marked it completed and unlocked the next).
class GS_EndLevel : public gxGameState {
public:
    enum { KIND = 28, INPUT_DELAY_MS = 1000, TYPE_SIX_LEVELS = 4 };
    enum {
        MAIN_MENU_TEXT = 1029,
        NEXT_TEXT = 1361,
        NEXT_FINAL_TEXT = 1032,
        NEXT_TYPE_SIX_TEXT = 1368,
        TITLE_TEXT = 1360,
        TITLE_FIRST_LEVELS_TEXT = 1362,
        HEADLINE_TEXT = 1136,
        RESULT_TEXT = 1140
    };
    enum { BUTTON_FRAME = 81, PRESSED_FRAME = 82, TITLE_FRAME = 80 };
    // The package of the last campaign level: no way back to the menus
    // but through its next button.
    static constexpr const char* FINAL_PACKAGE = "wm3.gla";

    GS_EndLevel() = default;
    ~GS_EndLevel() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // The level "next" loads after the current one: the first unlocked,
    // not completed level of its campaign, then of the campaigns that
    // follow in the list; else the first unlocked level after the current
    // one; -1 when there is none.
    static int NextLevelId(const CLevelCatalogue& catalogue, int currentId,
                           const std::function<bool(int)>& unlocked, const std::function<bool(int)>& completed);
    // The same on the game settings.
    static int NextLevelId(int currentId);

    CButtonSpr* GetNextButton() { return m_next; }
    CButtonSpr* GetMainMenuButton() { return m_mainMenu; }
    matchscreen::CAchievementPanel& GetAchievements() { return m_achievements; }
    bool IsWaiting() const { return m_inputDelay >= 1; }
    // The mission's victory text when its script gave one, else the
    // default result text.
    std::string ResultText() const;

private:
    void startNextLevel();

    CButtonSpr* m_mainMenu = nullptr;
    CButtonSpr* m_next = nullptr;
    matchscreen::CAchievementPanel m_achievements;
    bool m_mainMenuEnabled = true;
    bool m_nextEnabled = true;
    bool m_restored = false;
    int m_blinkTimer = 0;
    int m_inputDelay = INPUT_DELAY_MS;
    int m_levelId = -1;
};
