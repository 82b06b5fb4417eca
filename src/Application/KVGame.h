#pragma once

#include <functional>
#include <utility>

#include "Application/IEventsListener.h"
#include "quarn/core/CConsoleLogger.h"

class VideoPlayer;

// The process: opens the window and the event pump, starts the application,
// plays the two start-up videos and runs the main loop until the platform's
// exit request. One process-wide instance, main thread only.
class KVGame : public IEventsListener {
public:
    static KVGame& instance();

    // The whole life of the program; returns the process's exit status: 0
    // after the exit request, non-zero when the window or its rendering
    // context could not be opened. The engine's log goes to standard output,
    // beside the game's, while it runs.
    int start();
    // Window, event pump and application; false when the window failed.
    bool init();
    // "KVLOGO.mp4" with events discarded, then "VIDEO.m4v", which gets the
    // events so that a touch release ends it.
    void playIntroVideo();

    void onFullScreen() override;
    void onMinimizedOrInvisible() override;
    void onScreenRotationChanged(int angle) override;
    void onExit() override;
    void onTouchPress(int id, int x, int y) override;
    void onTouchRelease(int id, int x, int y) override;
    void onTouchMove(int id, int x, int y) override;
    void onKeyDown(int keySym) override;

    // The application runs (window in full screen and no on-screen keyboard).
    bool isActive() const { return m_active; }
    // The player while a start-up video plays, else null.
    VideoPlayer* videoPlayer() const { return m_videoPlayer; }
    // Called once a frame is drawn, before it is shown: a test's input
    // script reads its screenshots there. Empty to remove.
    void setFrameDrawnHook(std::function<void()> hook) { m_frameDrawn = std::move(hook); }

private:
    KVGame() = default;
    KVGame(const KVGame&) = delete;
    KVGame& operator=(const KVGame&) = delete;

    void destroy();

    int run();

    // Installed for the whole run: without a logger every rejection the
    // engine logs would be dropped.
    quarn::CConsoleLogger m_logger{quarn::ELL_INFORMATION, stdout};
    VideoPlayer* m_videoPlayer = nullptr;
    std::function<void()> m_frameDrawn;
    bool m_active = true;
    bool m_exitRequested = false;
};
