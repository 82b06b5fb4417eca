// The input script's reader (what it takes, what it refuses and where) and
// its player against a settable clock: events wait for their time and for
// the state they are anchored to, and a state that never comes stops the
// script with an exit request.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/EventHandler.h"
#include "Application/InputScript/CInputScript.h"
#include "Application/KVGame.h"
#include "Application/InputScript/CInputScriptPlayer.h"
#include "Application/InputScript/InputScriptHook.h"
#include "platform/control.h"
#include "platform/keycodes.h"
#include "platform/screen.h"
#include "support/TempDataDir.h"
#include "writers/InputScriptWriter.h"

namespace {

TEST(InputScriptTest, ReadsEveryEventKindWithItsFields) {
    CInputScript script;
    std::string error;
    // Mixes both line endings, a comment line, a trailing comment and an empty line, none of which
    // may disturb the events around them.
    ASSERT_TRUE(script.Parse("capture match.wav\n"
                             "# the menu\n"
                             "100 down 0 512 300\r\n"
                             "150 move 0 520 310   # dragging\n"
                             "\n"
                             "150 up 0 520 310\n"
                             "after 4 9000\n"
                             "0 key 65307\n"
                             "20 shot menu.ppm\n"
                             "20 check start player[1]\n"
                             "30 exit\n",
                             error))
        << error;
    EXPECT_EQ("match.wav", script.Capture());
    const std::vector<SInputEvent>& e = script.Events();
    // The capture line, the comment and the empty line give no event, which leaves eight of the
    // eleven lines.
    ASSERT_EQ(8u, e.size());
    EXPECT_EQ(SInputEvent::DOWN, e[0].kind);
    EXPECT_EQ(3, e[0].line);
    EXPECT_EQ(100, e[0].timeMs);
    EXPECT_EQ(512, e[0].x);
    EXPECT_EQ(300, e[0].y);
    EXPECT_EQ(SInputEvent::MOVE, e[1].kind);
    EXPECT_EQ(310, e[1].y);
    EXPECT_EQ(SInputEvent::UP, e[2].kind);
    EXPECT_EQ(SInputEvent::AFTER, e[3].kind);
    // An anchor reuses the fields of the other kinds: id holds the state it waits for, and timeMs
    // holds the longest wait instead of a moment.
    EXPECT_EQ(4, e[3].id);
    EXPECT_EQ(9000, e[3].timeMs);
    EXPECT_EQ(SInputEvent::KEY, e[4].kind);
    EXPECT_EQ(65307, e[4].id);
    EXPECT_EQ("menu.ppm", e[5].name);
    // A check carries two words, its name and the prefix behind it; a shot carries only the name.
    EXPECT_EQ("start", e[6].name);
    EXPECT_EQ("player[1]", e[6].prefix);
    EXPECT_EQ(SInputEvent::EXIT, e[7].kind);
    // Times restart at an anchor: 0 after 150 is fine there.
    EXPECT_EQ(0, e[4].timeMs);
}

TEST(InputScriptTest, RefusesTheWholeScriptAtItsFirstBadLine) {
    struct SCase {
        const char* text;
        const char* why;
    };
    // The second text is only the beginning of the expected message, so the wording behind it may
    // change freely. The line number belongs to it, and the last case shows that empty lines
    // count.
    const SCase cases[] = {
        {"10 down 0 1 2\n20 tap 0 1 2\n", "line 2: unknown event"},
        {"10 down 10 1 2\n", "line 1: down takes a finger"},
        {"10 down 0 -1 2\n", "line 1: down takes"},
        {"10 down 0 1 4096\n", "line 1: down takes"},
        {"10 down 0 1\n", "line 1: down takes"},
        {"10 down 0 1 2x\n", "line 1: down takes"},
        {"20 down 0 1 2\n10 up 0 1 2\n", "line 2: time 10 ms comes before"},
        {"-5 exit\n", "line 1: \"-5\" is neither"},
        {"600001 exit\n", "line 1:"},
        {"99999999999999999999 exit\n", "line 1:"},
        {"click\n", "line 1: \"click\" is neither"},
        {"10 shot ../escape.ppm\n", "line 1: shot takes one plain file name"},
        {"10 shot /tmp/x.ppm\n", "line 1: shot takes"},
        {"10 shot .hidden\n", "line 1: shot takes"},
        {"10 check\n", "line 1: check takes"},
        {"10 exit now\n", "line 1: exit takes nothing"},
        {"after\n", "line 1: after takes"},
        {"after 4 0\n", "line 1: after takes"},
        {"10 exit\ncapture late.wav\n", "line 2: capture comes before"},
        {"capture a/b.wav\n", "line 1: capture takes"},
        {"10 key 70000\n", "line 1: key takes"},
        {"\n\n\n10 key\n", "line 4: key takes"},
    };
    for (const SCase& c : cases) {
        CInputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, error)) << c.text;
        // Position 0 asks for the message to begin with the text; a match further on is a failure.
        EXPECT_EQ(0u, error.find(c.why)) << c.text << " gave: " << error;
        // The first case has a valid line before the bad one, and even that is not kept: a script
        // is taken whole or not at all.
        EXPECT_TRUE(script.Events().empty()) << c.text;
    }
    // A line longer than the bound, and a script longer than its bound.
    CInputScript script;
    std::string error;
    // The long line holds nothing but spaces and would otherwise count as empty, so its length
    // alone is the reason for the refusal.
    EXPECT_FALSE(script.Parse("10 exit\n" + std::string(300, ' ') + "\n", error));
    EXPECT_EQ(0u, error.find("line 2: longer than")) << error;
    // Every line here is empty and therefore valid; only the total size is one byte over the
    // bound.
    EXPECT_FALSE(script.Parse(std::string(CInputScript::MAX_BYTES + 1, '\n'), error));
}

TEST(InputScriptTest, TheWritersTapsAndDragsReadBackAsTheFingersEvents) {
    kvwriters::InputScriptWriter writer;
    // Gives ten events: down and up for the tap, the anchor, then down, three moves and up for the
    // drag, the shot and the exit.
    writer.Capture("m.wav").Tap(10, 20, 100).After(4, 3000).Wait(50).Drag(0, 0, 30, 60, 3).Shot("a.ppm").Exit();
    CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(writer.Text(), error)) << error << "\n" << writer.Text();
    const std::vector<SInputEvent>& e = script.Events();
    ASSERT_EQ(10u, e.size());
    EXPECT_EQ(SInputEvent::UP, e[1].kind);
    EXPECT_EQ(100, e[1].timeMs);
    EXPECT_EQ(SInputEvent::AFTER, e[2].kind);
    // The clock restarts at the anchor, so the drag begins at 50 from the wait and not at 150.
    EXPECT_EQ(50, e[3].timeMs);
    EXPECT_EQ(SInputEvent::MOVE, e[5].kind);
    // Three steps from (0,0) to (30,60) are (10,20), (20,40) and (30,60); this is the second.
    EXPECT_EQ(20, e[5].x);
    EXPECT_EQ(40, e[5].y);
    EXPECT_EQ(SInputEvent::UP, e[7].kind);
    // The finger lifts 80 ms after it went down at 50.
    EXPECT_EQ(130, e[7].timeMs);
    EXPECT_EQ(SInputEvent::EXIT, e[9].kind);
}

class InputScriptPlayerTest : public ::testing::Test {
protected:
    // The platform's event queue is shared by the whole program, and the tests count what is in
    // it, so it is emptied before and after each one.
    void SetUp() override { kvplatform::resetForTest(); }
    void TearDown() override { kvplatform::resetForTest(); }

    // The probes replace the game: m_top plays the state on top, and m_recorded takes the names of
    // shots and checks. They capture the fixture, so the player must not outlive it.
    CInputScriptPlayer Make(const char* text) {
        CInputScript script;
        std::string error;
        EXPECT_TRUE(script.Parse(text, error)) << error;
        CInputScriptPlayer::SProbes probes;
        probes.stateOnTop = [this](int kind) { return kind == m_top; };
        probes.record = [this](const SInputEvent& event) { m_recorded.push_back(event.name); };
        return CInputScriptPlayer(script.Events(), probes);
    }

    // The scripts here wait for states 4 and 7, so 0 stands for neither having arrived.
    int m_top = 0;
    std::vector<std::string> m_recorded;
};

TEST_F(InputScriptPlayerTest, EventsWaitForTheirTimeAndForTheStateTheyFollow) {
    CInputScriptPlayer player = Make("100 down 0 10 20\n"
                                     "200 up 0 10 20\n"
                                     "after 4 5000\n"
                                     "50 shot menu.ppm\n"
                                     "60 exit\n");
    // The first poll sets the zero point. The down at 100 is therefore due at 1100, and 1099 is
    // still too early.
    player.Poll(1000); // the start
    EXPECT_EQ(0, kvplatform::pendingEventCount());
    player.Poll(1099);
    EXPECT_EQ(0, kvplatform::pendingEventCount());
    player.Poll(1100);
    EXPECT_EQ(1, kvplatform::pendingEventCount());
    // Late polling loses nothing: the up was due at 1200 and is played now. Nobody takes events
    // out of the queue here, so the count only grows.
    player.Poll(1300);
    EXPECT_EQ(2, kvplatform::pendingEventCount());
    // The state comes late: the shot counts from its arrival, not from the
    // script's start.
    player.Poll(3000);
    EXPECT_TRUE(m_recorded.empty());
    m_top = 4;
    // The poll that first sees the state becomes the new zero point: the shot at 50 is due at 3060
    // and the exit at 60 at 3070.
    player.Poll(3010);
    EXPECT_TRUE(m_recorded.empty());
    player.Poll(3059);
    EXPECT_TRUE(m_recorded.empty());
    player.Poll(3060);
    EXPECT_EQ(std::vector<std::string>{"menu.ppm"}, m_recorded);
    EXPECT_FALSE(player.Finished());
    player.Poll(3070);
    EXPECT_TRUE(player.Finished());
    EXPECT_FALSE(player.Failed());
    // Down, up and the exit request; the shot went to the record probe and not into the queue.
    EXPECT_EQ(3, kvplatform::pendingEventCount());
}

TEST_F(InputScriptPlayerTest, AStateThatNeverComesStopsTheScriptWithAnExitRequest) {
    CInputScriptPlayer player = Make("after 7 1000\n10 down 0 1 1\n");
    player.Poll(0);
    // A wait of exactly the limit is still allowed; the script fails only once more than 1000 ms
    // have passed.
    player.Poll(1000);
    EXPECT_FALSE(player.Failed());
    EXPECT_EQ(0, kvplatform::pendingEventCount());
    player.Poll(1001);
    EXPECT_TRUE(player.Failed());
    // Only the exit request: the touch after the missing state never runs.
    EXPECT_EQ(1, kvplatform::pendingEventCount());
    // The failure is final: the state arriving afterwards does not revive the script, and no
    // second exit request is made.
    m_top = 7;
    player.Poll(5000);
    EXPECT_EQ(1, kvplatform::pendingEventCount());
    // The exit request that the failure causes is not counted as a played event.
    EXPECT_EQ(0u, player.Played());
}

// A script's key line goes the way of a keyboard's key: the platform's
// event, the program's listener, the application's key flags.
TEST_F(InputScriptPlayerTest, AKeyLineRaisesTheApplicationsKeyFlagsThroughThePlatform) {
    screen_context_t context = nullptr;
    ASSERT_EQ(0, screen_create_context(&context, SCREEN_APPLICATION_CONTEXT));
    EventHandler::instance().init(context);
    EventHandler::instance().setListener(&KVGame::instance());
    AppPlaybook::instance().setApplicationCalls(AppPlaybook::applicationCalls());
    Application& app = *Application::GetInstance();
    // The application is a single shared object, so a flag left raised earlier would let the
    // checks below pass without any key.
    app.ClearKeyFlags();

    char text[64];
    // The script takes key codes as plain numbers, so the constant is printed into its text.
    std::snprintf(text, sizeof(text), "0 key 32\n10 key %d\n", KEYCODE_ESCAPE);
    CInputScriptPlayer player = Make(text);
    // Poll only puts the key into the platform's queue; the flags change when handleEvents hands
    // it to the listener, so each step needs both calls in this order.
    player.Poll(0);
    EventHandler::instance().handleEvents();
    EXPECT_TRUE(app.GetKeyFlag(Application::KEY_REPLAY_SHORTCUT));
    EXPECT_FALSE(app.GetKeyFlag(Application::KEY_BACK));
    player.Poll(10);
    EventHandler::instance().handleEvents();
    EXPECT_TRUE(app.GetKeyFlag(Application::KEY_BACK));
    // One escape key raises two flags, back and menu.
    EXPECT_TRUE(app.GetKeyFlag(Application::KEY_MENU));
    app.ClearKeyFlags();

    // Undone in the reverse order of the setup: the listener goes first, and the handler lets go
    // of the context before the context is destroyed.
    EventHandler::instance().setListener(nullptr);
    EventHandler::instance().destroy();
    screen_destroy_context(context);
}

class InputScriptHookTest : public kvtest::TempDataDirTest {};

TEST_F(InputScriptHookTest, RefusedOrMissingScriptsInstallNothing) {
    kvplatform::resetForTest();
    EXPECT_FALSE(InputScriptHook::Install("missing.txt"));
    {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before Install reads it. Its first line is valid; the unknown event on the second
        // refuses all of it.
        std::ofstream("bad.txt") << "10 down 0 1 2\n10 fling\n";
    }
    EXPECT_FALSE(InputScriptHook::Install("bad.txt"));
    // No poll hook went in: an empty queue stays empty.
    EXPECT_EQ(0, kvplatform::pendingEventCount());
}

TEST_F(InputScriptHookTest, ScreenshotsAreWrittenTopRowFirst) {
    // Two rows of two pixels as OpenGL reads them: the bottom row first.
    const unsigned char rgba[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    ASSERT_TRUE(InputScriptHook::WritePpm("frame.ppm", rgba, 2, 2));
    std::ifstream in("frame.ppm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "P6\n2 2\n255\n";
    // Four pixels of three bytes each make 12; the alpha byte of each pixel is dropped.
    ASSERT_EQ(header.size() + 12, bytes.size());
    // The second row of the input, 7 to 12, comes first in the file; the order within a row does
    // not change.
    const unsigned char expected[] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], (unsigned char)bytes[header.size() + i]) << i;
    // The folder does not exist and is not created; the failure comes back as false.
    EXPECT_FALSE(InputScriptHook::WritePpm("no/such/folder/frame.ppm", rgba, 2, 2));
}

} // namespace
