#pragma once

// Platform-services event queue: one queue per process, filled by the
// services whose events were requested (screen, navigator, virtual keyboard,
// locale) and emptied on the main thread.

#ifdef __cplusplus
extern "C" {
#endif

#define BPS_SUCCESS 0
#define BPS_FAILURE (-1)

typedef struct bps_event_t bps_event_t;

// Starts the library; calls nest, each needs its bps_shutdown.
int bps_initialize(void);
// Drops every request and queued event when the last user shuts down.
void bps_shutdown(void);

// Takes the next event. timeout_ms 0 returns at once, -1 waits; *event is
// null when none came. The event stays valid until it is destroyed or the
// next call.
int bps_get_event(bps_event_t** event, int timeout_ms);
int bps_event_get_domain(bps_event_t* event);
unsigned int bps_event_get_code(bps_event_t* event);
void bps_event_destroy(bps_event_t* event);

// Frees strings the services hand out (locale_get).
void bps_free(void* pointer);

#ifdef __cplusplus
}
#endif
