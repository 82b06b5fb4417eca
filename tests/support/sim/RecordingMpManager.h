#pragma once

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"

#include <string>
#include <utility>
#include <vector>

// Multiplayer manager double: its session state is plain fields; it keeps
// the commands it is handed (name, player and time), the late-command
// record, the log lines with their levels and, in calls, the names of the
// turn operations the match tick made. A client's incomplete turn and the
// frame-counter decrement take the tick back on Game::s_game.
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

    bool IsLocal() const override { return local; }
    bool IsWLanEnabled() const override { return wlan; }
    void HandleIncomingMessages() override { calls.push_back("incoming"); }
    bool ClientCheckTurnStatus() override {
        calls.push_back("client check");
        if (!turnComplete && Game::s_game)
            Game::s_game->TakeBackTick();
        return turnComplete;
    }
    void DecrementFrameCounter() override {
        calls.push_back("decrement");
        if (Game::s_game)
            Game::s_game->TakeBackTick();
    }
    void AttemptReconnect() override { calls.push_back("reconnect"); }
    bool ServerCheckTurnStatus() override {
        calls.push_back("server check");
        return serverMaySend;
    }
    void ServerSendCommands() override { calls.push_back("server send"); }
    void ClientSendCommands() override { calls.push_back("client send"); }
    int UpdateLobbyConnectionStatus() override { return lobbyLost ? 1 : 0; }
    bool IsConnected() const override { return connected; }
    bool IsBluetoothTransport() const override { return bluetooth; }
    bool HasDroppedConnection() const override { return dropped; }
    void OnTickSimulated() override { ++ticksSimulated; }
    bool IsOutOfSync() const override { return outOfSync; }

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

    bool local = true;
    bool wlan = true;
    bool turnComplete = true;
    bool serverMaySend = true;
    bool lobbyLost = false;
    bool connected = true;
    bool bluetooth = false;
    bool dropped = false;
    bool outOfSync = false;
    // Ticks the match showed the lockstep after running them.
    int ticksSimulated = 0;
    std::vector<std::string> calls;
};
