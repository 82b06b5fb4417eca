// The local multiplayer screens on the application's instance without a
// device: the room screen's rules on a room of fixed answers, its texts
// with the sample menu strings, the host search, host room and client room
// over real sockets on the loopback address, their peers being session
// managers the test drives (each loop is bounded in count and time).

#include <gtest/gtest.h>

#include "Gamestates/Menu/CMenuServices.h"
#include "Gamestates/Menu/GS_ConnectionLost.h"
#include "Gamestates/Menu/GS_LobbyScreenBase.h"
#include "Gamestates/Menu/GS_LocalClientGameRoom.h"
#include "Gamestates/Menu/GS_LocalClientSearchingServers.h"
#include "Gamestates/Menu/GS_LocalServerGameRoom.h"
#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenu.h"
#include "Gamestates/Menu/GS_MultiplayerMenuLocal.h"
#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "Gamestates/Menu/GS_SelectGameMode.h"
#include "Gamestates/Menu/GS_SelectLevel.h"
#include "Gamestates/Menu/MenuText.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/Application.h"
#include "Application/Input/ETouchKind.h"
#include "Application/Input/TouchScreenBase.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/RTSMpManager.h"
#include "Multiplayer/RTSReplay.h"
#include "content/CContentBuilder.h"
#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleStrings.h"
#include "writers/StringPackCompiler.h"
#include "quarn/core/Timer.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr quarn::u32 kRoomsLoopback = 0x7F000001u;
// The game's time in milliseconds, which moves only when a test calls frame(). Limits such as the
// 8000 ms of the nameless player can therefore be met to the exact frame, however slow the machine
// is.
quarn::u32 s_roomsNow = 0;
quarn::u32 roomsClock() { return s_roomsNow; }

// A room whose answers the test sets, recording what the screen asks of it.
class CFixedRoom : public GS_LobbyScreenBase {
public:
    // A row left at its defaults has a null name and so counts as empty: CanStart passes over it
    // although it is neither ready nor in a team. Team 0 means no team yet.
    struct SRow {
        const char* name = nullptr;
        int race = 0;
        int team = 0;
        bool ready = false;
    };
    // The answers are read from here at the moment of the call, so a test may change a row between
    // two frames and the screen sees the new value on its next question.
    SRow rows[MAX_ROWS];
    int localRow = 0;
    // The requests in the order they came. Tests compare the whole list, so a repeated or extra
    // request fails as well as a missing one. The requests change no row: a test must set the team
    // or the ready mark itself before it can go on to the next step.
    std::vector<std::string> calls;

    const char* GetPlayerName(int row) override { return row >= 0 && row < MAX_ROWS ? rows[row].name : nullptr; }
    int GetPlayerRace(int row) override { return rows[row].race; }
    // A row outside the room has team -1, the value for which FormatTeam gives no text; 0 would be
    // shown as "NO TEAM".
    int GetPlayerTeam(int row) override { return row >= 0 && row < MAX_ROWS ? rows[row].team : -1; }
    bool IsPlayerReady(int row) override { return row >= 0 && row < MAX_ROWS && rows[row].ready; }
    int GetCurrentPlayerRow() override { return localRow; }
    bool CanKick(int) override { return true; }
    bool CanInvite(int) override { return false; }
    bool CanAddFriend(int) override { return false; }
    bool IsLocal() override { return true; }
    int OnBack() override {
        calls.push_back("back");
        return 1;
    }
    int OnStart() override {
        calls.push_back("start");
        return 1;
    }
    void OnPlayerReady(bool ready) override { calls.push_back(ready ? "ready" : "unready"); }
    void OnChooseRace(int race) override { calls.push_back("race " + std::to_string(race)); }
    void OnChooseTeam(int team) override { calls.push_back("team " + std::to_string(team)); }
    void OnKick(const char* name) override { calls.push_back(std::string("kick ") + name); }
    void OnInvite(int) override {}
    void OnAddFriend(const char*) override {}
    void OnCancelInvite() override {}
};

// A session manager the test plays a peer device with, and the messages
// the screens sent it.
struct SPeer {
    explicit SPeer(const char* name) : mp(clock) { mp.SetDeviceName(name); }
    void pump() {
        // A manager has no transport before its session starts or after MP_EndCommunication, so a
        // peer may be pumped at those times too and simply receives nothing.
        Comms* comms = mp.GetComms();
        if (!comms)
            return;
        // The transport is run first, then the queue is drained until it gives null. Messages are
        // copied into the peer's own list, because tests look at them long after the pump; the
        // sending device is not kept.
        comms->update();
        quarn::s32 length = 0;
        int device = -1;
        while (quarn::u8* message = comms->RecvData(length, device))
            received.emplace_back(message, message + length);
    }
    // The received messages of a type.
    std::vector<std::vector<quarn::u8>> of(int type) const {
        // The first byte of a message is its type; the emptiness test comes first because that
        // byte is read without any other check. The list keeps the order of arrival, so back() is
        // the newest message of the type.
        std::vector<std::vector<quarn::u8>> list;
        for (const auto& message : received)
            if (!message.empty() && message[0] == type)
                list.push_back(message);
        return list;
    }
    std::vector<int> revisions() const {
        // The revision numbers of the lobby broadcasts in order of arrival. A message that cannot
        // be read adds nothing, so a test waiting for the list to grow waits for readable ones.
        std::vector<int> list;
        for (const auto& message : of(mp::MP_MESSAGE_LOBBYDETAILS)) {
            mpmsg::SLobbyDetails details;
            if (mpmsg::read(message.data(), quarn::s32(message.size()), details))
                list.push_back(details.revision);
        }
        return list;
    }
    // Declared before the manager, which is constructed with it: members are built in the order of
    // declaration and destroyed in reverse, so the clock exists for the manager's whole life. The
    // fixture's m_clock and m_mp follow the same order.
    CMonotonicClock clock;
    RTSMpManager mp;
    std::vector<std::vector<quarn::u8>> received;
};

class MultiplayerRoomsTest : public kvtest::TempDataDirTest {
protected:
    // The application is one instance shared by the tests of the process, held here by reference.
    // What the constructor sets on it and on the other singletons must therefore be undone by the
    // destructor, or it would reach the next test.
    MultiplayerRoomsTest() : app(*Application::GetInstance()), m_mp(m_clock) {
        s_roomsNow = 1000;
        quarn::os::Timer::setRealTimeSource(&roomsClock);
        // One update on the new time source, so that the first frame() of a test is measured from
        // 1000 and not from whatever time the last source gave. The exact limits tested below
        // depend on that.
        app.Update();
        GS_LoadingParam::GetInstance()->Reset();
        m_mp.SetDeviceName("Host|tablet");
        // Port 0 lets the system pick one, so runs side by side do not collide. Tests in which
        // this manager is the client call network() again with their host's port before the search
        // opens.
        network(0);
        RTSMpManager::SetSingleton(&m_mp);
    }
    ~MultiplayerRoomsTest() override {
        // The order matters. The states go first, while they can still reach the manager; then the
        // session ends; then the singleton pointer is cleared, since m_mp is destroyed with the
        // fixture and the pointer would outlive it.
        app.Quit();
        m_mp.MP_EndCommunication();
        RTSMpManager::SetSingleton(nullptr);
        GS_LoadingParam::GetInstance()->Reset();
        // Pending touches are kept outside the fixture, so one left over would be delivered to the
        // first screen of the next test.
        TouchScreenBase::DropPendingTouches();
        quarn::os::Timer::setRealTimeSource(nullptr);
    }
    void network(quarn::u16 hostPort) {
        Comms::SNetworkOptions options;
        options.hostPort = hostPort;
        options.broadcastAddress = kRoomsLoopback;
        m_mp.SetNetworkOptions(options);
    }
    void frame(quarn::u32 ms = 33) {
        // The time moves before the update, so the states see the new time in this very frame: 80
        // calls of frame(100) are 8000 ms for a screen pushed just before them.
        s_roomsNow += ms;
        app.Update();
    }
    // The sample menu strings in slot 1, as the program has them.
    void loadMenuStrings() {
        const std::vector<std::string> texts = kvwriters::sampleEnglishTexts("menu");
        kvwriters::StringPackCompiler::Strings strings;
        // The texts are named S0, S1 and so on in the order of the list, which keeps a text's
        // position as its number. An empty text goes in as a single space, so that it still holds
        // its place.
        for (size_t i = 0; i < texts.size(); ++i)
            strings.push_back({"S" + std::to_string(i), texts[i].empty() ? " " : texts[i]});
        kvwriters::StringPackCompiler::SFiles pack;
        ASSERT_TRUE(kvwriters::StringPackCompiler::compile(strings, pack));
        ASSERT_TRUE(kvwriters::StringPackCompiler::write("app/native/data", "menu", Application::GetStringSuffix(-1), pack));
        ASSERT_TRUE(app.LoadStrings("menu", 1));
    }
    // A catalogue of a two-player and a four-player multiplayer map.
    void writeCatalogue() {
        const std::string root = "app/native/data/";
        // The order of the lines gives the level numbers the tests use: intro is 0, duel 1 and
        // quad 2.
        ASSERT_TRUE(kvtest::writeFile(root + "levels.txt", std::string("intro\nduel\nquad\n")));
        const std::pair<const char*, int> maps[] = {{"intro", 2}, {"duel", 2}, {"quad", 4}};
        for (const auto& map : maps) {
            kvwriters::SLevelDescription description;
            // The intro has two players as well but is not marked multiplayer, so a map choice
            // that went by the player count instead of the mark would begin at 0 and fail the test
            // of the first map.
            description.multiplayer = std::string(map.first) != "intro";
            description.unlocked = true;
            description.playerCount = map.second;
            ASSERT_TRUE(kvtest::writeFile(root + map.first + ".info", kvwriters::WriteLevelDescription(description)));
        }
        // This comes last because it takes in the files written above; a description written later
        // would not be in the catalogue.
        ASSERT_TRUE(app.InitLevelInfo());
    }
    // Frames of the program and pumps of the peers until the condition
    // holds (false after 3000 tries, about six seconds).
    bool until(const std::function<bool()>& done, std::vector<SPeer*> peers = {}) {
        // The condition is tried before the first frame, so one that already holds costs no time.
        // Each pass moves the game's clock by 33 ms, 99 seconds over 3000 passes, so a screen's
        // own time limit can run out during a wait: 6000 ms are over after 182 passes.
        for (int i = 0; i < 3000; ++i) {
            if (done())
                return true;
            frame();
            for (SPeer* peer : peers)
                peer->pump();
            // The sockets need real time, which the game's clock does not give them; without the
            // sleep the 3000 passes could be over before a packet has arrived.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // The peer joins the host room's session as a client.
    bool join(SPeer& peer, quarn::u16 port, const std::vector<SPeer*>& others) {
        Comms::SNetworkOptions options;
        options.hostPort = port;
        options.broadcastAddress = kRoomsLoopback;
        peer.mp.SetNetworkOptions(options);
        // Counted before the peer starts, so the wait at the end looks for one device more than
        // now and works for a second client as well as for the first.
        const int before = m_mp.GetComms()->GetConnectedDevicesNo();
        if (!peer.mp.MP_StartClient(true))
            return false;
        // Peers already in the room are pumped along with the new one: their sessions stay served
        // during the wait, and the broadcast that the new arrival causes is recorded for them.
        std::vector<SPeer*> all = others;
        all.push_back(&peer);
        if (!until([&] { return peer.mp.GetComms()->GetDevicesNo() >= 1; }, all))
            return false;
        // Being connected is judged from the host's side, as the call itself only has to accept
        // the request. Index 0 is the first host found, and in these tests there is just one.
        return peer.mp.GetComms()->ConnectToServer_LocalWiFi(0) &&
               until([&] { return m_mp.GetComms()->GetConnectedDevicesNo() == before + 1; }, all);
    }
    // A press of the button, given to it directly (the buttons have no
    // sheet here and share one corner); frames until its state leaves the
    // top, at most a second.
    void tap(CButton* button) {
        // Kept only to be compared: once the press has taken effect the state may be gone, so
        // neither this pointer nor the button is used again after the touches.
        const gxGameState* top = app.CurrentState();
        const auto centre = button->GetRect().getCenter();
        button->touchBegan(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
        button->touchEnded(quarn::core::position2d<short>(short(centre.X), short(centre.Y)), 0);
        // Thirty frames of 33 ms are 990 ms. A button that does not leave its screen, such as
        // refresh in the search, uses up the whole time, so a check after it must allow for almost
        // a second having passed.
        for (int i = 0; i < 30 && app.CurrentState() == top; ++i)
            frame();
    }

    Application& app;
    CMonotonicClock m_clock;
    RTSMpManager m_mp;
};

// --- The room screen's rules -----------------------------------------------

TEST_F(MultiplayerRoomsTest, CanStartNeedsRowZeroEveryNamedRowReadyWithATeamAndTwoTeams) {
    // The one accepted case meets the whole rule, and each refused one breaks a single part of it,
    // so the text of a failing case tells which part is at fault.
    struct SCase {
        const char* what;
        int localRow;
        int teams[4];
        bool ready[4];
        bool expected;
    } cases[] = {
        {"four ready players all in team 2", 0, {2, 2, 2, 2}, {true, true, true, true}, false},
        {"one of them in team 1", 0, {2, 1, 2, 2}, {true, true, true, true}, true},
        {"the local player not in row 0", 1, {2, 1, 2, 2}, {true, true, true, true}, false},
        {"one player not ready", 0, {1, 2, 1, 2}, {true, true, false, true}, false},
        {"one player without a team", 0, {1, 2, 0, 2}, {true, true, true, true}, false},
    };
    const char* names[4] = {"a", "b", "c", "d"};
    for (const SCase& c : cases) {
        // This room is never pushed: CanStart gets what it needs from the overridden answers,
        // without a frame or a place on the state stack. Rooms that are pushed are made with new
        // and left to the stack.
        CFixedRoom room;
        room.localRow = c.localRow;
        for (int i = 0; i < 4; ++i)
            room.rows[i] = {names[i], 0, c.teams[i], c.ready[i]};
        EXPECT_EQ(c.expected, room.CanStart()) << c.what;
    }
    // Rows 2 and 3 stay without a name, not ready and in team 0. Had they counted, CanStart would
    // be false on both grounds.
    CFixedRoom twoNamed;
    twoNamed.rows[0] = {"a", 0, 1, true};
    twoNamed.rows[1] = {"b", 0, 2, true};
    EXPECT_TRUE(twoNamed.CanStart()) << "empty rows do not count";
}

TEST_F(MultiplayerRoomsTest, TheStartButtonChoosesATeamThenMarksReadyThenStarts) {
    CFixedRoom* room = new CFixedRoom();
    room->rows[0] = {"a", 0, 0, false};
    room->rows[1] = {"b", 0, 2, true};
    app.PushState(room);
    ASSERT_EQ(room, app.CurrentState());
    // Row 0 is the local player and has team 0, so the press opens the team choice instead of
    // marking ready. No frame runs in this test, so the recorded calls come from the presses
    // alone.
    room->UpdateStartPressed();
    EXPECT_EQ(GS_LobbyScreenBase::STATE_CHOOSE_TEAM, room->GetState());
    EXPECT_EQ(std::vector<std::string>{"unready"}, room->calls) << "opening a choice withdraws the ready mark";
    // The panel is closed and the list emptied by hand, as the choice itself is not under test.
    // The next press then meets a player with a team who is not ready.
    room->SetState(GS_LobbyScreenBase::STATE_NONE);
    room->calls.clear();
    room->rows[0].team = 1;
    room->UpdateStartPressed();
    EXPECT_EQ(std::vector<std::string>{"ready"}, room->calls);
    // Now both named rows are ready and in teams 1 and 2, which is what CanStart asks, so the
    // third press starts the match.
    room->rows[0].ready = true;
    room->calls.clear();
    room->UpdateStartPressed();
    EXPECT_EQ(std::vector<std::string>{"start"}, room->calls);
}

TEST_F(MultiplayerRoomsTest, EachPanelEnablesItsChoiceButtons) {
    // A four-player game type with a room of one team: the team choice
    // offers team 1 alone.
    GS_LoadingParam::GetInstance()->m_matchType = 3;
    CFixedRoom* one = new CFixedRoom();
    app.PushState(one);
    EXPECT_EQ(1, one->GetTeamCount());
    app.PopState();
    // Type 5 gives four rows and four teams, so no choice button is off merely for want of a team,
    // and the table below shows the panels' own rules.
    GS_LoadingParam::GetInstance()->m_matchType = 5;
    CFixedRoom* room = new CFixedRoom();
    app.PushState(room);
    struct SCase {
        int state;
        bool choices[4];
        bool confirm;
    } cases[] = {
        {GS_LobbyScreenBase::STATE_CHOOSE_RACE, {true, true, true, true}, false},
        {GS_LobbyScreenBase::STATE_CHOOSE_TEAM, {true, true, true, true}, false},
        // On the local network there is no friend to add.
        {GS_LobbyScreenBase::STATE_PLAYER_OPTIONS, {true, false, false, true}, false},
        {GS_LobbyScreenBase::STATE_PLAYER_INFO, {true, false, false, true}, false},
        {GS_LobbyScreenBase::STATE_EMPTY_SLOT, {false, true, false, true}, false},
        {GS_LobbyScreenBase::STATE_CONFIRM_KICK, {false, false, false, false}, true},
        {GS_LobbyScreenBase::STATE_CONFIRM_CANCEL_INVITE, {false, false, false, false}, true},
        {GS_LobbyScreenBase::STATE_NONE, {false, false, false, false}, false},
    };
    for (const SCase& c : cases) {
        // The same room goes through the panels one after another, and they share their buttons.
        // After the team choice with four buttons on, the player options must turn buttons 1 and 2
        // off again, so leftovers from the panel before are caught.
        room->SetState(c.state);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.choices[k], room->GetChoiceButton(k)->IsEnabled()) << "state " << c.state << " button " << k;
        EXPECT_EQ(c.confirm, room->GetConfirmButton()->IsEnabled()) << "state " << c.state;
        EXPECT_EQ(c.confirm, room->GetCancelButton()->IsEnabled()) << "state " << c.state;
    }
    GS_LoadingParam::GetInstance()->m_matchType = 3;
    app.PushState(one = new CFixedRoom());
    one->SetState(GS_LobbyScreenBase::STATE_CHOOSE_TEAM);
    EXPECT_TRUE(one->GetChoiceButton(0)->IsEnabled());
    EXPECT_FALSE(one->GetChoiceButton(1)->IsEnabled());
}

TEST_F(MultiplayerRoomsTest, ATwoRowRoomKeepsAskingForTheRowsTeamAndKeepsTeamButtonsOff) {
    GS_LoadingParam::GetInstance()->m_matchType = 4;
    CFixedRoom* room = new CFixedRoom();
    room->localRow = 1;
    // In a two-row room the team follows from the row: row 0 is team 1 and row 1 is team 2. The
    // host's row is already right, while the local row reports 3, which the screen has to correct.
    room->rows[0] = {"host", 0, 1, false};
    room->rows[1] = {"me", 0, 3, false};
    app.PushState(room);
    ASSERT_EQ(2, room->GetRowCount());
    // Two frames give two equal requests, because the fixed room never carries one out. The screen
    // asks again until the row reports the team, so a lost request would be made up for by the
    // next frame.
    frame();
    frame();
    EXPECT_EQ((std::vector<std::string>{"team 2", "team 2"}), room->calls) << "the room still reports team 3";
    room->rows[1].team = 2;
    room->calls.clear();
    frame();
    EXPECT_TRUE(room->calls.empty());
    // The team is settled by the row, so there is nothing to choose. Of the ready buttons only the
    // local player's own is on, here that of row 1.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(room->GetTeamButton(i)->IsEnabled());
    EXPECT_TRUE(room->GetReadyButton(1)->IsEnabled());
    EXPECT_FALSE(room->GetReadyButton(0)->IsEnabled());
    EXPECT_TRUE(room->GetStartButton()->IsEnabled()) << "a player who is not ready may press start";
}

TEST_F(MultiplayerRoomsTest, APlayerWithoutANameLeavesAfterEightSecondsInAll) {
    CFixedRoom* room = new CFixedRoom();
    app.PushState(room);
    // 80 frames of 100 ms are exactly 8000 ms, and the limit has to be exceeded, not reached. The
    // next frame makes it 8100 and the screen asks to go back.
    for (int i = 0; i < 80; ++i)
        frame(100);
    EXPECT_TRUE(room->calls.empty()) << "8000 ms exactly is not yet past the limit";
    EXPECT_FALSE(room->IsShown());
    frame(100);
    EXPECT_EQ(std::vector<std::string>{"back"}, room->calls);
}

TEST_F(MultiplayerRoomsTest, RoomShapesByGameType) {
    // Type 6 alone goes by the level's player count: four players turn it into type 5 with four
    // rows, two into type 4 with two rows. The other types ignore the count, as type 1 on a
    // four-player level still has two rows and type 5 on a two-player level four.
    struct SCase {
        int gameType, levelPlayers, rows, teams, after;
    } cases[] = {
        {1, 4, 2, 2, 1}, {4, 4, 2, 2, 4}, {3, 4, 2, 1, 3}, {2, 2, 4, 4, 2},
        {5, 2, 4, 4, 5}, {6, 4, 4, 4, 5}, {6, 2, 2, 2, 4}, {0, 2, 4, 4, 0},
    };
    for (const SCase& c : cases) {
        int rows = 0, teams = 0, after = 0;
        GS_LobbyScreenBase::RoomShape(c.gameType, c.levelPlayers, rows, teams, after);
        EXPECT_EQ(c.rows, rows) << c.gameType;
        EXPECT_EQ(c.teams, teams) << c.gameType;
        EXPECT_EQ(c.after, after) << c.gameType;
    }
}

TEST_F(MultiplayerRoomsTest, TheRoomsTextsWithTheSampleStrings) {
    loadMenuStrings();
    // The text functions are static and take their strings from the widget context, which holds
    // only a pointer. The guard clears it however the test ends, so that it does not stay set for
    // later tests.
    struct SStrings {
        explicit SStrings(const StringManager* strings) { CWidgetContext::SetStrings(strings); }
        ~SStrings() { CWidgetContext::SetStrings(nullptr); }
    } strings(&app.GetStrings());
    EXPECT_STREQ("RANDOM", GS_LobbyScreenBase::format_race(5));
    EXPECT_STREQ("GUNNERS", GS_LobbyScreenBase::format_race(0));
    EXPECT_EQ(nullptr, GS_LobbyScreenBase::format_race(-1));
    EXPECT_STREQ("NO TEAM", GS_LobbyScreenBase::FormatTeam(0));
    EXPECT_EQ(nullptr, GS_LobbyScreenBase::FormatTeam(-1));
    EXPECT_STREQ("TEAM 3", GS_LobbyScreenBase::FormatTeam(3));

    // Ten pixels a character.
    const GS_LobbyScreenBase::Measure measure = [](const char*, int length) { return 10 * length; };
    // A text that does not fit gives up 30 pixels for the dots and keeps the whole characters that
    // fit in the rest. "abcdef" needs 60: at width 59 there are 29 left, so two characters stay;
    // at exactly 60 nothing is cut.
    struct SCase {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"abcdef", 60, "abcdef"},
        {"abcdef", 50, "ab..."},
        {"abcdef", 59, "ab..."},
        {"abcdefgh", 70, "abcd..."},
        {"", 0, ""},
    };
    for (const SCase& c : cases)
        EXPECT_STREQ(c.expected, GS_LobbyScreenBase::FormatLimitString(c.text, measure, c.width)) << c.text << " " << c.width;
    EXPECT_EQ(nullptr, GS_LobbyScreenBase::FormatLimitString(nullptr, measure, 10));
    // 400 characters measure 4000 pixels. By width alone (3000 - 30) / 10 = 297 of them could
    // stay, so it is the buffer's limit of 252 that decides here.
    const std::string longName(400, 'x');
    EXPECT_EQ(252u + 3u, std::strlen(GS_LobbyScreenBase::FormatLimitString(longName.c_str(), measure, 3000)))
        << "the buffer keeps 252 characters and the dots";
}

TEST_F(MultiplayerRoomsTest, TheMapCarouselAtHalfASwipeToTheRight) {
    // Halfway through the swipe the centre map and the one from the left that replaces it have the
    // same size and are both opaque. The three others are half faded: 255 * 0.5 is cut to 127.
    struct SCase {
        int slot;
        float scale;
        int alpha;
    } cases[] = {
        {GS_SelectLevel::POS_CENTRE, 0.875f, 255}, {GS_SelectLevel::POS_LEFT_1, 0.875f, 255},
        {GS_SelectLevel::POS_RIGHT_1, 0.625f, 127}, {GS_SelectLevel::POS_LEFT_2, 0.375f, 127},
        {GS_SelectLevel::POS_RIGHT_2, 0.f, 127},
    };
    for (const SCase& c : cases) {
        // Values that no slot can have, so an output that SlotLook left unwritten shows up as a
        // failure.
        float scale = -1.f;
        int alpha = -1;
        GS_SelectLevel::SlotLook(c.slot, 0.5f, scale, alpha);
        EXPECT_FLOAT_EQ(c.scale, scale) << c.slot;
        EXPECT_EQ(c.alpha, alpha) << c.slot;
    }
}

// --- The menus ---------------------------------------------------------------

TEST_F(MultiplayerRoomsTest, TheMultiplayerButtonLeadsToTheLocalMenusAndTheMapChoice) {
    writeCatalogue();
    app.PushState(new GS_MainMenu());
    app.PushState(new GS_MultiplayerMenu());
    GS_MultiplayerMenu* menu = static_cast<GS_MultiplayerMenu*>(app.CurrentState());
    // Set so that the press has something to clear: the local road must not carry a ranked mark on
    // from an earlier choice.
    m_mp.GetMenuPath().rankedPlay = true;
    tap(menu->GetLocalButton());
    // A reference into the manager and not a copy, so the checks at the end of the test read the
    // marks as they are then.
    const MpManager::SMenuPath& path = m_mp.GetMenuPath();
    EXPECT_FALSE(path.rankedPlay);
    if (!MpManager::MP_IsWLanEnabled()) {
        // This machine has no network beside the loopback one.
        EXPECT_TRUE(app.CurrentState()->isKindOf(menu::KIND_MSG_PANEL));
        EXPECT_FALSE(path.localPlay);
        // The message is closed and the local menu opened by hand, so the rest of the test runs
        // the same on a machine with or without a network.
        app.PopState();
        app.PushState(new GS_MultiplayerMenuLocal());
    } else {
        EXPECT_TRUE(path.localPlay);
        EXPECT_TRUE(path.wifiPlay);
    }
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_MultiplayerMenuLocal::KIND));
    EXPECT_TRUE(GS_MultiplayerMenuLocal::MenuIsLocalWifiMode());
    // Without a network the press left these marks unset. Both branches need them set from here
    // on, because the end of the test checks that leaving the menu clears one and keeps the other.
    m_mp.GetMenuPath().localPlay = m_mp.GetMenuPath().wifiPlay = true;

    GS_MultiplayerMenuLocal* local = static_cast<GS_MultiplayerMenuLocal*>(app.CurrentState());
    tap(local->GetHostButton());
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_SelectLevel::MAP_CHOICE_KIND));
    GS_SelectLevel* maps = static_cast<GS_SelectLevel*>(app.CurrentState());
    EXPECT_EQ(1, maps->GetSelectedLevel()) << "the first multiplayer map; the intro is not one";
    EXPECT_FALSE(maps->GetPreviousArrow()->IsEnabled());
    // Confirming opens the host room, whose game type the two-player map decides.
    tap(maps->GetPlayButton());
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_LocalServerGameRoom::KIND));
    EXPECT_EQ(1, GS_LoadingParam::GetInstance()->m_levelId);
    EXPECT_EQ(4, GS_LoadingParam::GetInstance()->m_matchType);
    ASSERT_TRUE(m_mp.GetComms());
    EXPECT_TRUE(m_mp.IsServer());
    GS_LocalServerGameRoom* room = static_cast<GS_LocalServerGameRoom*>(app.CurrentState());
    tap(room->GetBackButton());
    EXPECT_EQ(nullptr, m_mp.GetComms()) << "back from the room ends the session";
    ASSERT_EQ(maps, app.CurrentState());
    app.PopState();
    // Fetched again from the stack: with the map choice popped, the local menu that lay beneath it
    // must be on top once more.
    local = static_cast<GS_MultiplayerMenuLocal*>(app.CurrentState());
    tap(local->GetBackButton());
    EXPECT_FALSE(path.wifiPlay);
    EXPECT_TRUE(path.localPlay) << "leaving the local menu keeps the local-play mark";

    // The game-mode menu's local entry opens the same menu.
    GS_SelectGameMode* modes = new GS_SelectGameMode(false, false);
    app.PushState(modes);
    tap(modes->GetChoices()[0]);
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MultiplayerMenuLocal::KIND));
}

TEST_F(MultiplayerRoomsTest, TheFactionChoiceOfAMultiplayerModeGoesOnByItsRoad) {
    struct SCase {
        int flags;
        bool localRoad;
        int expectedKind;
    } cases[] = {
        {2 | GS_MultiplayerMenuSelectFaction::LOCAL_HOST_MODE, true, GS_LocalServerGameRoom::KIND},
        // The host search keeps the menu base's kind.
        {2, true, GS_BaseMenu::KIND},
        // Ranked matchmaking is the online service's.
        {8, false, 32},
    };
    for (const SCase& c : cases) {
        // An empty stack for each case, so the state found after the press was put there by this
        // choice and not left by the one before.
        app.ClearStateStack();
        if (c.localRoad)
            app.PushState(new GS_MultiplayerMenuLocal());
        GS_MultiplayerMenuSelectFaction* faction = new GS_MultiplayerMenuSelectFaction(c.flags, false);
        app.PushState(faction);
        EXPECT_EQ(nullptr, faction->GetColourButton(0)) << "no colours in a multiplayer mode";
        tap(faction->GetOkButton());
        ASSERT_TRUE(app.CurrentState()) << c.flags;
        EXPECT_TRUE(app.CurrentState()->isKindOf(c.expectedKind)) << c.flags;
        const int race = GS_LoadingParam::GetInstance()->m_playerRace;
        EXPECT_EQ(GS_LoadingParam::RANDOM_RACE, race & GS_LoadingParam::RANDOM_RACE) << "random is drawn, not stored as 3";
        // The host room and the host search open a session; it is ended here so that the next case
        // starts with the manager idle.
        m_mp.MP_EndCommunication();
    }
}

// --- The host room -----------------------------------------------------------

TEST_F(MultiplayerRoomsTest, TheHostRoomTellsEveryClientOfEachChangeKicksAndStartsTheLoad) {
    writeCatalogue();
    GS_LoadingParam::GetInstance()->m_levelId = 2;
    GS_LoadingParam::GetInstance()->m_matchType = 6;
    GS_LocalServerGameRoom* room = new GS_LocalServerGameRoom();
    app.PushState(room);
    ASSERT_EQ(4, room->GetRowCount()) << "a four-player map";
    ASSERT_EQ(5, GS_LoadingParam::GetInstance()->m_matchType);
    ASSERT_TRUE(m_mp.GetComms());
    // The system chose the port, so it has to be read back from the running session before the
    // peers can be told where to look.
    const quarn::u16 port = m_mp.GetComms()->GetHostPort();
    ASSERT_NE(0, port);

    SPeer first("First|pad"), second("Second");
    ASSERT_TRUE(join(first, port, {}));
    ASSERT_TRUE(join(second, port, {&first}));
    std::vector<SPeer*> peers = {&first, &second};
    // Each arrival is broadcast to the clients then present: the first hears of its own and of the
    // second's, the second only of its own.
    ASSERT_TRUE(until([&] { return second.revisions().size() >= 1 && first.revisions().size() >= 2; }, peers));
    // Clients take colours 1 and 2 by slot order.
    EXPECT_STREQ("First|pad", room->GetPlayerName(1));
    EXPECT_STREQ("Second", room->GetPlayerName(2));
    EXPECT_EQ(nullptr, room->GetPlayerName(3));
    const Comms* comms = m_mp.GetComms();
    EXPECT_EQ(1, comms->GetDeviceDetails(room->GetRowSlot(1))->gameDetails[4]);
    EXPECT_EQ(2, comms->GetDeviceDetails(room->GetRowSlot(2))->gameDetails[4]);

    // One client's new choices: one broadcast with the next revision to each.
    for (int i = 0; i < 20; ++i)
        frame();
    // Read after the quiet frames above, when broadcasts caused by the joins are out. Otherwise
    // one of those could be taken for the answer to the change below.
    const int revision = room->GetRevision();
    const size_t firstBefore = first.revisions().size(), secondBefore = second.revisions().size();
    // As the client room sends them: its own details block first, which
    // its device details carry too.
    first.mp.MP_UpdateGameDetails(1, 255, 2, 1, 0);
    // Race 1, team 2 and ready, the same choices as in the details block sent just before. They
    // reach the host by two ways and must still count as one change with one new revision.
    first.mp.MP_ClientSendLocalLobbyDetails(1, -1, 2, 1);
    ASSERT_TRUE(until([&] { return second.revisions().size() > secondBefore && first.revisions().size() > firstBefore; },
                      peers));
    // Waiting for a broadcast cannot show that there was just one. These extra frames give a
    // second one time to arrive, and the exact counts below would then fail.
    for (int i = 0; i < 20; ++i) {
        frame();
        first.pump();
        second.pump();
    }
    EXPECT_EQ(revision + 1, room->GetRevision());
    EXPECT_EQ(firstBefore + 1, first.revisions().size());
    EXPECT_EQ(revision + 1, first.revisions().back());
    EXPECT_EQ(revision + 1, second.revisions().back());
    EXPECT_EQ(1, room->GetPlayerRace(1));
    EXPECT_EQ(2, room->GetPlayerTeam(1));
    EXPECT_TRUE(room->IsPlayerReady(1));
    mpmsg::SLobbyDetails seen;
    // Three players are in the room but the count is 2: the host is not among the entries, and
    // entry 0 is the first client. The position, 2, is the row of the client that receives the
    // message.
    const auto lobby = second.of(mp::MP_MESSAGE_LOBBYDETAILS).back();
    ASSERT_TRUE(mpmsg::read(lobby.data(), quarn::s32(lobby.size()), seen));
    EXPECT_EQ(2, seen.count);
    EXPECT_EQ(2, seen.position);
    EXPECT_EQ(2, seen.levelId);
    EXPECT_EQ(2, seen.entries[0].details[2]) << "the first client's team";

    // The kick: the second client hears it and its row empties at once.
    room->OnKick("Second");
    EXPECT_EQ(nullptr, room->GetPlayerName(2));
    ASSERT_TRUE(until([&] { return !second.of(mp::MP_MESSAGE_KICK).empty(); }, peers));
    // A kicked client room ends its session.
    second.mp.MP_EndCommunication();
    peers = {&first};

    // The host takes team 1 and gets ready; start sends the records and the
    // level load, and every state of the menus goes.
    room->OnChooseTeam(1);
    frame();
    room->OnPlayerReady(true);
    frame();
    // The host is ready in team 1 and the first client ready in team 2 since its change above. The
    // kicked client's row has no name any more, so it does not hold up the start.
    ASSERT_TRUE(room->CanStart());
    room->UpdateStartPressed();
    EXPECT_EQ(1, app.GetStateCount());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_Loading::KIND));
    EXPECT_EQ(GS_LoadingParam::KIND_MULTIPLAYER, GS_LoadingParam::GetInstance()->m_gameKind);
    EXPECT_EQ(1, m_mp.GetLocalPlayerId());
    ASSERT_TRUE(m_mp.GetComms());
    EXPECT_EQ(Comms::COMMS_IN_GAME, m_mp.GetComms()->GetState()) << "the session stays for the match";
    // The transport alone from here: the loading state is not run.
    for (int i = 0; i < 3000 && first.of(mp::MP_MESSAGE_STARTLOADING).empty(); ++i) {
        m_mp.GetComms()->update();
        first.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto loads = first.of(mp::MP_MESSAGE_STARTLOADING);
    ASSERT_EQ(1u, loads.size());
    // The records are in the order of the room's rows, with player numbers one higher than the
    // row. Within the choices, index 0 is the race, 1 the colour and 2 the team.
    mpmsg::SStartLoading loading;
    ASSERT_TRUE(mpmsg::read(loads[0].data(), quarn::s32(loads[0].size()), loading));
    EXPECT_EQ(2, loading.levelId);
    EXPECT_EQ(2, loading.playerId);
    EXPECT_STREQ("Host|tablet", loading.records[0].name);
    EXPECT_EQ(1, loading.records[0].playerId);
    EXPECT_EQ(1, loading.records[0].choices[2]) << "the host's team";
    EXPECT_STREQ("First|pad", loading.records[1].name);
    EXPECT_EQ(1, loading.records[1].choices[0]) << "the client's race";
    EXPECT_EQ(1, loading.records[1].choices[1]) << "its colour, its row";
    EXPECT_EQ(2, loading.records[1].choices[2]);
    EXPECT_EQ(mpmsg::SPlayerRecord::STATE_FREE, loading.records[2].state) << "the kicked client has no record";
}

TEST_F(MultiplayerRoomsTest, ARandomRaceStartsAsADrawnRaceWithTheRandomBit) {
    // Six draws reach each of the three races twice, so the wrap at 3 is covered: draw 4 gives
    // race 1, stored as 0x41. The bit 0x40 records that the race was drawn.
    for (int draw = 0; draw < 6; ++draw) {
        const int race = GS_LocalServerGameRoom::StartRace(GS_LocalServerGameRoom::RANDOM_RACE, draw);
        EXPECT_EQ(0x40 | (draw % 3), race);
    }
    EXPECT_EQ(2, GS_LocalServerGameRoom::StartRace(2, 5));
    // A client's byte that names no race never reaches the match as one.
    for (int race : {9, 200, -1})
        EXPECT_EQ(0x40 | 2, GS_LocalServerGameRoom::StartRace(race, 5)) << race;
}

// --- The host search and the client room ----------------------------------

// A host of the test's own: its session on a port the system picks, and
// the search of the program's manager sent there.
struct SHostPeer : SPeer {
    // The options, level and game type are in place before the session starts. The server runs
    // when the constructor returns, so port() can be given to the client at once. maxPlayers
    // includes the host, so 1 leaves no seat for a client.
    SHostPeer(const char* name, int gameType, int maxPlayers) : SPeer(name) {
        Comms::SNetworkOptions options;
        options.hostPort = 0;
        options.broadcastAddress = kRoomsLoopback;
        mp.SetNetworkOptions(options);
        mp.SetLoadingParameters(1, quarn::u8(gameType));
        mp.SetMaxNbPlayers(maxPlayers);
        mp.MP_StartServer(true);
    }
    quarn::u16 port() { return mp.GetComms()->GetHostPort(); }
    // The first connected slot, which is the client, as these hosts have one at most; -1 before it
    // has joined. lobby() and startLoading() send to this slot, so they are for use only after the
    // client is seated.
    int client() {
        for (int slot = 0; slot < mp::DEVICE_SLOTS; ++slot)
            if (mp.GetComms()->IsDeviceConnected(slot))
                return slot;
        return -1;
    }
    void lobby(int revision) {
        // The host's own row, team 1 and not ready, is set first because the message that follows
        // carries it. The revision is the caller's, which lets a test send the same or an older
        // one on purpose.
        mp.MP_UpdateGameDetails(0, 0, 1, 0, 0);
        mp.MP_ServerSendLocalLobbyDetails(client(), revision);
    }
    // The start: the records of the host (player 1, team 1) and its client
    // ("Guest", player 2 in team 2, of the race given), then the load.
    void startLoading(quarn::u8 guestRace) {
        // The choices are race, colour and team in that order. Both records are added before the
        // load is sent, as the load message carries them and the client takes its own race from
        // its record.
        const int slot = client();
        const quarn::u8 hostChoices[mpmsg::CHOICES_SIZE] = {0, 0, 1, 0, 0};
        const quarn::u8 guestChoices[mpmsg::CHOICES_SIZE] = {guestRace, 1, 2, 0, 0};
        mp.MP_AddPlayerDetails("Alice", 0, 1, hostChoices);
        mp.MP_AddPlayerDetails("Guest", slot, 2, guestChoices);
        mp.MP_ServerSendStartLoading(slot);
    }
};

class MultiplayerClientTest : public MultiplayerRoomsTest {
protected:
    // The search screen over the host's session, its first row joined.
    GS_LocalClientGameRoom* joinHost(SHostPeer& host, bool seated = true) {
        // The port and the name are set before the search is pushed, because the search opens the
        // session with them. The local menu goes beneath it, so that leaving the search has
        // somewhere to return to.
        network(host.port());
        m_mp.SetDeviceName("Guest");
        app.PushState(new GS_MultiplayerMenuLocal());
        search = new GS_LocalClientSearchingServers();
        app.PushState(search);
        if (!until([&] { return search->GetTable()->GetUsedRows() == 1; }, {&host}))
            return nullptr;
        search->GetTable()->SetSelectedRow(0);
        // The join button follows the selected row only in the next update, so without this frame
        // it would still be off.
        frame();
        if (!search->GetJoinButton()->IsEnabled())
            return nullptr;
        tap(search->GetJoinButton());
        GS_LocalClientGameRoom* room = dynamic_cast<GS_LocalClientGameRoom*>(app.CurrentState());
        // With seated false the wait is left out: a full host never connects the client, and
        // waiting for it would end in null. Null stands for any failed step, and the callers
        // assert on it.
        if (!room || (seated && !until([&] { return host.client() >= 0; }, {&host})))
            return nullptr;
        return room;
    }
    // The search stays on the stack beneath the client room and belongs to the application. Tests
    // compare it with the current state to see that the same search has come back.
    GS_LocalClientSearchingServers* search = nullptr;
};

TEST_F(MultiplayerClientTest, TheSearchListsAHostCutAtItsLastBarWithItsRoomSize) {
    writeCatalogue();
    SHostPeer host("Alice|pad|7", 5, 4);
    network(host.port());
    search = new GS_LocalClientSearchingServers();
    app.PushState(search);
    // Refresh comes back once the search is 6000 ms old.
    for (int i = 0; i < 60; ++i)
        frame(100);
    // Sixty frames of 100 ms still count as searching; the one after them ends it. The host is not
    // pumped during this stretch, so the list is first looked at after the refresh.
    EXPECT_TRUE(search->IsSearching());
    EXPECT_FALSE(search->GetRefreshButton()->IsEnabled());
    frame(100);
    EXPECT_FALSE(search->IsSearching());
    EXPECT_TRUE(search->GetRefreshButton()->IsEnabled());
    // The press stays on the same screen and so takes 990 ms, well inside the new search's time;
    // the button must still be off afterwards.
    tap(search->GetRefreshButton());
    EXPECT_TRUE(search->IsSearching()) << "a new search";
    EXPECT_FALSE(search->GetRefreshButton()->IsEnabled());
    ASSERT_TRUE(until([&] { return search->GetTable()->GetUsedRows() == 1; }, {&host}));
    EXPECT_STREQ("Alice|pad", search->GetTable()->GetCell(0, 0));
    EXPECT_STREQ(GS_BaseMenu::GetLevelName(1), search->GetTable()->GetCell(0, 1));
    EXPECT_STREQ("1/4", search->GetTable()->GetCell(0, 2));
    EXPECT_FALSE(search->GetJoinButton()->IsEnabled()) << "no row is selected";
    search->GetTable()->SetSelectedRow(0);
    frame();
    EXPECT_TRUE(search->GetJoinButton()->IsEnabled());
    // A host that leaves is gone from the list, and with it the selection.
    host.mp.MP_EndCommunication();
    ASSERT_TRUE(until([&] { return search->GetTable()->GetUsedRows() == 0; }));
    frame();
    EXPECT_FALSE(search->GetJoinButton()->IsEnabled());
    // The room size comes from the game type, four for type 5 and two for the others here. The
    // player count is shown as it was reported, without a cap, hence "3/2".
    struct SCase {
        int gameType, players;
        const char* expected;
    } cases[] = {{5, 3, "3/4"}, {4, 1, "1/2"}, {6, 3, "3/2"}, {0, 2, "2/2"}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, GS_LocalClientSearchingServers::PlayersText(c.gameType, c.players));
    // The cut is at the last bar, so a name with its only bar in front becomes empty, and one
    // without a bar stays whole.
    EXPECT_EQ("", GS_LocalClientSearchingServers::ListedName("|x"));
    EXPECT_EQ("plain", GS_LocalClientSearchingServers::ListedName("plain"));
}

TEST_F(MultiplayerClientTest, TheClientRoomAppliesNewerDetailsSendsItsChoicesAndFollowsTheLoad) {
    writeCatalogue();
    SHostPeer host("Alice", 4, 4);
    GS_LocalClientGameRoom* room = joinHost(host);
    ASSERT_TRUE(room);
    EXPECT_FALSE(room->HasDetails());
    EXPECT_EQ(GS_LocalClientGameRoom::WAITING_TEXT, room->WaitingText());
    host.lobby(5);
    ASSERT_TRUE(until([&] { return room->GetLastRevision() == 5; }, {&host}));
    EXPECT_EQ(1, room->GetCurrentPlayerRow());
    EXPECT_STREQ("Alice", room->GetPlayerName(0));
    EXPECT_STREQ("Guest", room->GetPlayerName(1));
    EXPECT_EQ(1, room->GetPlayerTeam(0));
    EXPECT_EQ(nullptr, room->GetPlayerName(2));
    // The same revision again and an older one are stale.
    host.mp.MP_UpdateGameDetails(2, 0, 2, 1, 0);
    // The host's team was changed to 2 just before. If either of these messages were applied, row
    // 0 would read team 2; only a revision above 5 may do that.
    host.mp.MP_ServerSendLocalLobbyDetails(host.client(), 5);
    host.mp.MP_ServerSendLocalLobbyDetails(host.client(), 3);
    // Nothing is expected to happen, so there is no condition to wait for; the fixed number of
    // frames gives both messages time to arrive and be dropped.
    for (int i = 0; i < 60; ++i) {
        frame();
        host.pump();
    }
    EXPECT_EQ(5, room->GetLastRevision());
    EXPECT_EQ(1, room->GetPlayerTeam(0)) << "the stale details changed nothing";

    // Ready needs a team sent first; a two-row room picks the row's team by itself.
    room->OnPlayerReady(true);
    // The player has no team yet, so the press sends the team of the row instead, with the ready
    // mark still 0. A further press would be needed to get ready.
    EXPECT_FALSE(room->IsPlayerReady(1));
    ASSERT_TRUE(until([&] { return !host.of(mp::MP_MESSAGE_CLIENTDETAILS).empty(); }, {&host}));
    mpmsg::SClientDetails choices;
    const auto sent = host.of(mp::MP_MESSAGE_CLIENTDETAILS).back();
    ASSERT_TRUE(mpmsg::read(sent.data(), quarn::s32(sent.size()), choices));
    EXPECT_STREQ("Guest", choices.name);
    EXPECT_EQ(2, choices.details[2]) << "row 1 of a two-row room is team 2";
    EXPECT_EQ(0, choices.details[3]);

    // The host's start: the records and the load.
    host.startLoading(2);
    ASSERT_TRUE(until([&] { return app.CurrentState()->isKindOf(GS_Loading::KIND); }, {&host}));
    EXPECT_EQ(1, app.GetStateCount());
    const GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    EXPECT_EQ(1, param->m_levelId);
    EXPECT_EQ(2, param->m_localPlayerId);
    // The 2 is the race given to startLoading(), which went out in the guest's record. The
    // client's own last choice is not what counts once the host has started.
    EXPECT_EQ(2, param->m_playerRace) << "the race of the record in the player's row";
    EXPECT_EQ(GS_LoadingParam::KIND_MULTIPLAYER, param->m_gameKind);
    EXPECT_EQ(2, m_mp.GetLocalPlayerId());
    EXPECT_STREQ("Alice", m_mp.MP_GetPlayerNameForPlayer(1));
    EXPECT_EQ(Comms::COMMS_IN_GAME, m_mp.GetComms()->GetState());
}

TEST_F(MultiplayerClientTest, AFullRoomReturnsToAFreshSearchAfterThreeSeconds) {
    writeCatalogue();
    // Room for the host alone.
    SHostPeer host("Alice", 4, 1);
    GS_LocalClientGameRoom* room = joinHost(host, false);
    ASSERT_TRUE(room);
    ASSERT_TRUE(until([&] { return room->IsRefused(); }, {&host}));
    EXPECT_EQ(GS_LocalClientGameRoom::REFUSED_TEXT, room->WaitingText());
    // 29 frames make 2900 ms since the refusal was seen, still below the limit. The two frames
    // after the check take the time to 3100, past 3000 with a frame to spare.
    for (int i = 0; i < 29; ++i)
        frame(100);
    ASSERT_EQ(room, app.CurrentState()) << "not before 3000 ms";
    frame(100);
    frame(100);
    EXPECT_EQ(search, app.CurrentState());
    ASSERT_TRUE(m_mp.GetComms());
    EXPECT_EQ(Comms::COMMS_DISCOVERING, m_mp.GetComms()->GetState()) << "a new search";
}

TEST_F(MultiplayerClientTest, AKickEndsOnTheConnectionLostScreenAndAQuitReturnsToTheSearch) {
    writeCatalogue();
    {
        SHostPeer host("Alice", 4, 4);
        GS_LocalClientGameRoom* room = joinHost(host);
        ASSERT_TRUE(room);
        host.mp.MP_SendKickTo(host.client());
        ASSERT_TRUE(until([&] { return app.CurrentState()->isKindOf(GS_ConnectionLost::KIND); }, {&host}));
        EXPECT_EQ(GS_ConnectionLost::REASON_KICKED, static_cast<GS_ConnectionLost*>(app.CurrentState())->GetReason());
        // The second half builds its own menu and search, and joinHost() puts the new search in
        // the member. The states of the first half, with their session, must not lie beneath them.
        app.ClearStateStack();
    }
    {
        SHostPeer host("Bob", 4, 4);
        GS_LocalClientGameRoom* room = joinHost(host);
        ASSERT_TRUE(room);
        // A host that quits before the load sends the client back to its search, unlike a kick,
        // which ends on the connection-lost screen.
        host.mp.MP_QuitMultiplayerGame();
        ASSERT_TRUE(until([&] { return app.CurrentState() == search; }, {&host}));
        ASSERT_TRUE(m_mp.GetComms());
        EXPECT_EQ(Comms::COMMS_DISCOVERING, m_mp.GetComms()->GetState());
    }
}

// The host quits while the client has loaded and waits for the start: the
// match never starts; the menus come back with the connection-lost screen
// over the main menu. The client's recording had begun from the seed
// every peer loads with, not from where its load left the generator.
TEST_F(MultiplayerClientTest, AHostLostBeforeTheStartLeavesTheLoadForTheConnectionLostScreen) {
    kvcontent::SContentOptions content;
    content.root = "app/native/data";
    content.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string error;
    ASSERT_TRUE(kvcontent::buildContent(content, error)) << error;
    // The packages every level reads, as the program mounts them at start.
    struct SSharedPackages {
        // Mounted only after the content is built, as the packages come out of that step. The file
        // system is global, so the destructor takes them out again, even when an assertion ends
        // the test early.
        SSharedPackages() {
            for (const char* package : names)
                g_FileSystem->addCustomPakArchive(package, true, true);
        }
        ~SSharedPackages() {
            for (const char* package : names)
                g_FileSystem->removeFileArchive(package);
        }
        const char* const names[2] = {"entities.gla", "gamedb.gla"};
    } shared;
    // The program's services: what follows a lost session is the menus' own.
    struct SMenuServices {
        // The application outlives the test, so the services are taken away again at its end and
        // do not act in the tests that run without them.
        SMenuServices() { Application::GetInstance()->SetServices(&CMenuServices::Instance()); }
        ~SMenuServices() { Application::GetInstance()->SetServices(nullptr); }
    } services;
    ASSERT_TRUE(app.InitLevelInfo());
    SHostPeer host("Alice", 4, 2);
    GS_LocalClientGameRoom* room = joinHost(host);
    ASSERT_TRUE(room);
    host.startLoading(1);
    // The message that loading is finished, as seen by the host, marks the moment the client
    // waits. This host never gives the start, so the loading state must still be on top.
    ASSERT_TRUE(until([&] { return !host.of(mp::MP_MESSAGE_FINISHEDLOADING).empty(); }, {&host}));
    ASSERT_TRUE(app.CurrentState()->isKindOf(GS_Loading::KIND));
    // Copied while the session still stands, since the seed is worked out from the level and the
    // whole set of player records, free ones included, and the host's leaving could change them.
    std::vector<mpmsg::SPlayerRecord> records;
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i)
        records.push_back(m_mp.GetPlayer(i).record);
    const quarn::u32 loadSeed = GS_Loading::SessionLoadSeed(1, records.data(), int(records.size()));

    CGameLogCapture log;
    host.mp.MP_QuitMultiplayerGame();
    // An empty stack ends the wait as well, since asking a null state for its kind would crash;
    // the last term then turns that case into a failure. The result is kept, so the log is checked
    // before the test can stop on it.
    const bool left = until([&] { return !app.CurrentState() || app.CurrentState()->isKindOf(GS_ConnectionLost::KIND); },
                            {&host}) && app.CurrentState();
    EXPECT_TRUE(log.contains("the host was lost before the match started", quarn::ELL_ERROR));
    EXPECT_FALSE(log.contains("multiplayer match starts"));
    ASSERT_TRUE(left);
    const GS_ConnectionLost* lost = static_cast<GS_ConnectionLost*>(app.CurrentState());
    EXPECT_EQ(GS_ConnectionLost::REASON_CONNECTION_LOST, lost->GetReason());
    EXPECT_FALSE(lost->IsInMatch());
    // Only the main menu and the connection-lost screen above it are left: the local menu, the
    // search and the room have gone.
    EXPECT_EQ(2, app.GetStateCount());
    EXPECT_TRUE(app.IsStateActive(GS_MainMenu::KIND));
    // The file written by the client's own recording. Its header must hold the seed computed above
    // from the level and the records, because a replay loads with that seed as the peers did.
    const SReplayHeader* recorded = RTSReplay::ReadReplayInfo("data/replay.dat");
    ASSERT_TRUE(recorded) << "the client's match was not recorded";
    EXPECT_EQ(loadSeed, recorded->seed);
}

TEST_F(MultiplayerClientTest, BackFromTheClientRoomLeavesTheSearchToo) {
    writeCatalogue();
    SHostPeer host("Alice", 4, 4);
    GS_LocalClientGameRoom* room = joinHost(host);
    ASSERT_TRUE(room);
    // tap() returns with the first frame in which the room is no longer on top. The local menu
    // must be there already, so the search may not show up in between, not even for one frame.
    tap(room->GetBackButton());
    EXPECT_TRUE(app.CurrentState()->isKindOf(GS_MultiplayerMenuLocal::KIND));
    EXPECT_EQ(nullptr, m_mp.GetComms());
}

} // namespace
