/*
 * Switches delivery of virtual keyboard events on and off through the shared domain flag and
 * reports the domain's number; the flags argument is ignored.
 */
#include "platform/virtualkeyboard.h"

#include "PlatformInternal.h"

using namespace kvplatform::detail;

extern "C" {

int virtualkeyboard_request_events(int) {
    setDomainRequested(ED_VIRTUALKEYBOARD, true);
    return BPS_SUCCESS;
}

int virtualkeyboard_stop_events(int) {
    setDomainRequested(ED_VIRTUALKEYBOARD, false);
    return BPS_SUCCESS;
}

int virtualkeyboard_get_domain(void) {
    return ED_VIRTUALKEYBOARD;
}

} // extern "C"
