#include <cstdio>

#include "Application/Application.h"
#include "Application/InputScript/InputScriptHook.h"
#include "Application/KVGame.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Menu/CMenuServices.h"
#include "Gamestates/Menu/GS_Intro.h"
#include "Gamestates/Online/COnlineProgram.h"
#include "Gamestates/Menu/GS_MainMenu.h"

int main() {
    // The log is plain text on standard output; keep whole lines even when
    // it goes to a pipe and the process is stopped from outside.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // The front end follows the logo.
    Application::GetInstance()->SetServices(&CMenuServices::Instance());
    // An interrupted match resumes when the match accepts its saved state.
    GS_Intro::s_tryLoadGame = [](const char* name) { return GS_Loading::PrepareSavedGame(name) == 0; };
    // Online play: the manager, its settings and the main menu's way in.
    COnlineProgram online;
    // The main menu lists the replays this build plays.
    GS_MainMenu::s_replayVersion = GS_Loading::ReplayVersionOf;
    GS_MainMenu::s_replayLevel = GS_Loading::ReplayLevelOf;
    // Tests drive the program through a script of touches they name in the
    // environment; without one nothing changes.
    InputScriptHook::InstallFromEnvironment();
    return KVGame::instance().start();
}
