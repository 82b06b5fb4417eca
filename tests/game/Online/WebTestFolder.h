#pragma once

// A temporary data and save folder for the web components' files, with
// the process-wide server configuration forgotten before and after; the
// client's folders and endpoint go back to their defaults when it goes.

#include "Online/KestrelApi.h"
#include "Online/KestrelSereverConfig.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace kvtest {

class WebTestFolder {
public:
    WebTestFolder() {
        char pattern[] = "/tmp/kv-web-XXXXXX";
        if (mkdtemp(pattern))
            m_dir = pattern;
        KS_API_SetFolders(m_dir.c_str(), m_dir.c_str());
        KestrelSereverConfig::Reset();
    }
    ~WebTestFolder() {
        for (const char* name : {"oconf.bar", "serverConfig.sav", "profile.sav"})
            remove(name);
        rmdir(m_dir.c_str());
        KS_API_SetFolders("app/native/data", "data");
        KestrelSereverConfig::Reset();
        KestrelSereverConfig::SetEndpoint(nullptr);
    }
    WebTestFolder(const WebTestFolder&) = delete;
    WebTestFolder& operator=(const WebTestFolder&) = delete;

    bool ok() const { return !m_dir.empty(); }
    std::string path(const char* name) const { return m_dir + "/" + name; }
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void remove(const char* name) const { unlink(path(name).c_str()); }

private:
    std::string m_dir;
};

} // namespace kvtest
