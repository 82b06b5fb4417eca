/*
 * Declares the event codes and the calls that request, stop and identify the virtual keyboard's
 * event domain.
 */
#pragma once

#include "platform/bps.h"

#ifdef __cplusplus
extern "C" {
#endif

// Event codes of the virtual-keyboard domain.
#define VIRTUALKEYBOARD_EVENT_VISIBLE 1
#define VIRTUALKEYBOARD_EVENT_HIDDEN 2

int virtualkeyboard_request_events(int flags);
int virtualkeyboard_stop_events(int flags);
int virtualkeyboard_get_domain(void);

#ifdef __cplusplus
}
#endif
