/*
 * Fetches the server configuration through a component made on demand and tracks the outcome in
 * m_state. Configure starts a request, Update advances it, and the observer callbacks record
 * success or an error.
 */
#include "Gamestates/Online/CServerConfig.h"

#include "Online/KestrelApi.h"
#include "Online/KestrelSereverConfig.h"

namespace {
constexpr int CONFIG_FUNCTION = 1;
constexpr int E_TIMEOUT = 41;
constexpr int E_NETWORK = -2;
} // namespace

CServerConfig::CServerConfig(std::string gameVersion) : m_gameVersion(std::move(gameVersion)) {}

// Defined here, where KestrelSereverConfig is a complete type, as the unique_ptr needs for its
// delete.
CServerConfig::~CServerConfig() = default;

bool CServerConfig::Configure() {
    // A failure keeps the component, so a retry reuses it without registering the observer twice.
    if (!m_component) {
        m_component = std::make_unique<KestrelSereverConfig>(m_gameVersion.c_str());
        m_component->RegisterObserver(this);
    }
    int status = 0;
    m_component->SendGetServerConfig(status);
    if (status == 1) {
        m_state = CONFIG_DONE;
        return true;
    }
    // A refusal before sending (no game id or version) leaves nothing in
    // flight: idle, so that the next availability check asks again.
    m_state = status == 0 ? CONFIG_REQUESTING : CONFIG_IDLE;
    return false;
}

void CServerConfig::Update() {
    if (m_component)
        m_component->Update();
    // Released here and not in the success callback, so a callback raised inside the component's
    // own Update cannot destroy it while it runs.
    if (m_state == CONFIG_DONE)
        m_component.reset();
}

void CServerConfig::OnNetworkError() {
    m_errorID = E_NETWORK;
    m_state = CONFIG_IDLE;
}

void CServerConfig::OnRequestTimeout(int functionId) {
    if (functionId != CONFIG_FUNCTION)
        return;
    m_errorID = E_TIMEOUT;
    m_state = CONFIG_IDLE;
}

void CServerConfig::OnRequestSuccess(int functionId, char*, int) {
    if (functionId != CONFIG_FUNCTION)
        return;
    // Only a success callback clears the last error; Configure leaves it standing during a retry.
    m_errorID = 0;
    m_state = CONFIG_DONE;
}

void CServerConfig::OnRequestFailure(int functionId, int errorCode) {
    if (functionId != CONFIG_FUNCTION)
        return;
    KS_DEBUG_OUT("CServerConfig::OnRequestFailure-- errorid: %d\n", errorCode);
    m_errorID = errorCode;
    m_state = CONFIG_IDLE;
}
