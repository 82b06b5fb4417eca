/*
 * Carries one login from the given name and password to a shown result, advancing by polling on
 * each update. Step hands the credentials to the account, follows it through login and the lobby
 * server, creates the session objects and then follows the lobby. m_accountError starts at -1 and
 * turns 0 once the account is polled without an error; OnClosed uses it to choose between the
 * online menu and the login screen. Update runs Step until the closing phase and calls OnClosed
 * just before the base panel would pop itself.
 */
#include "Gamestates/Online/GS_OnlineLoginPanel.h"

#include "Gamestates/Online/GS_OnlineLogin.h"
#include "Gamestates/Online/GS_OnlineRanked.h"
#include "Gamestates/Online/KestrelManager.h"

#include "Application/Application.h"
#include "Gamestates/Menu/MenuText.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Online/KestrelApi.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace {
// The account refusals the service distinguishes for the player.
constexpr int E_REFUSED_27 = 27;
constexpr int E_REFUSED_49 = 49;
constexpr int E_REFUSED_67 = 67;
} // namespace

// A null name or password becomes an empty string, because a std::string must not be built from a
// null pointer.
GS_OnlineLoginPanel::GS_OnlineLoginPanel(const char* name, const char* password)
    : m_name(name ? name : ""), m_password(password ? password : "") {
    m_needsConnection = true;
    SetActive(3, WAIT_TEXT, &m_result);
}

GS_OnlineLoginPanel::~GS_OnlineLoginPanel() { KestrelWipe(m_password); }

// Codes 49 and 67 have texts of their own; 27 and any code not listed share the general failure
// text, so an unknown code still gets a message.
int GS_OnlineLoginPanel::MessageForError(int errorId) {
    switch (errorId) {
    case E_REFUSED_49:
        return REFUSED_49_TEXT;
    case E_REFUSED_67:
        return REFUSED_67_TEXT;
    case E_REFUSED_27:
    default:
        // Time-outs (41) and network errors (-2) among them.
        return FAILED_TEXT;
    }
}

// A countdown of 0 leaves the result standing, since Step counts down only from a positive value.
void GS_OnlineLoginPanel::ShowResult(int textId, int countdown) {
    SetActive(0, textId, &m_result);
    m_countdown = countdown;
    m_step = STEP_RESULT;
}

void GS_OnlineLoginPanel::Step() {
    KestrelManager* online = KestrelManager::Singleton;
    CVelune* account = online ? online->GetAccount() : nullptr;
    if (m_step == STEP_SUBMIT) {
        // The account is fetched again after IsAvailable, as the pointer taken at the top dates
        // from before that call.
        if (!online || !online->IsAvailable() || !(account = online->GetAccount())) {
            const bool unconfigured = !online || online->GetConfigErrorID() == E_NOT_CONFIGURED;
            ShowResult(unconfigured ? NOT_CONFIGURED_TEXT : FAILED_TEXT, 0);
            return;
        }
        online->m_username = m_name;
        // The manager's previous password goes through KestrelWipe before it is overwritten, and
        // the account is given the manager's strings, not the panel's copies, which end with the
        // panel.
        KestrelWipe(online->m_password);
        online->m_password = m_password;
        account->SetUserName(online->m_username.c_str());
        account->SetPassword(online->m_password.c_str());
        account->SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
        account->IsHandleEventLogin();
        m_step = STEP_ACCOUNT;
        return;
    }
    if (m_step == STEP_ACCOUNT && account) {
        m_accountError = account->GetErrorID();
        const OnlineSubState status = account->GetOnlineSubState();
        // With the error left at 0, OnClosed would take this failure for a success and open the
        // online menu.
        if (m_accountError == 0 && status == ONLINE_SUBSTATE_FAILED)
            m_accountError = CVelune::E_NETWORK; // a failure the service gave no code for
        if (m_accountError != 0) {
            ShowResult(MessageForError(m_accountError), 0);
            return;
        }
        if (status != ONLINE_SUBSTATE_SUCCESS)
            return;
        // Success is handled twice within this step: in the login state the profile is saved and
        // the lobby connection started, and a later update that finds the lobby-server state moves
        // on to STEP_LOBBY.
        if (account->GetOnlineState() == ACCOUNT_STATE_LOGIN) {
            online->SaveProfile();
            account->StartLobbyConnect();
        } else if (account->GetOnlineState() == ACCOUNT_STATE_LOBBY_SERVER) {
            online->CreateSessionObjects();
            CLobbySkin* lobby = online->GetLobby();
            lobby->SetOnlineState(LOBBY_STATE_CONNECT, LOBBY_STATE_NONE);
            lobby->IsHandleEventConnect();
            m_step = STEP_LOBBY;
        }
        return;
    }
    // A missing lobby counts as failed. m_accountError is already 0 here, which is why OnClosed
    // opens the online menu even after a lobby failure.
    if (m_step == STEP_LOBBY) {
        CLobbySkin* lobby = online ? online->GetLobby() : nullptr;
        const OnlineSubState status = lobby ? lobby->GetOnlineSubState() : ONLINE_SUBSTATE_FAILED;
        if (status == ONLINE_SUBSTATE_SUCCESS)
            ShowResult(CONNECTED_TEXT, CLOSE_MS);
        else if (status == ONLINE_SUBSTATE_FAILED)
            ShowResult(FAILED_TEXT, 0);
        return;
    }
    if (m_step == STEP_RESULT && m_countdown > 0 && m_phase != PHASE_CLOSING) {
        // From 1500 in steps of 50 the closing begins on the 30th update; updates are counted, not
        // measured time.
        m_countdown -= COUNTDOWN_STEP;
        if (m_countdown <= 0) {
            m_phase = PHASE_CLOSING;
            SetReturnValue(1);
        }
    }
}

void GS_OnlineLoginPanel::OnClosed() {
    Application* app = Application::GetInstance();
    KestrelManager* online = KestrelManager::Singleton;
    CVelune* account = online ? online->GetAccount() : nullptr;
    if (m_result == 4) {
        if (account)
            account->IsHandleEventBack(false);
        app->PopState();
        return;
    }
    if (m_accountError != 0) {
        if (online)
            KestrelWipe(online->m_password);
        app->PopState();
        return;
    }
    app->PopState();
    app->PushState(new GS_OnlineRanked());
}

void GS_OnlineLoginPanel::Update() {
    if (GS_OnlineLogin* login = dynamic_cast<GS_OnlineLogin*>(GetParent()))
        login->UpdateBase();
    if (m_phase != PHASE_CLOSING)
        Step();
    else if (m_step == STEP_RESULT && m_countdown > 0)
        m_countdown = 0;
    // The panel's own update pops it at the end of the closing; the outcome
    // is decided just before, while this panel is still on the stack.
    if (m_active && m_phase == PHASE_CLOSING && m_openCounter <= 1) {
        // Returning here skips CPanel::Update, whose own pop would take a second state off the
        // stack.
        OnClosed();
        return;
    }
    CPanel::Update();
}

void GS_OnlineLoginPanel::Render() {
    CPanel::Render();
    // The waiting panel has no message of its own in the panel's drawing.
    if (m_step == STEP_RESULT || m_phase != PHASE_WAITING)
        return;
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver || !m_sprite)
        return;
    driver->beginScene2D();
    menu::DrawText(menu::Text(WAIT_TEXT), 0, m_panelX + m_sprite->GetFrameWidth(PANEL_FRAME) / 2,
                   m_panelY + m_sprite->GetFrameHeight(PANEL_FRAME) / 2, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 255);
    driver->endScene2D();
}
