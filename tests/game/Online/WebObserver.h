#pragma once

#include "Online/KestrelObserver.h"

#include <string>
#include <vector>

namespace kvtest {

// Keeps every report of a web component as one line: "network",
// "timeout 15", "success 15 <rest>" (rest "(null)" for a null one),
// "failure 15 40".
class WebReportLog : public KestrelObserver {
public:
    void OnNetworkError() override { reports.push_back("network"); }
    void OnRequestTimeout(int id) override { reports.push_back("timeout " + std::to_string(id)); }
    void OnRequestSuccess(int id, char* rest, int length) override {
        reports.push_back("success " + std::to_string(id) + " " +
                          (rest ? std::string(rest, static_cast<size_t>(length)) : std::string("(null)")));
    }
    void OnRequestFailure(int id, int code) override {
        reports.push_back("failure " + std::to_string(id) + " " + std::to_string(code));
    }
    std::vector<std::string> reports;
};

} // namespace kvtest
