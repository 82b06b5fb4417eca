#pragma once
// The online menu after a login: ranked play, custom games, the
// leaderboards and the statistics; back returns to the login screen below.
#include "Gamestates/Menu/GS_BaseMenu.h"

class CButtonSpr;

class GS_OnlineRanked : public GS_BaseMenu {
public:
    enum {
        KIND = 34,
        RANKED_TEXT = 1209,
        CUSTOM_TEXT = 1056,
        LEADERBOARDS_TEXT = 1207,
        STATISTICS_TEXT = 1346,
        BUTTON_FRAME = 197,
        BUTTON_PRESSED_FRAME = 200
    };
    GS_OnlineRanked();
    ~GS_OnlineRanked() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // Top to bottom: ranked, custom, leaderboards, statistics; then back.
    CButtonSpr* GetButton(int i) { return m_buttonsInOrder[i]; }

private:
    void ReleaseButtons();

    CButtonSpr* m_buttonsInOrder[5] = {};
};
