/*
 * Runs the program from opening the window to tear-down. start wraps run with the engine's logger,
 * and run initialises, plays the videos and then alternates between handling events and drawing
 * frames. Platform events arrive through the listener methods, which forward input to the playbook
 * and change the two flags that steer the loop. The exit request tears everything down from inside
 * event handling, so the loop has to look at its flag again before it draws.
 */
#include "Application/KVGame.h"

#include <unistd.h>

#include "Application/AppPlaybook.h"
#include "Application/EventHandler.h"
#include "Application/Screen.h"
#include "Application/VideoPlayer.h"
#include "quarn/core/Printer.h"

namespace {

// Pause between two polls of a playing start-up video.
const useconds_t s_videoPollMicroseconds = 10000;
// Sleep of the main loop while the application is not active.
const useconds_t s_inactiveSleepMicroseconds = 100000;

} // namespace

KVGame& KVGame::instance() {
    // Never destroyed: the exit request's tear-down releases what it holds,
    // in the order it needs, and no static destructor runs after it.
    static KVGame* s_instance = new KVGame();
    return *s_instance;
}

int KVGame::start() {
    quarn::ILogger* previous = quarn::os::Printer::setLogger(&m_logger);
    const int status = run();
    // run returns on failure as well, so the earlier logger is put back on both paths.
    quarn::os::Printer::setLogger(previous);
    return status;
}

int KVGame::run() {
    m_active = true;
    m_exitRequested = false;
    if (!init())
        return 1;
    playIntroVideo();
    // Set only after the videos, which leave the listener null, so touches made during them do not
    // reach the application.
    EventHandler::instance().setListener(this);

    // On the tablet this loop never ends: the platform ends the process
    // after the exit request. Here the program returns instead.
    while (!m_exitRequested) {
        EventHandler::instance().handleEvents();
        // onExit has already destroyed the application and the screen by now; drawing another
        // frame would use them after their tear-down.
        if (m_exitRequested)
            break;
        if (m_active) {
            AppPlaybook::instance().onAppUpdate();
            if (m_frameDrawn)
                m_frameDrawn();
            Screen::instance().swapBuffers();
        } else {
            // Keeps a paused program from spinning, while events are still handled about ten times
            // a second and can wake it.
            usleep(s_inactiveSleepMicroseconds);
        }
    }
    return 0;
}

bool KVGame::init() {
    // The screen comes first because the event handler needs its context.
    if (!Screen::instance().init())
        return false;
    EventHandler::instance().init(Screen::instance().screenContext());
    AppPlaybook::instance().onAppInit(SCR_W, SCR_H);
    return true;
}

void KVGame::playIntroVideo() {
    Screen::instance().cleanScreenForVideo();
    m_videoPlayer = new VideoPlayer();
    EventHandler& events = EventHandler::instance();
    AppPlaybook& playbook = AppPlaybook::instance();

    // Steps 0 and 2 start a video, steps 1 and 3 wait for it to finish. Events are pumped on each
    // pass, so the platform's queue is drained during playback too.
    int step = 0;
    for (;;) {
        events.handleEvents();
        if (step == 0) {
            m_videoPlayer->play(playbook.getVideoFileName("KVLOGO.mp4"));
            step = 1;
        } else if (step == 1) {
            if (!m_videoPlayer->isPlaying()) {
                m_videoPlayer->stop();
                step = 2;
            }
        } else if (step == 2) {
            m_videoPlayer->play(playbook.getVideoFileName("VIDEO.m4v"));
            events.setListener(m_videoPlayer);
            step = 3;
        } else if (!m_videoPlayer->isPlaying()) {
            m_videoPlayer->stop();
            // The handler must let go of the player before it is deleted, or the next event would
            // go to a dead object.
            events.setListener(nullptr);
            delete m_videoPlayer;
            m_videoPlayer = nullptr;
            return;
        }
        usleep(s_videoPollMicroseconds);
    }
}

void KVGame::onFullScreen() {
    m_active = true;
    AppPlaybook::instance().onAppResume();
}

void KVGame::onMinimizedOrInvisible() {
    m_active = false;
    AppPlaybook::instance().onAppPause();
}

void KVGame::onScreenRotationChanged(int angle) {
    Screen::instance().setRotation(angle);
}

void KVGame::onExit() {
    m_active = false;
    // Set before the tear-down, which runs within the main loop's handleEvents call; the loop ends
    // when that call returns.
    m_exitRequested = true;
    destroy();
}

// Detaches this listener first so that no event reaches an application being destroyed, then
// undoes init in reverse: application, event handler, screen.
void KVGame::destroy() {
    EventHandler::instance().setListener(nullptr);
    AppPlaybook::instance().onAppDestroy();
    EventHandler::instance().destroy();
    Screen::instance().destroy();
}

void KVGame::onTouchPress(int id, int x, int y) {
    AppPlaybook::instance().onTouchPress(id, x, y);
}

void KVGame::onTouchRelease(int id, int x, int y) {
    AppPlaybook::instance().onTouchRelease(id, x, y);
}

void KVGame::onTouchMove(int id, int x, int y) {
    AppPlaybook::instance().onTouchMove(id, x, y);
}

void KVGame::onKeyDown(int keySym) {
    AppPlaybook::instance().onKeyDown(keySym);
}
