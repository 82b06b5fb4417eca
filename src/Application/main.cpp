#include <cstdio>

#include "Application/Application.h"
#include "Application/KVGame.h"
#include "Gamestates/Menu/CMenuServices.h"

int main() {
    // The log is plain text on standard output; keep whole lines even when
    // it goes to a pipe and the process is stopped from outside.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // The front end follows the logo.
    Application::GetInstance()->SetServices(&CMenuServices::Instance());
    return KVGame::instance().start();
}
