#pragma once
// The online manager's watcher of the server configuration: it asks the
// configuration component once and again after a failure, and keeps the
// last error (the failure code, 41 for a time-out, -2 for the network)
// for the login screen's message.
#include "Online/KestrelObserver.h"

#include <memory>
#include <string>

class KestrelSereverConfig;

class CServerConfig : public KestrelObserver {
public:
    enum E_STATE { CONFIG_IDLE = 0, CONFIG_REQUESTING = 1, CONFIG_DONE = 2 };

    explicit CServerConfig(std::string gameVersion);
    ~CServerConfig() override;
    CServerConfig(const CServerConfig&) = delete;
    CServerConfig& operator=(const CServerConfig&) = delete;

    // True when the configuration is there at once (loaded, or from the
    // cache); otherwise the request is on its way or was refused.
    bool Configure();
    // Advances the request; the component goes once the configuration is done.
    void Update();
    E_STATE GetState() const { return m_state; }
    int GetErrorID() const { return m_errorID; }

    void OnNetworkError() override;
    void OnRequestTimeout(int functionId) override;
    void OnRequestSuccess(int functionId, char* rest, int restLength) override;
    void OnRequestFailure(int functionId, int errorCode) override;

private:
    std::string m_gameVersion;
    std::unique_ptr<KestrelSereverConfig> m_component;
    E_STATE m_state = CONFIG_IDLE;
    int m_errorID = 0;
};
