#pragma once
// The ranked search: asks the lobby for a ranked match of the chosen type
// with the player's race and rating on a level that suits the type, and
// when the type is "any", tries the three ranked types in a random order,
// the first for 10 s, the second for 8 to 12 s, the third without limit.
// When the lobby launches the match the connection screen takes over.
#include "Gamestates/Menu/GS_BaseMenu.h"

class CButtonSpr;

class GS_OnlineRankedGame : public GS_BaseMenu {
public:
    enum { KIND = 32, SEARCHING_TEXT = 1175, FIRST_SWITCH_MS = 10000, SWITCH_MIN_MS = 8000, SWITCH_MAX_MS = 12000 };

    GS_OnlineRankedGame();
    ~GS_OnlineRankedGame() override;
    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // The level of a ranked request of the type: a random one of the
    // catalogue's levels that suit it (draw picks among them), else the
    // first multiplayer level, else 0.
    static int ChooseLevel(int gameType, int draw);

    int GetGameType() const { return m_gameType; }
    bool IsSearching() const { return m_searching; }
    bool IsCycling() const { return m_cycling; }
    int GetTypeIndex() const { return m_typeIndex; }
    int GetTypeOrder(int i) const { return m_typeOrder[i]; }
    int GetSwitchWait() const { return m_switchWait; }
    CButtonSpr* GetCancelButton() { return m_cancel; }

private:
    void askRating();
    void request();
    void cancelRequest();

    CButtonSpr* m_cancel = nullptr;
    int m_elapsed = 0;
    int m_requestTime = 0;
    bool m_searching = false;
    bool m_cycling = false;
    int m_typeOrder[3] = {1, 2, 3};
    int m_typeIndex = 0;
    int m_switchWait = FIRST_SWITCH_MS;
    int m_gameType = 1;
};
