#pragma once
// The ways into a custom online room: the create-or-join menu, the choice of
// how rooms are searched, and the list of rooms the lobby answered with.
// Creating a room and searching rooms of one level go through the map choice
// (ChooseMap below, which the program installs as the map choice's online
// road). Every screen checks the lobby connection on each update.
#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CButtonSpr;
class CTable;
class gxGameState;
struct SLobbyRoomInfo;

namespace online {

// The map choice's online road: below the create-or-join menu the level is
// a new room's, below the search-condition menu the search's. False when
// the screen below is neither (nothing happens).
bool ChooseMap(gxGameState* below, int level);
// The game-mode menu's online road: unranked to the create-or-join menu;
// ranked asks the rating of the type and opens the faction choice, or for
// the team game the team room.
gxGameState* AfterGameMode(int matchType, bool ranked);
// "%d|%d|%d": race, team, rating.
std::string PlayerParameter(int race, int team, int rating);
// The parts of a player parameter text; false (and the defaults kept) for a
// text that is not three numbers.
bool ReadPlayerParameter(const std::string& text, int& race, int& team, int& rating);
// The level index of a room's "type|level" text; -1 when there is none.
int RoomLevel(const std::string& gameParameter);
// A drawn race as the lobby keeps it: 0 to 2 with the random bit.
int RandomRace();

} // namespace online

class GS_OnlineCreateJoin : public GS_BaseMenu {
public:
    enum { KIND = 33, CREATE_TEXT = 1150, JOIN_TEXT = 1151 };
    GS_OnlineCreateJoin();
    ~GS_OnlineCreateJoin() override;
    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void JoinGame();

    CButtonSpr* GetCreateButton() { return m_create; }
    CButtonSpr* GetJoinButton() { return m_join; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void deleteOwn();
    CButtonSpr* m_create = nullptr;
    CButtonSpr* m_join = nullptr;
    CButtonSpr* m_back = nullptr;
};

class GS_OnlineSelectCondition : public GS_BaseMenu {
public:
    enum { KIND = 52, ALL_TEXT = 1216, LEVEL_TEXT = 1217, FRIENDS_TEXT = 1219 };
    enum { BUTTON_ALL = 0, BUTTON_LEVEL = 1, BUTTON_FRIENDS = 2 };
    GS_OnlineSelectCondition();
    ~GS_OnlineSelectCondition() override;
    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    CButtonSpr* GetBackButton() { return m_back; }

private:
    CButtonSpr* m_back = nullptr;
};

class GS_OnlineSearchServers : public GS_BaseMenu {
public:
    enum {
        MAX_ROWS = 50,
        REFRESH_LOCK_MS = 6000,
        JOIN_FRAME = 118,
        JOIN_DISABLED_FRAME = 117,
        REFRESH_FRAME = 135,
        REFRESH_DISABLED_FRAME = 137,
        JOIN_TEXT = 1151,
        REFRESH_TEXT = 1174,
        REFRESHING_TEXT = 1175
    };
    GS_OnlineSearchServers();
    ~GS_OnlineSearchServers() override;
    // The menu base's kind: the room search has none of its own.
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;
    void UpdateHostList();

    // The name shown for a room: its master name up to the last "|", at
    // most 49 characters.
    static std::string ShownRoomName(const std::string& master);
    // Whether a room is offered: not playing and not full.
    static bool Listed(const SLobbyRoomInfo& room);

    int GetRows() const { return m_rows; }
    int GetRoomOfRow(int row) const { return row >= 0 && row < m_rows ? m_roomOfRow[row] : -1; }
    bool IsRefreshing() const { return m_refreshing; }
    CTable* GetTable() { return m_table; }
    CButtonSpr* GetJoinButton() { return m_join; }
    CButtonSpr* GetRefreshButton() { return m_refresh; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void deleteOwn();
    int m_roomOfRow[MAX_ROWS] = {};
    int m_rows = 0;
    quarn::u32 m_lastRefresh = 0;
    bool m_refreshing = false;
    CButtonSpr* m_back = nullptr;
    CButtonSpr* m_refresh = nullptr;
    CButtonSpr* m_join = nullptr;
    CTable* m_table = nullptr;
    int m_elapsed = 0;
};
