#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <functional>
#include <string>
#include <vector>

class CButtonSpr;
class CScalableButton;

// The hub of the front end: single player, online play, the replays when
// there are any and the options in the column, and the achievements,
// information and web-portal buttons in the corners. Building it tidies
// the save folder (saved games the list marked damaged and replays of
// another version are put aside as NAME.bak). Coming back to it builds it anew.
class GS_MainMenu : public GS_BaseMenu {
public:
    enum {
        KIND = 4,
        SINGLE_PLAYER_TEXT = 1058,
        ONLINE_TEXT = 1025,
        REPLAYS_TEXT = 1330,
        OPTIONS_TEXT = 1051,
        ACHIEVEMENTS_TEXT = 3073,
        NO_NETWORK_TEXT = 1146,
        REPLAY_VERSION = 524
    };

    // The version of a replay file's header; -1 when it has none. Unset
    // while this build has no replay reader: the replays are then neither
    // listed nor put aside, so that a later build can still play them.
    static std::function<int(const std::string& path)> s_replayVersion;
    // The level file a replay was made on.
    static std::function<std::string(const std::string& path)> s_replayLevel;
    // Whether the internet is reachable (the online service's check).
    static std::function<bool()> s_internetAccess;
    // The online login screen, installed by the program with the online
    // layer; unset, the online button opens a placeholder.
    static std::function<gxGameState*()> s_onlineLogin;

    GS_MainMenu() : GS_BaseMenu(false) {}
    ~GS_MainMenu() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    // The column's caption ids, top first.
    std::vector<int> GetColumnTexts();
    CScalableButton* GetAchievementsButton() { return m_achievements; }
    CButtonSpr* GetPortalButton() { return m_portal; }
    CButtonSpr* GetInfoButton() { return m_info; }

private:
    void tidySaves();
    void open(int captionId);

    CButtonSpr* m_portal = nullptr;
    CButtonSpr* m_info = nullptr;
    CScalableButton* m_achievements = nullptr;
};
