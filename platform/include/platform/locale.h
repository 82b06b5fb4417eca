#pragma once

#include "platform/bps.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOCALE_INFO 1

int locale_request_events(int flags);
int locale_stop_events(int flags);
int locale_get_domain(void);
// The user's language and country from LANG ("fr_CA.UTF-8" gives "fr" and
// "CA"; unset or "C" gives "en" and "US"). Release both with bps_free.
int locale_get(char** language, char** country);

#ifdef __cplusplus
}
#endif
