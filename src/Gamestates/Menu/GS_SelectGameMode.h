#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <functional>
#include <vector>

class CButtonSpr;

// The choice of the kind of online match before the lobby screens: four
// ranked modes or two unranked ones, and a back button.
class GS_SelectGameMode : public GS_BaseMenu {
public:
    enum { BACK_PRIORITY = 6 };

    // The online road after the choice, installed by the program with the
    // online layer: the match type and whether it is ranked give the next
    // screen (null: the road goes no further in this build).
    static std::function<gxGameState*(int matchType, bool ranked)> s_onlineNext;

    GS_SelectGameMode(bool online, bool ranked) : GS_BaseMenu(false), m_online(online), m_ranked(ranked) {}
    ~GS_SelectGameMode() override;

    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    // The screen that follows the choice of the match type.
    gxGameState* CreateNextState();
    // The match type a choice button sets, by form; -1 for none.
    static int MatchTypeOf(bool ranked, int button);
    int GetMatchType() const { return m_matchType; }
    const std::vector<CButtonSpr*>& GetChoices() const { return m_choices; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    std::vector<CButtonSpr*> m_choices;
    CButtonSpr* m_back = nullptr;
    bool m_online;
    bool m_ranked;
    int m_matchType = -1;
};
