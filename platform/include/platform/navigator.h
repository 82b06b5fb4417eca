#pragma once

#include "platform/bps.h"

#ifdef __cplusplus
extern "C" {
#endif

// Event codes of the navigator domain.
#define NAVIGATOR_EXIT 2
#define NAVIGATOR_WINDOW_STATE 3

// Window states carried by NAVIGATOR_WINDOW_STATE.
typedef enum {
    NAVIGATOR_WINDOW_FULLSCREEN = 0,
    NAVIGATOR_WINDOW_THUMBNAIL = 1,
    NAVIGATOR_WINDOW_INVISIBLE = 2
} navigator_window_state_t;

int navigator_request_events(int flags);
int navigator_stop_events(int flags);
int navigator_get_domain(void);
navigator_window_state_t navigator_event_get_window_state(bps_event_t* event);

// Opens a web address in the user's browser. Only http and https addresses
// are accepted; the browser is started directly, never through a shell.
// On failure *err (when given) receives a text to release with bps_free.
int navigator_invoke(const char* uri, char** err);

#ifdef __cplusplus
}
#endif
