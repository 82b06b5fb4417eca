/*
 * Builds account requests as bar-separated names and values, sends them through the base web
 * component and keeps the session alive from Update. A complete login reply sets m_loggedIn, which
 * lets Update send a keep-alive once the last request is too old. Login and keep-alive replies
 * both renew m_tNumber, which a later login sends back. A refused call returns 0 after telling the
 * observer, if one is set.
 */
#include "Online/KestrelLogin.h"

#include "Online/KestrelApi.h"
#include "Online/KestrelSereverConfig.h"

KestrelLogin::KestrelLogin() {
    LoadConfig();
    CreateHttp(m_scriptVersion.c_str());
}

namespace {

bool empty(const char* text) { return !text || !*text; }

// The bar separates tokens, so a user name like "a|p|b" would add a pair of its own to the
// request. Null holds no bar, which lets absent optional arguments pass.
bool holdsBar(const char* text) { return text && std::string(text).find('|') != std::string::npos; }

} // namespace

// Takes the text by reference so that the wipe reaches the caller's own string, and wipes only
// after SendByPost has read it. traceFormat must hold exactly one %s.
int KestrelLogin::SendSecret(std::string& text, const char* traceFormat) {
    KS_DEBUG_OUT(traceFormat, Redact(text.c_str()).c_str());
    const int sent = SendByPost(text.c_str());
    KestrelWipe(text);
    return sent;
}

int KestrelLogin::SendLogin(const char* userName, const char* password, const char* deviceId, int option,
                            const char* dText, const char* language, int velune) {
    if (empty(userName)) {
        if (m_observer)
            m_observer->OnRequestFailure(15, E_NO_USER_NAME);
        return 0;
    }
    if (empty(password)) {
        if (m_observer)
            m_observer->OnRequestFailure(15, E_NO_PASSWORD);
        return 0;
    }
    if (holdsBar(userName) || holdsBar(password) || holdsBar(deviceId) || holdsBar(dText) || holdsBar(language)) {
        if (m_observer)
            m_observer->OnRequestFailure(15, E_BAD_ARGUMENT);
        return 0;
    }
    std::string text = "f|15|i|" + std::to_string(m_gameId) + "|u|" + userName + "|p|" + password + "|";
    if (option > 0)
        text += "o|" + std::to_string(option) + "|";
    if (dText)
        text += std::string("d|") + dText + "|";
    text += "un|1|n|1|";
    if (language)
        text += std::string("l|") + language + "|";
    // Sent only once an earlier login or keep-alive reply gave a number above 0.
    if (m_tNumber > 0)
        text += "t|" + std::to_string(m_tNumber) + "|";
    if (deviceId)
        text += std::string("udid|") + deviceId + "|";
    text += "velune|" + std::to_string(velune ? 1 : 0) + "|";
    const std::string version = KestrelSereverConfig::GetGameVersion();
    if (!version.empty())
        text += "ver|" + version + "|";
    // The keep-alive counts from the login.
    m_lastRequestTime = KS_API_GET_TIME();
    return SendSecret(text, "[Login] %s\n");
}

int KestrelLogin::sendRegister(const char* userName, const char* password, const char* email, const char* country,
                               bool emailFlag, const char* deviceId, bool optionFlag, const char* dText, int velune) {
    // Of the four required texts only null is refused; an empty one goes out as an empty token,
    // whereas SendLogin refuses an empty name or password.
    if (!userName || !password || !email || !country || holdsBar(userName) || holdsBar(password) ||
        holdsBar(email) || holdsBar(country) || holdsBar(deviceId) || holdsBar(dText)) {
        if (m_observer)
            m_observer->OnRequestFailure(11, E_BAD_ARGUMENT);
        return 0;
    }
    std::string text = "f|11|i|" + std::to_string(m_gameId) + "|u|" + userName + "|p|" + password + "|e|" + email +
                       "|c|" + country + "|ef|" + (emailFlag ? "1" : "0") + "|o|" + (optionFlag ? "1" : "0") + "|";
    if (dText)
        text += std::string("d|") + dText + "|";
    if (deviceId)
        text += std::string("udid|") + deviceId + "|";
    const std::string version = KestrelSereverConfig::GetGameVersion();
    if (!version.empty())
        text += "ver|" + version + "|";
    text += "velune|" + std::to_string(velune ? 1 : 0) + "|";
    return SendSecret(text, "KestrelUser::sendRegister before String2Blob -> buffer = %s\n");
}

int KestrelLogin::SendGetLobbyServer() {
    const std::string text = "f|107|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|";
    m_lastRequestTime = KS_API_GET_TIME();
    KS_DEBUG_OUT("SendGetLobbyServer -> buffer = %s\n", Redact(text.c_str()).c_str());
    return SendByGet(text.c_str());
}

int KestrelLogin::SendKeepAlive() {
    const std::string text = "f|16|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|";
    // Set before the send, so the next Update does not find the keep-alive still due and send a
    // second one.
    m_lastRequestTime = KS_API_GET_TIME();
    KS_DEBUG_OUT("SendKeepAlive -> buffer = %s\n", Redact(text.c_str()).c_str());
    return SendByGet(text.c_str());
}

bool KestrelLogin::ShouldSendKeepAlive() const {
    if (!m_loggedIn)
        return false;
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512. At exactly 90000 no keep-alive is due; at 90001 it is.
    const int elapsed =
        static_cast<int>(static_cast<uint32_t>(KS_API_GET_TIME()) - static_cast<uint32_t>(m_lastRequestTime));
    return elapsed > KEEP_ALIVE_MS;
}

void KestrelLogin::KeepAlive() {
    if (ShouldSendKeepAlive())
        SendKeepAlive();
}

void KestrelLogin::Update() {
    KeepAlive();
    KestrelWebComponent::Update();
}

// A login reply must open with "u", the id, "t" and a number; "un" and its value may follow, and
// the observer gets the rest from the cursor. A missing field leaves m_loggedIn as it was. The
// login branch returns before the base handler, so it informs the observer itself.
int KestrelLogin::OnUpdateSuccess(int functionId) {
    if (functionId == 15) {
        if (!IsNextResponseStringToken("u")) {
            if (m_observer)
                m_observer->OnRequestFailure(15, E_MISSING_FIELD);
            return 1;
        }
        std::string userId = GetNextResponseToken();
        SetUID(userId.c_str());
        KestrelWipe(userId);
        if (!IsNextResponseStringToken("t")) {
            if (m_observer)
                m_observer->OnRequestFailure(15, E_MISSING_FIELD);
            return 1;
        }
        m_tNumber = GetNextResponseIntToken();
        if (IsNextResponseStringToken("un")) {
            m_userNumber = GetNextResponseToken();
            m_hasUserNumber = true;
        }
        m_loggedIn = true;
        m_lastRequestTime = KS_API_GET_TIME();
        if (m_observer)
            m_observer->OnRequestSuccess(15, ResponseCursor(), ResponseRestLength());
        return 1;
    }
    if (functionId == 16) {
        // The first token is skipped; the second is the new number.
        GetNextResponseToken();
        m_tNumber = GetNextResponseIntToken();
    }
    return KestrelWebComponent::OnUpdateSuccess(functionId);
}
