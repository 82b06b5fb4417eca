/*
 * Connects the menus to the online screens by filling static hooks in the menu classes, and
 * disconnects them on destruction. The constructor builds the manager and the rated board first,
 * installs the hooks and registers for updates last; from then on update drives the manager. The
 * hooks are shared by the whole program, so one object may exist at a time: a second would
 * overwrite them, and its destructor would clear them for both.
 */
#include "Gamestates/Online/COnlineProgram.h"

#include "Gamestates/Online/COnlineRatedBoard.h"
#include "Gamestates/Online/GS_OnlineLogin.h"
#include "Gamestates/Online/GS_OnlineRankedGame.h"
#include "Gamestates/Online/GS_OnlineRooms.h"
#include "Gamestates/Online/KestrelManager.h"
#include "Gamestates/Online/OnlineMenuPath.h"

#include "Application/Application.h"
#include "Gamestates/Game/CRatedMatchResult.h"
#include "Gamestates/Menu/CMenuServices.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"
#include "Gamestates/Menu/GS_SelectGameMode.h"
#include "Gamestates/Menu/GS_SelectLevel.h"
#include "Multiplayer/MpManager.h"

#include <cstdlib>

namespace {
std::string setting(const char* name) {
    // getenv returns null for an unset variable, and a std::string must not be built from null, so
    // unset reads as "".
    const char* value = std::getenv(name);
    return value ? value : "";
}
} // namespace

COnlineProgram::COnlineProgram() : COnlineProgram(setting(ENDPOINT_SETTING), setting(ACCOUNT_PAGE_SETTING)) {}

COnlineProgram::COnlineProgram(const std::string& endpoint, const std::string& accountPage,
                               KestrelCredentialStore* store)
    : m_manager(std::make_unique<KestrelManager>(endpoint, store)), m_ratedBoard(std::make_unique<COnlineRatedBoard>()) {
    // A plain pointer to a board this object owns; the destructor has to clear it before
    // m_ratedBoard goes.
    CRatedMatchResult::s_board = m_ratedBoard.get();
    GS_OnlineLogin::s_accountPageUrl = accountPage;
    GS_MainMenu::s_onlineLogin = [] { return new GS_OnlineLogin(); };
    GS_SelectLevel::s_onlineMapChosen = &online::ChooseMap;
    GS_SelectGameMode::s_onlineNext = &online::AfterGameMode;
    GS_MultiplayerMenuSelectFaction::s_rankedSearch = [] { return new GS_OnlineRankedGame(); };
    // Whether the service answers is only known by asking it: the login
    // panel tells the player when it does not.
    GS_MainMenu::s_internetAccess = [] { return true; };
    // The player's login name names this device in sessions and matches.
    MpManager::SetProfileNameSource(
        [] { return KestrelManager::Singleton ? KestrelManager::Singleton->m_username.c_str() : ""; });
    // After an online match the menus lead back onto the online road.
    CMenuServices::s_rebuildOnlineMenus = &online::RebuildMenusAfterMatch;
    CMenuServices::s_goOnline = &online::GoOnline;
    Application::GetInstance()->RegisterForUpdate(this);
}

COnlineProgram::~COnlineProgram() {
    // Comes first because update dereferences m_manager. The members are destroyed after this
    // body, so the hooks are already empty when the board and the manager go.
    Application::GetInstance()->UnRegisterForUpdate(this);
    GS_MainMenu::s_onlineLogin = nullptr;
    GS_SelectLevel::s_onlineMapChosen = nullptr;
    GS_SelectGameMode::s_onlineNext = nullptr;
    GS_MultiplayerMenuSelectFaction::s_rankedSearch = nullptr;
    GS_MainMenu::s_internetAccess = nullptr;
    MpManager::SetProfileNameSource(nullptr);
    CMenuServices::s_rebuildOnlineMenus = nullptr;
    CMenuServices::s_goOnline = nullptr;
    GS_OnlineLogin::s_accountPageUrl.clear();
    CRatedMatchResult::s_board = nullptr;
}

void COnlineProgram::update(float) { m_manager->Update(); }
