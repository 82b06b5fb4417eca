#pragma once

// A temporary data folder for the online client's files, holding the
// configuration file "oconf.bar" that the test writes; the client's folders
// go back to their defaults when the object goes.

#include "Online/KestrelApi.h"
#include "Online/OnlineConfigLines.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kvtest {

class LobbyConfigFolder {
public:
    LobbyConfigFolder() {
        char pattern[] = "/tmp/kv-lobby-XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
        KS_API_SetFolders(m_path.c_str(), m_path.c_str());
    }
    ~LobbyConfigFolder() {
        remove();
        rmdir(m_path.c_str());
        KS_API_SetFolders("app/native/data", "data");
    }
    void write(const std::string& text) {
        std::FILE* file = std::fopen(file_path().c_str(), "wb");
        if (file) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
    }
    void remove() { unlink(file_path().c_str()); }

private:
    std::string file_path() const { return m_path + "/" + OnlineConfigLines::FILE_NAME; }
    std::string m_path;
};

} // namespace kvtest
