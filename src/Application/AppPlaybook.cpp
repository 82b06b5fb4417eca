#include "Application/AppPlaybook.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Application/Input/TouchScreenBase.h"

bool g_appPaused = false;
// m_gAppPath and m_savPath are defined with the engine's file system, which
// reads them for every disk access.
int SCR_W = 1024;
int SCR_H = 600;

AppPlaybook& AppPlaybook::instance() {
    // Never destroyed: the exit request's tear-down releases what it holds,
    // in the order it needs, and no static destructor runs after it.
    static AppPlaybook* s_instance = new AppPlaybook();
    return *s_instance;
}

void AppPlaybook::onAppInit(int width, int height) {
    m_width = width;
    m_height = height;
    g_appPaused = false;
}

void AppPlaybook::onAppUpdate() {
    if (g_appPaused)
        return;
    if (m_calls.update) {
        m_calls.update();
        return;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void AppPlaybook::onAppPause() {
    if (g_appPaused)
        return;
    g_appPaused = true;
    if (m_calls.suspend)
        m_calls.suspend();
}

void AppPlaybook::onAppResume() {
    if (!g_appPaused)
        return;
    if (m_calls.resume)
        m_calls.resume();
    g_appPaused = false;
}

void AppPlaybook::onAppDestroy() {
    if (m_calls.quit)
        m_calls.quit();
}

void AppPlaybook::onTouchPress(int id, int x, int y) {
    handOnTouch(ETK_BEGAN, id, x, y);
}

void AppPlaybook::onTouchRelease(int id, int x, int y) {
    handOnTouch(ETK_ENDED, id, x, y);
}

void AppPlaybook::onTouchMove(int id, int x, int y) {
    handOnTouch(ETK_MOVED, id, x, y);
}

void AppPlaybook::handOnTouch(E_TOUCH_KIND kind, int id, int x, int y) {
    TouchScreenBase::AddTouchEvent(kind, x, y, id);
}

const char* AppPlaybook::getVideoFileName(const char* name) {
    char directory[512];
    if (!getcwd(directory, sizeof(directory)))
        directory[0] = '\0';
    std::string path = std::string(directory) + "/" + m_gAppPath + "/" + (name ? name : "");
    // A name that does not fit is cut; the renderer then reports it missing.
    size_t length = std::min(path.size(), sizeof(m_videoFileName) - 1);
    std::memcpy(m_videoFileName, path.data(), length);
    m_videoFileName[length] = '\0';
    return m_videoFileName;
}
