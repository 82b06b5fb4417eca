#pragma once
// The base of every web service of the online client: the request text
// "f|<function>|i|<game>|u|<user>|key|value|...", sent encoded as the value
// of "b" by GET or form POST through the component's own KestrelHttp,
// polled once a frame, and the reply envelope "f|<function>|r|s|..." or
// "...|r|e|<code>|..." read back and reported to one observer.
//
// A request, GET or POST, that runs longer than TIMEOUT_MS is cancelled
// and reported as a time-out. A reply must name the function that was asked
// for ("g|n" answers a leaderboard request "g|n" as function n + 500);
// anything else is a network error. One request is in flight at a time and
// one more may wait behind it; a third is refused. Request texts are traced
// with the values of "u", "p" and "t" masked; encoded requests and reply
// bodies are only ever logged by length.
#include "Online/KestrelApi.h"
#include "Online/KestrelObserver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KestrelHttp;

// The decimal int of the whole text; false (value untouched) for an empty
// text, anything else after the digits, or a value outside int.
bool KestrelParseInt(const std::string& text, int& value);
// The same, 0 when it is not such a number.
int KestrelIntOf(const std::string& text);
// The fields between separators ("a||b" is "a", "", "b"; "" is one field).
std::vector<std::string> KestrelSplit(const std::string& text, char separator);

class KestrelComponent {
public:
    virtual ~KestrelComponent() = default;
    void RegisterObserver(KestrelObserver* observer) { m_observer = observer; }
    KestrelObserver* GetObserver() const { return m_observer; }
    void SetQTI(unsigned long gameId) { m_gameId = static_cast<uint32_t>(gameId); }
    uint32_t GetQTI() const { return m_gameId; }
    // A copy of the text; null clears it.
    void SetUID(const char* userId);
    // Null until set.
    const char* GetUID() const { return m_hasUserId ? m_userId.c_str() : nullptr; }

protected:
    KestrelObserver* m_observer = nullptr;
    uint32_t m_gameId = 0;
    std::string m_userId;
    bool m_hasUserId = false;
};

class KestrelWebComponent : public KestrelComponent {
public:
    // Codes the components report themselves through OnRequestFailure.
    static constexpr int E_BAD_ARGUMENT = -100; // nothing was sent
    static constexpr int E_MISSING_FIELD = 40;  // "s" without a required field
    static constexpr int E_NO_USER_NAME = 46;
    static constexpr int E_NO_PASSWORD = 47;

    static constexpr int TIMEOUT_MS = 18000;
    static constexpr size_t REQUEST_LIMIT = 4095;
    static constexpr size_t TOKEN_LIMIT = 4095;
    // The script version travels in the POST body's "&v=" suffix, which had
    // 26 characters of room.
    static constexpr size_t SCRIPT_VERSION_LIMIT = 26;

    KestrelWebComponent();
    ~KestrelWebComponent() override;
    KestrelWebComponent(const KestrelWebComponent&) = delete;
    KestrelWebComponent& operator=(const KestrelWebComponent&) = delete;

    // Takes URL, host, path, script version and game id from the loaded
    // server configuration. 1.
    virtual int LoadConfig();
    // 1 when the request was started or queued; 0 when it was refused (too
    // long, no function id, the queue already full, for POST a script
    // version over SCRIPT_VERSION_LIMIT), with a log line.
    int SendByGet(const char* requestText);
    int SendByPost(const char* requestText);
    virtual void Update();
    // Stops the request in flight and drops the queued one.
    void Cancel();
    bool IsInProgress() const { return m_inProgress; }
    bool HasQueuedRequest() const { return m_hasQueued; }
    // The request in flight went by POST.
    bool IsRequestByPost() const { return m_inProgress && m_post; }
    const std::string& GetHttpServerAddress() const { return m_host; }
    const std::string& GetURL() const { return m_url; }

    // Reads a reply text as if the HTTP client had delivered it for a
    // request of the function id (replies kept or replayed, fuzzing).
    void HandleReply(int expectedFunctionId, const char* text, size_t length);

    // The request text for the log: the values of "u", "p" and "t" (and any
    // value of a token after the head that follows those keys) as "***".
    static std::string Redact(const char* requestText);

protected:
    // Creates the HTTP client from host, script version and path.
    void CreateHttp(const char* scriptVersion);
    void SetEndpoint(const std::string& url);
    int SendRequest(const char* requestText, bool post, bool withVersion);

    // The reply handling the derived components override.
    virtual int OnUpdateSuccess(int functionId);
    virtual int OnUpdateFailure(int functionId);
    // The transport failed or the time limit passed; the request is already
    // cancelled. The defaults report OnNetworkError and OnRequestTimeout.
    virtual void OnTransportError(int functionId);
    virtual void OnTimeout(int functionId);
    int OnUpdateParse();
    int ParseReply(int expected, const char* response, size_t length);

    // Reply tokens: the text up to the next '|' (at most TOKEN_LIMIT
    // characters; a longer one is cut with a log line); at the end every
    // read gives an empty token.
    std::string GetNextResponseToken();
    bool IsNextResponseStringToken(const char* text);
    // The token's decimal value; 0 when it is not a number.
    int GetNextResponseIntToken();
    char* ResponseCursor() { return &m_reply[m_cursor]; }
    int ResponseRestLength() const { return static_cast<int>(m_reply.size() - m_cursor); }
    bool AtResponseEnd() const { return m_cursor >= m_reply.size(); }

    std::string m_host;
    std::string m_path;
    std::string m_scriptVersion;
    std::string m_url;
    std::unique_ptr<KestrelHttp> m_http;

private:
    struct SRequest {
        std::string text;
        bool post = false;
        bool withVersion = true;
    };
    void Start(const SRequest& request);
    void StartQueued();
    void Reset();

    bool m_inProgress = false;
    bool m_post = false;
    int m_startTime = 0;
    int m_pendingId = -1;    // the id the reply must carry
    int m_pendingNumber = -1; // the number in the request text
    SRequest m_queued;
    bool m_hasQueued = false;
    std::string m_reply;
    size_t m_cursor = 0;
};
