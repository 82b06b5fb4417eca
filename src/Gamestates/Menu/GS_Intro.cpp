#include "Gamestates/Menu/GS_Intro.h"

#include "Gamestates/Menu/GS_LaterState.h"
#include "Gamestates/Menu/GS_MenuLoading.h"

#include "Application/Application.h"

std::function<bool(const char*)> GS_Intro::s_tryLoadGame;

void GS_Intro::StartGameLoad() {
    Application* app = Application::GetInstance();
    const bool interrupted = !Application::GetSaveFiles(INTERRUPT_FILE).empty();
    if (interrupted && s_tryLoadGame && s_tryLoadGame(INTERRUPT_FILE)) {
        app->ClearStateStack();
        app->PushState(new GS_LaterState("GS_Loading", menu::KIND_LOADING));
        return;
    }
    app->SetInterruptionFlag(true);
    app->ChangeState(new GS_MenuLoading(false), true);
}
