/*
 * Sets up both online components with the same observer, user id and game id, and advances them
 * together in Update.
 */
#include "Gamestates/Online/COnline.h"

COnline::COnline(const char* userId, unsigned long gameId) {
    // The casts give the braced list one element type.
    for (KestrelWebComponent* component : {static_cast<KestrelWebComponent*>(&m_leaderBoard),
                                           static_cast<KestrelWebComponent*>(&m_message)}) {
        component->RegisterObserver(this);
        component->SetUID(userId);
        component->SetQTI(gameId);
    }
}

void COnline::Update() {
    m_leaderBoard.Update();
    m_message.Update();
}
