/*
 * Owns the objects behind online play and advances them from one Update. Construction with an
 * endpoint starts the service configuration; when Update sees it done, Init creates the account
 * and loads the stored profile. CreateSessionObjects then needs that account to build the online
 * session and the lobby. Other code reaches these through Singleton, and the static getters give
 * null while a link is missing.
 */
#include "Gamestates/Online/KestrelManager.h"

#include "Gamestates/Online/COnline.h"
#include "Gamestates/Online/CServerConfig.h"

#include "Application/Log/CGameLog.h"
#include "Online/CIPhoneSocket.h"
#include "Online/KestrelApi.h"
#include "Online/KestrelSereverConfig.h"

KestrelManager* KestrelManager::Singleton = nullptr;

// Without a store from the caller, the manager's own m_processStore is used. Startup comes before
// the early return, so the Clearup in the destructor has its match even with an empty endpoint.
KestrelManager::KestrelManager(const std::string& endpoint, KestrelCredentialStore* store,
                               ConnectionLobby::SocketMaker maker)
    : m_endpoint(endpoint), m_store(store ? store : &m_processStore), m_maker(maker) {
    Singleton = this;
    CIPhoneSocket::Startup();
    if (m_endpoint.empty()) {
        CGameLog::warning("online: no service endpoint is set; online play is unavailable");
        return;
    }
    KestrelSereverConfig::SetEndpoint(m_endpoint.c_str());
    m_config = std::make_unique<CServerConfig>(GAME_VERSION);
    m_config->Configure();
}

// The owned objects go before Clearup, so none of them outlives the socket layer. Singleton is
// cleared only if it still points here, which spares a manager created later.
KestrelManager::~KestrelManager() {
    m_config.reset();
    m_account.reset();
    m_online.reset();
    m_lobby.reset();
    KestrelWipe(m_password);
    CIPhoneSocket::Clearup();
    if (Singleton == this)
        Singleton = nullptr;
}

void KestrelManager::Init() {
    m_account = std::make_unique<CVelune>();
    m_account->SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
    LoadProfile();
}

void KestrelManager::Update() {
    if (m_config) {
        m_config->Update();
        // The error is copied on each pass because m_config is destroyed once it is done. That
        // reset also makes Init run only once per configuration.
        m_configError = m_config->GetErrorID();
        if (m_config->GetState() == CServerConfig::CONFIG_DONE) {
            Init();
            m_available = true;
            m_config.reset();
        }
    }
    if (m_account)
        m_account->Update();
    if (m_online)
        m_online->Update();
    if (m_lobby)
        m_lobby->Update();
}

// Asking can have an effect: an idle configuration is started again here. A true answer may come
// before Update has run Init, so the account still needs its own null check.
bool KestrelManager::IsAvailable() {
    if (!m_config)
        return m_available;
    switch (m_config->GetState()) {
    case CServerConfig::CONFIG_IDLE:
        return m_config->Configure();
    case CServerConfig::CONFIG_DONE:
        return true;
    default:
        return m_available;
    }
}

bool KestrelManager::SaveProfile() {
    if (!KestrelProfile::Save(m_username, m_password, *m_store)) {
        KS_DEBUG_OUT("SaveProfile(), Error creating file %s \n", KestrelProfile::FILE_NAME);
        return false;
    }
    return true;
}

bool KestrelManager::LoadProfile() {
    // Wiped before reading, so a failed load does not leave the previous user's credentials in
    // place.
    KestrelWipe(m_password);
    m_username.clear();
    if (!KestrelProfile::Load(*m_store, m_username, m_password)) {
        KS_DEBUG_OUT("LoadProfile(), File %s not found \n", KestrelProfile::FILE_NAME);
        return false;
    }
    return true;
}

void KestrelManager::CreateSessionObjects() {
    if (!m_account)
        return;
    // The old session is destroyed first; assigning alone would build the new objects while the
    // old ones still existed.
    m_online.reset();
    m_lobby.reset();
    m_online = std::make_unique<COnline>(m_account->GetUserId().c_str(), m_account->GetGameId());
    m_lobby = std::make_unique<CLobbySkin>(m_account->GetPackedFriends(), m_account->GetLobbyServerAddress().c_str(),
                                           m_account->GetUserId().c_str(), static_cast<int>(m_account->GetGameId()),
                                           m_account->GetUserNumber(), m_maker);
}

CVelune* KestrelManager::Account() { return Singleton ? Singleton->GetAccount() : nullptr; }

KestrelLeaderBoard* KestrelManager::LeaderBoard() {
    COnline* online = Singleton ? Singleton->GetOnline() : nullptr;
    return online ? &online->GetLeaderBoard() : nullptr;
}
