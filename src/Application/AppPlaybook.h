#pragma once

#include "Application/Input/ETouchKind.h"

#include "quarn/io/dataRoots.h"

class CCustomResFactory;

namespace quarn {
class IDevice;
namespace scene {
class CSceneManager;
} // namespace scene
} // namespace quarn

// Process-wide values of the platform glue.
extern quarn::IDevice* g_device;                  // made by onAppInit, gone after onAppDestroy
extern quarn::scene::CSceneManager* g_sceneManager; // the device's
// The game's texture factory in the device's resource file manager, made
// with the device and gone before it.
extern CCustomResFactory* g_customResFactory;
extern bool g_appPaused;      // suspended and not yet resumed
extern int SCR_W;             // 1024
extern int SCR_H;             // 600

// The bridge from the platform's life-cycle calls and touches to the game.
// One process-wide instance, main thread only.
class AppPlaybook {
public:
    // What the application does on the life-cycle calls; a missing one is
    // skipped. The program runs applicationCalls(); tests put their own.
    struct SApplicationCalls {
        void (*init)(int width, int height) = nullptr;
        void (*suspend)() = nullptr;
        void (*resume)() = nullptr;
        void (*quit)() = nullptr;
        // One frame of the game; when missing, the frame is only cleared to
        // opaque black.
        void (*update)() = nullptr;
        // A key that no text field took.
        void (*keyDown)(int keySym) = nullptr;
    };

    static AppPlaybook& instance();

    void setApplicationCalls(const SApplicationCalls& calls) { m_calls = calls; }
    // The game's: init creates the engine device with the OpenGL ES 2 driver
    // on the current context and starts the Application; each frame runs
    // the device and Application::Update; quit is Application::Quit.
    static SApplicationCalls applicationCalls();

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
    // A key of the platform's keyboard: typed into the text field the
    // on-screen keyboard is bound to while it is shown, otherwise handed to
    // the application (its key flags).
    void onKeyDown(int keySym);

    // "<working directory>/app/native/data//<name>", in a buffer of this
    // object that the next call overwrites.
    const char* getVideoFileName(const char* name);

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    AppPlaybook() : m_calls(applicationCalls()) {}
    AppPlaybook(const AppPlaybook&) = delete;
    AppPlaybook& operator=(const AppPlaybook&) = delete;

    // The one place where a touch leaves the platform glue.
    void handOnTouch(E_TOUCH_KIND kind, int id, int x, int y);

    SApplicationCalls m_calls;
    int m_width = 0;
    int m_height = 0;
    char m_videoFileName[1024] = {0};
};
