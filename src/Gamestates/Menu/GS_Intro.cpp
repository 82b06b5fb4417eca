/*
 * Chooses the first real state of the program: the loading of an interrupted match or that of the
 * menus.
 */
#include "Gamestates/Menu/GS_Intro.h"

#include "Gamestates/Menu/GS_MenuLoading.h"
#include "Gamestates/Game/GS_Loading.h"

#include "Application/Application.h"

std::function<bool(const char*)> GS_Intro::s_tryLoadGame;

void GS_Intro::StartGameLoad() {
    Application* app = Application::GetInstance();
    const bool interrupted = !Application::GetSaveFiles(INTERRUPT_FILE).empty();
    // The file must exist, the check be installed and the check pass; testing s_tryLoadGame first
    // avoids calling an empty function, which would throw.
    if (interrupted && s_tryLoadGame && s_tryLoadGame(INTERRUPT_FILE)) {
        GS_Loading* loading = new GS_Loading();
        loading->SetLoadKind(GS_Loading::LOAD_INTERRUPTION, -1);
        GS_Loading::Start(loading);
        return;
    }
    app->SetInterruptionFlag(true);
    app->ChangeState(new GS_MenuLoading(false), true);
}
