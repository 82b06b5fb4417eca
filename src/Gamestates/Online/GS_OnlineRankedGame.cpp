/*
 * Runs the ranked search as a small state machine driven by Update. Create takes the match type
 * from the loading parameters or, for type 0, shuffles the three types; a request goes out once
 * the lobby is ready for it and the player's rating for the type has arrived. While cycling, a
 * request that waits too long is cancelled and the next type's rating is asked for. When the lobby
 * reports the game server ready, the rating is stored and the connection screen pushed.
 * m_searching tells whether a request counts as sent.
 */
#include "Gamestates/Online/GS_OnlineRankedGame.h"

#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/GS_OnlineGameServer.h"
#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineLobbyCheck.h"

#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Menu/MenuText.h"
#include "Multiplayer/RTSMpManager.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <string>
#include <vector>

namespace {

// The mask keeps the draw within 0 to 32767, so the remainders taken from it are never negative.
int rankedDraw() { return CPresentationRandom::getRand() & 0x7FFF; }

CLobbySkin* rankedLobby() { return KestrelManager::Singleton ? KestrelManager::Singleton->GetLobby() : nullptr; }

KestrelLeaderBoard* rankedBoard() { return KestrelManager::LeaderBoard(); }

// The score may be read once the board reports its ranking as received; a missing board counts as
// not arrived.
bool ratingArrived() {
    KestrelLeaderBoard* board = rankedBoard();
    return board && board->getLeaderboardState() == KestrelLeaderBoard::LB_RECEIVED;
}

} // namespace

GS_OnlineRankedGame::GS_OnlineRankedGame() : GS_BaseMenu(false) {
    m_needsConnection = true;
    RTSMpManager::Singleton().GetMenuPath().onlinePlay = true;
}

GS_OnlineRankedGame::~GS_OnlineRankedGame() {
    delete m_cancel;
    m_cancel = nullptr;
}

// The draw is reduced to an index into the suitable ids. With ids 3, 5 and 8 and a draw of 7, 7 %
// 3 = 1 picks level 5, and a draw of -7 picks the same one.
int GS_OnlineRankedGame::ChooseLevel(int gameType, int draw) {
    const CLevelCatalogue& catalogue = Application::GetInstance()->GetLevelCatalogue();
    std::vector<int> suitable;
    int firstMultiplayer = -1;
    for (int id = 1; id < int(catalogue.GetCount()); ++id) {
        const LevelInfo* level = catalogue.GetLevelInfo(id);
        if (!level)
            continue;
        if (level->multiplayerMap && firstMultiplayer < 0)
            firstMultiplayer = id;
        // The catalogue knows a level's players, not its teams: a queue
        // match of three or more sides needs as many players.
        const bool suits = gameType == 2 ? level->playerCount >= 3
                           : gameType == 3 ? level->playerCount > 3
                                           : level->multiplayerMap;
        if (suits)
            suitable.push_back(id);
    }
    // Ids start at 1 in the loop above, so 0 is free to mean that no level was found.
    if (suitable.empty())
        return firstMultiplayer > 0 ? firstMultiplayer : 0;
    return suitable[size_t((draw < 0 ? -draw : draw) % int(suitable.size()))];
}

void GS_OnlineRankedGame::askRating() {
    if (KestrelLeaderBoard* board = rankedBoard())
        board->SendGetRankingTop(1, m_gameType, 0, 0);
}

int GS_OnlineRankedGame::Create() {
    GS_BaseMenu::Create();
    m_elapsed = 0;
    m_searching = false;
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    m_gameType = param->m_matchType;
    if (m_gameType == 0) {
        m_cycling = true;
        for (int i = 0; i < 3; ++i) {
            int type = 0;
            bool taken = true;
            // A bounded draw; what is left over goes in order.
            for (int tries = 0; taken && tries < 64; ++tries) {
                // The remainder plus one gives a type from 1 to 3. If the order already holds 2,
                // another 2 is drawn again, while a 1 or 3 is taken.
                type = rankedDraw() % 3 + 1;
                taken = false;
                for (int j = 0; j < i; ++j)
                    taken = taken || m_typeOrder[j] == type;
            }
            // Reached with taken still set only when all 64 draws hit used types. At most two of
            // the three types are used by then, so one is always free: after 3 and 1 this loop
            // passes over 1 and settles on 2.
            for (int next = 1; taken && next <= 3; ++next) {
                type = next;
                taken = false;
                for (int j = 0; j < i; ++j)
                    taken = taken || m_typeOrder[j] == type;
            }
            m_typeOrder[i] = type;
        }
        m_typeIndex = 0;
        m_gameType = m_typeOrder[0];
        askRating();
    } else {
        // For a fixed type from 1 to 3, online::AfterGameMode already asks for the ranking when it
        // stores the match type, so nothing is sent here.
        m_cycling = false;
    }
    m_cancel = new CButtonSpr(0, 0, pNewButtonsSpr, 49, 50, -1, 3, 17, 0, 0);
    m_cancel->m_priority = BUTTON_PRIORITY;
    return 1;
}

void GS_OnlineRankedGame::Release() {
    GS_BaseMenu::Release();
    delete m_cancel;
    m_cancel = nullptr;
}

// Each type is cancelled by the counterpart of its own request, chosen by m_gameType, so this has
// to run before m_gameType moves on to the next type.
void GS_OnlineRankedGame::cancelRequest() {
    CLobbySkin* lobby = rankedLobby();
    if (!lobby)
        return;
    switch (m_gameType) {
    case 1:
        lobby->SetOnlineState(LOBBY_STATE_AUTO_MATCH_CANCEL, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventAutoMatchCancel();
        break;
    case 2:
        lobby->SetOnlineState(LOBBY_STATE_LAUNCH, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventJoinRankedGameCancel();
        break;
    case 3:
        lobby->SetOnlineState(LOBBY_STATE_LEAVE_ROOM, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventLeaveRoom();
        break;
    default:
        break;
    }
}

void GS_OnlineRankedGame::request() {
    CLobbySkin* lobby = rankedLobby();
    KestrelLeaderBoard* board = rankedBoard();
    if (!lobby || !board)
        return;
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    const int rating = board->getCurrentPlayerLeaderboardScore();
    const std::string player = online::PlayerParameter(param->m_playerRace, 0, rating);
    const int level = ChooseLevel(m_gameType, rankedDraw());
    // The game text is type and level, so type 2 on level 7 gives "2|7"; the player text holds
    // race, team 0 and rating in the same manner.
    const std::string game = std::to_string(m_gameType) + "|" + std::to_string(level);
    switch (m_gameType) {
    case 1:
        lobby->SetOnlineState(LOBBY_STATE_AUTO_MATCH, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventAutoMatch(game.c_str(), player.c_str(), rating, 100, 10);
        break;
    case 2:
        lobby->SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventJoinRankedGame(game.c_str(), player.c_str(), m_gameType);
        break;
    // A team of fewer than two starts as a single player. In a larger team the room's master alone
    // sends the start; the other members send nothing but still count as searching below.
    case 3:
        if (lobby->GetTeamCount() < 2)
            lobby->IsHandleEventStartGameAsSingle(player.c_str(), int(player.size()), game.c_str(), int(game.size()),
                                                  4, nullptr, nullptr);
        else if (lobby->GetRoomRole() & CLobbySkin::E_ROLE_MASTER)
            lobby->IsHandleEventStartGameAsTeam(player.c_str(), int(player.size()), game.c_str(), int(game.size()),
                                                4, nullptr, nullptr);
        break;
    default:
        CGameLog::log("ranked search: no ranked game type %d", m_gameType);
        return;
    }
    m_searching = true;
    // The switch wait is measured from this moment, not from the opening of the screen.
    m_requestTime = m_elapsed;
}

void GS_OnlineRankedGame::Update() {
    GS_BaseMenu::Update();
    Application* app = Application::GetInstance();
    m_elapsed += app->GetFrameTime();
    if (online::UpdateLobbyConnectionStatus())
        return;
    m_cancel->Update();
    CLobbySkin* lobby = rankedLobby();
    if (!lobby)
        return;
    // The rating is required here too, because it is copied into the loading parameters before the
    // connection screen is pushed.
    if (lobby->GetOnlineState() == LOBBY_STATE_GAME_SERVER_READY && ratingArrived()) {
        GS_LoadingParam::GetInstance()->m_rating = rankedBoard()->getCurrentPlayerLeaderboardScore();
        RTSMpManager::Singleton().GetMenuPath().rankedPlay = true;
        // The match about to be joined books its result on the leaderboard.
        RTSMpManager::Singleton().SetRatedMatch(true);
        app->PushState(new GS_OnlineClientConnectToServer());
        return;
    }
    // The index test keeps the last type from timing out. A first request sent at 200 ms is given
    // up on the first update after 10200 ms.
    if (m_cycling && m_searching && m_typeIndex < 2 && m_elapsed - m_requestTime > m_switchWait) {
        cancelRequest();
        m_gameType = m_typeOrder[++m_typeIndex];
        askRating();
        // The remainder of 4000 adds 0 to 3999 to 8000; a draw of 5000 leaves 1000 and makes the
        // wait 9000 ms.
        m_switchWait = SWITCH_MIN_MS + rankedDraw() % (SWITCH_MAX_MS - SWITCH_MIN_MS);
        m_searching = false;
    } else if (!m_searching) {
        const OnlineSubState status = lobby->GetOnlineSubState();
        // After a switch the new request is held back until the lobby's sub-state is idle or
        // success and the new type's rating has come.
        if ((status == ONLINE_SUBSTATE_IDLE || status == ONLINE_SUBSTATE_SUCCESS) && ratingArrived()) {
            request();
            return;
        }
    }
    if (m_cancel->Pressed()) {
        // Before a request has been sent there is nothing to cancel at the lobby.
        if (m_searching)
            cancelRequest();
        app->PopState();
    }
}

void GS_OnlineRankedGame::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_cancel->Draw(255);
    // The text blinks, half a second on and half a second off: at 1300 ms it is drawn, at 1700 ms
    // it is not.
    if (m_elapsed % 1000 < 500)
        menu::DrawText(menu::Text(SEARCHING_TEXT), CButtonSpr::CAPTION_FONT, 100, 5, 0, 255);
    driver->endScene2D();
}
