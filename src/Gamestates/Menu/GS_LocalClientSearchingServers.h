#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CTable;
class RTSMpManager;

// The list of the local hosts that answered this device's search: name,
// map and players of each, rebuilt every frame from the transport's device
// table. A row joins its host (on to the client room), refresh clears the
// list and searches again (allowed once a search is 6000 ms old), back
// ends the session. Main thread.
class GS_LocalClientSearchingServers : public GS_BaseMenu {
public:
    enum {
        SEARCH_MS = 6000,
        COLUMNS = 3,
        TABLE_FRAME = 114,
        TABLE_HEADER_FRAME = 138,
        SCROLL_THUMB_FRAME = 133,
        JOIN_FRAME = 118,
        JOIN_DISABLED_FRAME = 117,
        REFRESH_FRAME = 135,
        REFRESH_DISABLED_FRAME = 137,
        JOIN_TEXT = 1151,
        REFRESH_TEXT = 1174,
        NAME_HEADER_TEXT = 1166,
        MAP_HEADER_TEXT = 1173,
        SEARCHING_TEXT = 1175,
        // The game type of a four-player room.
        FOUR_PLAYER_GAME = 5
    };

    GS_LocalClientSearchingServers();
    ~GS_LocalClientSearchingServers() override;

    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    // A host's name as listed: everything from its last "|" on is dropped.
    static std::string ListedName(const char* name);
    // The players column: in the room and the room's size by game type.
    static std::string PlayersText(int gameType, int players);

    bool IsSearching() const { return m_searching; }
    CTable* GetTable() { return m_table; }
    CButtonSpr* GetJoinButton() { return m_join; }
    CButtonSpr* GetRefreshButton() { return m_refresh; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void rebuildList();
    void resetButtons();
    void deleteOwn();

    RTSMpManager& m_mp;
    CTable* m_table = nullptr;
    CButtonSpr* m_join = nullptr;
    CButtonSpr* m_refresh = nullptr;
    CButtonSpr* m_back = nullptr;
    bool m_searching = false;
    // Milliseconds of frame time: since the search began, and since the screen came.
    int m_searchTime = 0;
    int m_totalTime = 0;
    bool m_joinEnabled = false;
};
