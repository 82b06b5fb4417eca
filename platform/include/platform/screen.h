#pragma once

// Windowing service: one application window with its properties, and the
// touch and keyboard events of that window. On Linux the window is an X11 window when
// DISPLAY is set, else an off-screen surface of the same size (see
// platform/eglwindow.h for the EGL side).

#include "platform/bps.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _screen_context* screen_context_t;
typedef struct _screen_window* screen_window_t;
typedef struct _screen_event* screen_event_t;

#define SCREEN_APPLICATION_CONTEXT 0

// Window and event properties.
#define SCREEN_PROPERTY_ALPHA_MODE 1
#define SCREEN_PROPERTY_FORMAT 14
#define SCREEN_PROPERTY_ROTATION 38
#define SCREEN_PROPERTY_SIZE 40
#define SCREEN_PROPERTY_SOURCE_POSITION 41
#define SCREEN_PROPERTY_SWAP_INTERVAL 45
#define SCREEN_PROPERTY_TYPE 47
#define SCREEN_PROPERTY_USAGE 48
#define SCREEN_PROPERTY_ZORDER 54
#define SCREEN_PROPERTY_TOUCH_ID 73
// Keyboard events: the KEY_ flags and the key's symbol (platform/keycodes.h).
#define SCREEN_PROPERTY_KEY_FLAGS 80
#define SCREEN_PROPERTY_KEY_SYM 81

// Pixel formats.
#define SCREEN_FORMAT_BYTE 1
#define SCREEN_FORMAT_RGBA4444 2
#define SCREEN_FORMAT_RGBA5551 4
#define SCREEN_FORMAT_RGB565 6
#define SCREEN_FORMAT_RGB888 7
#define SCREEN_FORMAT_RGBA8888 8

// Usage bits.
#define SCREEN_USAGE_NATIVE 0x8
#define SCREEN_USAGE_OPENGL_ES2 0x20
#define SCREEN_USAGE_ROTATION 0x200

// Event types (SCREEN_PROPERTY_TYPE of an event).
#define SCREEN_EVENT_NONE 0
#define SCREEN_EVENT_MTOUCH_TOUCH 100
#define SCREEN_EVENT_MTOUCH_MOVE 101
#define SCREEN_EVENT_MTOUCH_RELEASE 102
// A key of a keyboard went down (KEY_DOWN set) or came up.
#define SCREEN_EVENT_KEYBOARD 6

// All calls return 0 on success and -1 on failure.
int screen_create_context(screen_context_t* context, int type);
int screen_destroy_context(screen_context_t context);

int screen_create_window(screen_window_t* window, screen_context_t context);
int screen_create_window_group(screen_window_t window, const char* name);
// SCREEN_PROPERTY_SIZE takes two ints, every other property one. The size is
// fixed once the buffers exist.
int screen_set_window_property_iv(screen_window_t window, int property, const int* values);
int screen_get_window_property_iv(screen_window_t window, int property, int* values);
// Makes the window real (maps the X11 window when there is a display).
int screen_create_window_buffers(screen_window_t window, int count);
int screen_destroy_window(screen_window_t window);

int screen_create_event(screen_event_t* event);
int screen_destroy_event(screen_event_t event);
// SCREEN_PROPERTY_SOURCE_POSITION gives two ints (x, y).
int screen_get_event_property_iv(screen_event_t event, int property, int* values);

// Event-queue side of the service.
int screen_request_events(screen_context_t context);
int screen_stop_events(screen_context_t context);
int screen_get_domain(void);
screen_event_t screen_event_get_event(bps_event_t* event);

#ifdef __cplusplus
}
#endif
