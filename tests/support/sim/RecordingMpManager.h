#pragma once

#include "Gameplay/Core/Command.h"
#include "Gameplay/Core/IRTSMpManager.h"

#include <string>
#include <utility>
#include <vector>

// Multiplayer manager double: its session state is plain fields; it keeps
// the commands it is handed (name, player and time), the late-command
// record and the log lines with their levels.
class RecordingMpManager : public IRTSMpManager {
public:
    bool IsMultiplayerGame() const override { return inGame; }
    bool IsServer() const override { return server; }
    bool IsStalled() const override { return stalled; }
    int GetTurnDelay() const override { return turnDelay; }
    int GetLocalPlayerId() const override { return localPlayer; }
    bool HasLateCommand() const override { return lateFlag; }
    void SetLateCommandFlag() override { lateFlag = true; }
    void RecordLateCommand(quarn::u32 commandTime, int currentTime, const char* name) override {
        lateTime = commandTime;
        lateCurrentTime = currentTime;
        lateName = name ? name : "";
    }
    void AddCommand(const Command& command) override {
        sent.push_back(SSent{command.GetName(), command.GetPlayerId(), command.GetTime()});
    }
    void CommsLog(int level, const char* line) override { lines.emplace_back(level, line); }

    struct SSent {
        std::string name;
        int player;
        quarn::u32 time;
    };

    bool inGame = false;
    bool server = false;
    bool stalled = false;
    int turnDelay = 2;
    int localPlayer = 0;
    bool lateFlag = false;
    quarn::u32 lateTime = 0;
    int lateCurrentTime = 0;
    std::string lateName;
    std::vector<SSent> sent;
    std::vector<std::pair<int, std::string>> lines;
};
