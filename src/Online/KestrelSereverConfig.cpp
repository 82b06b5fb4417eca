/*
 * Obtains the service's settings as text pairs and keeps them in static members that all instances
 * share. Constructing an object records the game version and today's date and reads the game id,
 * which SendGetServerConfig needs before it can ask the endpoint. Pairs from a reply and pairs
 * from the cache both pass through Insert, so the same checks apply to both. A complete reply sets
 * s_isLoadConfig and is written to the cache; after a transport error or a time-out the cache is
 * tried instead and, if usable, reported to the observer as a success.
 */
#include "Online/KestrelSereverConfig.h"

#include "Online/KestrelApi.h"
#include "Online/KestrelHttp.h"
#include "Online/OnlineConfigLines.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

int KestrelSereverConfig::s_qti = 0;
std::string KestrelSereverConfig::s_gameVersion;
std::map<std::string, std::string> KestrelSereverConfig::s_urlMap;
bool KestrelSereverConfig::s_isLoadConfig = false;
std::string KestrelSereverConfig::s_endpoint = KestrelSereverConfig::DEFAULT_ENDPOINT;

namespace {

const std::string kEmpty;

struct SUrl {
    std::string scheme;
    std::string host; // without the port
};

bool splitUrl(const std::string& url, SUrl& out) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    out.scheme = url.substr(0, colon);
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find('@') != std::string::npos || authority.empty())
        return false;
    const size_t port = authority.rfind(':');
    out.host = port == std::string::npos ? authority : authority.substr(0, port);
    return !out.host.empty();
}

bool isLoopbackName(const std::string& host) { return host == "localhost" || host.compare(0, 4, "127.") == 0; }

// Days since 1 January 1900 of a (years since 1900, day of the year) date.
long daysOf(int year, int day) {
    // Adds up whole years with the Gregorian leap rule: 1900 counts 365 days and 2000 counts 366,
    // so (1, 0) gives 365. The loop runs once per year, so loadConfigFromLocal bounds the cached
    // year before it gets here.
    long days = 0;
    for (int y = 0; y < year; ++y) {
        const int full = 1900 + y;
        days += (full % 4 == 0 && (full % 100 != 0 || full % 400 == 0)) ? 366 : 365;
    }
    return days + day;
}

} // namespace

KestrelSereverConfig::KestrelSereverConfig(const char* gameVersion) {
    s_gameVersion = gameVersion ? gameVersion : "";
    if (s_gameVersion.size() > GAME_VERSION_LIMIT)
        s_gameVersion.resize(GAME_VERSION_LIMIT);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_currentDate.year = local.tm_year;
    m_currentDate.day = local.tm_yday;
    LoadConfig();
    // The configuration request carries no script version.
    CreateHttp(nullptr);
}

void KestrelSereverConfig::SetEndpoint(const char* url) { s_endpoint = url ? url : DEFAULT_ENDPOINT; }

void KestrelSereverConfig::Reset() {
    s_qti = 0;
    s_gameVersion.clear();
    s_urlMap.clear();
    s_isLoadConfig = false;
}

// The pointer belongs to the map entry and stays good until the map is cleared by Reset, a new
// request or a cache load; copy the text to keep it longer. A null or unknown key gives "", never
// null.
const char* KestrelSereverConfig::GetValue(const char* key) {
    if (!key)
        return kEmpty.c_str();
    const auto found = s_urlMap.find(key);
    return found == s_urlMap.end() ? kEmpty.c_str() : found->second.c_str();
}

bool KestrelSereverConfig::IsAcceptedServiceUrl(const std::string& url) {
    SUrl service, endpoint;
    if (!splitUrl(url, service) || !splitUrl(s_endpoint, endpoint))
        return false;
    if (service.scheme == "https")
        return service.host == endpoint.host;
    return service.scheme == "http" && endpoint.scheme == "http" && isLoopbackName(endpoint.host) &&
           isLoopbackName(service.host);
}

int KestrelSereverConfig::LoadConfig() {
    KestrelWebComponent::SetEndpoint(s_endpoint);
    bool sawQti = false;
    const bool read = OnlineConfigLines::Read([&](const std::string& key, const std::string& value) {
        if (key != "QTI" || sawQti)
            return;
        // Set before the value is parsed, so the first QTI line decides even when it is bad: a
        // later good one is not taken, and s_qti keeps the value it had.
        sawQti = true;
        int qti = 0;
        if (KestrelParseInt(value, qti) && qti > 0) {
            s_qti = qti;
            m_gameId = static_cast<uint32_t>(qti);
        } else {
            KS_DEBUG_OUT("[KestrelSereverConfig] QTI of %s is not a game id\n", CONFIG_FILE);
        }
    });
    if (!read) {
        KS_DEBUG_OUT("[KestrelSereverConfig] load config - %s not found \n", CONFIG_FILE);
        return 0;
    }
    return 1;
}

int KestrelSereverConfig::SendGetServerConfig(int& status) {
    if (s_qti == 0 || s_gameVersion.empty()) {
        status = -1;
        return 0;
    }
    if (s_isLoadConfig) {
        status = 1;
        return 1;
    }
    // The old pairs must go before the reply comes, because Insert keeps the first value of a key
    // and would ignore the new one. They stay gone when the send fails.
    s_urlMap.clear();
    const std::string text = "f|1|i|" + std::to_string(s_qti) + "|v|" + s_gameVersion + "|";
    KS_DEBUG_OUT("[GetWebConfig] before String2Blob -> buffer = %s\n", Redact(text.c_str()).c_str());
    if (!SendRequest(text.c_str(), false, false)) {
        status = -1;
        return 0;
    }
    status = 0;
    return 1;
}

void KestrelSereverConfig::Insert(const std::string& key, const std::string& value) {
    if (key == "configured" || value.empty())
        return;
    if (key.size() > KEY_LIMIT || value.size() > VALUE_LIMIT) {
        KS_DEBUG_OUT("[KestrelSereverConfig] a pair of %d and %d characters dropped\n", static_cast<int>(key.size()),
                     static_cast<int>(value.size()));
        return;
    }
    if (key == "KestrelURL" && !IsAcceptedServiceUrl(value)) {
        KS_DEBUG_OUT("[KestrelSereverConfig] the service URL is not on the configured host, dropped\n");
        return;
    }
    if (key == "KSPHPVerNo" && value.size() > SCRIPT_VERSION_LIMIT) {
        KS_DEBUG_OUT("[KestrelSereverConfig] a script version of %d characters dropped\n", static_cast<int>(value.size()));
        return;
    }
    s_urlMap.emplace(key, value); // the first value stays
}

bool KestrelSereverConfig::IsComplete() {
    return s_urlMap.count("KestrelURL") && s_urlMap.count("type") && s_urlMap.count("KSPHPVerNo");
}

void KestrelSereverConfig::ReadPairs() {
    // Tokens alternate between key and value. An empty key ends the run, while an empty value only
    // loses its own pair.
    for (;;) {
        const std::string key = GetNextResponseToken();
        if (key.empty())
            return;
        Insert(key, GetNextResponseToken());
    }
}

int KestrelSereverConfig::OnUpdateSuccess(int functionId) {
    if (functionId != 1)
        return KestrelWebComponent::OnUpdateSuccess(functionId);
    ReadPairs();
    // An incomplete reply leaves s_isLoadConfig unset, so the next SendGetServerConfig asks again.
    if (!IsComplete()) {
        if (m_observer)
            m_observer->OnRequestFailure(1, E_MISSING_FIELD);
        return 1;
    }
    s_isLoadConfig = true;
    SaveServerConfig();
    if (m_observer)
        m_observer->OnRequestSuccess(1, ResponseCursor(), ResponseRestLength());
    return 1;
}

int KestrelSereverConfig::OnUpdateFailure(int functionId) {
    if (functionId != 1)
        return KestrelWebComponent::OnUpdateFailure(functionId);
    const int code = GetNextResponseIntToken();
    // Code 101 is followed by pairs. They are stored before the observer is told, so it can read
    // them through GetValue, but they do not count as a loaded configuration.
    if (code == 101)
        ReadPairs();
    if (m_observer)
        m_observer->OnRequestFailure(1, code);
    return 1;
}

void KestrelSereverConfig::OnTransportError(int functionId) {
    // When the cache stands in there is no reply to hand over, so the observer must accept a null
    // text of length 0.
    if (functionId == 1 && loadConfigFromLocal()) {
        if (m_observer)
            m_observer->OnRequestSuccess(1, nullptr, 0);
        return;
    }
    KestrelWebComponent::OnTransportError(functionId);
}

void KestrelSereverConfig::OnTimeout(int functionId) {
    if (functionId == 1 && loadConfigFromLocal()) {
        if (m_observer)
            m_observer->OnRequestSuccess(1, nullptr, 0);
        return;
    }
    KestrelWebComponent::OnTimeout(functionId);
}

int KestrelSereverConfig::SaveServerConfig() {
    const int file = KS_API_FILE_OPEN(CACHE_FILE, "wb");
    if (!file) {
        KS_DEBUG_OUT("SaveProfile(), Error creating file %s \n", CACHE_FILE);
        return 0;
    }
    // The date is written as loadConfigFromLocal reads it, split at the dash: 1 March 2023 becomes
    // "Date: 123-59".
    std::string text = "GameVer: " + s_gameVersion + "\r\nQTI: " + std::to_string(s_qti) + "\r\nDate: " +
                       std::to_string(m_currentDate.year) + "-" + std::to_string(m_currentDate.day) + "\r\n";
    for (const auto& pair : s_urlMap)
        text += pair.first + ": " + pair.second + "\r\n";
    const bool written = KS_API_FILE_WRITE(text.data(), 1, text.size(), file) == text.size();
    KS_API_FILE_CLOSE(file);
    if (!written)
        KS_DEBUG_OUT("SaveProfile(), Error writing file %s \n", CACHE_FILE);
    return written ? 1 : 0;
}

int KestrelSereverConfig::loadConfigFromLocal() {
    if (s_isLoadConfig)
        return 1;
    const int file = KS_API_FILE_OPEN(CACHE_FILE, "r");
    if (!file) {
        KS_DEBUG_OUT("[KestrelSereverConfig] loadConfigFromLocal - %s not found \n", CACHE_FILE);
        return 0;
    }
    const long length = KS_API_FILE_GET_LENGTH(file);
    std::string text;
    if (length > 0 && static_cast<size_t>(length) <= CACHE_FILE_LIMIT) {
        text.resize(static_cast<size_t>(length));
        text.resize(KS_API_FILE_READ(&text[0], 1, text.size(), file));
    }
    KS_API_FILE_CLOSE(file);
    if (length < 0 || static_cast<size_t>(length) > CACHE_FILE_LIMIT) {
        KS_DEBUG_OUT("[KestrelSereverConfig] %s is not a cache of this client\n", CACHE_FILE);
        return 0;
    }
    // Pairs are gathered aside first, so an undated or old cache leaves s_urlMap as it was.
    std::map<std::string, std::string> pairs;
    bool dated = false;
    OnlineConfigLines::Split(text, [&](const std::string& key, const std::string& value) {
        if (key == "QTI")
            return;
        if (key == "Date") {
            const size_t dash = value.find('-');
            dated = dash != std::string::npos && KestrelParseInt(value.substr(0, dash), m_cachedDate.year) &&
                    KestrelParseInt(value.substr(dash + 1), m_cachedDate.day) && m_cachedDate.year >= 0 &&
                    m_cachedDate.year < 1000 && m_cachedDate.day >= 0 && m_cachedDate.day < 366;
            return;
        }
        if (!value.empty())
            pairs.emplace(key, value);
    });
    if (!dated || isOutOfDate(CACHE_MAX_AGE_DAYS)) {
        KS_DEBUG_OUT("[KestrelSereverConfig] %s is undated or too old, not used\n", CACHE_FILE);
        return 0;
    }
    s_urlMap.clear();
    // Insert checks the pairs anew, so a cached KestrelURL that the current endpoint does not
    // allow is dropped and IsComplete then refuses the cache.
    for (const auto& pair : pairs)
        Insert(pair.first, pair.second);
    if (!IsComplete()) {
        s_urlMap.clear();
        return 0;
    }
    s_isLoadConfig = true;
    return 1;
}

// A cache of exactly the allowed age still counts. Saved on 124-360 and read on 125-24 it is 366 -
// 360 + 24 = 30 days old and passes a limit of 30; on 125-25 it does not.
bool KestrelSereverConfig::isOutOfDate(int days) const {
    return daysOf(m_cachedDate.year, m_cachedDate.day) + days < daysOf(m_currentDate.year, m_currentDate.day);
}
