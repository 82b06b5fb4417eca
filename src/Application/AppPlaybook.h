#pragma once

#include "Application/Input/ETouchKind.h"

#include "quarn/io/dataRoots.h"

// Process-wide values of the platform glue.
extern bool g_appPaused;      // suspended and not yet resumed
extern int SCR_W;             // 1024
extern int SCR_H;             // 600

// The bridge from the platform's life-cycle calls and touches to the game.
// One process-wide instance, main thread only.
class AppPlaybook {
public:
    // What the application does on the life-cycle calls. The application
    // fills these in when it starts; a missing one is skipped.
    struct SApplicationCalls {
        void (*suspend)() = nullptr;
        void (*resume)() = nullptr;
        void (*quit)() = nullptr;
        // One frame of the game; when missing, the frame is only cleared to
        // opaque black.
        void (*update)() = nullptr;
    };

    static AppPlaybook& instance();

    void setApplicationCalls(const SApplicationCalls& calls) { m_calls = calls; }

    void onAppInit(int width, int height);
    // One frame, unless paused.
    void onAppUpdate();
    // Suspends once; a second pause without a resume does nothing.
    void onAppPause();
    // Resumes once after a pause; without a pause it does nothing.
    void onAppResume();
    void onAppDestroy();

    void onTouchPress(int id, int x, int y);
    void onTouchRelease(int id, int x, int y);
    void onTouchMove(int id, int x, int y);

    // "<working directory>/app/native/data//<name>", in a buffer of this
    // object that the next call overwrites.
    const char* getVideoFileName(const char* name);

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    AppPlaybook() = default;
    AppPlaybook(const AppPlaybook&) = delete;
    AppPlaybook& operator=(const AppPlaybook&) = delete;

    // The one place where a touch leaves the platform glue.
    void handOnTouch(E_TOUCH_KIND kind, int id, int x, int y);

    SApplicationCalls m_calls;
    int m_width = 0;
    int m_height = 0;
    char m_videoFileName[1024] = {0};
};
