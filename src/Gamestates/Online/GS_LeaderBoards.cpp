/*
 * Shows the online ranking lists and fetches the players' avatars one at a time. Create and
 * AskAgain send a ranking request, and nothing is listed until the shared board object reports
 * LB_RECEIVED. From then on StepAvatars moves a state kept on the account object: it sets the idle
 * and requested states itself and waits for the received ones. The table in m_list is given no row
 * text; it supplies touch scrolling, which Update copies into m_scroll and DrawList uses to place
 * the rows it paints itself. Create has to run before Update or Render, since both use the buttons
 * it makes.
 */
#include "Gamestates/Online/GS_LeaderBoards.h"

#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Indexed by m_board. The first four rows are leaderboards 0 to 3 with sub-board 0, the last three
// are leaderboard 0 with sub-boards 1 to 3. Index 5, for example, requests leaderboard 0,
// sub-board 2, under title text 1204. Row 0 has to match the request Create sends, because m_board
// starts at 0.
const GS_LeaderBoards::SBoard GS_LeaderBoards::s_boards[BOARD_COUNT] = {
    {0, 0, 1200}, {1, 0, 1201}, {2, 0, 1203}, {3, 0, 1202}, {0, 1, 1205}, {0, 2, 1204}, {0, 3, 1206},
};

namespace {

// The flag sheet's frames, from 1, in this order.
const char* const COUNTRIES[GS_LeaderBoards::COUNTRY_COUNT] = {
    "US", "AR", "AU", "AT", "BE", "BW", "BR", "BG", "CF", "CM", "CA", "CL", "CO", "HR", "CZ", "DK", "DO",
    "FI", "FR", "EC", "EG", "SV", "EE", "DE", "GR", "GT", "GN", "HN", "HK", "HU", "IN", "ID", "IE", "IT",
    "CI", "JM", "JP", "JO", "KE", "LV", "LI", "LT", "LU", "MO", "MK", "MG", "MY", "ML", "MT", "MU", "MX",
    "MD", "ME", "NL", "NZ", "NI", "NE", "NO", "PA", "PY", "PE", "PH", "PL", "PT", "PR", "RO", "RU", "AS",
    "SN", "SG", "ZA", "ES", "SI", "SE", "CH", "TW", "TH", "TR", "AE", "GB", "UY", "VG", "VE", "KR", "ZH",
};

constexpr quarn::u32 HIGHLIGHT_FONT = 0x08FF4444;

// The manager removes only a texture that nobody else holds: let go first.
void dropAvatar(quarn::video::CTextureManager* textures, boost::intrusive_ptr<quarn::video::ITexture>& avatar) {
    // The raw pointer is read first because reset() clears the handle, and removeTexture still
    // needs to know which texture to look for.
    quarn::video::ITexture* texture = avatar.get();
    avatar.reset();
    if (textures && texture)
        textures->removeTexture(texture);
}

bool received() {
    KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    return board && board->getLeaderboardState() == KestrelLeaderBoard::LB_RECEIVED;
}

// Gives -1 when there is no board object, which keeps that case apart from an answer with 0
// entries. Callers that list rows test for a count above 0 and so cover both.
int entryCount() {
    KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    return board ? board->getLeaderboardSize() : -1;
}

} // namespace

GS_LeaderBoards::GS_LeaderBoards() : GS_BaseMenu(false) { m_needsConnection = true; }

// Both helpers leave null pointers and an empty map behind, so running them here after Release has
// already done so does nothing more.
GS_LeaderBoards::~GS_LeaderBoards() {
    ReleaseWidgets();
    DeleteAvatars();
}

// The frame is the array position plus one: "US" gives 1, "AR" gives 2 and the last entry, "ZH",
// gives 85. The comparison is case-sensitive, so "ar" counts as unknown and falls back to 1, the
// same frame as "US". COUNTRIES must keep the sheet's order and fill every slot, because an unset
// slot would hand strcmp a null pointer.
int GS_LeaderBoards::CountryToIndex(const char* code) {
    if (!code)
        return 1;
    for (int i = 0; i < COUNTRY_COUNT; ++i)
        if (std::strcmp(code, COUNTRIES[i]) == 0)
            return i + 1;
    return 1;
}

// Both ends of each band matter: up to 1100 gives 211, 1101 to 1550 gives 212, 1551 to 1800 gives
// 213, and anything higher gives 214. A score of exactly 1550 therefore still gets 212.
int GS_LeaderBoards::BadgeFrame(int score) {
    if (score > 1800)
        return 214;
    if (score > 1550)
        return 213;
    if (score < 1101)
        return 211;
    return 212;
}

// Looks up with find because operator[] would insert an empty entry and raise GetAvatarCount. The
// returned pointer is borrowed from the map, so a caller that keeps it past AskAgain or
// DeleteAvatars needs a reference of its own.
quarn::video::ITexture* GS_LeaderBoards::GetAvatar(int entry) const {
    auto found = m_avatars.find(entry);
    return found == m_avatars.end() ? nullptr : found->second.get();
}

int GS_LeaderBoards::Create() {
    // The account's avatar state outlives this screen's own fields, so it is put back to idle
    // together with the index. Otherwise StepAvatars could start in the middle of a fetch begun
    // elsewhere.
    m_avatarsDone = false;
    if (CVelune* owner = KestrelManager::Account())
        owner->SetAvatarState(AVATAR_IDLE);
    m_avatarIndex = OWN_AVATAR;
    if (KestrelLeaderBoard* board = KestrelManager::LeaderBoard())
        board->SendGetRankingTop(ENTRY_COUNT, 0, 0, 0);
    GS_BaseMenu::Create();

    CSprite* sheet = pNewButtonsSpr;
    m_previous = new CButtonSpr(-20, -58, sheet, 45, 46, -1, 7, 17, 0, 0);
    // The screen opens on board 0, so there is no earlier board to go back to. Update relies on
    // this flag to keep m_board from dropping below 0.
    m_previous->SetEnabled(false);
    m_next = new CButtonSpr(30, -58, sheet, 47, 48, -1, 7, 17, 0, 0);
    m_back = new CButtonSpr(0, 0, sheet, 67, 68, -1, 3, 17, 0, 0);
    // The inner division is done in integers before the scaling: a height of 640 gives 20, then
    // 50, so y is 590.
    const int y = SCR_H - int(2.5f * float(SCR_H / 32));
    m_around = new CButtonSpr((SCR_W / 96) * 7 + SCR_W / 4, y, sheet, 197, 200, AROUND_TEXT, 1, 17, 0, 0);
    m_top = new CButtonSpr(SCR_W / 4 + SCR_W / 2 - (SCR_W / 96) * 5, y, sheet, 197, 200, TOP_TEXT, 1, 17, 0, 0);
    for (CButtonSpr* button : {m_previous, m_next, m_back, m_around, m_top})
        button->m_priority = BUTTON_PRIORITY;

    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (sprites) {
        sprites->LoadSprite(FLAG_SHEET, "flag.tga", false);
        m_flags = sprites->GetSprite(FLAG_SHEET);
        m_menuSprite = sprites->GetSprite(MENU_SHEET);
    }
    int d = 7, o = 15, e = 130;
    // The width of 960 is tested first because it would also satisfy the next condition and get
    // the smaller offset of 14. At 960 by 640 the list starts at 160 - 26 = 134 and is 640 - 260 =
    // 380 high; at 480 by 320 it starts at 80 - 7 = 73 and is 190 high.
    if (SCR_W == 960) {
        d = 26;
        o = 30;
        e = 260;
    } else if (SCR_W >= 720 || SCR_H >= 720) {
        d = 14;
        o = 30;
        e = 260;
    }
    m_listTop = SCR_H / 4 - d;
    m_listOffsetX = o;
    m_listHeight = SCR_H - e;
    m_columnWidth = sheet ? sheet->GetFrameWidth(131) : SCR_W / 2;
    m_aroundMode = false;
    // If the answer is not there yet, the table is made by DrawList on the first frame that finds
    // one.
    if (received() && entryCount() > 0)
        BuildList(entryCount());
    return 1;
}

void GS_LeaderBoards::ReleaseWidgets() {
    // Each button is taken off the touch events before it is deleted, so that no event reaches a
    // freed object. The pointers are passed by address so that the members themselves become null,
    // which makes a second call harmless.
    for (CButtonSpr** button : {&m_back, &m_previous, &m_next, &m_around, &m_top}) {
        if (*button)
            TouchScreenBase::UnRegisterForEvents(*button);
        delete *button;
        *button = nullptr;
    }
    DeleteList();
}

void GS_LeaderBoards::Release() {
    GS_BaseMenu::Release();
    ReleaseWidgets();
    DeleteAvatars();
    if (m_flags)
        if (CSpriteManager* sprites = CSpriteManager::Singleton)
            sprites->UnloadSprite(FLAG_SHEET);
    // Cleared even if the sprite manager is already gone. DrawList skips the flags when this is
    // null, whereas a stale pointer would be painted from.
    m_flags = nullptr;
}

void GS_LeaderBoards::Resume() {
    if (m_buttons)
        m_buttons->Reset();
    GS_BaseMenu::Resume();
}

// Copes with a missing application or driver by passing a null manager; the handles are then still
// released, but nothing is removed from a manager.
void GS_LeaderBoards::DeleteAvatars() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app ? app->GetVideoDriver() : nullptr;
    quarn::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    for (auto& avatar : m_avatars)
        dropAvatar(textures, avatar.second);
    m_avatars.clear();
}

void GS_LeaderBoards::DeleteList() {
    if (m_list)
        TouchScreenBase::UnRegisterForEvents(m_list);
    delete m_list;
    m_list = nullptr;
}

// Called by DrawList on each frame that has entries, so it creates the table only once and
// afterwards just corrects the row count. The jump to the player's own row happens only at
// creation; repeating it on every frame would fight the user's scrolling. AskAgain deletes the
// table, which is why a new answer is positioned afresh.
void GS_LeaderBoards::BuildList(int entries) {
    if (entries <= 0)
        return;
    if (!m_list) {
        m_list = new CTable(1, m_menuSprite, -1, -1);
        const int x = SCR_W / 2 + m_listOffsetX - m_columnWidth / 2;
        m_list->setRect(quarn::core::rect<short>(short(x), short(m_listTop), short(x + m_columnWidth),
                                                 short(m_listTop + m_listHeight)));
        m_list->SetColumn(0, "", m_columnWidth, false);
        m_list->m_priority = BUTTON_PRIORITY;
        TouchScreenBase::RegisterForEvents(m_list);
        m_list->SetUsedRows(entries);
        KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
        KestrelManager* manager = KestrelManager::Singleton;
        if (m_aroundMode && board && manager)
            for (int j = 0; j < entries; ++j) {
                const char* name = board->getLeaderboardEntryPlayerName(j);
                if (name && strcasecmp(name, manager->m_username.c_str()) == 0) {
                    m_list->SetScrollToRow(j);
                    break;
                }
            }
    } else if (m_list->GetUsedRows() != entries) {
        m_list->SetUsedRows(entries);
    }
}

// One step per update: the record of the next avatar, then its data.
void GS_LeaderBoards::StepAvatars() {
    // One fetch takes several updates: idle sends the record request, a received record leads to
    // the download request, and received data is stored before the state returns to idle for the
    // next index. In the two requested states the switch does nothing, so requests do not overlap.
    // With 20 entries the index runs from -1, the player's own, to 19, and reaching 20 ends the
    // work.
    CVelune* owner = KestrelManager::Account();
    KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    const int entries = entryCount();
    if (!owner || !board || m_avatarsDone || !received())
        return;
    if (m_avatarIndex >= entries) {
        m_avatarsDone = true;
        return;
    }
    KestrelUser& user = owner->GetUser();
    switch (owner->GetAvatarState()) {
    case AVATAR_IDLE: {
        const char* name = m_avatarIndex == OWN_AVATAR ? owner->GetUserName().c_str()
                                                       : board->getLeaderboardEntryPlayerName(m_avatarIndex);
        user.sendGetUserAvatar(name ? name : "", false);
        owner->SetAvatarState(AVATAR_RECORD_REQUESTED);
        break;
    }
    case AVATAR_RECORD_RECEIVED:
        if (user.getOtherUserAvatarKey().empty()) {
            // No picture on the record: the entry keeps the no-avatar frame.
            owner->SetAvatarState(AVATAR_IDLE);
            ++m_avatarIndex;
            break;
        }
        // The key comes from the record just received for this entry, so the download can only be
        // requested after that record has arrived.
        user.sendDownloadUserAvatar(user.getOtherUserAvatarKey().c_str());
        owner->SetAvatarState(AVATAR_DATA_REQUESTED);
        break;
    case AVATAR_DATA_RECEIVED:
        TakeAvatar(m_avatarIndex);
        // The index moves on even if TakeAvatar stored nothing. A picture that cannot be used
        // therefore costs one entry its avatar and does not hold up those after it.
        owner->SetAvatarState(AVATAR_IDLE);
        ++m_avatarIndex;
        break;
    default:
        break;
    }
    if (m_avatarIndex >= entries)
        m_avatarsDone = true;
}

void GS_LeaderBoards::TakeAvatar(int entry) {
    CVelune* owner = KestrelManager::Account();
    KestrelUser& user = owner->GetUser();
    // The player's own picture comes back as the player's, the others' as
    // another user's.
    const std::string* png = entry == OWN_AVATAR ? user.getUserAvatarData() : user.getOtherUserAvatarData();
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    // An absent or empty picture leaves the map without this entry, and PaintAvatar then shows the
    // no-avatar frame.
    if (!png || png->empty() || !driver || !driver->getTextureManager())
        return;
    char name[32];
    if (entry == OWN_AVATAR)
        std::snprintf(name, sizeof(name), "myavatar");
    else
        std::snprintf(name, sizeof(name), "avatar%d", entry);
    quarn::io::IReadFile* file = quarn::io::createMemoryReadFile(png->data(), long(png->size()), name, false);
    if (!file)
        return;
    boost::intrusive_ptr<quarn::video::ITexture> texture = driver->getTextureManager()->getTexture(file, name, false);
    // Gives up the reference that came with creating the file; the texture has been requested by
    // now, and the early return above is taken only when there is no file to drop.
    file->drop();
    if (texture)
        m_avatars[entry] = texture;
}

void GS_LeaderBoards::AskAgain() {
    // The table goes first, so that BuildList makes a new one for the next answer and, in around
    // mode, looks for the player's row again.
    DeleteList();
    // The entries' names are reused by the next answer's pictures.
    for (auto it = m_avatars.begin(); it != m_avatars.end();) {
        // The player's own picture does not depend on the board shown, so it stays. This matches
        // the index restarting at 0 below, which does not fetch it again.
        if (it->first == OWN_AVATAR) {
            ++it;
            continue;
        }
        Application* app = Application::GetInstance();
        quarn::video::IVideoDriver* driver = app->GetVideoDriver();
        dropAvatar(driver ? driver->getTextureManager() : nullptr, it->second);
        // erase returns the following iterator; incrementing the erased one would be undefined.
        it = m_avatars.erase(it);
    }
    const SBoard& board = s_boards[m_board];
    if (KestrelLeaderBoard* leaders = KestrelManager::LeaderBoard()) {
        if (m_aroundMode)
            leaders->SendGetRankingAround(ENTRY_COUNT, board.leaderboard, board.subBoard);
        else
            leaders->SendGetRankingTop(ENTRY_COUNT, board.leaderboard, board.subBoard, 0);
    }
    m_avatarsDone = false;
    if (CVelune* owner = KestrelManager::Account())
        owner->SetAvatarState(AVATAR_IDLE);
    m_avatarIndex = 0;
}

void GS_LeaderBoards::Update() {
    GS_BaseMenu::Update();
    m_previous->Update();
    m_next->Update();
    if (m_list) {
        m_list->Update();
        m_scroll = m_list->GetScroll();
    }
    // When this check returns true, the rest of the update is skipped, so no avatar request is
    // sent and no press is acted on.
    if (online::UpdateLobbyConnectionStatus())
        return;
    StepAvatars();
    const bool ready = received();
    m_back->Update();
    m_around->Update();
    m_top->Update();
    // Presses that would send a new request count only once the current answer is in, while the
    // back button works at any time. The enabled flags keep m_board between 0 and 6: stepping from
    // 1 to 0 disables the previous button, and stepping from 5 to 6 disables the next one. Each
    // step also enables the opposite button, since there is now a board on that side.
    if (m_previous->IsEnabled() && m_previous->Pressed() && ready) {
        --m_board;
        if (m_board < 1)
            m_previous->SetEnabled(false);
        m_next->SetEnabled(true);
        AskAgain();
    } else if (m_next->IsEnabled() && m_next->Pressed() && ready) {
        ++m_board;
        if (m_board >= BOARD_COUNT - 1)
            m_next->SetEnabled(false);
        m_previous->SetEnabled(true);
        AskAgain();
    } else if (m_back->Pressed()) {
        DeleteAvatars();
        Application::GetInstance()->PopState();
    } else if (m_around->Pressed() && ready) {
        m_aroundMode = true;
        AskAgain();
    } else if (m_top->Pressed() && ready) {
        m_aroundMode = false;
        AskAgain();
    }
}

void GS_LeaderBoards::PaintAvatar(int entry, int x, int y) {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (quarn::video::ITexture* texture = GetAvatar(entry)) {
        // The whole texture is scaled to a square of SCR_W / 24. At a width of 960 that is 40
        // pixels, which fits the row step of 48 in DrawList.
        const int size = SCR_W / 24;
        quarn::video::C2DDriver::draw2DImage(
            driver, boost::intrusive_ptr<quarn::video::ITexture>(texture),
            quarn::core::rect<quarn::s32>(x, y, x + size, y + size),
            quarn::core::rect<quarn::s32>(0, 0, quarn::s32(texture->getWidth()), quarn::s32(texture->getHeight())), nullptr,
            nullptr, true);
        return;
    }
    // The placeholder appears only once the fetch has moved past this entry. Until then the place
    // stays blank, so a pending picture is not shown as missing.
    if (m_menuSprite && m_avatarIndex > entry)
        m_menuSprite->PaintFrame(NO_AVATAR_FRAME, x, y, 0, 0, 0, 255);
}

void GS_LeaderBoards::DrawList() {
    CSprite* sheet = pNewButtonsSpr;
    if (sheet) {
        sheet->PaintFrame(131, 0, 0, 0, 0, 0, 255);
        sheet->PaintFrame(132, SCR_W - SCR_W / 15, SCR_H / 4 - 35, 0, 0, 0, 255);
    }
    const int headerY = SCR_H / 6;
    menu::DrawText(menu::Text(1181), 0, SCR_W / 4 + 15, headerY, 16, 255);
    menu::DrawText(menu::Text(1192), 0, SCR_W / 7 + SCR_W / 2 - 10, headerY, 18, 255);
    menu::DrawText(menu::Text(1353), 0, SCR_W / 2 + int(5.5f * float(SCR_W / 24)) - 10, headerY, 18, 255);
    menu::DrawText(menu::Text(1355), 0, 19 * SCR_W / 48 + SCR_W / 2, headerY, 18, 255);
    KestrelLeaderBoard* board = KestrelManager::LeaderBoard();
    const int n = entryCount();
    if (!board || !received() || n <= 0)
        return;
    BuildList(n);
    KestrelManager* manager = KestrelManager::Singleton;
    const int ownRank = board->getCurrentPlayerLeaderboardPosition();
    // The row step is SCR_W / 20, and rows outside the list area are skipped with one row of
    // margin at the top. At 960 by 640 with no scroll, y starts at 155 and grows by 48, and rows
    // are drawn from 86 to 514, so rows 0 to 7 appear and row 8, at 539, does not.
    int y = m_scroll + SCR_H / 4 - 5;
    for (int j = 0; j < n; ++j, y += SCR_W / 20) {
        if (y < m_listTop - SCR_W / 20 || y > m_listTop + m_listHeight)
            continue;
        std::string name;
        int rank = 0, score = 0, matches = 0, wins = 0;
        board->getLeaderboardEntry(j, name, rank, score, matches, wins);
        // Either the rank or the name marks the player's row. This must be decided before FitText
        // shortens the name below, or a long name would no longer match.
        const bool own = rank == ownRank || (manager && strcasecmp(name.c_str(), manager->m_username.c_str()) == 0);
        const quarn::u32 font = own ? HIGHLIGHT_FONT : 0;
        char text[32];
        std::snprintf(text, sizeof(text), "%d", rank);
        menu::DrawText(text, font, SCR_W / 8, y, 0, 255);
        PaintAvatar(j, SCR_W / 5, y);
        if (CFont* face = menu::Font(font))
            name = CTable::FitText(face, name.c_str(), SCR_W / 4);
        menu::DrawText(name.c_str(), font, SCR_W / 4, y, 0, 255);
        if (m_flags)
            m_flags->PaintFrame(CountryToIndex(board->getLeaderboardEntryPlayerCountry(j)), SCR_W / 2 - 30, y, 0, 0,
                                0, 255);
        std::snprintf(text, sizeof(text), "%d", score);
        menu::DrawText(text, font, SCR_W / 2 + SCR_W / 7 - 20, y, CFont::FLAG_RIGHT, 255);
        if (sheet)
            sheet->PaintFrame(BadgeFrame(score), SCR_W / 2 + int(5.5f * float(SCR_W / 24)) - SCR_W / 30,
                              y + ((SCR_W >= 720 || SCR_H >= 720) ? 14 : 7), 0, 0, 0, 255);
        std::snprintf(text, sizeof(text), "%d/%d", wins, matches);
        menu::DrawText(text, font, SCR_W / 2 + 19 * SCR_W / 48, y, CFont::FLAG_RIGHT, 255);
    }
}

void GS_LeaderBoards::Render() {
    GS_BaseMenu::Render();
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_back->Draw(255);
    for (CButtonSpr* mode : {m_around, m_top}) {
        // True for m_around in around mode and for m_top otherwise, so exactly one of the two
        // buttons gets the highlighted frame.
        const bool current = (mode == m_around) == m_aroundMode;
        mode->SetFrame(current ? 230 : 197, -1);
        mode->Draw(255);
    }
    if (m_previous->IsEnabled())
        m_previous->Draw(255);
    if (m_next->IsEnabled())
        m_next->Draw(255);
    DrawMenuTitle(s_boards[m_board].titleText);
    DrawList();
    driver->endScene2D();
}
