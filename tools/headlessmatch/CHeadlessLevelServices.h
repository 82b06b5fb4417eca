#pragma once

#include "Application/Data/StringManager.h"
#include "Gameplay/Script/CLevelScripts.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Gameplay/Core/Level/ILevelServices.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/CScriptSaveState.h"
#include "Multiplayer/RTSReplay.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What a level needs from outside the simulation when nothing is drawn,
// heard or touched: the absent forms of every service, the match's global
// string table, which a headless level still reads its names from, and,
// for a level played from a data root, the level catalogue and the level's
// own string pack, and the Lua host the level's triggers call.
class CHeadlessLevelServices : public ILevelServices {
public:
    // Loads a level's string pack into the strings' level slot.
    typedef std::function<bool(const LevelInfo&, StringManager&)> TLoadStrings;

    explicit CHeadlessLevelServices(std::vector<unsigned char> stringTable) : m_stringTable(std::move(stringTable)) {}

    // The catalogue (borrowed) and how a level's strings are loaded.
    void SetCatalogue(const CLevelCatalogue* catalogue, TLoadStrings loadStrings) {
        m_catalogue = catalogue;
        m_loadStrings = std::move(loadStrings);
    }
    // The texts loaded for the level (its own pack in the level slot).
    const StringManager& GetStrings() const { return m_strings; }
    // How the level's script files are read (a data root's packages and
    // files); without a reader the level has none.
    typedef std::function<bool(const std::string&, std::vector<uint8_t>&)> TReadFile;
    void SetScriptFileReader(TReadFile read) { m_readScriptFile = std::move(read); }

    int GetStringIdFromName(const char* name) const override { return m_strings.GetStringIdFromName(name); }
    const char* GetString(int textId) const override { return m_strings.GetString(textId); }

    const void* GetStringTableData(unsigned int& size) const override {
        size = (unsigned int)m_stringTable.size();
        return m_stringTable.empty() ? nullptr : m_stringTable.data();
    }
    const LevelInfo* GetLevelInfo(int levelId) const override {
        return m_catalogue ? m_catalogue->GetLevelInfo(levelId) : nullptr;
    }
    int GetLevelIdFromFilename(const std::string& fileName) const override {
        return m_catalogue ? m_catalogue->GetLevelIdFromFilename(fileName.c_str()) : -1;
    }
    // A mission's checkpoint (or a numbered save) is written by the match.
    void SaveGame(const std::string& name, bool checkpoint) override {
        if (Game::s_game)
            Game::s_game->SaveGame(name.c_str(), checkpoint);
    }
    void LoadLevelStrings(const LevelInfo& level) override {
        if (m_loadStrings)
            m_loadStrings(level, m_strings);
    }

    // Matches made from now on get a replay recorder or player that keeps
    // its files in the folder; none without one.
    void SetReplayFolder(const std::string& folder) { m_replayFolder = folder; }
    IRTSReplay* CreateReplay() override {
        return m_replayFolder.empty() ? nullptr : new RTSReplay(m_replayFolder);
    }
    int NextReplayFrameTime() override {
        RTSReplay* replay = Game::s_game ? dynamic_cast<RTSReplay*>(Game::s_game->m_replay) : nullptr;
        return replay ? replay->NextFrameTime() : 0;
    }

    // The "HAVE_AI" switch: on while a computer player plays this device's player.
    void SetDebugAI(bool on) { m_debugAI = on; }
    bool IsDebugAIEnabled() const override { return m_debugAI; }
    // The multiplayer session of the match (borrowed), or none.
    void SetMultiplayerManager(IRTSMpManager* multiplayer) { m_multiplayer = multiplayer; }
    IRTSMpManager* GetMultiplayerManager() const override { return m_multiplayer; }
    bool IsMultiplayerFastForward() const override { return m_multiplayer && m_multiplayer->IsFastForward(); }
    // Computer players of the match being played.
    IAIExecutor* CreateAIExecutor(int playerId, int race, int kind, int first, int second) override {
        return AI_Executor::Create(Game::s_game, playerId, race, kind, first, second);
    }
    IAIExecutor* CreateAIExecutorForLoad(int playerId) override {
        return AI_Executor::CreateForLoad(Game::s_game, playerId);
    }

    // The script host, alive from the level's construction to its end.
    CLuaScriptManager* GetScriptHost() const { return m_scriptHost.get(); }
    // The bound of the scripts' memory for hosts made from now on.
    void SetScriptMemoryLimit(size_t bytes) { m_scriptLimits.memoryBytes = bytes; }
    using ILevelServices::StartScriptFunction;
    void CreateScriptHost() override {
        m_scripts.reset();
        m_scriptHost.reset();
        m_scriptHost.reset(new CLuaScriptManager(m_scriptLimits));
        m_scripts.reset(new CLevelScripts(*m_scriptHost));
    }
    void DestroyScriptHost() override {
        m_scripts.reset();
        m_scriptHost.reset();
    }
    void CreateScriptTable(const char* name, const SScriptConstant* entries, size_t count) override {
        if (!m_scriptHost)
            return;
        std::vector<CLuaScriptManager::TableEntry> fields;
        for (size_t i = 0; i < count; ++i)
            fields.push_back({entries[i].name, entries[i].value});
        m_scriptHost->CreateTable(name, fields);
    }
    // The host is made new with each level, so no thread of another level
    // is left to stop; the ones running are those the level's loading
    // started (its objective function), which the mission needs.
    void InitScript() override {}
    bool IsScriptGameEnded() const override { return m_scriptHost && m_scriptHost->GetGlobalBool("bGameEnded"); }
    bool ReadScriptFile(const std::string& name, std::string& bytes) override {
        std::vector<uint8_t> data;
        bytes.clear();
        if (!m_readScriptFile || !m_readScriptFile(name, data))
            return false;
        bytes.assign(data.begin(), data.end());
        return true;
    }
    bool IsScriptFunctionDefined(const std::string& name) override { return m_scripts && m_scripts->IsDefined(name); }
    void StartScriptFunction(int reference) override {
        if (m_scripts)
            m_scripts->StartFunction(reference);
    }
    bool LoadScriptChunk(const std::string& chunk, const char* chunkName) override {
        return m_scripts && m_scripts->LoadChunk(chunk, chunkName);
    }
    int GetScriptFunction(const std::string& name) override { return m_scripts ? m_scripts->GetFunction(name) : -1; }
    void StartScriptFunction(int reference, int argument, bool singleInstance) override {
        if (m_scripts)
            m_scripts->StartFunction(reference, argument, singleInstance);
    }
    void UpdateScript(unsigned int dt) override {
        if (m_scriptHost)
            m_scriptHost->Update((int)dt);
    }
    bool SaveScriptState(RTSStream& out) const override {
        return !m_scriptHost || CScriptSaveState::Write(out, *m_scriptHost);
    }
    bool LoadScriptState(RTSStream& in) override { return !m_scriptHost || CScriptSaveState::Read(in, *m_scriptHost); }

private:
    SScriptLimits m_scriptLimits;
    std::unique_ptr<CLuaScriptManager> m_scriptHost;
    std::unique_ptr<CLevelScripts> m_scripts;
    std::vector<unsigned char> m_stringTable;
    const CLevelCatalogue* m_catalogue = nullptr;
    TLoadStrings m_loadStrings;
    TReadFile m_readScriptFile;
    StringManager m_strings;
    bool m_debugAI = false;
    std::string m_replayFolder;
    IRTSMpManager* m_multiplayer = nullptr;
};
