/*
 * Takes the player from the choice of creating or joining a custom room to the room itself, and
 * holds the helpers that write and read the lobby's parameter texts. Creating goes through the
 * level choice to online::ChooseMap, which sends the room request; joining goes through a search
 * condition to the room list. A search is sent before the list screen is pushed, and its mode is
 * kept in the online manager so that the list can repeat it. The list maps its table rows back to
 * the lobby's room indices, because rooms that cannot be joined are left out.
 */
#include "Gamestates/Online/GS_OnlineRooms.h"

#include "Gamestates/Online/GS_Online2v2.h"
#include "Gamestates/Online/GS_OnlineLobbyRoom.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"
#include "Gamestates/Online/OnlineTables.h"

#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"
#include "Gamestates/Menu/GS_SelectLevel.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "Online/CLobbyParameterAndQuery.h"
#include "quarn/core/Timer.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr size_t ROOM_NAME_LIMIT = 49;
constexpr int ROOM_DEFAULT_PLAYERS = 4;
// A multiplayer pick that is not the local road's.
constexpr int ONLINE_FACTION_MODE = 2;

quarn::u32 roomsNow() { return quarn::os::Timer::getRealTime(); }

CLobbySkin* roomsLobby() { return KestrelManager::Singleton ? KestrelManager::Singleton->GetLobby() : nullptr; }

CButtonSpr* roomsBackButton() {
    CButtonSpr* back = new CButtonSpr(0, 0, GS_BaseMenu::pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    back->m_priority = GS_BaseMenu::BUTTON_PRIORITY;
    return back;
}

// Taking the pointer by reference lets it be nulled, so Release and the destructor can both delete
// the same button without harm.
void roomsDeleteButton(CButtonSpr*& button) {
    delete button;
    button = nullptr;
}

// The search of the mode (3 friends' rooms, else by the kept condition).
void roomsSend(CLobbySkin& skin, int mode) {
    if (mode == 3) {
        skin.SetOnlineState(LOBBY_STATE_LIST_FRIEND_ROOMS, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventFilterRoom_Friend(1);
    } else {
        skin.SetOnlineState(LOBBY_STATE_LIST_ROOMS, LOBBY_STATE_IN_LOBBY);
        skin.IsHandleEventFilterRoom_Condition();
    }
}

// A new search for rooms; the query holds the condition (or none).
void roomsSearch(int mode, std::unique_ptr<CLobbyParameterAndQuery> query) {
    CLobbySkin* skin = roomsLobby();
    // The mode is stored even when there is no lobby to search in; the refresh button reads it
    // back to repeat the same kind of search.
    if (KestrelManager::Singleton)
        KestrelManager::Singleton->m_roomSearchMode = mode;
    if (!skin)
        return;
    // The condition object moves into the lobby, which keeps it for later refreshes; query is
    // empty after this line.
    skin->SetSearchCondition(0, GS_OnlineSearchServers::MAX_ROWS, 1, std::move(query));
    roomsSend(*skin, mode);
}

} // namespace

namespace online {

// Race 3, team 1 and rating 1200 give "3|1|1200". Three ints of at most 11 characters, two bars
// and the terminator need 36 bytes, so 48 always hold them.
std::string PlayerParameter(int race, int team, int rating) {
    char text[48];
    std::snprintf(text, sizeof text, "%d|%d|%d", race, team, rating);
    return text;
}

// Reads back what PlayerParameter writes and accepts nothing shorter or longer: "3|1" fails for
// want of the second bar, "3|1|1200x" because text follows the last number. The outputs are
// written only when the whole text is accepted, so a caller's values survive a failure.
bool ReadPlayerParameter(const std::string& text, int& race, int& team, int& rating) {
    int values[3] = {};
    const char* at = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        // An unmoved end pointer means that no number was found. The range test comes before the
        // narrowing to int and also refuses the limits strtol returns on overflow.
        if (end == at || value < -1000000 || value > 1000000)
            return false;
        values[i] = int(value);
        if (i < 2) {
            if (*end != '|')
                return false;
            at = end + 1;
        } else if (*end != '\0') {
            return false;
        }
    }
    race = values[0];
    team = values[1];
    rating = values[2];
    return true;
}

// Takes the number after the first bar as the level, and it has to end the text: "4|12" gives 12,
// while "12", "4|", "4|12|1" and "4|300" all give -1.
int RoomLevel(const std::string& gameParameter) {
    const size_t bar = gameParameter.find('|');
    if (bar == std::string::npos)
        return -1;
    const char* start = gameParameter.c_str() + bar + 1;
    char* end = nullptr;
    const long level = std::strtol(start, &end, 10);
    if (end == start || *end != '\0' || level < 0 || level > 255)
        return -1;
    return int(level);
}

int RandomRace() {
    // The remainder binds tighter than the bitwise or, so a race below RACE_COUNT is picked first
    // and the RANDOM_RACE bits are then added to it.
    return (CPresentationRandom::getRand() & 0x7FFF) % GS_LoadingParam::RACE_COUNT | GS_LoadingParam::RANDOM_RACE;
}

gxGameState* AfterGameMode(int matchType, bool ranked) {
    if (!ranked)
        return new GS_OnlineCreateJoin();
    GS_LoadingParam::GetInstance()->m_matchType = matchType;
    // The ranking is asked for early so that the ranked search can find the rating ready. Type 0
    // sends nothing here, since GS_OnlineRankedGame::Create first has to draw the actual type and
    // then asks by itself.
    if (matchType >= 1 && matchType <= 3)
        if (KestrelLeaderBoard* board = KestrelManager::LeaderBoard())
            board->SendGetRankingTop(1, matchType, 0, 0);
    if (matchType == 3)
        return new GS_Online2v2();
    return new GS_MultiplayerMenuSelectFaction(ONLINE_FACTION_MODE, false);
}

// The level choice is opened both for creating a room and for searching by level, so the kind of
// the state below decides what the level is used for. False means that nothing was sent and no
// screen was pushed: either the state below is null or of another kind, or there is no lobby to
// create a room in.
bool ChooseMap(gxGameState* below, int level) {
    CLobbySkin* skin = roomsLobby();
    Application* app = Application::GetInstance();
    if (below && below->isKindOf(GS_OnlineCreateJoin::KIND)) {
        if (!skin) {
            CGameLog::log("map choice: no lobby to create the room in");
            return false;
        }
        // Old rooms and players are cleared before the current room is fetched and filled below.
        skin->ClearAllRoomAndPlayer(true);
        auto values = std::make_unique<CLobbyParameterAndQuery>();
        char levelText[16];
        std::snprintf(levelText, sizeof levelText, "%d", level);
        values->SetParameterValue(0, levelText);
        char gameText[32];
        // The level stands after the bar, where RoomLevel looks for it when other players list or
        // join the room.
        std::snprintf(gameText, sizeof gameText, "%d|%d", int(GS_SelectLevel::GAME_TYPE_BY_MAP), level);
        const std::string player = PlayerParameter(RandomRace(), 0, 0);
        // The lobby's room object before it is sent: two seats for a map of
        // at most three players, else the default four.
        if (SLobbyRoomInfo* room = skin->GetCurrentRoomForUpdate()) {
            const LevelInfo* info = app->GetLevelCatalogue().GetLevelInfo(level);
            // An unknown level has no info and gets the default four seats. A map for three
            // players gets two seats, one for four gets four.
            room->maxPlayers = info && info->playerCount <= 3 ? 2 : ROOM_DEFAULT_PLAYERS;
            room->option1 = 1;
            room->option2 = 1;
        }
        skin->SetOnlineState(LOBBY_STATE_CREATE_ROOM, LOBBY_STATE_IN_LOBBY);
        // The parameter object stays owned by this function and is destroyed when it returns,
        // unlike a search query, which is handed over to the lobby.
        skin->IsHandleEventCreatRoom(values.get(), gameText, player.c_str());
        app->PushState(new GS_OnlineLobbyRoom());
        return true;
    }
    if (below && below->isKindOf(GS_OnlineSelectCondition::KIND)) {
        auto query = std::make_unique<CLobbyParameterAndQuery>();
        char levelText[16];
        std::snprintf(levelText, sizeof levelText, "%d", level);
        // The level becomes the condition of the query, and mode 1 sends it through the condition
        // search, as any mode other than 3 does.
        query->AddQueryCondition(0, 2, levelText);
        roomsSearch(1, std::move(query));
        app->PushState(new GS_OnlineSearchServers());
        return true;
    }
    return false;
}

} // namespace online

// ---- Create or join.

GS_OnlineCreateJoin::GS_OnlineCreateJoin() : GS_BaseMenu(false) { m_needsConnection = true; }

GS_OnlineCreateJoin::~GS_OnlineCreateJoin() { deleteOwn(); }

int GS_OnlineCreateJoin::Create() {
    GS_BaseMenu::Create();
    // Their frames carry the offsets from the screen's centre.
    m_create = new CButtonSpr(SCR_W / 2, SCR_H / 2, pNewButtonsSpr, 196, 199, CREATE_TEXT, 1, 17, 0, 0);
    m_join = new CButtonSpr(SCR_W / 2, SCR_H / 2, pNewButtonsSpr, 198, 201, JOIN_TEXT, 1, 17, 0, 0);
    // The back button already got its priority in roomsBackButton.
    for (CButtonSpr* button : {m_create, m_join}) {
        button->SetCaptionFont(CButtonSpr::CAPTION_FONT);
        button->m_priority = BUTTON_PRIORITY;
    }
    m_back = roomsBackButton();
    return 1;
}

void GS_OnlineCreateJoin::deleteOwn() {
    roomsDeleteButton(m_create);
    roomsDeleteButton(m_join);
    roomsDeleteButton(m_back);
}

void GS_OnlineCreateJoin::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

void GS_OnlineCreateJoin::JoinGame() { Application::GetInstance()->PushState(new GS_OnlineSelectCondition()); }

void GS_OnlineCreateJoin::Update() {
    GS_BaseMenu::Update();
    // When the lobby check reports true, the buttons are neither updated nor read in this round.
    if (online::UpdateLobbyConnectionStatus())
        return;
    for (CButtonSpr* button : {m_create, m_join, m_back})
        button->Update();
    Application* app = Application::GetInstance();
    if (m_create->Pressed())
        app->PushState(new GS_SelectLevel(GS_SelectLevel::MODE_MULTIPLAYER, ""));
    else if (m_join->Pressed())
        JoinGame();
    else if (m_back->Pressed())
        app->PopState();
}

void GS_OnlineCreateJoin::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    for (CButtonSpr* button : {m_create, m_join, m_back})
        button->Draw(255);
    driver->endScene2D();
}

// ---- The search condition.

GS_OnlineSelectCondition::GS_OnlineSelectCondition() : GS_BaseMenu(false) { m_needsConnection = true; }

GS_OnlineSelectCondition::~GS_OnlineSelectCondition() { roomsDeleteButton(m_back); }

int GS_OnlineSelectCondition::Create() {
    GS_BaseMenu::Create();
    AddSimpleMenuButton(ALL_TEXT, COLUMN_TYPE, 6, 10, COLUMN_ANCHOR);
    AddSimpleMenuButton(LEVEL_TEXT, COLUMN_TYPE, 7, 11, COLUMN_ANCHOR);
    AddSimpleMenuButton(FRIENDS_TEXT, COLUMN_TYPE, 8, 12, COLUMN_ANCHOR);
    m_back = roomsBackButton();
    return 1;
}

void GS_OnlineSelectCondition::Release() {
    GS_BaseMenu::Release();
    roomsDeleteButton(m_back);
}

void GS_OnlineSelectCondition::Resume() {
    if (m_buttons)
        m_buttons->Reset();
    GS_BaseMenu::Resume();
}

void GS_OnlineSelectCondition::Update() {
    GS_BaseMenu::Update();
    if (online::UpdateLobbyConnectionStatus())
        return;
    m_back->Update();
    Application* app = Application::GetInstance();
    if (m_buttons && m_buttons->Pressed(BUTTON_ALL)) {
        // An empty query sets no condition, so mode 0 lists rooms of any level.
        roomsSearch(0, std::make_unique<CLobbyParameterAndQuery>());
        app->PushState(new GS_OnlineSearchServers());
    } else if (m_buttons && m_buttons->Pressed(BUTTON_LEVEL)) {
        // No search is sent yet; online::ChooseMap sends it with the chosen level and pushes the
        // room list.
        app->PushState(new GS_SelectLevel(GS_SelectLevel::MODE_MULTIPLAYER, ""));
    } else if (m_buttons && m_buttons->Pressed(BUTTON_FRIENDS)) {
        roomsSearch(3, std::make_unique<CLobbyParameterAndQuery>());
        app->PushState(new GS_OnlineSearchServers());
    } else if (m_back->Pressed()) {
        app->PopState();
    }
}

void GS_OnlineSelectCondition::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    if (m_buttons)
        m_buttons->Draw();
    m_back->Draw(255);
    driver->endScene2D();
}

// ---- The room search.

GS_OnlineSearchServers::GS_OnlineSearchServers() : GS_BaseMenu(false) { m_needsConnection = true; }

GS_OnlineSearchServers::~GS_OnlineSearchServers() { deleteOwn(); }

// Cuts at the last bar, not the first, so a bar within the name itself survives: "Ann|Bob|17" is
// shown as "Ann|Bob". The length limit is applied after that cut.
std::string GS_OnlineSearchServers::ShownRoomName(const std::string& master) {
    std::string name = master;
    const size_t bar = name.rfind('|');
    if (bar != std::string::npos)
        name.resize(bar);
    if (name.size() > ROOM_NAME_LIMIT)
        name.resize(ROOM_NAME_LIMIT);
    return name;
}

// Leaves out rooms already in a game and full ones: a waiting room at 4 of 4 is hidden, one at 3
// of 4 is listed.
bool GS_OnlineSearchServers::Listed(const SLobbyRoomInfo& room) {
    return room.inGame != 1 && room.roomInt1 != int(room.maxPlayers);
}

int GS_OnlineSearchServers::Create() {
    GS_BaseMenu::Create();
    CSprite* sheet = pNewButtonsSpr;
    // These widths hold unless the screen is 960 wide or both sides are below 720: 1024 by 768
    // keeps 355, 250 and 100, 960 wide gives 360, 300 and 100, and 480 by 320 gives 180, 150 and
    // 50.
    int widths[3] = {355, 250, 100};
    if (SCR_W == 960)
        widths[0] = 360, widths[1] = 300;
    else if (SCR_W < 720 && SCR_H < 720)
        widths[0] = 180, widths[1] = 150, widths[2] = 50;
    m_table = online::NewRoomTable(widths);
    const int joinOffset = sheet ? sheet->GetFrameWidth(JOIN_FRAME) / 5 : 0;
    m_join = new CButtonSpr(0, 0, sheet, JOIN_FRAME, JOIN_FRAME + 1, JOIN_TEXT, 1, 17, joinOffset, 0);
    m_join->SetCaptionFont(CButtonSpr::CAPTION_FONT);
    // Joining stays locked until Update finds a selected row that holds a room.
    m_join->SetEnabled(false);
    m_join->SetFrame(JOIN_DISABLED_FRAME, JOIN_DISABLED_FRAME);
    const int lift = SCR_W >= 720 || SCR_H >= 720 ? -5 : -3;
    m_refresh = new CButtonSpr(0, 0, sheet, REFRESH_FRAME, REFRESH_FRAME + 1, REFRESH_TEXT, 1, 17, 0, lift);
    m_refresh->SetCaptionFont(CButtonSpr::CAPTION_FONT);
    m_back = roomsBackButton();
    for (CButtonSpr* button : {m_join, m_refresh})
        button->m_priority = BUTTON_PRIORITY;
    // The screen that pushed this one sent the first search.
    m_refreshing = true;
    m_refresh->SetEnabled(false);
    m_refresh->SetFrame(REFRESH_DISABLED_FRAME, REFRESH_DISABLED_FRAME);
    // The lock on refreshing is timed from here, as if the button had just been pressed.
    m_lastRefresh = roomsNow();
    m_elapsed = 0;
    return 1;
}

void GS_OnlineSearchServers::deleteOwn() {
    // The table is taken off the touch events while it still exists; the test is needed because
    // the destructor can come here after Release has already nulled it.
    if (m_table)
        TouchScreenBase::UnRegisterForEvents(m_table);
    delete m_table;
    m_table = nullptr;
    roomsDeleteButton(m_back);
    roomsDeleteButton(m_refresh);
    roomsDeleteButton(m_join);
}

void GS_OnlineSearchServers::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

void GS_OnlineSearchServers::Resume() {
    m_join->SetEnabled(false);
    m_join->SetFrame(JOIN_DISABLED_FRAME, JOIN_DISABLED_FRAME);
    // A refresh lock still in force when the screen above closes starts its full time again.
    m_lastRefresh = roomsNow();
    GS_BaseMenu::Resume();
}

// Rebuilds the table from the lobby's rooms and records in m_roomOfRow which room each row shows.
// If room 0 is full, 1 open, 2 in a game and 3 open, rows 0 and 1 stand for rooms 1 and 3.
void GS_OnlineSearchServers::UpdateHostList() {
    m_rows = 0;
    CLobbySkin* skin = roomsLobby();
    // The cap at MAX_ROWS keeps m_rows within the table and its index map; without a lobby the
    // list is simply empty.
    const int count = skin ? std::min(skin->GetRoomCount(), int(MAX_ROWS)) : 0;
    m_table->SetUsedRows(0);
    for (int i = 0; i < count; ++i) {
        const SLobbyRoomInfo* room = skin->GetRoom(i);
        if (!room || !Listed(*room))
            continue;
        // The row is put into use before its cells are filled, and m_rows moves on only after the
        // last of them.
        m_table->SetUsedRows(m_rows + 1);
        m_table->SetCell(m_rows, 0, ShownRoomName(room->masterName).c_str());
        const char* level = GetLevelName(online::RoomLevel(room->parameter));
        // A level without a name leaves the cell empty, so a null pointer never reaches the table.
        m_table->SetCell(m_rows, 1, level ? level : "");
        char players[24];
        std::snprintf(players, sizeof players, "%d/%d", room->roomInt1, int(room->maxPlayers));
        m_table->SetCell(m_rows, 2, players);
        m_roomOfRow[m_rows++] = i;
    }
}

void GS_OnlineSearchServers::Update() {
    GS_BaseMenu::Update();
    Application* app = Application::GetInstance();
    m_elapsed += app->GetFrameTime();
    if (online::UpdateLobbyConnectionStatus())
        return;
    CLobbySkin* skin = roomsLobby();
    // The list is refilled only while the lobby is idle; during a request the old rows stay on
    // show.
    if (skin && skin->GetOnlineSubState() == ONLINE_SUBSTATE_IDLE)
        UpdateHostList();
    const quarn::u32 now = roomsNow();
    // The unsigned difference stays right when the timer wraps: from 4294967290 to 10 it gives 16.
    if (m_refreshing && now - m_lastRefresh > quarn::u32(REFRESH_LOCK_MS)) {
        m_refreshing = false;
        m_refresh->SetEnabled(true);
        m_refresh->SetFrame(REFRESH_FRAME, REFRESH_FRAME + 1);
    }
    const int selected = m_table->GetSelectedRow();
    // A selection can outlast a list that has become shorter, so it is checked against m_rows
    // before it is used as an index into m_roomOfRow.
    const bool canJoin = selected >= 0 && selected < m_rows;
    // The button is touched only when its state changes, not on each update.
    if (canJoin != m_join->IsEnabled()) {
        m_join->SetEnabled(canJoin);
        m_join->SetFrame(canJoin ? JOIN_FRAME : JOIN_DISABLED_FRAME, canJoin ? JOIN_FRAME + 1 : JOIN_DISABLED_FRAME);
    }
    m_back->Update();
    m_table->Update();
    m_join->Update();
    m_refresh->Update();
    // While a search is on its way the rows still name the last answer's
    // rooms, which the lobby observer has already let go.
    const SLobbyRoomInfo* room = canJoin && skin ? skin->GetRoom(m_roomOfRow[selected]) : nullptr;
    if (m_join->Pressed() && m_rows > 0 && room) {
        // The lobby wants its own room index, which differs from the row as soon as a room before
        // it was left out.
        const int index = m_roomOfRow[selected];
        const std::string player = online::PlayerParameter(online::RandomRace(), 0, 0);
        GS_LoadingParam* param = GS_LoadingParam::GetInstance();
        // A game text that cannot be read yields -1, which is stored as level 0. The room's text
        // is read before the join request is sent, while the pointer still holds.
        param->m_levelId = std::max(0, online::RoomLevel(room->parameter));
        param->m_matchType = GS_SelectLevel::GAME_TYPE_BY_MAP;
        skin->SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
        skin->IsHandleEventJoinRoom(index, 2, player.c_str());
        m_join->ResetTouch();
        app->PushState(new GS_OnlineLobbyRoom());
        return;
    }
    if (m_refresh->Pressed() && !m_refreshing && skin) {
        // Sends the search again with the stored mode; the lobby still has the condition, so no
        // new query is built. Without a manager the mode falls back to 0.
        roomsSend(*skin, KestrelManager::Singleton ? KestrelManager::Singleton->m_roomSearchMode : 0);
        m_join->SetEnabled(false);
        m_join->SetFrame(JOIN_DISABLED_FRAME, JOIN_DISABLED_FRAME);
        m_refresh->SetEnabled(false);
        m_refresh->SetFrame(REFRESH_DISABLED_FRAME, REFRESH_DISABLED_FRAME);
        m_refreshing = true;
        // Starts the lock that Update lifts once more than REFRESH_LOCK_MS has passed, which
        // limits how often the player can search.
        m_lastRefresh = now;
        return;
    }
    if (m_back->Pressed())
        app->PopState();
}

void GS_OnlineSearchServers::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_table->Draw();
    online::DrawScrollMark(*m_table);
    m_back->Draw(255);
    m_refresh->Draw(255);
    m_join->Draw(255);
    // The notice blinks in half-second turns while the refresh lock lasts, whether or not the
    // answer has already come.
    if (m_refreshing && m_elapsed % 1000 < 500)
        menu::DrawText(menu::Text(REFRESHING_TEXT), CButtonSpr::CAPTION_FONT, 100, 5, 0, 255);
    driver->endScene2D();
}
