/*
 * Stands in for everything a level asks of its surroundings, so that tests can run it without an
 * application, scripts or screens. A test writes its answers into the public fields, and the
 * level's calls are noted as text. Most go to one shared log, which the state stack and the replay
 * also write to, so the order across them can be compared. Script tables, chunks, calls with an
 * argument and frame times have lists of their own. Button presses are used up when the level
 * reads them.
 */
#pragma once

#include "support/sim/RecordingMpManager.h"
#include "support/sim/RecordingReplay.h"
#include "support/sim/RecordingStateStack.h"
#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Level/ILevelServices.h"
#include "Gameplay/Core/Level/LevelInfo.h"

#include <map>
#include <string>
#include <vector>

// The level's surroundings for tests: answers are public fields, and every
// call that changes something outside the simulation (states pushed, menus
// opened, scripts run, settings written) is logged in call order.
class RecordingLevelServices : public ILevelServices {
public:
    float GetFrameTime() const override { return frameTime; }
    int GetUpdatesPerFrame() const override { return updatesPerFrame; }
    float GetGameSpeed() const override { return gameSpeed; }
    bool IsLevelUpdateEnabled() const override { return levelUpdate; }
    SLoadingParameters* GetLoadingParameters() override { return &loading; }
    // The id is an index into levels, and an id outside it gives null. The pointer leads into the
    // vector, so adding levels later can leave it dangling.
    const LevelInfo* GetLevelInfo(int id) const override {
        return id >= 0 && id < (int)levels.size() ? &levels[(size_t)id] : nullptr;
    }
    void MarkLevelCompleted(int id, bool unlockNext) override {
        log.Add("completed " + std::to_string(id) + (unlockNext ? " unlock next" : ""));
    }
    int DrawPresentationRandom() override { return presentationRandom; }
    // A fixed word in place of a real date, which keeps save file names predictable.
    std::string GetDateOfSave() const override { return "date"; }
    void SaveGame(const std::string& name, bool checkpoint) override {
        log.Add("save " + name + (checkpoint ? " checkpoint" : ""));
    }
    void DeleteSaveFile(const std::string& path) override { log.Add("delete " + path); }

    void PushState(E_LEVEL_STATE state, int reason) override {
        log.Add("push " + std::string(StateName(state)) + " " + std::to_string(reason));
    }
    void ReplaceStateStack(E_LEVEL_STATE state, const std::string& file) override {
        log.Add("replace stack " + std::string(StateName(state)) + " " + file);
    }
    bool IsInGameMenuOnTop() const override { return inGameMenuOnTop; }
    void OpenInGameMenu(int tab, bool fromButton) override {
        log.Add("in-game menu " + std::to_string(tab) + (fromButton ? " button" : ""));
    }

    void CreateScriptHost() override { log.Add("create script host " + tag); }
    void DestroyScriptHost() override { log.Add("destroy script host " + tag); }
    // Notes the name and the number of constants but ignores the constants themselves. It goes to
    // tables, so it does not disturb positions in log.
    void CreateScriptTable(const char* name, const SScriptConstant*, size_t count) override {
        tables.push_back(std::string(name) + " " + std::to_string(count));
    }
    bool IsScriptGameEnded() const override { return gameEnded; }
    // This overload writes to log, while the one with an argument writes to calls; a test has to
    // look in the matching place.
    void StartScriptFunction(int reference) override { log.Add("start function " + std::to_string(reference)); }
    void UpdateScript(unsigned int dt) override { log.Add("script " + std::to_string(dt)); }
    // The script's functions: what a chunk run here defines is the map's.
    bool LoadScriptChunk(const std::string& chunk, const char* name) override {
        chunks.push_back(std::string(name) + ":" + chunk);
        return true;
    }
    // Gives -1 for a name the test has not put into scriptFunctions.
    int GetScriptFunction(const std::string& name) override {
        const auto found = scriptFunctions.find(name);
        return found == scriptFunctions.end() ? -1 : found->second;
    }
    // Reference 3 with argument 5 is noted as "3(5)" when single is true and as "3(5)!" when it is
    // false.
    void StartScriptFunction(int reference, int argument, bool single) override {
        calls.push_back(std::to_string(reference) + "(" + std::to_string(argument) + ")" + (single ? "" : "!"));
    }

    // The null outside a session is how the level learns that it is not in multiplayer.
    IRTSMpManager* GetMultiplayerManager() const override {
        return multiplayer.inGame ? &multiplayer : nullptr;
    }
    IGameStateStack* GetStateStack() override { return &stateStack; }
    bool IsMultiplayerFastForward() const override { return fastForward; }
    void SetApplicationFastForward(bool on) override { applicationFastForward = on; }

    // Makes a new replay on each call and keeps no pointer to it, so the caller owns it. Null
    // means no replay is playing.
    IRTSReplay* CreateReplay() override {
        return replayPlayingBack ? new RecordingReplay(log, true, replayMode) : nullptr;
    }
    int NextReplayFrameTime() override { return replayFrameTime; }
    void UnloadSprite(const char* name) override { log.Add(std::string("unload ") + name); }

    void CreatePlayerController(int index, int spawnId) override {
        log.Add("controller " + std::to_string(index) + " spawn " + std::to_string(spawnId));
    }
    void CreateCamera(int libraryId, bool ending) override {
        log.Add("camera " + std::to_string(libraryId) + (ending ? " ending" : ""));
    }
    // A paused frame shows up as a 0 and a frame cut short adds no entry, which lets tests tell
    // the two apart.
    void UpdateControllersAndCamera(float dt) override { presentationDt.push_back(dt); }
    void SetLocalObjectEnded() override { log.Add("object ended"); }
    bool IsCursorInDefaultMode() const override { return cursorDefault; }
    void DisableInterface() override { log.Add("disable interface"); }
    void ClearSelection() override { log.Add("clear selection"); }
    bool TakePauseRequest() override { return Take(pausePressed); }
    bool TakeDisconnectRequest() override { return Take(disconnectPressed); }
    bool TakeObjectivesRequest() override { return Take(objectivesPressed); }
    void SetObjectivesButtonFrames(int normal, int pressed) override {
        log.Add("objectives frames " + std::to_string(normal) + " " + std::to_string(pressed));
    }

    static const char* StateName(E_LEVEL_STATE state) {
        static const char* const names[] = {"statistics", "end level", "menu loading", "loading"};
        // Catches a state added without a name, but not a changed order: the names must follow the
        // order of the enum.
        static_assert(sizeof(names) / sizeof(names[0]) == E_STATE_COUNT, "one name per state");
        return names[state];
    }

    // Has to stay above stateStack, whose initialiser takes it, because members are constructed in
    // the order they are declared.
    SimEventLog log;
    // Tells the script host entries of two services apart when one level replaces another.
    std::string tag;
    std::vector<std::string> tables;
    std::map<std::string, int> scriptFunctions;
    // The chunks run ("name:text") and the functions started
    // ("reference(argument)", "!" when a second instance may start).
    std::vector<std::string> chunks;
    std::vector<std::string> calls;
    float frameTime = 0.f;
    int updatesPerFrame = 1;
    float gameSpeed = 1.f;
    bool levelUpdate = true;
    SLoadingParameters loading;
    std::vector<LevelInfo> levels;
    int presentationRandom = 0;
    bool inGameMenuOnTop = false;
    bool gameEnded = false;
    // In a session while its inGame is set.
    mutable RecordingMpManager multiplayer;
    RecordingStateStack stateStack{log};
    bool fastForward = false;
    bool applicationFastForward = false;
    bool replayPlayingBack = false;
    int replayMode = 0;
    int replayFrameTime = 0;
    bool cursorDefault = true;
    bool pausePressed = false;
    bool disconnectPressed = false;
    bool objectivesPressed = false;
    // The dt each frame handed to the controllers and camera.
    std::vector<float> presentationDt;

private:
    // Reads a press and clears it, so that one press is acted on in one frame.
    static bool Take(bool& flag) {
        const bool was = flag;
        flag = false;
        return was;
    }
};
