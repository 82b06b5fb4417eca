#pragma once
// The account's friends as a table (number, name, state), built once from
// the list received at login; inviting the selected friend records it in
// the online manager for the room below and sends the invitation message
// by the friend's user number.
#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CButtonSpr;
class CTable;

class GS_OnlineFriendsList : public GS_BaseMenu {
public:
    enum {
        INVITE_TEXT = 1196,
        OFFLINE_TEXT = 1197,
        ONLINE_TEXT = 1198,
        PLAYING_TEXT = 1199,
        INVITE_FRAME = 117,
        INVITE_ENABLED_FRAME = 118,
        INVITE_PRESSED_FRAME = 119,
        // The message type of an invitation to play.
        INVITE_MESSAGE = 8
    };
    static constexpr const char* INVITE_SUBJECT = "Invite to play game";

    GS_OnlineFriendsList();
    ~GS_OnlineFriendsList() override;

    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // One row per friend of the account's friend component.
    void UpdateFriendsList();
    // A stored name up to its last "|", at most 49 characters.
    static std::string ShownName(const char* stored);
    // The state column's text id.
    static int StateText(int state);

    CTable* GetTable() { return m_table; }
    CButtonSpr* GetInviteButton() { return m_invite; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void ReleaseWidgets();

    CButtonSpr* m_back = nullptr;
    CButtonSpr* m_invite = nullptr;
    CTable* m_table = nullptr;
};
