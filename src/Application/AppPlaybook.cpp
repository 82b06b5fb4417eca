#include "Application/AppPlaybook.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Application/Application.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/Log/CGameLog.h"
#include "Application/WKeyboardInput.h"
#include "Interface/CSprite.h"
#include "Quarn/CCustomResFactory.h"
#include "Quarn/CDefaultEffects.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Quarn/SceneManager/CCustomQuarnFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/core/IDevice.h"
#include "quarn/core/SEvent.h"
#include "quarn/device/createDevice.h"
#include "quarn/video/driver/EDriverType.h"
#include "quarn/video/driver/IVideoDriver.h"

quarn::IDevice* g_device = nullptr;
quarn::scene::CSceneManager* g_sceneManager = nullptr;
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

CCustomResFactory* g_customResFactory = nullptr;

namespace {

// The factory the resource file manager had before the game's went in.
quarn::collada::CResFactory* s_previousResFactory = nullptr;

// Textures of the models the game loads come through the game's factory
// (team colours), into the driver's texture manager, for as long as the
// device lives.
void installResFactory() {
    quarn::collada::CResFileManager* files = quarn::collada::CResFileManager::Inst;
    if (!files)
        return;
    // The device makes the manager without a texture manager; models need
    // their textures, and external lights the scene.
    if (!files->getTextureManager())
        files->setTextureManager(g_device->getVideoDriver()->getTextureManager());
    if (!files->getSceneManager())
        files->setSceneManager(g_sceneManager);
    if (!g_customResFactory)
        g_customResFactory = new CCustomResFactory(g_FileSystem.get());
    s_previousResFactory = files->getResFactory();
    files->setResFactory(g_customResFactory);
}

void removeResFactory() {
    quarn::collada::CResFileManager* files = quarn::collada::CResFileManager::Inst;
    if (files && files->getResFactory() == g_customResFactory)
        files->setResFactory(s_previousResFactory);
    s_previousResFactory = nullptr;
    delete g_customResFactory;
    g_customResFactory = nullptr;
}

void initApplication(int width, int height) {
    // Registered before the device is made, so that its scene manager is
    // the game's; it outlives every device of the process.
    static CCustomQuarnFactory s_factory;
    g_device = quarn::createDevice(quarn::video::EDT_OGLES2, quarn::core::dimension2d<quarn::s32>(width, height), 16,
                                   false, false, false, nullptr, g_FileSystem.get());
    if (!g_device) {
        CGameLog::error("The engine device could not be created; nothing will be drawn");
        return;
    }
    g_sceneManager = g_device->getSceneManager();
    installResFactory();
    g_device->getVideoDriver()->setOption(quarn::video::IVideoDriver::EO_FORCE_MIPMAPS, false);
    CDefaultEffects::Install(g_device->getVideoDriver());
    CSprite::SetClip(0, 0, width, height);
    // The application takes over the device's reference and drops it in Quit.
    Application::GetInstance()->Init(g_device);
    Application::GetInstance()->PostInit();
}

void updateApplication() {
    if (g_device && g_device->run())
        Application::GetInstance()->Update();
}

void suspendApplication() {
    Application::GetInstance()->Suspend();
}

void resumeApplication() {
    // The sound manager would resume its sounds here; none exists yet.
    Application::GetInstance()->Resume();
}

void keyDownApplication(int keySym) {
    Application::GetInstance()->OnKeyDown(keySym);
}

void quitApplication() {
    // The resource file manager goes with the device, in Quit.
    removeResFactory();
    Application::GetInstance()->Quit();
    g_device = nullptr;
    g_sceneManager = nullptr;
}

quarn::EPOINTER_INPUT_EVENT pointerAction(E_TOUCH_KIND kind) {
    if (kind == ETK_BEGAN)
        return quarn::EPIE_PRESSED;
    if (kind == ETK_ENDED)
        return quarn::EPIE_RELEASED;
    return quarn::EPIE_MOVED;
}

} // namespace

AppPlaybook::SApplicationCalls AppPlaybook::applicationCalls() {
    SApplicationCalls calls;
    calls.init = &initApplication;
    calls.suspend = &suspendApplication;
    calls.resume = &resumeApplication;
    calls.quit = &quitApplication;
    calls.update = &updateApplication;
    calls.keyDown = &keyDownApplication;
    return calls;
}

void AppPlaybook::onAppInit(int width, int height) {
    m_width = width;
    m_height = height;
    g_appPaused = false;
    if (m_calls.init)
        m_calls.init(width, height);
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

void AppPlaybook::onKeyDown(int keySym) {
    if (WKeyboardInput::HandlePlatformKey(keySym))
        return;
    if (m_calls.keyDown)
        m_calls.keyDown(keySym);
}

void AppPlaybook::handOnTouch(E_TOUCH_KIND kind, int id, int x, int y) {
    if (g_device) {
        quarn::SEvent event = {};
        event.EventType = quarn::EET_POINTER_INPUT_EVENT;
        event.PointerInput.ID = id;
        event.PointerInput.X = x;
        event.PointerInput.Y = y;
        event.PointerInput.Action = pointerAction(kind);
        g_device->postEventFromUser(event, false);
    }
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
