/*
 * Tests the platform layer from the side of the game: injected input goes in, and the BPS, screen
 * and navigator calls bring it out again. An event gets into the queue if its domain was requested
 * beforehand, and is then taken, inspected through the accessors of its domain and destroyed. The
 * library counts its users, and the requests and the queue last until the final shutdown. Further
 * tests cover the locale taken from LANG, the launching of a browser, termination signals and the
 * mapping of X11 key symbols. The injected state is global, so tests reset it at their start and
 * end.
 */
#include <gtest/gtest.h>
#include "support/TempDataDir.h"

#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bps.h"
#include "platform/control.h"
#include "platform/keycodes.h"
#include "platform/locale.h"
#include "platform/navigator.h"
#include "platform/screen.h"
#include "platform/virtualkeyboard.h"

namespace {

// Gives each test one use of the event library and one screen context, with no domain requested
// yet. A test has to request what it wants before injecting it.
class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvplatform::resetForTest();
        ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
        ASSERT_EQ(screen_create_context(&m_context, SCREEN_APPLICATION_CONTEXT), 0);
    }
    // Undoes the setup in reverse: the context goes before the library that was started ahead of
    // it.
    void TearDown() override {
        screen_destroy_context(m_context);
        bps_shutdown();
        kvplatform::resetForTest();
    }

    // Takes the next event without waiting. Null means that the queue is empty, which is still a
    // success for the library. The caller owns the result and passes it to bps_event_destroy.
    bps_event_t* take() {
        bps_event_t* event = nullptr;
        EXPECT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
        return event;
    }

    screen_context_t m_context = nullptr;
};

TEST_F(EventQueueTest, OnlyRequestedDomainsAreDelivered) {
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, 1, 2);
    kvplatform::injectExit();
    kvplatform::injectKeyboard(true);
    EXPECT_EQ(take(), nullptr); // nothing requested: all three dropped
    EXPECT_EQ(kvplatform::pendingEventCount(), 0);

    // The filter works at the moment of injection, so this request does not bring back the three
    // events dropped above. The touch that follows is dropped as well, since the screen domain is
    // still not requested.
    navigator_request_events(0);
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, 1, 2);
    kvplatform::injectExit();
    bps_event_t* event = take();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(bps_event_get_domain(event), navigator_get_domain());
    EXPECT_EQ(bps_event_get_code(event), unsigned(NAVIGATOR_EXIT));
    bps_event_destroy(event);
    EXPECT_EQ(take(), nullptr);
}

TEST_F(EventQueueTest, TouchEventsCarryTypeIdAndPosition) {
    ASSERT_EQ(screen_request_events(m_context), BPS_SUCCESS);
    const int types[] = {SCREEN_EVENT_MTOUCH_TOUCH, SCREEN_EVENT_MTOUCH_MOVE, SCREEN_EVENT_MTOUCH_RELEASE};
    // All three are queued before the first is taken, so the loop below also checks their order.
    // The index makes them distinct: the last one has id 2 and position 102, 202.
    for (int i = 0; i < 3; ++i)
        kvplatform::injectTouch(types[i], i, 100 + i, 200 + i);
    for (int i = 0; i < 3; ++i) {
        bps_event_t* event = take();
        ASSERT_NE(event, nullptr);
        ASSERT_EQ(bps_event_get_domain(event), screen_get_domain());
        screen_event_t screenEvent = screen_event_get_event(event);
        ASSERT_NE(screenEvent, nullptr);
        // The id starts at -1 because 0 is a real id, that of the first touch.
        int type = 0, id = -1, position[2] = {0, 0};
        EXPECT_EQ(screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_TYPE, &type), 0);
        EXPECT_EQ(screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_TOUCH_ID, &id), 0);
        EXPECT_EQ(screen_get_event_property_iv(screenEvent, SCREEN_PROPERTY_SOURCE_POSITION, position), 0);
        EXPECT_EQ(type, types[i]);
        EXPECT_EQ(id, i);
        EXPECT_EQ(position[0], 100 + i);
        EXPECT_EQ(position[1], 200 + i);
        bps_event_destroy(event);
    }
    // Stopping the screen events drops later touches.
    ASSERT_EQ(screen_stop_events(m_context), BPS_SUCCESS);
    kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, 1, 1);
    EXPECT_EQ(take(), nullptr);
}

TEST_F(EventQueueTest, WindowStatesAndKeyboardCodes) {
    navigator_request_events(0);
    virtualkeyboard_request_events(0);
    kvplatform::injectWindowState(NAVIGATOR_WINDOW_THUMBNAIL);
    kvplatform::injectKeyboard(false);

    bps_event_t* event = take();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(bps_event_get_code(event), unsigned(NAVIGATOR_WINDOW_STATE));
    EXPECT_EQ(navigator_event_get_window_state(event), NAVIGATOR_WINDOW_THUMBNAIL);
    // Events of different domains share one queue, so the keyboard event comes out after the
    // window state injected before it.
    event = take();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(bps_event_get_domain(event), virtualkeyboard_get_domain());
    EXPECT_EQ(bps_event_get_code(event), unsigned(VIRTUALKEYBOARD_EVENT_HIDDEN));
    EXPECT_EQ(screen_event_get_event(event), nullptr); // not a screen event
}

// A key stroke is a screen keyboard event with the key down, then one with
// it up; text becomes one stroke per whole character.
TEST_F(EventQueueTest, KeyStrokesAndTextCarryTheirCharacters) {
    ASSERT_EQ(screen_request_events(m_context), BPS_SUCCESS);
    // The symbols of the key-down events, until the queue is empty.
    auto downs = [this] {
        // Drains the queue, keeping the symbols of the down events in order and counting the
        // others. Equal numbers of both show that no key is left held, and the empty queue lets
        // the next case start afresh.
        std::vector<int> symbols;
        int ups = 0;
        while (bps_event_t* event = take()) {
            screen_event_t key = screen_event_get_event(event);
            int type = 0, flags = -1, symbol = 0;
            EXPECT_EQ(screen_get_event_property_iv(key, SCREEN_PROPERTY_TYPE, &type), 0);
            EXPECT_EQ(screen_get_event_property_iv(key, SCREEN_PROPERTY_KEY_FLAGS, &flags), 0);
            EXPECT_EQ(screen_get_event_property_iv(key, SCREEN_PROPERTY_KEY_SYM, &symbol), 0);
            EXPECT_EQ(type, SCREEN_EVENT_KEYBOARD);
            if (flags & KEY_DOWN)
                symbols.push_back(symbol);
            else
                ++ups;
            bps_event_destroy(event);
        }
        EXPECT_EQ(ups, int(symbols.size())) << "every key comes up again";
        return symbols;
    };
    kvplatform::injectKey(KEYCODE_BACKSPACE);
    EXPECT_EQ(downs(), std::vector<int>{KEYCODE_BACKSPACE});

    // Text is read as UTF-8 and the symbols are code points: the bytes E2 82 AC become 0x20AC, and
    // the ten bytes of the second row become four strokes. Broken sequences are skipped without
    // losing the valid character after them. Some literals are split in two because a hex escape
    // would otherwise take a following letter such as A, b or c as another digit.
    const struct {
        std::string text;
        std::vector<int> symbols;
    } texts[] = {
        {"aZ ", {'a', 'Z', ' '}},
        {"h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82", {'h', 0xE9, 0x20AC, 0x1F642}},
        {"\xC3" "A", {'A'}},          // a lead byte without its continuation
        {"\x80\xBF" "b", {'b'}},      // continuation bytes alone
        {"\xFF\xF8" "c", {'c'}},      // bytes that lead nothing
        {"d\xE2\x82", {'d'}},         // a character cut at the end
    };
    for (const auto& c : texts) {
        kvplatform::injectText(c.text);
        EXPECT_EQ(downs(), c.symbols) << c.text;
    }
}

TEST_F(EventQueueTest, PollHookRunsOnAnEmptyQueueAndItsEventsAreReturned) {
    navigator_request_events(0);
    int calls = 0;
    // The first take finds nothing, runs the hook once and returns null. The second runs it again,
    // the hook injects the exit, and the same take returns that event.
    kvplatform::setEventPollHook([&calls] {
        if (++calls == 2)
            kvplatform::injectExit();
    });
    EXPECT_EQ(take(), nullptr);
    bps_event_t* event = take();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(bps_event_get_code(event), unsigned(NAVIGATOR_EXIT));
    EXPECT_EQ(calls, 2);
}

TEST_F(EventQueueTest, WaitingTakeReturnsAfterItsTimeout) {
    navigator_request_events(0);
    // Starts with a pointer that is not null and is not dereferenced, so the null seen afterwards
    // must have been written by the call. Running out of time counts as success, while a missing
    // place for the result is a failure.
    bps_event_t* event = reinterpret_cast<bps_event_t*>(1);
    EXPECT_EQ(bps_get_event(&event, 20), BPS_SUCCESS);
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(bps_get_event(nullptr, 0), BPS_FAILURE);
}

TEST_F(EventQueueTest, LastShutdownDropsRequestsAndQueuedEvents) {
    navigator_request_events(0);
    // The setup was the first user, so two shutdowns are needed to reach zero. The first leaves
    // the exit queued and the second discards it.
    ASSERT_EQ(bps_initialize(), BPS_SUCCESS); // a second user
    kvplatform::injectExit();
    bps_shutdown();
    EXPECT_EQ(kvplatform::pendingEventCount(), 1); // one user left
    bps_shutdown();
    EXPECT_EQ(kvplatform::pendingEventCount(), 0);
    // Starts the library again, which also gives the shutdown in TearDown its matching call. The
    // exit injected next is dropped because nothing has been requested since.
    ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
    kvplatform::injectExit();
    EXPECT_EQ(take(), nullptr); // the request went with the shutdown
}

// One value of LANG with the language and country expected from it.
struct SLocaleCase {
    const char* lang;
    const char* language;
    const char* country;
};

TEST(Locale, LanguageAndCountryComeFromLang) {
    // The encoding after the dot and the modifier after the at sign are cut off. A language
    // without a country gives an empty country string, not null. The names C and POSIX, and text
    // that is not a locale name, fall back to en and US.
    const SLocaleCase cases[] = {
        {"fr_CA.UTF-8", "fr", "CA"},
        {"de_DE", "de", "DE"},
        {"ja", "ja", ""},
        {"pt_BR.UTF-8@latin", "pt", "BR"},
        {"C.UTF-8", "en", "US"},
        {"POSIX", "en", "US"},
        {"", "en", "US"},
        {"../../x", "en", "US"},
    };
    for (const SLocaleCase& c : cases) {
        setenv("LANG", c.lang, 1);
        char* language = nullptr;
        char* country = nullptr;
        ASSERT_EQ(locale_get(&language, &country), BPS_SUCCESS) << c.lang;
        EXPECT_STREQ(language, c.language) << c.lang;
        EXPECT_STREQ(country, c.country) << c.lang;
        // Both strings belong to the caller and are released with the library's own function.
        bps_free(language);
        bps_free(country);
    }
    unsetenv("LANG");
    EXPECT_EQ(locale_get(nullptr, nullptr), BPS_FAILURE);
}

TEST(Navigator, OnlyWebAddressesReachTheBrowserAsOneArgument) {
    kvplatform::resetForTest();
    std::vector<std::vector<std::string>> launched;
    // Records the argument list in place of starting a program. Returning 0 reports a successful
    // launch.
    kvplatform::setBrowserLauncher([&launched](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return 0;
    });
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "-e http://x", "ftp://host/",
                             "http://host/a b", "https://host/\nsecond", "http:", ""};
    // These have another scheme, a leading dash, a blank or line break inside, or no host. Each
    // one must fail with a message that the caller frees, and the empty record below shows that
    // the refusal comes before the launcher.
    for (const char* uri : refused) {
        char* err = nullptr;
        EXPECT_EQ(navigator_invoke(uri, &err), BPS_FAILURE) << uri;
        EXPECT_NE(err, nullptr);
        bps_free(err);
    }
    EXPECT_EQ(navigator_invoke(nullptr, nullptr), BPS_FAILURE);
    EXPECT_TRUE(launched.empty());

    // Characters with a meaning to a shell arrive unchanged, as the address is a single element of
    // the argument list and not part of a command line.
    EXPECT_EQ(navigator_invoke("https://example.org/p?a=1&b=$(x);`y`", nullptr), BPS_SUCCESS);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.org/p?a=1&b=$(x);`y`"}));

    // A valid address still fails, with a message, when the launcher itself reports an error.
    kvplatform::setBrowserLauncher([](const std::vector<std::string>&) { return -1; });
    char* err = nullptr;
    EXPECT_EQ(navigator_invoke("http://example.org/", &err), BPS_FAILURE);
    EXPECT_NE(err, nullptr);
    bps_free(err);
    kvplatform::resetForTest();
}

// Counts children of this process that have not been reaped yet.
int unreapedChildren() {
    // Walks /proc and compares the parent recorded for each process with this one. A zombie keeps
    // its entry until it is waited for, so it is counted just like a running child. The result is
    // -1 if /proc cannot be opened, which a caller expecting 0 sees as a failure.
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    while (dirent* entry = readdir(proc)) {
        // Entries that are not processes have no such file to read a line from and are skipped.
        const std::string stat = std::string("/proc/") + entry->d_name + "/stat";
        std::ifstream in(stat);
        std::string line;
        if (!std::getline(in, line))
            continue;
        // The program name stands in parentheses and may itself contain blanks or parentheses, so
        // parsing starts after the last one. From "412 (a) b) S 97" it reads state S and parent
        // 97.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            ++count;
    }
    closedir(proc);
    return count;
}

// The real launcher with a stand-in xdg-open that stays until the test lets
// it go: the call must return at once, and the child must not stay a zombie.
TEST(Navigator, TheBrowserIsStartedWithoutWaitingAndReaped) {
    kvplatform::resetForTest();
    kvtest::TempDataDir dir;
    // The script polls for the file "go" up to 100 times with pauses of 0.1 seconds, about ten
    // seconds, and records whether it was released or gave up. It writes to a temporary name and
    // renames it, so the test cannot read a half-written result.
    ASSERT_TRUE(kvtest::writeFile("bin/xdg-open",
                                  std::string("#!/bin/sh\n"
                                              "i=0\n"
                                              "while [ ! -f go ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                                              "if [ -f go ]; then echo released > done.tmp; else echo timeout > done.tmp; fi\n"
                                              "mv done.tmp done\n")));
    ASSERT_EQ(0, chmod("bin/xdg-open", 0755));
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir.path() + "/bin:" + oldPath).c_str(), 1);
    const int result = navigator_invoke("https://example.org/", nullptr);
    // The release is written after the call has returned. A call that waited for its child would
    // keep the script polling until it wrote "timeout".
    ASSERT_TRUE(kvtest::writeFile("go", std::string("go")));
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(result, BPS_SUCCESS);

    for (int i = 0; i < 200 && !kvtest::fileExists("done"); ++i)
        usleep(50000);
    const std::vector<unsigned char> done = kvtest::readFile("done");
    EXPECT_EQ("released\n", std::string(done.begin(), done.end())) << "the call waited for the browser";
    // The script may still be ending after its result appears, so the count is polled for up to
    // about ten seconds. It covers every direct child of the test process, not just the browser.
    int children = -1;
    for (int i = 0; i < 200 && (children = unreapedChildren()) != 0; ++i)
        usleep(50000);
    EXPECT_EQ(0, children);
    kvplatform::resetForTest();
}

// A termination signal is the desktop's close request: it arrives once as the
// navigator's exit event, and the handlers go when the event library stops.
TEST(Navigator, TerminationSignalsBecomeOneExitRequest) {
    kvplatform::resetForTest();
    for (int signal : {SIGTERM, SIGINT}) {
        // The keyword struct is required here because a function has the same name. The current
        // action is saved to compare with the one left after the shutdown.
        struct sigaction before;
        ASSERT_EQ(sigaction(signal, nullptr, &before), 0);
        ASSERT_EQ(bps_initialize(), BPS_SUCCESS);
        navigator_request_events(0);
        // The handler has run by the time raise returns, so the take below needs no waiting time.
        raise(signal);
        bps_event_t* event = nullptr;
        ASSERT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
        ASSERT_NE(event, nullptr) << signal;
        EXPECT_EQ(bps_event_get_domain(event), navigator_get_domain());
        EXPECT_EQ(bps_event_get_code(event), static_cast<unsigned>(NAVIGATOR_EXIT));
        ASSERT_EQ(bps_get_event(&event, 0), BPS_SUCCESS);
        EXPECT_EQ(event, nullptr) << "one request per signal run";
        bps_shutdown();
        // The last shutdown must put back the handler that was there before, or the signal would
        // go on being caught with no event library running.
        struct sigaction now;
        ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, before.sa_handler) << signal;
    }
    kvplatform::resetForTest();
}

// The X11 window passes on what a key types, and the keys the game reads by
// their own codes.
TEST(Keyboard, X11KeySymbolsBecomeThePlatformsKeySymbols) {
    // Latin-1 symbols equal their code points, and Unicode ones are the code point plus
    // 0x01000000, so 0x010020AC gives 0x20AC. The value 0x01000050 would give 0x50, which has a
    // plain symbol of its own, and is therefore refused. An expected 0 means that the key passes
    // on nothing, as for modifiers, function keys and control codes.
    const struct {
        unsigned long x11;
        int symbol;
    } cases[] = {
        {XK_a, 'a'},           {XK_Z, 'Z'},           {XK_space, ' '},
        {XK_eacute, 0xE9},     {0x010020AC, 0x20AC},  // Unicode key symbols
        {XK_BackSpace, KEYCODE_BACKSPACE},
        {XK_Tab, KEYCODE_TAB}, {XK_ISO_Left_Tab, KEYCODE_TAB},
        {XK_Return, KEYCODE_RETURN}, {XK_KP_Enter, KEYCODE_RETURN},
        {XK_Escape, KEYCODE_ESCAPE},
        {XK_Shift_L, 0},       {XK_F1, 0},            {XK_Delete, 0},
        {0x1F, 0},             {0x7F, 0},             {0x01000050, 0}, // below the Unicode range's own
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.symbol, kvplatform::keySymbolOfX11(c.x11)) << std::hex << c.x11;
}

} // namespace
