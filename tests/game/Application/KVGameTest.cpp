/*
 * Lets the real program run from its start through two videos and the main loop to its exit, and
 * checks what it does with events on the way. KVGameTest::run hangs a test's script into the
 * platform's event poll, so the script runs inside the program, while start() has not yet
 * returned. The phase is worked out from who is listening for events, and the application's calls
 * are replaced by lambdas that count into the g_ variables. An injected event takes effect only
 * after the script returns, so a script looks at its result in a later call. The last two tests go
 * without a script: one checks a failing start, the other Screen alone.
 */
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Application/AppPlaybook.h"
#include "Application/EventHandler.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/KVGame.h"
#include "Application/Screen.h"
#include "Application/VideoPlayer.h"
#include "platform/control.h"
#include "platform/navigator.h"
#include "platform/screen.h"
#include "quarn/core/Printer.h"
#include "support/TempDataDir.h"

namespace {

int g_suspends = 0;
int g_resumes = 0;
int g_quits = 0;
int g_updates = 0;
// Counts frames that ran while the game was inactive or paused; it has to stay 0.
int g_inactiveUpdates = 0;

// The values index m_calls, so another phase needs another slot there and another reset in run.
enum E_PHASE { EP_OTHER, EP_FIRST_VIDEO, EP_SECOND_VIDEO, EP_MAIN_LOOP };

// Each phase shows in the listener: the game itself in the main loop, the video player during the
// second video, and nobody during the first, although a player exists by then. Anything else, such
// as the time before there is a player, is EP_OTHER.
E_PHASE currentPhase() {
    KVGame& game = KVGame::instance();
    IEventsListener* listener = EventHandler::instance().listener();
    if (listener == &game)
        return EP_MAIN_LOOP;
    if (game.videoPlayer() && listener == game.videoPlayer())
        return EP_SECOND_VIDEO;
    if (game.videoPlayer() && !listener)
        return EP_FIRST_VIDEO;
    return EP_OTHER;
}

// Runs the whole program headless. The script is called each time the
// program finds its event queue empty, with the phase and the number of
// calls made in that phase so far (from 0); it plays the user and the
// system by injecting events. A main loop that runs too long is ended.
class KVGameTest : public kvtest::TempDataDirTest {
protected:
    typedef std::function<void(E_PHASE phase, int call)> Script;

    void SetUp() override {
        kvplatform::resetForTest();
        kvplatform::setWindowSystem(kvplatform::EWS_HEADLESS);
        // The clips only have to exist. Their few bytes are no video; how long a clip plays comes
        // from setVideoClipLength.
        ASSERT_TRUE(kvtest::writeFile("app/native/data/KVLOGO.mp4", std::string("logo")));
        ASSERT_TRUE(kvtest::writeFile("app/native/data/VIDEO.m4v", std::string("video")));
        // The counters live at file scope, so that lambdas without captures can reach them, and
        // would carry over from one test to the next.
        g_suspends = g_resumes = g_quits = g_updates = g_inactiveUpdates = 0;
        AppPlaybook::SApplicationCalls calls;
        calls.suspend = [] { ++g_suspends; };
        calls.resume = [] { ++g_resumes; };
        calls.quit = [] { ++g_quits; };
        calls.update = [] {
            // Checks the pause state from inside the frame, since only there is it certain which
            // state a frame ran in.
            ++g_updates;
            if (!KVGame::instance().isActive() || g_appPaused)
                ++g_inactiveUpdates;
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        };
        AppPlaybook::instance().setApplicationCalls(calls);
        TouchScreenBase::DropPendingTouches();
    }
    void TearDown() override {
        // Puts an empty set of calls back, so that the counting lambdas do not stay behind.
        AppPlaybook::instance().setApplicationCalls(AppPlaybook::SApplicationCalls());
        TouchScreenBase::DropPendingTouches();
        kvplatform::resetForTest();
    }

    // Returns the program's exit status once the program has ended; until then all control goes
    // through the hook.
    int run(Script script) {
        m_calls[0] = m_calls[1] = m_calls[2] = m_calls[3] = 0;
        // The script is copied into the hook, but it refers to the test's local variables. That
        // holds because start() returns before those variables end and the hook is removed right
        // after it.
        kvplatform::setEventPollHook([this, script] {
            E_PHASE phase = currentPhase();
            // Numbers the calls from 0 within each phase, so after the run m_calls holds how many
            // there were.
            int call = m_calls[phase]++;
            // Without an exit event the main loop would never return and the test would hang. Past
            // call 300 the script is no longer asked, and an exit is injected instead.
            if (phase == EP_MAIN_LOOP && call > 300) {
                ADD_FAILURE() << "the script did not end the main loop";
                kvplatform::injectExit();
                return;
            }
            script(phase, call);
        });
        int status = KVGame::instance().start();
        kvplatform::setEventPollHook(nullptr);
        return status;
    }

    int m_calls[4] = {0, 0, 0, 0};
};

// What the script saw at one moment. It is collected during the run and compared afterwards, when
// each value can be matched with the name of its step.
struct SObservation {
    bool active;
    bool paused;
    int suspends;
    int resumes;
};

// One step and the state expected after it. The suspend and resume numbers are totals since the
// start of the run, not changes of this step.
struct SPauseCase {
    const char* what;
    std::function<void()> inject;
    bool active;
    bool paused;
    int suspends;
    int resumes;
};

TEST_F(KVGameTest, PauseFlagsFollowWindowStateAndKeyboard) {
    // One sequence, not separate cases: each step starts from the state the step before left. The
    // game is active only in full screen with the keyboard hidden. Suspend and resume are counted
    // only when that changes, so hiding a minimised window leaves suspends at 2. Unknown window
    // states change nothing.
    const SPauseCase cases[] = {
        {"keyboard shown", [] { kvplatform::injectKeyboard(true); }, false, true, 1, 0},
        {"keyboard hidden", [] { kvplatform::injectKeyboard(false); }, true, false, 1, 1},
        {"minimised", [] { kvplatform::injectWindowState(NAVIGATOR_WINDOW_THUMBNAIL); }, false, true, 2, 1},
        {"hidden as well", [] { kvplatform::injectWindowState(NAVIGATOR_WINDOW_INVISIBLE); }, false, true, 2, 1},
        {"keyboard shown while minimised", [] { kvplatform::injectKeyboard(true); }, false, true, 2, 1},
        {"keyboard hidden while minimised", [] { kvplatform::injectKeyboard(false); }, false, true, 2, 1},
        {"full screen", [] { kvplatform::injectWindowState(NAVIGATOR_WINDOW_FULLSCREEN); }, true, false, 2, 2},
        {"full screen again", [] { kvplatform::injectWindowState(NAVIGATOR_WINDOW_FULLSCREEN); }, true, false, 2, 2},
        {"unknown window state", [] { kvplatform::injectWindowState(7); }, true, false, 2, 2},
        {"keyboard shown in full screen", [] { kvplatform::injectKeyboard(true); }, false, true, 3, 2},
        {"unknown window state while paused", [] { kvplatform::injectWindowState(9); }, false, true, 3, 2},
        {"keyboard hidden", [] { kvplatform::injectKeyboard(false); }, true, false, 3, 3},
    };
    const int count = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    std::vector<SObservation> seen;
    int status = run([&](E_PHASE phase, int call) {
        // The queue is polled once more in the pass that took an injected
        // event; odd calls let that pass end, so that a frame can run.
        if (phase != EP_MAIN_LOOP || call % 2 == 1)
            return;
        // Calls 0, 2 and 4 become steps 0, 1 and 2. With twelve cases, step 12 injects no case; it
        // records the result of the last one and ends the run.
        call /= 2;
        // Each step sees the effect of the event injected by the step before.
        if (call > 0) {
            seen.push_back({KVGame::instance().isActive(), g_appPaused, g_suspends, g_resumes});
        }
        if (call < count)
            cases[call].inject();
        else
            kvplatform::injectExit();
    });
    EXPECT_EQ(status, 0);
    // Has to stop the test on a mismatch, because the loop below indexes seen with the count of
    // the cases.
    ASSERT_EQ(seen.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const SPauseCase& c = cases[i];
        EXPECT_EQ(seen[i].active, c.active) << c.what;
        EXPECT_EQ(seen[i].paused, c.paused) << c.what;
        EXPECT_EQ(seen[i].suspends, c.suspends) << c.what;
        EXPECT_EQ(seen[i].resumes, c.resumes) << c.what;
    }
    EXPECT_GT(g_updates, 0);
    EXPECT_EQ(g_inactiveUpdates, 0); // no frame runs while paused
    EXPECT_EQ(g_quits, 1);
    // By the time start() returns, the event handler has stopped and the display has been given
    // back.
    EXPECT_FALSE(EventHandler::instance().isRunning());
    EXPECT_EQ(Screen::instance().display(), EGL_NO_DISPLAY);
}

TEST_F(KVGameTest, MainLoopClearsAndSwapsTheFullWindow) {
    AppPlaybook::instance().setApplicationCalls(AppPlaybook::SApplicationCalls()); // the glue's own clear
    // 9 is none of the values expected below, so a pixel that was never read fails the test.
    unsigned char before[4] = {9, 9, 9, 9};
    unsigned char after[4] = {9, 9, 9, 9};
    EGLint width = 0, height = 0;
    int status = run([&](E_PHASE phase, int call) {
        if (phase != EP_MAIN_LOOP)
            return;
        if (call == 0) {
            // The first poll of the main loop comes before the game has drawn a frame, so the
            // middle of the window still shows what the video left.
            glReadPixels(512, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
            // Has to be asked from inside the run; after it the display is gone.
            eglQuerySurface(Screen::instance().display(), Screen::instance().surface(), EGL_WIDTH, &width);
            eglQuerySurface(Screen::instance().display(), Screen::instance().surface(), EGL_HEIGHT, &height);
        } else {
            glReadPixels(512, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, after);
            kvplatform::injectExit();
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 600);
    // The video background (nearly transparent black), then the opaque black frame.
    EXPECT_LE(before[0], 1);
    EXPECT_LE(before[3], 1);
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[3], 255);
}

TEST_F(KVGameTest, EventsDuringTheFirstVideoAreDiscardedAndDoNotShortenIt) {
    kvplatform::setVideoClipLength(5);
    // These start with the opposite of what is expected, so a run that never reaches the main loop
    // fails too.
    bool activeAtMainLoop = false;
    bool pausedAtMainLoop = true;
    int touchesAtMainLoop = -1;
    int status = run([&](E_PHASE phase, int call) {
        // One of each kind of event, an exit included. If the exit were kept, it would end the
        // program or the second video early instead of having no effect.
        if (phase == EP_FIRST_VIDEO && call == 1) {
            kvplatform::injectWindowState(NAVIGATOR_WINDOW_THUMBNAIL);
            kvplatform::injectKeyboard(true);
            kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, 10, 10);
            kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_RELEASE, 0, 10, 10);
            kvplatform::injectExit();
        }
        if (phase == EP_MAIN_LOOP) {
            activeAtMainLoop = KVGame::instance().isActive();
            pausedAtMainLoop = g_appPaused;
            touchesAtMainLoop = TouchScreenBase::PendingTouchCount();
            kvplatform::injectExit();
        }
    });
    EXPECT_EQ(status, 0);
    // Five frames of the clip and one poll before it was attached make at least 6.
    EXPECT_GE(m_calls[EP_FIRST_VIDEO], 6); // the whole clip played
    EXPECT_GE(m_calls[EP_SECOND_VIDEO], 5);
    EXPECT_TRUE(activeAtMainLoop);
    EXPECT_FALSE(pausedAtMainLoop);
    EXPECT_EQ(touchesAtMainLoop, 0);
    EXPECT_EQ(g_suspends, 0);
    EXPECT_EQ(EventHandler::instance().touchX(), 0); // the discarded touch was never read
}

TEST_F(KVGameTest, TouchReleaseEndsTheSecondVideo) {
    // The first clip ends at once. A length applies to clips attached after it is set, so the long
    // one below reaches only the second clip, which then cannot end by itself during the test.
    kvplatform::setVideoClipLength(0);
    int touchesAtMainLoop = -1;
    int status = run([&](E_PHASE phase, int call) {
        if (phase == EP_FIRST_VIDEO && call >= 1) // after the first clip was attached
            kvplatform::setVideoClipLength(100000); // for the second clip
        if (phase == EP_SECOND_VIDEO) {
            if (call == 1) {
                kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, 300, 200);
                kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_MOVE, 0, 310, 210);
            } else if (call == 4) {
                // Injected in call 4. The pass that takes it polls once more as call 5, which
                // gives six calls in all.
                kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_RELEASE, 0, 320, 220);
            }
        }
        if (phase == EP_MAIN_LOOP) {
            touchesAtMainLoop = TouchScreenBase::PendingTouchCount();
            kvplatform::injectExit();
        }
    });
    EXPECT_EQ(status, 0);
    // Press and move did not end it; the release did, in the pass of its
    // injection (which polls once more after taking it).
    EXPECT_EQ(m_calls[EP_SECOND_VIDEO], 6);
    EXPECT_EQ(touchesAtMainLoop, 0);        // the video's touches never reach the game
    // The position of the release, so this touch was read by the event handler, unlike one made
    // during the first video.
    EXPECT_EQ(EventHandler::instance().touchX(), 320);
}

TEST_F(KVGameTest, ExitDuringTheSecondVideoOnlyStopsIt) {
    int quitsAtMainLoop = -1;
    bool runningAtMainLoop = false;
    int status = run([&](E_PHASE phase, int call) {
        if (phase == EP_FIRST_VIDEO && call >= 1) // after the first clip was attached
            kvplatform::setVideoClipLength(100000);
        // Injected in call 2, followed by one more poll in the same pass: four calls in all.
        if (phase == EP_SECOND_VIDEO && call == 2)
            kvplatform::injectExit();
        if (phase == EP_MAIN_LOOP) {
            // The first call only looks. The exit waits for the second, so that the game gets to
            // run a frame in between.
            if (call == 0) {
                quitsAtMainLoop = g_quits;
                runningAtMainLoop = EventHandler::instance().isRunning();
            } else {
                kvplatform::injectExit();
            }
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_calls[EP_SECOND_VIDEO], 4); // ended in the pass of the exit
    EXPECT_EQ(quitsAtMainLoop, 0);
    EXPECT_TRUE(runningAtMainLoop);
    EXPECT_GE(g_updates, 1); // the game ran after the video
    EXPECT_EQ(g_quits, 1);
}

TEST_F(KVGameTest, MinimiseDuringTheSecondVideoPausesOnlyTheVideo) {
    bool pausedWhileMinimised = false;
    bool playingWhileMinimised = false;
    int status = run([&](E_PHASE phase, int call) {
        if (phase == EP_FIRST_VIDEO && call >= 1) // after the first clip was attached
            kvplatform::setVideoClipLength(100000);
        if (phase == EP_SECOND_VIDEO) {
            VideoPlayer* player = KVGame::instance().videoPlayer();
            if (call == 1) {
                // Taken in the pass of this call, which polls once more as call 2; call 3 is
                // therefore the first to see the video paused.
                kvplatform::injectWindowState(NAVIGATOR_WINDOW_INVISIBLE);
            } else if (call == 3) {
                pausedWhileMinimised = player->isPaused();
                // A paused player still counts as playing: pausing holds the clip and does not end
                // it.
                playingWhileMinimised = player->isPlaying();
                kvplatform::injectWindowState(NAVIGATOR_WINDOW_FULLSCREEN);
            } else if (call == 5) {
                // Ends the video in call 5, and one more poll makes seven. The clip is far too
                // long to have ended by itself, so only the release can have done it.
                kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_RELEASE, 0, 1, 1);
            }
        }
        if (phase == EP_MAIN_LOOP)
            kvplatform::injectExit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(pausedWhileMinimised);
    EXPECT_TRUE(playingWhileMinimised);
    EXPECT_EQ(g_suspends, 0); // the application never saw it
    EXPECT_EQ(m_calls[EP_SECOND_VIDEO], 7); // went on after the restore until the release
}

TEST_F(KVGameTest, MissingClipIsLoggedAndTheSequenceGoesOn) {
    // SetUp wrote both clips; only the first is taken away, so the second can show that the
    // sequence goes on.
    ASSERT_EQ(std::remove("app/native/data/KVLOGO.mp4"), 0);
    kvplatform::setVideoClipLength(3);
    bool reachedMainLoop = false;
    testing::internal::CaptureStdout();
    int status = run([&](E_PHASE phase, int) {
        if (phase == EP_MAIN_LOOP) {
            reachedMainLoop = true;
            kvplatform::injectExit();
        }
    });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(reachedMainLoop);
    EXPECT_NE(out.find("KVLOGO.mp4"), std::string::npos) << out;
    EXPECT_EQ(out.find("VIDEO.m4v"), std::string::npos) << out;
    // One line for the skipped clip, and no error.
    size_t lines = 0;
    // Counts how often the name occurs: each search starts one character behind the last hit, so
    // no hit is counted twice.
    for (size_t at = out.find("VideoPlayer"); at != std::string::npos; at = out.find("VideoPlayer", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Three frames and one poll more, as the clip length is 3.
    EXPECT_GE(m_calls[EP_SECOND_VIDEO], 4); // the second clip still played
}

// Before the program installed a logger, every line the engine logged was dropped.
TEST_F(KVGameTest, EngineLogLinesReachStandardOutputWhileTheProgramRuns) {
    // Noted before the run, because the program puts its own logger in place while it runs.
    quarn::ILogger* before = quarn::os::Printer::getLogger();
    bool installed = false;
    testing::internal::CaptureStdout();
    int status = run([&](E_PHASE phase, int) {
        if (phase == EP_MAIN_LOOP) {
            installed = quarn::os::Printer::getLogger() != nullptr;
            // Message and hint end up in one line with the level in front: "warning: cannot open:
            // x.zip". The debug line below lies under the level that is printed.
            quarn::os::Printer::log("cannot open", "x.zip", quarn::ELL_WARNING);
            quarn::os::Printer::log("below the threshold", quarn::ELL_DEBUG);
            kvplatform::injectExit();
        }
    });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(installed);
    EXPECT_NE(out.find("warning: cannot open: x.zip\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("below the threshold"), std::string::npos) << out;
    EXPECT_EQ(quarn::os::Printer::getLogger(), before) << "the previous logger is back after the run";
}

TEST_F(KVGameTest, NoDisplayGivesAClearErrorAndAFailingStatus) {
    kvplatform::setWindowSystem(kvplatform::EWS_X11);
    const char* previous = std::getenv("DISPLAY");
    // Copied at once, since the pointer from getenv may no longer be valid after setenv.
    std::string saved = previous ? previous : "";
    // Relies on no X server running under this display number on the test machine.
    setenv("DISPLAY", ":4711", 1);
    testing::internal::CaptureStdout();
    // Started without run(), since the program is to give up before it has an event loop that a
    // script could steer.
    int status = KVGame::instance().start();
    std::string out = testing::internal::GetCapturedStdout();
    // Put back before any check. A variable that was not set is removed again and not left empty,
    // which would be a different state for later tests.
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("no EGL display"), std::string::npos) << out;
    EXPECT_FALSE(EventHandler::instance().isRunning());
}

TEST_F(KVGameTest, NoMatchingConfigurationIsNull) {
    // Choosing a configuration needs an open display, so nothing below makes sense if this fails.
    ASSERT_NE(Screen::instance().init(), nullptr);
    const Screen::egl_conf_attr impossible = {3, 3, 2, 0, 0};
    // A configuration with 8, 8, 8 and 8 exists, as the next lines show, yet it is not accepted
    // for 3, 3, 2 and 0: sizes above those asked for do not count as a match.
    EXPECT_EQ(Screen::chooseConfig(Screen::instance().display(), impossible), nullptr);
    const Screen::egl_conf_attr wanted = {8, 8, 8, 8, 0};
    EGLConfig config = Screen::chooseConfig(Screen::instance().display(), wanted);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Screen::chooseFormat(Screen::instance().display(), config), SCREEN_FORMAT_RGBA8888);
    // No program ran here that would clean up, so the test gives the display back itself.
    Screen::instance().destroy();
    Screen::instance().destroy(); // twice is harmless
}

} // namespace
