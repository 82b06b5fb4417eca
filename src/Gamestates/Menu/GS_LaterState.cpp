/*
 * Logs the screen's name on creation, then pops itself, but only while it is the current state, so
 * no other is removed.
 */
#include "Gamestates/Menu/GS_LaterState.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"

int GS_LaterState::Create() {
    gxGameState::Create();
    CGameLog::log("%s is not part of this build: back to the screen below", m_name.c_str());
    return 0;
}

void GS_LaterState::Update() {
    Application* app = Application::GetInstance();
    if (app->CurrentState() == this)
        app->PopState();
}
