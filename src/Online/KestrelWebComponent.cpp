/*
 * Carries a request from its text to a reported result. SendRequest checks the text, then starts
 * it or puts it in the single queue slot; Start encodes it and hands it to m_http. Nothing
 * completes unless Update keeps being called: it polls the client and ends the request as a
 * time-out, a transport error or a reply. ParseReply walks m_reply with m_cursor and chooses
 * OnUpdateSuccess or OnUpdateFailure. m_inProgress falls before these callbacks run, and the
 * queued request is considered only after them.
 */
#include "Online/KestrelWebComponent.h"

#include "Online/KestrelApi.h"
#include "Online/KestrelHttp.h"
#include "Online/KestrelSereverConfig.h"
#include "Online/SSEncDec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool isSecretKey(const std::string& key) { return key == "u" || key == "p" || key == "t"; }

// The function kind ('f' or 'g') and number of a request text; false when
// the text does not start with one.
bool requestFunction(const std::string& text, char& kind, int& number) {
    const std::vector<std::string> tokens = KestrelSplit(text, '|');
    // strtol reads an empty text as 0 with no error, so an empty number has to be refused here.
    if (tokens.size() < 2 || (tokens[0] != "f" && tokens[0] != "g") || tokens[1].empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(tokens[1].c_str(), &end, 10);
    // The upper bound leaves room for the 500 that Start and ParseReply add to a 'g' number.
    if (*end != '\0' || errno != 0 || value < 0 || value > INT_MAX - 500)
        return false;
    kind = tokens[0][0];
    number = static_cast<int>(value);
    return true;
}

} // namespace

bool KestrelParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // errno catches values outside long; the INT_MIN and INT_MAX tests matter where long is wider
    // than int.
    if (text.empty() || *end != '\0' || errno != 0 || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

int KestrelIntOf(const std::string& text) {
    int value = 0;
    return KestrelParseInt(text, value) ? value : 0;
}

// A text with n separators gives n + 1 fields, so the result is never empty; Redact and
// ParseFriendsList rely on that. "a|b|" gives "a", "b" and "", because substr at the very end of
// the text is valid and empty.
std::vector<std::string> KestrelSplit(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(separator, at);
        if (next == std::string::npos) {
            fields.push_back(text.substr(at));
            return fields;
        }
        fields.push_back(text.substr(at, next - at));
        at = next + 1;
    }
}

// The flag keeps a null id apart from an empty one: GetUID returns null for the first and "" for
// the second.
void KestrelComponent::SetUID(const char* userId) {
    m_hasUserId = userId != nullptr;
    m_userId = userId ? userId : "";
}

KestrelWebComponent::KestrelWebComponent() = default;

// Defined here, where KestrelHttp is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
KestrelWebComponent::~KestrelWebComponent() = default;

std::string KestrelWebComponent::Redact(const char* requestText) {
    if (!requestText)
        return std::string();
    std::vector<std::string> tokens = KestrelSplit(requestText, '|');
    if (tokens.back().empty())
        tokens.pop_back(); // after the closing '|'
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // The head takes tokens 0 and 1, so keys sit at even and values at odd indexes. In
        // "f|61|i|7|u|ann|" the key "u" is token 4 and "ann", token 5, is masked. The parity test
        // keeps a value that happens to be "u" from masking the key after it.
        const bool secret = i >= 3 && i % 2 == 1 && isSecretKey(tokens[i - 1]);
        out += secret ? "***" : tokens[i];
        out += '|';
    }
    return out;
}

void KestrelWebComponent::SetEndpoint(const std::string& url) {
    m_url = url;
    // scheme "//" host "/" path: the host is the third '/'-separated field.
    const size_t hostStart = url.find("//");
    if (hostStart == std::string::npos) {
        m_host.clear();
        m_path.clear();
        return;
    }
    const size_t pathStart = url.find('/', hostStart + 2);
    m_host = url.substr(hostStart + 2, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart - 2);
    m_path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
}

int KestrelWebComponent::LoadConfig() {
    SetEndpoint(KestrelSereverConfig::GetKestrelURL());
    m_scriptVersion = KestrelSereverConfig::GetPhpVer();
    m_gameId = static_cast<uint32_t>(KestrelSereverConfig::GetQti());
    return 1;
}

void KestrelWebComponent::CreateHttp(const char* scriptVersion) {
    m_http = std::make_unique<KestrelHttp>(m_host.c_str(), scriptVersion, m_path.c_str());
}

int KestrelWebComponent::SendByGet(const char* requestText) { return SendRequest(requestText, false, true); }

int KestrelWebComponent::SendByPost(const char* requestText) { return SendRequest(requestText, true, true); }

// Each refusal comes before any member changes, so a refused request leaves the running and the
// queued one as they were. The text is copied, and a return of 1 means accepted, not answered.
int KestrelWebComponent::SendRequest(const char* requestText, bool post, bool withVersion) {
    if (!requestText || !m_http) {
        KS_DEBUG_OUT("KestrelWebComponent: no request or no client\n");
        return 0;
    }
    const size_t length = static_cast<size_t>(KS_API_STRLEN(requestText));
    char kind = 0;
    int number = 0;
    if (length > REQUEST_LIMIT || !requestFunction(requestText, kind, number)) {
        KS_DEBUG_OUT("KestrelWebComponent: request of %d characters refused\n", static_cast<int>(length));
        return 0;
    }
    if (post && m_scriptVersion.size() > SCRIPT_VERSION_LIMIT) {
        KS_DEBUG_OUT("KestrelWebComponent: script version of %d characters refused\n",
                     static_cast<int>(m_scriptVersion.size()));
        return 0;
    }
    SRequest request{requestText, post, withVersion};
    if (m_inProgress) {
        if (m_hasQueued) {
            KS_DEBUG_OUT("KestrelWebComponent: a request already waits, function %d refused\n", number);
            return 0;
        }
        m_queued = std::move(request);
        m_hasQueued = true;
        return 1;
    }
    Start(request);
    // The text can hold the values that Redact masks, so the copy is wiped once Start has encoded
    // it.
    KestrelWipe(request.text);
    return 1;
}

// Expects no request in flight, an existing m_http and a text that SendRequest has checked, which
// is why the result of requestFunction is not tested.
void KestrelWebComponent::Start(const SRequest& request) {
    char kind = 0;
    int number = 0;
    requestFunction(request.text, kind, number);
    m_inProgress = true;
    m_post = request.post;
    m_pendingNumber = number;
    // For "g|12" the reply is matched as 512, while a time-out reports 12.
    m_pendingId = kind == 'g' ? number + 500 : number;
    m_startTime = KS_API_GET_TIME();
    // This ends the life of the reply text whose pointer OnUpdateSuccess gave to the observer.
    m_reply.clear();
    m_cursor = 0;
    std::string body = "b=" + SSEncDec_String2Blob(request.text.c_str());
    if (request.post) {
        KS_DEBUG_OUT("SendByPost buffer length %d\n", static_cast<int>(body.size()));
        m_http->sendByPost(m_url.c_str(), body.c_str());
    } else {
        KS_DEBUG_OUT("SendByGet function %d, query length %d\n", number, static_cast<int>(body.size()));
        if (request.withVersion)
            m_http->sendByGet(m_url.c_str(), body.c_str());
        else
            m_http->sendByGetWithNoVer(m_url.c_str(), body.c_str());
    }
    KestrelWipe(body);
}

void KestrelWebComponent::StartQueued() {
    // A callback may have sent a request of its own by now; the queued one then keeps waiting
    // until that one ends.
    if (m_inProgress || !m_hasQueued)
        return;
    SRequest next = std::move(m_queued);
    m_hasQueued = false;
    Start(next);
    KestrelWipe(next.text);
}

// Leaves the queue and the HTTP client alone; Cancel deals with both itself.
void KestrelWebComponent::Reset() {
    m_inProgress = false;
    m_reply.clear();
    m_cursor = 0;
    m_startTime = 0;
    m_pendingId = -1;
    m_pendingNumber = -1;
}

void KestrelWebComponent::Cancel() {
    KS_DEBUG_OUT("KestrelWebComponent::Cancel()!!\n");
    Reset();
    KestrelWipe(m_queued.text);
    m_hasQueued = false;
    if (m_http)
        m_http->Cancel();
}

void KestrelWebComponent::Update() {
    if (!m_inProgress)
        return;
    // m_http cannot be null here, since m_inProgress is set only by Start, and SendRequest lets no
    // request through without a client.
    m_http->UpdateRequest();
    if (m_http->IsInProgress()) {
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is
        // 0x200, or 512. Exactly TIMEOUT_MS still waits.
        const int elapsed = static_cast<int>(static_cast<uint32_t>(KS_API_GET_TIME()) - static_cast<uint32_t>(m_startTime));
        if (elapsed <= TIMEOUT_MS)
            return;
        // The time-out names the number the request carried.
        const int number = m_pendingNumber;
        // The number is saved first because Reset sets it to -1. Reset runs before OnTimeout so
        // that the handler can send a new request, which then goes out at once.
        Reset();
        m_http->Cancel();
        OnTimeout(number);
        StartQueued();
        return;
    }
    if (m_http->IsErrorOccurred()) {
        const int id = m_pendingId;
        Reset();
        m_http->Cancel();
        OnTransportError(id);
    } else {
        // No Reset here: OnUpdateParse still needs m_pendingId to match the reply.
        m_inProgress = false;
        OnUpdateParse();
    }
    StartQueued();
}

void KestrelWebComponent::OnTransportError(int) {
    if (m_observer)
        m_observer->OnNetworkError();
}

void KestrelWebComponent::OnTimeout(int functionId) {
    if (m_observer)
        m_observer->OnRequestTimeout(functionId);
}

int KestrelWebComponent::OnUpdateParse() {
    const char* response = m_http->GetResponse();
    const int length = m_http->GetResponseLen();
    const int expected = m_pendingId;
    // The pending ids are cleared before parsing, because a callback inside ParseReply may start a
    // new request and set them again; clearing them afterwards would lose its ids.
    m_pendingId = -1;
    m_pendingNumber = -1;
    return ParseReply(expected, response, response && length > 0 ? static_cast<size_t>(length) : 0);
}

// Replaces m_reply but does not touch the pending ids or the request in flight.
void KestrelWebComponent::HandleReply(int expectedFunctionId, const char* text, size_t length) {
    ParseReply(expectedFunctionId, text, text ? length : 0);
}

// A null response must come with length 0, as both callers ensure. Returns 0 only for an empty
// reply; 1 also covers replies that were refused.
int KestrelWebComponent::ParseReply(int expected, const char* response, size_t length) {
    m_reply.assign(response ? response : "", length);
    m_cursor = 0;
    if (m_reply.empty()) {
        KS_DEBUG_OUT("KestrelWebComponent: empty reply\n");
        if (m_observer)
            m_observer->OnNetworkError();
        return 0;
    }
    KS_DEBUG_OUT("KestrelWebComponent: reply of %d bytes\n", static_cast<int>(length));
    // For "g|12|r|s|rest" the reads below take "g" and "12" as function 512, then "r" and "s", and
    // leave the cursor on "rest" for the handlers.
    const std::string kind = GetNextResponseToken();
    int functionId = -1;
    if (kind == "f" || kind == "g") {
        const std::string numberText = GetNextResponseToken();
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(numberText.c_str(), &end, 10);
        if (!numberText.empty() && *end == '\0' && errno == 0 && value >= 0 && value <= INT_MAX - 500)
            functionId = static_cast<int>(value) + (kind == "g" ? 500 : 0);
    }
    if (functionId < 0 || !IsNextResponseStringToken("r")) {
        KS_DEBUG_OUT("KestrelWebComponent: the reply is not an envelope\n");
        if (m_observer)
            m_observer->OnNetworkError();
        return 1;
    }
    if (functionId != expected) {
        KS_DEBUG_OUT("KestrelWebComponent: reply of function %d to a request of %d\n", functionId, expected);
        if (m_observer)
            m_observer->OnNetworkError();
        return 1;
    }
    const std::string result = GetNextResponseToken();
    if (result == "s")
        OnUpdateSuccess(functionId);
    else if (result == "e")
        OnUpdateFailure(functionId);
    else
        KS_DEBUG_OUT("KestrelWebComponent: reply of function %d is neither success nor failure\n", functionId);
    return 1;
}

// Overrides end with this call to notify the observer. The pointer leads into m_reply, so an
// observer that keeps the text must copy it before the next request starts.
int KestrelWebComponent::OnUpdateSuccess(int functionId) {
    if (m_observer)
        m_observer->OnRequestSuccess(functionId, ResponseCursor(), ResponseRestLength());
    return 1;
}

int KestrelWebComponent::OnUpdateFailure(int functionId) {
    const int code = GetNextResponseIntToken();
    if (m_observer)
        m_observer->OnRequestFailure(functionId, code);
    return 1;
}

std::string KestrelWebComponent::GetNextResponseToken() {
    if (m_cursor >= m_reply.size())
        return std::string();
    const size_t bar = m_reply.find('|', m_cursor);
    const size_t end = bar == std::string::npos ? m_reply.size() : bar;
    std::string token = m_reply.substr(m_cursor, end - m_cursor);
    // The cursor moves past the '|' but never beyond the end of m_reply, which ResponseCursor and
    // ResponseRestLength depend on. It skips the whole field even when the token is cut below, so
    // the next read stays aligned.
    m_cursor = bar == std::string::npos ? m_reply.size() : bar + 1;
    if (token.size() > TOKEN_LIMIT) {
        KS_DEBUG_OUT("KestrelWebComponent: a reply token of %d characters cut\n", static_cast<int>(token.size()));
        token.resize(TOKEN_LIMIT);
    }
    return token;
}

// Consumes the token even when it does not match.
bool KestrelWebComponent::IsNextResponseStringToken(const char* text) {
    return GetNextResponseToken() == (text ? text : "");
}

int KestrelWebComponent::GetNextResponseIntToken() { return KestrelIntOf(GetNextResponseToken()); }
