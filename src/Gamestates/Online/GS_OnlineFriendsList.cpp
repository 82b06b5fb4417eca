/*
 * Lists the account's friends and lets the player invite one of them. Create builds the table and
 * fills it once through UpdateFriendsList, where row i always stands for friend i. Update relies
 * on that match: it takes the selected row as the friend's index, stores the index, name and user
 * number in KestrelManager, sends the message and closes the screen. The screen underneath can
 * then read the stored selection.
 */
#include "Gamestates/Online/GS_OnlineFriendsList.h"

#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineTables.h"

#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr size_t SHOWN_NAME_LIMIT = 49;
} // namespace

GS_OnlineFriendsList::GS_OnlineFriendsList() : GS_BaseMenu(false) { m_needsConnection = true; }

GS_OnlineFriendsList::~GS_OnlineFriendsList() { ReleaseWidgets(); }

// Cuts at the last bar first and applies the length limit afterwards. "a|b|7" becomes "a|b", a
// name without a bar stays whole, and null gives an empty string.
std::string GS_OnlineFriendsList::ShownName(const char* stored) {
    std::string name = stored ? stored : "";
    const size_t bar = name.rfind('|');
    if (bar != std::string::npos)
        name.resize(bar);
    if (name.size() > SHOWN_NAME_LIMIT)
        name.resize(SHOWN_NAME_LIMIT);
    return name;
}

int GS_OnlineFriendsList::StateText(int state) {
    switch (state) {
    case 2:
        return ONLINE_TEXT;
    case 3:
        return PLAYING_TEXT;
    default:
        return OFFLINE_TEXT;
    }
}

int GS_OnlineFriendsList::Create() {
    GS_BaseMenu::Create();
    CSprite* sheet = pNewButtonsSpr;
    m_table = new CTable(3, sheet, 114, 138);
    // Both dimensions must be below 720 for the small layout. Its columns add up to 34 + 150 + 90
    // = 274, so the table spans x from 45 to 319.
    const bool small = SCR_W < 720 && SCR_H < 720;
    const int x = small ? 45 : 90, y = small ? 25 : 50;
    const int widths[3] = {small ? 34 : 74, small ? 150 : 350, small ? 90 : 180};
    const int width = widths[0] + widths[1] + widths[2];
    m_table->setRect(quarn::core::rect<short>(short(x), short(y), short(x + width), short(SCR_H - y - 5)));
    const int titles[3] = {1193, 1194, 1195};
    for (int c = 0; c < 3; ++c)
        m_table->SetColumn(c, menu::Text(titles[c]), widths[c], c == 1);
    m_table->m_priority = BUTTON_PRIORITY;
    TouchScreenBase::RegisterForEvents(m_table);
    const int captionOffset = sheet ? sheet->GetFrameWidth(INVITE_ENABLED_FRAME) / 10 : 0;
    m_invite = new CButtonSpr(0, 0, sheet, INVITE_FRAME, INVITE_PRESSED_FRAME, INVITE_TEXT, 1, 17, captionOffset, 0);
    m_invite->m_priority = BUTTON_PRIORITY;
    // Starts disabled and with INVITE_FRAME because Update changes the flag and the frame only
    // when the selection changes; the two have to agree from the beginning.
    m_invite->SetEnabled(false);
    m_back = new CButtonSpr(0, 0, sheet, 49, 50, -1, 3, 17, 0, 0);
    m_back->m_priority = BUTTON_PRIORITY;
    UpdateFriendsList();
    return 1;
}

// Needs the table, so Create calls it only after making one. The number shown is i + 1, while the
// row and the friend index both count from 0.
void GS_OnlineFriendsList::UpdateFriendsList() {
    CVelune* account = KestrelManager::Account();
    if (!account || !m_table)
        return;
    KestrelUserFriend& friends = account->GetFriends();
    const int count = friends.GetFriendsCount();
    m_table->SetUsedRows(count);
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof(number), "%d", i + 1);
        m_table->SetCell(i, 0, number);
        m_table->SetCell(i, 1, ShownName(friends.GetName(i)).c_str());
        m_table->SetCell(i, 2, menu::Text(StateText(friends.GetState(i))));
    }
}

void GS_OnlineFriendsList::ReleaseWidgets() {
    for (CButtonSpr** button : {&m_back, &m_invite}) {
        if (*button)
            TouchScreenBase::UnRegisterForEvents(*button);
        delete *button;
        *button = nullptr;
    }
    delete m_table; // unregisters itself
    m_table = nullptr;
}

void GS_OnlineFriendsList::Release() {
    GS_BaseMenu::Release();
    ReleaseWidgets();
}

void GS_OnlineFriendsList::Update() {
    GS_BaseMenu::Update();
    // The upper bound matters as well as the lower one, because the selected row is later used as
    // a friend index.
    const bool selected = m_table->GetSelectedRow() >= 0 && m_table->GetSelectedRow() < m_table->GetUsedRows();
    // Acts only on a change, so the button's frame is not set again on every update.
    if (selected != m_invite->IsEnabled()) {
        m_invite->SetEnabled(selected);
        m_invite->SetFrame(selected ? INVITE_ENABLED_FRAME : INVITE_FRAME, -1);
    }
    m_invite->Update();
    m_back->Update();
    m_table->Update();
    Application* app = Application::GetInstance();
    KestrelManager* manager = KestrelManager::Singleton;
    CVelune* account = KestrelManager::Account();
    if (m_invite->IsEnabled() && m_invite->Pressed() && manager && account) {
        const int row = m_table->GetSelectedRow();
        KestrelUserFriend& friends = account->GetFriends();
        // The selection is stored before the state is popped, so the screen that resumes finds it
        // complete. A missing name or number is stored as an empty string, since building a
        // std::string from null is not allowed.
        manager->m_selectedFriendIndex = row;
        manager->m_selectedFriendName = friends.GetName(row) ? friends.GetName(row) : "";
        manager->m_selectedFriendNumber = friends.GetUserNumber(row) ? friends.GetUserNumber(row) : "";
        const std::string body = manager->m_username + " invite you to play game.";
        // The message depends on the online object being there, but the stored selection and the
        // return to the previous screen do not.
        if (COnline* online = manager->GetOnline())
            online->GetMessage().SendOnlineMessage(manager->m_selectedFriendNumber.c_str(), INVITE_MESSAGE,
                                                   INVITE_SUBJECT, body.c_str(), true);
        m_invite->ResetTouch();
        app->PopState();
        // Leaves before the back button is checked, so that one update cannot pop two states.
        return;
    }
    if (m_back->Pressed())
        app->PopState();
}

void GS_OnlineFriendsList::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_table->Draw();
    // Drawn after the table so that the mark lies on top of it.
    online::DrawScrollMark(*m_table);
    m_invite->Draw(255);
    m_back->Draw(255);
    driver->endScene2D();
}
