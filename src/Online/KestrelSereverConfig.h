#pragma once
// The service's configuration: the game id from "oconf.bar" (data folder),
// then the URLs and versions from the configuration endpoint (web function
// 1), kept process-wide as text keys and values, cached in
// "serverConfig.sav" (save folder) and read back from there when the
// endpoint cannot be reached.
//
// A configuration decides where every later request goes, so it is checked
// before it is taken: "KestrelURL" must be https on the endpoint's own host
// (plain http only when the endpoint itself is a loopback http address, as
// in tests), keys are at most KEY_LIMIT and values VALUE_LIMIT characters
// (longer pairs are dropped), the script version at most
// KestrelWebComponent::SCRIPT_VERSION_LIMIT; a cache older than
// CACHE_MAX_AGE_DAYS is not used.
#include "Online/KestrelWebComponent.h"

#include <map>
#include <string>

class KestrelSereverConfig : public KestrelWebComponent {
public:
    static constexpr const char* CONFIG_FILE = "oconf.bar";
    static constexpr const char* CACHE_FILE = "serverConfig.sav";
    static constexpr const char* ENDPOINT_PATH = "/ope/ServerConfig.php";
    // Where the configuration is asked for until SetEndpoint says otherwise.
    static constexpr const char* DEFAULT_ENDPOINT = "https://services.kharon-reach.net/ope/ServerConfig.php";
    static constexpr size_t KEY_LIMIT = 31;
    static constexpr size_t VALUE_LIMIT = 255;
    static constexpr size_t GAME_VERSION_LIMIT = 49;
    static constexpr int CACHE_MAX_AGE_DAYS = 30;
    static constexpr size_t CACHE_FILE_LIMIT = 64 * 1024;

    explicit KestrelSereverConfig(const char* gameVersion);

    // Reads "oconf.bar" for "QTI" and points this component at the
    // endpoint. 1 when the file was read, 0 when it is missing.
    int LoadConfig() override;
    // status -1 (no game id or no game version; returns 0), 1 (already
    // configured, nothing sent) or 0 (the request is on its way).
    int SendGetServerConfig(int& status);
    // Writes the cache; 0 when the file cannot be created.
    int SaveServerConfig();
    // 1 when a complete configuration is loaded or the cache gave one.
    int loadConfigFromLocal();
    // Cached date (years since 1900, day of the year) older than the days
    // before the current date.
    bool isOutOfDate(int days) const;

    // ---- The process-wide configuration.
    static const char* GetValue(const char* key);
    static const char* GetKestrelURL() { return GetValue("KestrelURL"); }
    static const char* GetPhpVer() { return GetValue("KSPHPVerNo"); }
    static const char* GetwebURLType() { return GetValue("type"); }
    static const char* GetKestrelMPURL() { return GetValue("KestrelMPURL"); }
    static const char* GetGameMinVersion() { return GetValue("min"); }
    static const char* GetGameLatestVersion() { return GetValue("latest"); }
    static int GetQti() { return s_qti; }
    static const char* GetGameVersion() { return s_gameVersion.c_str(); }
    static bool IsLoaded() { return s_isLoadConfig; }
    // The configuration endpoint's URL (a setting of the application).
    static void SetEndpoint(const char* url);
    static const std::string& GetEndpoint() { return s_endpoint; }
    // Forgets the configuration and the game id (a new run; tests).
    static void Reset();
    // True when the URL may carry the service's requests: https on the
    // endpoint's host, or http on loopback when the endpoint is loopback.
    static bool IsAcceptedServiceUrl(const std::string& url);

    struct SDate {
        int year = 0; // years since 1900
        int day = 0;  // day of the year, 0 for the first of January
    };
    const SDate& GetCachedDate() const { return m_cachedDate; }
    const SDate& GetCurrentDate() const { return m_currentDate; }
    // Tests move the date the component believes it is.
    void SetCurrentDate(const SDate& date) { m_currentDate = date; }

protected:
    int OnUpdateSuccess(int functionId) override;
    int OnUpdateFailure(int functionId) override;
    void OnTransportError(int functionId) override;
    void OnTimeout(int functionId) override;

private:
    void ReadPairs();
    static void Insert(const std::string& key, const std::string& value);
    static bool IsComplete();

    static int s_qti;
    static std::string s_gameVersion;
    static std::map<std::string, std::string> s_urlMap;
    static bool s_isLoadConfig;
    static std::string s_endpoint;

    SDate m_cachedDate;
    SDate m_currentDate;
};
