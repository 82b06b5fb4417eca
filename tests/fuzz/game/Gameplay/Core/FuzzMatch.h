#pragma once

// What the simulation's fuzz targets share: a match on a recording host
// with the real commander, the sample game database read and finished (so
// every command kind has its prototype), players 1 and 2; and saved-game
// streams (RTSStream) made from and turned back into bytes, in a data root
// of their own that is the working directory only while a stream is open,
// so that libFuzzer's relative corpus paths stay valid.

#include "support/GameDbSample.h"
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/Io/CCustomFileSystem.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvfuzz {

class FuzzMatch {
public:
    FuzzMatch() : m_sample(kvtest::BuildGameDbSample(24)) {
        if (!ResetSimulationStatics())
            std::abort();
        m_host.realCommander = true;
        m_host.noMultiplayer = true;
        m_host.stringTable = m_sample.strings;
        m_game = Game::CreateGame(&m_host);
        if (m_game->Init() != m_game || m_game->Load() != 0 || !m_host.scheduler)
            std::abort();
        CGameDbReader::LoadAll(*m_game->GetDatabase(), m_sample.database.data(), m_sample.database.size());
        m_game->FinishLoadingTemplates(false);
        m_game->AddPlayer(1, 1, 0);
        m_game->AddPlayer(2, 2, 1);
        m_game->SetMainPlayerId(1, false);
    }
    FuzzMatch(const FuzzMatch&) = delete;
    FuzzMatch& operator=(const FuzzMatch&) = delete;

    Game& game() { return *m_game; }
    Commander& commander() { return *m_host.scheduler; }
    RecordingMatchHost& host() { return m_host; }

private:
    RecordingMatchHost m_host;
    kvtest::GameDbSample m_sample;
    Game* m_game = nullptr;
};

// The one match of a target's process (matches are process-wide).
inline FuzzMatch& fuzzMatch() {
    static FuzzMatch* match = new FuzzMatch;
    return *match;
}

// Runs the body with the working directory in a data root of the process's
// own ("data/" for saves), made on first use.
inline void inSaveRoot(const std::function<void()>& body) {
    static const std::string root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvfuzz-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            std::abort();
        std::filesystem::create_directories(std::filesystem::path(buffer.data()) / "data");
        std::filesystem::create_directories(std::filesystem::path(buffer.data()) / "app" / "native" / "data");
        return std::string(buffer.data());
    }();
    char previous[4096];
    if (!getcwd(previous, sizeof(previous)) || chdir(root.c_str()) != 0)
        std::abort();
    body();
    if (chdir(previous) != 0)
        std::abort();
}

// Stores the bytes as the save the name opens for reading.
inline void putSave(const char* name, const std::vector<unsigned char>& bytes) {
    quarn::io::IWriteFile* file = g_FileSystem->createAndWriteFile(name, false);
    if (!file)
        std::abort();
    if (!bytes.empty() && file->write(bytes.data(), (unsigned int)bytes.size()) != (int)bytes.size())
        std::abort();
    file->drop();
}

// The bytes of the save of the name.
inline std::vector<unsigned char> getSave(const char* name) {
    std::vector<unsigned char> bytes;
    quarn::io::IReadFile* file = g_FileSystem->createAndOpenFile(name);
    if (!file)
        std::abort();
    bytes.resize((size_t)file->getSize());
    if (!bytes.empty() && file->read(bytes.data(), (unsigned int)bytes.size()) != (int)bytes.size())
        std::abort();
    file->drop();
    return bytes;
}

// The bytes a writer puts into a saved-game stream.
inline std::vector<unsigned char> writeSave(const std::function<void(RTSStream&)>& write) {
    std::vector<unsigned char> bytes;
    inSaveRoot([&] {
        {
            RTSStream out(RTSStream::MODE_WRITE, "fuzz-out.sav");
            write(out);
            if (!out.Close())
                std::abort();
        }
        bytes = getSave("fuzz-out.sav");
    });
    return bytes;
}

// Runs the reader on a saved-game stream holding the bytes.
inline void readSave(const std::vector<unsigned char>& bytes, const std::function<void(RTSStream&)>& read) {
    inSaveRoot([&] {
        putSave("fuzz-in.sav", bytes);
        RTSStream in(RTSStream::MODE_READ, "fuzz-in.sav");
        read(in);
    });
}

} // namespace kvfuzz
