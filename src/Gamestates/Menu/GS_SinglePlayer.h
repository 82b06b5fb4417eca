#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

// The single-player column: the campaign, the skirmish and, when there are
// saved games, their list; coming back to it builds it anew, so the
// saved-games button follows the list.
class GS_SinglePlayer : public GS_BaseMenu {
public:
    enum { KIND = 22, SAVED_GAMES_TEXT = 1053, CAMPAIGN_TEXT = 1054, SKIRMISH_TEXT = 1055, TITLE_TEXT = 1058 };

    GS_SinglePlayer() : GS_BaseMenu(false) {}
    ~GS_SinglePlayer() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

private:
    void open(int captionId);

    CButtonSpr* m_backButton = nullptr;
};
