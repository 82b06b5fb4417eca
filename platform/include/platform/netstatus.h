#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// True in *is_available when an interface other than loopback is up and has
// an address.
int netstatus_get_availability(bool* is_available);

#ifdef __cplusplus
}
#endif
