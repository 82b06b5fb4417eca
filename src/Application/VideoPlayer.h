#pragma once

#include "Application/IEventsListener.h"
#include "platform/mmr.h"

// Plays a start-up video full screen through the multimedia renderer. The
// renderer gives no callback: whether the video still plays, and where it
// is, is read from the renderer context's state and status objects. As a
// listener, a touch release skips the video and minimising pauses it.
class VideoPlayer : public IEventsListener {
public:
    VideoPlayer();
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Attaches the file as the input and starts it; failures are printed.
    void play(const char* path);
    // True while the state object says "state::playing" or the player is
    // paused, and no skip was asked for. Also takes the position from the
    // status object.
    bool isPlaying();
    void stop();
    void pause();
    // Starts again at the last position read.
    void resume();

    void onFullScreen() override;
    void onMinimizedOrInvisible() override;
    void onScreenRotationChanged(int angle) override;
    void onExit() override;
    void onTouchRelease(int id, int x, int y) override;

    int position() const { return m_position; }
    bool isPaused() const { return m_paused; }
    bool skipRequested() const { return m_skipRequested; }
    const char* contextName() const { return m_contextName; }

private:
    static const int kObjectTextSize = 200;

    void report(const char* what);
    // Reads an object's whole text, NUL-terminated; empty when it cannot be read.
    static void readObject(int fd, char* text);

    static int s_contextCounter;

    mmr_connection_t* m_connection = nullptr;
    bool m_inputAttached = false;
    mmr_context_t* m_context = nullptr;
    int m_videoOutput = -1;
    int m_audioOutput = -1;
    int m_stateFile = -1;
    int m_statusFile = -1;
    int m_position = 0;
    bool m_paused = false;
    char m_stateText[kObjectTextSize] = {0};
    char m_statusText[kObjectTextSize] = {0};
    bool m_skipRequested = false;
    char m_contextName[64] = {0};
};
