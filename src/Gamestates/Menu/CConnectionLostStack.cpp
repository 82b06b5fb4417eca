/*
 * Turns a lost match connection into a new state on the application's stack.
 */
#include "Gamestates/Menu/CConnectionLostStack.h"

#include "Gamestates/Menu/GS_ConnectionLost.h"

#include "Application/Application.h"

void CConnectionLostStack::PushConnectionLost(int reason) {
    Application::GetInstance()->PushState(new GS_ConnectionLost(reason));
}
