/*
 * Drives a second player on the caller's thread: each lobby step sets a state, fires the matching
 * event, then pumps until the awaited state shows or the passes run out. logIn has to succeed
 * first, since it creates the lobby that the room steps use without a check; a room must then be
 * created or joined before a parameter or the ready mark is set. The match client stands apart:
 * start() once, then frame() again and again until step is LOADING.
 */
#pragma once
// Another player of the test online service in the test's own process, for
// the screens' tests and the program's: an account and a lobby observer
// driven by hand, as their screens would, and the device that then plays
// the lobby's match through the match server.
#include "Online/CLobbyParameterAndQuery.h"
#include "Online/CLobbySkin.h"
#include "Online/CVelune.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kvtest {

struct SRemotePlayer {
    CVelune account;
    std::unique_ptr<CLobbySkin> lobby;

    void pump() {
        account.Update();
        if (lobby)
            lobby->Update();
    }
    // Sleeps a millisecond after each pump, so a condition that stays false gives up after at
    // least five seconds. The last done() counts what the final pump brought in.
    bool wait(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool logIn(const char* name, const char* password) {
        account.SetUserName(name);
        account.SetPassword(password);
        account.SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
        account.IsHandleEventLogin();
        // Any answer ends this wait, so a refused login returns at once instead of using up all
        // 5000 passes.
        if (!wait([this] { return account.GetOnlineSubState() != ONLINE_SUBSTATE_WAITING; }) ||
            account.GetOnlineSubState() != ONLINE_SUBSTATE_SUCCESS)
            return false;
        account.StartLobbyConnect();
        if (!wait([this] { return account.GetOnlineSubState() == ONLINE_SUBSTATE_SUCCESS; }))
            return false;
        lobby = std::make_unique<CLobbySkin>(account.GetPackedFriends(), account.GetLobbyServerAddress().c_str(),
                                             account.GetUserId().c_str(), int(account.GetGameId()),
                                             account.GetUserNumber());
        lobby->SetOnlineState(LOBBY_STATE_CONNECT, LOBBY_STATE_NONE);
        lobby->IsHandleEventConnect();
        // Success counts only in the login state: the substate alone would not tell which state it
        // belongs to.
        return wait([this] {
            return lobby->GetOnlineState() == LOBBY_STATE_LOGIN && lobby->GetOnlineSubState() == ONLINE_SUBSTATE_SUCCESS;
        });
    }
    bool createRoom(int level, int maxPlayers, const char* player) {
        lobby->ClearAllRoomAndPlayer(true);
        // Stored in eight bits, so maxPlayers has to be 0 to 255; 256 would become 0.
        lobby->GetCurrentRoomForUpdate()->maxPlayers = uint8_t(maxPlayers);
        CLobbyParameterAndQuery values;
        values.SetParameterValue(0, std::to_string(level).c_str());
        // The level goes out twice: level 3 gives "3" as parameter 0 and "6|3" as the game text.
        const std::string game = "6|" + std::to_string(level);
        lobby->SetOnlineState(LOBBY_STATE_CREATE_ROOM, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventCreatRoom(&values, game.c_str(), player);
        return wait([this] { return lobby->GetOnlineState() == LOBBY_STATE_IN_ROOM; });
    }
    // Joins the first listed room whose master has the name.
    bool joinRoomOf(const std::string& master, const char* player) {
        lobby->SetSearchCondition(0, 50, 1, std::make_unique<CLobbyParameterAndQuery>());
        lobby->SetOnlineState(LOBBY_STATE_LIST_ROOMS, LOBBY_STATE_IN_LOBBY);
        lobby->IsHandleEventFilterRoom_Condition();
        if (!wait([this] { return lobby->GetOnlineState() == LOBBY_STATE_ROOMS_LISTED; }))
            return false;
        for (int i = 0; i < lobby->GetRoomCount(); ++i) {
            if (lobby->GetRoom(i)->masterName != master)
                continue;
            // The index belongs to the list just searched, as nothing pumps the lobby between the
            // search and this event. One match settles the result: a failed join does not try the
            // next room.
            lobby->SetOnlineState(LOBBY_STATE_JOIN_ROOM, LOBBY_STATE_IN_LOBBY);
            lobby->IsHandleEventJoinRoom(i, 2, player);
            return wait([this] { return lobby->GetOnlineState() == LOBBY_STATE_IN_ROOM; });
        }
        return false;
    }
    bool setParameter(const char* text) {
        lobby->SetOnlineState(LOBBY_STATE_SET_PLAYER_PARAM, LOBBY_STATE_IN_ROOM);
        lobby->IsHandleEventSetPlayerParam(text);
        return wait([this] { return lobby->GetOnlineSubState() == ONLINE_SUBSTATE_SUCCESS; });
    }
    bool setReady() {
        lobby->SetOnlineState(LOBBY_STATE_SET_READY, LOBBY_STATE_IN_ROOM);
        lobby->IsHandleEventSetReady();
        return wait([this] { return lobby->GetOnlineSubState() == ONLINE_SUBSTATE_SUCCESS; });
    }
};

// The second device of an online match, stepped as the connection and
// waiting screens step: discovery of the match server, the connection, the
// patch request, the chunks, the start-loading message.
struct SMatchClient {
    enum E_STEP { SEARCHING, PATCHING, LOADING };
    explicit SMatchClient(const char* name) : mp(clock) { mp.SetDeviceName(name); }
    // ASSERT_TRUE leaves only this function, so the caller goes on after a failed start and has to
    // check for it.
    void start(const std::string& address, quarn::u16 port) {
        mp.SetMatchServer(address.c_str(), port);
        ASSERT_TRUE(mp.MP_StartClient(false));
        mp.GetComms()->SetLogPriority(Comms::LOG_ERROR);
    }
    void frame() {
        Comms* comms = mp.GetComms();
        if (!comms)
            return;
        // Runs in LOADING too, so the connection is still serviced once the match reads the
        // messages.
        comms->update();
        // Loaded: what follows is the match's, read by its own loop.
        if (step == LOADING)
            return;
        if (step == SEARCHING) {
            // A failed connect leaves the step as it is, and the next frame tries again.
            if (comms->GetDevicesNo() > 0 && comms->ConnectToServer_LocalWiFi(0)) {
                // Receiving is prepared before the request goes out, so the first chunk finds it
                // ready.
                mp.MP_InitReceivePatch();
                mp.MP_SendPatchRequest(1, 0);
                step = PATCHING;
            }
            return;
        }
        quarn::s32 length = 0;
        int device = -1;
        while (const quarn::u8* message = comms->RecvData(length, device)) {
            if (message[0] == mp::MP_MESSAGE_PATCHCHUNK)
                mp.MP_ReceivePatchChunk(message, length);
            else if (message[0] == mp::MP_MESSAGE_STARTLOADING && mpmsg::read(message, length, loading)) {
                step = LOADING;
                // Stops draining at once: messages queued behind this one stay for the match's
                // loop.
                return;
            }
        }
    }
    // Declared before mp, which is constructed with it and is therefore also destroyed before it.
    CMonotonicClock clock;
    RTSMpManager mp;
    E_STEP step = SEARCHING;
    mpmsg::SStartLoading loading;
};

} // namespace kvtest
