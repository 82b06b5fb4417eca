#pragma once
// The bridge from a launched online room to the match: the connection
// screen starts a client transport towards the match server the lobby
// named, picks the server as soon as it answers and connects; the waiting
// screen asks for the game-data patches, takes them in, waits for the
// server's start-loading message and hands over to the level load.
#include "Gamestates/Menu/GS_BaseMenu.h"

#include "quarn/core/quarnTypes.h"

class CButtonSpr;
class CTable;
class RTSMpManager;

class GS_OnlineClientConnectToServer : public GS_BaseMenu {
public:
    enum { CANCEL_TEXT = 1152, SEARCHING_TEXT = 1167, PANEL_FRAME = 167 };
    enum { RANKED_SEARCH_KIND = 32, ONLINE_MENU_KIND = 34, CREATE_JOIN_KIND = 33 };

    GS_OnlineClientConnectToServer();
    ~GS_OnlineClientConnectToServer() override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;
    void UpdateHostList();

    // Cancel on either screen: the transport ends and the lobby is told;
    // back to the online menu from a ranked search, else to create-or-join.
    static void Cancel();

    CTable* GetTable() { return m_table; }
    CButtonSpr* GetCancelButton() { return m_cancel; }

private:
    void deleteOwn();
    RTSMpManager& m_mp;
    CTable* m_table = nullptr;
    CButtonSpr* m_cancel = nullptr;
    int m_elapsed = 0;
};

class GS_OnlineClientWaitingStart : public GS_BaseMenu {
public:
    enum { WAITING_TEXT = 1168, PATCHING_TEXT = 1169, QUIT_SLOTS = 4, SERVER_FULL_RETRY_MS = 3000 };

    GS_OnlineClientWaitingStart();
    ~GS_OnlineClientWaitingStart() override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override {}
    // True when this update must stop.
    bool HandleIncomingMessages();
    void AddMenuPlayerHasQuit(int playerId);
    void RemoveMenuPlayerHasQuit();

    bool IsServerFull() const { return m_serverFull; }
    bool IsStartLoading() const { return m_startLoading; }
    bool IsPatchReceived() const { return m_patchReceived; }
    int GetQuitSlot(int i) const { return m_quitSlots[i]; }
    CButtonSpr* GetCancelButton() { return m_cancel; }

private:
    RTSMpManager& m_mp;
    CButtonSpr* m_cancel = nullptr;
    bool m_serverFull = false;
    quarn::u32 m_serverFullTime = 0;
    int m_quitSlots[QUIT_SLOTS] = {-1, -1, -1, -1};
    bool m_startLoading = false;
    bool m_patchReceived = false;
};
