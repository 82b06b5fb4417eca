#pragma once

// The online client's HTTP client: one request and one reply at a time,
// GET with a query or a form POST, driven by one UpdateRequest per frame
// on the game thread and never blocking it. The transfer itself is
// libcurl's (multi interface): TLS certificates are verified, plain http
// is allowed only to a loopback host, each request opens a new connection,
// redirects are not followed. The reply's status is not examined: whatever
// body the server sends is the response, for the web component's grammar
// to judge. A reply cut short (an early close, a missing last chunk), a
// bad or too large Content-Length and a body above RESPONSE_LIMIT are
// errors, never a partial success.

#include <curl/curl.h>

#include <string>

class KestrelHttp {
public:
    // Request states, as the web component polls them.
    enum E_STATE {
        E_STATE_IDLE = 0,      // nothing sent yet
        E_STATE_RESOLVING = 1, // lookup and connect
        E_STATE_SENDING = 3,
        E_STATE_RECEIVING = 4,
        E_STATE_DONE = 6,      // the response holds the body
        E_STATE_ERROR = 7,
        E_STATE_CANCELLED = 8,
    };

    static constexpr size_t RESPONSE_LIMIT = 1 << 20;
    // A GET request's whole text, request line and Host line included, had
    // its 1023 characters; longer ones are refused.
    static constexpr size_t GET_REQUEST_LIMIT = 1023;
    static constexpr size_t POST_SLICE = 2048;
    // Name lookup and connect together (10 s, then 30 s).
    static constexpr long CONNECT_LIMIT_MS = 40000;
    // A transfer that moves no byte for this long ends in an error, since
    // nothing above times out a POST.
    static constexpr long STALL_LIMIT_S = 60;

    // The server address (the host part of the service URL), the value sent
    // as "v" and a text kept for the owner; each may be null.
    KestrelHttp(const char* serverAddress, const char* version, const char* third);
    ~KestrelHttp();
    KestrelHttp(const KestrelHttp&) = delete;
    KestrelHttp& operator=(const KestrelHttp&) = delete;

    // GET url?query&v=version. 1 when started; 0 for a null URL or query
    // (nothing changes). A request over GET_REQUEST_LIMIT or to a URL that is
    // refused (not http/https, plain http off loopback) ends at once in
    // E_STATE_ERROR. Each send drops the previous response.
    int sendByGet(const char* url, const char* query);
    // The same without "&v=": url?query.
    int sendByGetWithNoVer(const char* url, const char* query);
    // POST of the form body with "&v=version" appended, sent one slice of at
    // most POST_SLICE bytes per UpdateRequest.
    int sendByPost(const char* url, const char* body);

    // One step of the transfer.
    void UpdateRequest();
    // Stops a request under way (E_STATE_CANCELLED) and drops the response.
    void Cancel();
    bool IsInProgress() const { return m_state >= E_STATE_RESOLVING && m_state <= E_STATE_RECEIVING; }
    bool IsErrorOccurred() const { return m_state == E_STATE_ERROR; }
    bool IsSendByPost() const { return m_sendByPost; }
    // Whether a POST body is still held: only while its transfer runs.
    bool HoldsRequestBody() const { return !m_postBody.empty(); }
    int GetState() const { return m_state; }
    // Body bytes handed to the connection, in percent of the POST body.
    int GetSendPercentage() const { return m_sendPercentage <= 100 ? m_sendPercentage : 0; }
    // The body of the last finished reply followed by a zero byte; null when
    // none. Valid until the next send, Cancel or the destructor.
    const char* GetResponse() const { return m_hasResponse ? m_response.c_str() : nullptr; }
    // The response's length, or the body bytes received so far.
    int GetResponseLen() const { return m_responseLength; }
    const char* GetServerAddress() const { return m_serverAddress.empty() ? nullptr : m_serverAddress.c_str(); }

    // The certificate authorities trusted for https: a PEM file, or null for
    // the system's store. Applies to requests started afterwards.
    static void SetTrustedCaFile(const char* path);

private:
    int SendGet(const char* url, const char* query, bool withVersion);
    int Send(const char* operation, const std::string& url, bool post, const std::string& body);
    void Fail(const char* reason);
    void DropTransfer();
    void Finish(CURLcode result);

    static size_t ReadBody(char* buffer, size_t size, size_t count, void* self);
    static size_t WriteBody(char* data, size_t size, size_t count, void* self);
    static size_t ReadHeader(char* data, size_t size, size_t count, void* self);

    std::string m_serverAddress;
    std::string m_version;
    bool m_hasVersion = false;
    std::string m_third;

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;

    int m_state = E_STATE_IDLE;
    bool m_sendByPost = false;
    std::string m_postBody;
    size_t m_bodySent = 0;
    bool m_sliceGiven = false;
    bool m_readPaused = false;
    int m_sendPercentage = 0;

    std::string m_content; // body bytes of the reply under way
    std::string m_response;
    bool m_hasResponse = false;
    int m_responseLength = 0;
    bool m_refused = false; // a callback refused the reply
};
