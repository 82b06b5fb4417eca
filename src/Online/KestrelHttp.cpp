// The HTTP client over libcurl's multi interface. UpdateRequest runs one
// curl_multi_perform, which never waits: sockets are non-blocking and names
// resolve on curl's own thread. A POST body goes out one slice per step:
// the read callback hands over at most POST_SLICE bytes and then pauses the
// upload until the next step, so the send percentage moves as the owner
// polls it. Replies are capped twice: curl refuses an announced length
// above the cap before the body, and the write callback stops any body
// that grows past it (chunked, or until close).
#include "Online/KestrelHttp.h"

#include "Online/KestrelApi.h"

#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

namespace {

std::mutex g_caMutex;
std::string g_caFile;

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The host part as curl reads it: "localhost", an IPv4 address of 127/8 or
// [::1]. A name is never judged by its look ("127.example" is anywhere).
bool isLoopbackHost(const std::string& host) {
    if (strcasecmp(host.c_str(), "localhost") == 0)
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    const std::string bare = bracketed ? host.substr(1, host.size() - 2) : host;
    in6_addr v6{};
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The scheme and host as curl reads them; false for a URL curl refuses.
bool urlParts(const std::string& url, std::string& scheme, std::string& host) {
    CURLU* parsed = curl_url();
    bool ok = parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* part = nullptr;
    if (ok && curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        scheme = part;
        curl_free(part);
    } else {
        ok = false;
    }
    part = nullptr;
    if (ok && curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    } else {
        ok = false;
    }
    curl_url_cleanup(parsed);
    return ok;
}

// The host part as the request's Host line names it: the text between the
// second and the third '/' (with its port).
std::string hostPartOf(const char* url) {
    const char* at = KS_API_STRCHRFIND(url, '/', 2);
    if (!at)
        return std::string();
    const char* end = std::strchr(at, '/');
    return end ? std::string(at, end) : std::string(at);
}

} // namespace

void KestrelHttp::SetTrustedCaFile(const char* path) {
    std::lock_guard<std::mutex> lock(g_caMutex);
    g_caFile = path ? path : "";
}

KestrelHttp::KestrelHttp(const char* serverAddress, const char* version, const char* third)
    : m_serverAddress(serverAddress ? serverAddress : ""), m_version(version ? version : ""),
      m_hasVersion(version != nullptr), m_third(third ? third : "") {
    initialiseCurl();
    m_multi = curl_multi_init();
}

KestrelHttp::~KestrelHttp() {
    Cancel();
    DropTransfer();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

int KestrelHttp::sendByGet(const char* url, const char* query) {
    return SendGet(url, query, true);
}

int KestrelHttp::sendByGetWithNoVer(const char* url, const char* query) {
    return SendGet(url, query, false);
}

int KestrelHttp::SendGet(const char* url, const char* query, bool withVersion) {
    KS_DEBUG_OUT("KestrelHttp::sendByGet()\n");
    if (!url || !query) {
        KS_DEBUG_OUT("KestrelHttp::sendByGet() invalid parameters\n");
        return 0;
    }
    std::string target = std::string(url) + "?" + query;
    if (withVersion)
        target += "&v=" + m_version;
    return Send("KestrelHttp::sendByGet()", target, false, std::string());
}

int KestrelHttp::sendByPost(const char* url, const char* body) {
    KS_DEBUG_OUT("KestrelHttp::sendByPost()\n");
    if (!url || !body) {
        KS_DEBUG_OUT("KestrelHttp::sendByPost() invalid parameters\n");
        return 0;
    }
    return Send("KestrelHttp::sendByPost()", url, true, std::string(body) + "&v=" + m_version);
}

int KestrelHttp::Send(const char* operation, const std::string& url, bool post, const std::string& body) {
    // A new request ends the old one and drops its response.
    DropTransfer();
    m_response.clear();
    m_hasResponse = false;
    m_responseLength = 0;
    m_content.clear();
    m_sendByPost = post;
    m_postBody = body;
    m_bodySent = 0;
    m_sliceGiven = false;
    m_readPaused = false;
    m_sendPercentage = 0;
    m_refused = false;
    m_state = E_STATE_RESOLVING;

    // Only lengths reach the log: requests carry account data.
    if (post) {
        KS_DEBUG_OUT("%s body of %d bytes\n", operation, static_cast<int>(body.size()));
    } else {
        // The text the request had to fit in: request line, Host line, blank line.
        const size_t requestText = 4 + url.size() + 11 + 6 + hostPartOf(url.c_str()).size() + 4;
        KS_DEBUG_OUT("%s request of %d bytes\n", operation, static_cast<int>(requestText));
        if (requestText > GET_REQUEST_LIMIT) {
            Fail("the request is too long");
            return 1;
        }
    }
    std::string scheme, host;
    if (!urlParts(url, scheme, host) || (scheme != "https" && !(scheme == "http" && isLoopbackHost(host)))) {
        Fail("the address is refused (https only, or http to this machine)");
        return 1;
    }
    m_easy = curl_easy_init();
    if (!m_easy || !m_multi) {
        Fail("no transfer handle");
        return 1;
    }
    curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Clear text stays on this machine: no proxy of the environment for it
    // (https through a proxy stays end to end).
    if (scheme == "http")
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard<std::mutex> lock(g_caMutex);
        if (!g_caFile.empty())
            curl_easy_setopt(m_easy, CURLOPT_CAINFO, g_caFile.c_str());
    }
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_LIMIT_MS);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, STALL_LIMIT_S);
    curl_easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(RESPONSE_LIMIT));
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, static_cast<long>(POST_SLICE));
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &KestrelHttp::WriteBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &KestrelHttp::ReadHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    if (post) {
        m_headers = curl_slist_append(m_headers, "Content-Type: application/x-www-form-urlencoded");
        // The body follows at once; no server of ours answers 100-continue.
        m_headers = curl_slist_append(m_headers, "Expect:");
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_postBody.size()));
        curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &KestrelHttp::ReadBody);
        curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
    } else {
        curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    }
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        Fail("the transfer could not start");
        return 1;
    }
    return 1;
}

void KestrelHttp::UpdateRequest() {
    if (!IsInProgress() || !m_easy)
        return;
    m_sliceGiven = false;
    if (m_readPaused) {
        m_readPaused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
    int running = 0;
    if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
        Fail("the transfer failed");
        return;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
            Finish(message->data.result);
            return;
        }
    }
}

void KestrelHttp::Finish(CURLcode result) {
    if (result != CURLE_OK || m_refused) {
        KS_DEBUG_OUT("KestrelHttp: the request failed: %s\n", curl_easy_strerror(result));
        Fail(m_refused ? "the reply was refused" : "the transfer failed");
        return;
    }
    DropTransfer();
    m_response.swap(m_content);
    m_content.clear();
    m_hasResponse = true;
    m_responseLength = static_cast<int>(m_response.size());
    m_state = E_STATE_DONE;
    KS_DEBUG_OUT("KestrelHttp: reply of %d bytes\n", m_responseLength);
}

void KestrelHttp::Fail(const char* reason) {
    KS_DEBUG_OUT("KestrelHttp: %s\n", reason);
    DropTransfer();
    m_content.clear();
    m_response.clear();
    m_hasResponse = false;
    m_responseLength = 0;
    m_state = E_STATE_ERROR;
}

void KestrelHttp::DropTransfer() {
    // Nothing reads the body once its transfer is gone; it may carry a
    // password, so its bytes go too.
    KestrelWipe(m_postBody);
    if (m_easy) {
        if (m_multi)
            curl_multi_remove_handle(m_multi, m_easy);
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    if (m_headers) {
        curl_slist_free_all(m_headers);
        m_headers = nullptr;
    }
}

void KestrelHttp::Cancel() {
    if (m_state != E_STATE_IDLE && m_state != E_STATE_DONE && m_state != E_STATE_ERROR)
        m_state = E_STATE_CANCELLED;
    DropTransfer();
    m_postBody.clear();
    m_content.clear();
    m_response.clear();
    m_hasResponse = false;
    m_responseLength = 0;
}

size_t KestrelHttp::ReadBody(char* buffer, size_t size, size_t count, void* self) {
    auto* http = static_cast<KestrelHttp*>(self);
    const size_t remaining = http->m_postBody.size() - http->m_bodySent;
    if (remaining == 0)
        return 0;
    if (http->m_sliceGiven) {
        http->m_readPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    size_t slice = size * count;
    if (slice > POST_SLICE)
        slice = POST_SLICE;
    if (slice > remaining)
        slice = remaining;
    std::memcpy(buffer, http->m_postBody.data() + http->m_bodySent, slice);
    http->m_bodySent += slice;
    http->m_sliceGiven = true;
    http->m_sendPercentage = static_cast<int>(http->m_bodySent * 100 / http->m_postBody.size());
    http->m_state = http->m_bodySent == http->m_postBody.size() ? E_STATE_RECEIVING : E_STATE_SENDING;
    return slice;
}

size_t KestrelHttp::WriteBody(char* data, size_t size, size_t count, void* self) {
    auto* http = static_cast<KestrelHttp*>(self);
    const size_t length = size * count;
    if (http->m_content.size() + length > RESPONSE_LIMIT) {
        KS_DEBUG_OUT("KestrelHttp: the reply passes %d bytes, refused\n", static_cast<int>(RESPONSE_LIMIT));
        http->m_refused = true;
        return 0; // ends the transfer with a write error
    }
    http->m_content.append(data, length);
    http->m_responseLength = static_cast<int>(http->m_content.size());
    http->m_state = E_STATE_RECEIVING;
    return length;
}

// Header lines are curl's to read (it refuses a negative or malformed
// length itself); their arrival only says that the reply has begun.
size_t KestrelHttp::ReadHeader(char*, size_t size, size_t count, void* self) {
    static_cast<KestrelHttp*>(self)->m_state = E_STATE_RECEIVING;
    return size * count;
}
