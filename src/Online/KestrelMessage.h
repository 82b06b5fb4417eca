#pragma once
// User-to-user messages at the online service. The game sends one kind,
// type 8, the invitation to play (function 77), to a user by number ("un")
// or by name ("n"); an invitation goes with an empty title and body.
#include "Online/KestrelWebComponent.h"

class KestrelMessage : public KestrelWebComponent {
public:
    static constexpr int TYPE_INVITATION = 8;

    // Built after the server configuration is loaded.
    KestrelMessage();

    // 1 when sent. Refused with -100 (nothing sent): a null recipient;
    // for other types than 8 a null title, a null or empty body or type 1;
    // any text holding '|'.
    int SendOnlineMessage(const char* recipient, int type, const char* title, const char* body, bool byNumber);
};
