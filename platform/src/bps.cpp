/*
 * Keeps the platform's single event queue and offers it to the program through the C event calls.
 * Window input, termination signals and the inject functions all end in pushEvent; bps_get_event
 * reads through takeOnce, which pops the oldest event whose domain has been requested. A domain
 * therefore has to be requested before its events are read, or they are thrown away at that point.
 * The shared state sits in one SQueue behind a mutex that is not recursive, so a function that
 * locks it must not be called with the lock held.
 */
#include "platform/bps.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "PlatformInternal.h"
#include "platform/keycodes.h"
#include "platform/locale.h"
#include "platform/navigator.h"
#include "platform/virtualkeyboard.h"

namespace kvplatform {
namespace detail {
namespace {

// The flags in requested are indexed by domain number; slot 0 stays unused, because
// setDomainRequested refuses numbers below 1. users counts bps_initialize calls not yet matched by
// bps_shutdown.
struct SQueue {
    std::mutex mutex;
    std::deque<bps_event_t> events;
    bool requested[ED_NETSTATUS + 1] = {};
    int users = 0;
    std::function<void()> pollHook;
    // The event handed out last; valid until destroyed or the next take.
    std::unique_ptr<bps_event_t> current;
};

// Built on first use, so a push from another file's static initialiser still finds a constructed
// queue.
SQueue& queue() {
    static SQueue s_queue;
    return s_queue;
}

// SIGTERM and SIGINT are the desktop's way of asking a program to close: they
// become the navigator's exit request, so the program leaves through its own
// exit path. A second signal ends the process at once, as it would have.
// The game lets the start-up videos swallow an exit request (on the tablet
// the platform ends the process anyway), so the request of a signal is
// repeated, a few times a second, until the event library shuts down.
std::atomic<int> s_terminationSignals(0);
// Holds a meaningful time only while s_signalExitQueued is true.
std::chrono::steady_clock::time_point s_lastSignalExit;
bool s_signalExitQueued = false;
const std::chrono::milliseconds kSignalExitRepeat(100);
struct sigaction s_previousTerm;
struct sigaction s_previousInt;

// Both signals share the counter, so SIGINT after SIGTERM also counts as the second. The signal is
// blocked while its handler runs; the raised one takes effect with the default action once the
// handler returns.
void onTerminationSignal(int signal) {
    if (s_terminationSignals.fetch_add(1) > 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

// The count is cleared before the handlers go in, so a signal that arrives right after
// installation is not lost.
void watchTerminationSignals() {
    s_terminationSignals = 0;
    s_signalExitQueued = false;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A restart without a shutdown (tests) must not save our own handler.
    struct sigaction previous;
    sigaction(SIGTERM, &action, &previous);
    if (previous.sa_handler != onTerminationSignal)
        s_previousTerm = previous;
    sigaction(SIGINT, &action, &previous);
    if (previous.sa_handler != onTerminationSignal)
        s_previousInt = previous;
}

// Needs an earlier watchTerminationSignals, which fills both saved actions.
void restoreTerminationSignals() {
    sigaction(SIGTERM, &s_previousTerm, nullptr);
    sigaction(SIGINT, &s_previousInt, nullptr);
}

// Queued from the reading side: the handler itself only counts.
void queueExitForSignal() {
    // The count is not lowered after an exit is queued; that is what makes the request repeat
    // until the next start resets it.
    if (s_terminationSignals.load() == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // With reads at 0, 60 and 120 ms after the signal, exits are queued at 0 and 120.
    if (s_signalExitQueued && now - s_lastSignalExit < kSignalExitRepeat)
        return;
    s_signalExitQueued = true;
    s_lastSignalExit = now;
    bps_event_t event;
    event.domain = ED_NAVIGATOR;
    event.code = NAVIGATOR_EXIT;
    pushEvent(event);
}

// Pops the next event of a requested domain, dropping the others.
bool popRequested(bps_event_t& out) {
    // Filtering happens here and not in pushEvent: an event queued before its domain was requested
    // is still delivered if the request comes before this read.
    SQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    while (!q.events.empty()) {
        bps_event_t event = q.events.front();
        q.events.pop_front();
        // The range test must come first, as the domain is used as an array index.
        if (event.domain > 0 && event.domain <= ED_NETSTATUS && q.requested[event.domain]) {
            out = event;
            return true;
        }
    }
    return false;
}

// One attempt without waiting. Signals and window events are queued first so that this same
// attempt can return them; the hook runs only when nothing was found, and gets one more pop for
// what it pushed.
bool takeOnce(bps_event_t& out) {
    queueExitForSignal();
    x11PumpEvents();
    if (popRequested(out))
        return true;
    std::function<void()> hook;
    {
        // The hook is copied under the lock but called without it, because a hook that pushes an
        // event locks the same mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(queue().mutex);
        hook = queue().pollHook;
    }
    if (hook) {
        hook();
        return popRequested(out);
    }
    return false;
}

} // namespace

void pushEvent(const bps_event_t& event) {
    std::lock_guard<std::mutex> lock(queue().mutex);
    queue().events.push_back(event);
}

// Queues a press and then a release of the same key. The two pushes lock separately, so an event
// from another thread may land between them.
void pushKeyStroke(int keySym) {
    bps_event_t event;
    event.domain = ED_SCREEN;
    event.screen.type = SCREEN_EVENT_KEYBOARD;
    event.screen.keySym = keySym;
    event.screen.keyFlags = KEY_DOWN;
    pushEvent(event);
    event.screen.keyFlags = 0;
    pushEvent(event);
}

// Numbers outside 1 to ED_NETSTATUS are ignored. Withdrawing a request leaves queued events in
// place; the next read drops them.
void setDomainRequested(int domain, bool requested) {
    if (domain <= 0 || domain > ED_NETSTATUS)
        return;
    std::lock_guard<std::mutex> lock(queue().mutex);
    queue().requested[domain] = requested;
}

// Also ends the life of the event handed out last. The signal handlers stay installed; with users
// at 0 the next bps_initialize counts as the first again.
void clearEventQueue() {
    SQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.events.clear();
    for (bool& requested : q.requested)
        requested = false;
    q.pollHook = nullptr;
    q.current.reset();
    q.users = 0;
}

// Takes no platform lock, so it may be called while one is held. The newline is added here.
void logError(const char* format, ...) {
    std::fputs("platform: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

} // namespace detail

void injectTouch(int screenEventType, int id, int x, int y) {
    bps_event_t event;
    event.domain = detail::ED_SCREEN;
    event.screen.type = screenEventType;
    event.screen.touchId = id;
    event.screen.position[0] = x;
    event.screen.position[1] = y;
    detail::pushEvent(event);
}

void injectKey(int keySym) {
    detail::pushKeyStroke(keySym);
}

void injectText(const std::string& utf8) {
    // One stroke per character; bytes that start no character are skipped.
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The leading bits give the length: 0xC3 shifted right by 5 is 6, so two bytes; a
        // continuation byte such as 0x80 matches no pattern and gives 0.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A lead byte followed by fewer continuation bytes than it announces
        // starts no character.
        size_t whole = length != 0 && i + length <= utf8.size() ? 1 : 0;
        while (whole != 0 && whole < length && (static_cast<unsigned char>(utf8[i + whole]) & 0xC0) == 0x80)
            ++whole;
        if (length == 0 || whole != length) {
            // Only the lead byte is skipped, so the byte that broke the sequence is tried by
            // itself: 0xC3 followed by "a" still sends the "a".
            ++i;
            continue;
        }
        // The mask strips the length bits, then each further byte adds six. For 0xC3 0xA9 the mask
        // is 0x1F, leaving 3, and 3 * 64 + 0x29 gives 0xE9.
        int codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        detail::pushKeyStroke(codePoint);
        i += length;
    }
}

void injectWindowState(int navigatorWindowState) {
    bps_event_t event;
    event.domain = detail::ED_NAVIGATOR;
    event.code = NAVIGATOR_WINDOW_STATE;
    event.windowState = navigatorWindowState;
    detail::pushEvent(event);
}

void injectExit() {
    bps_event_t event;
    event.domain = detail::ED_NAVIGATOR;
    event.code = NAVIGATOR_EXIT;
    detail::pushEvent(event);
}

void injectKeyboard(bool visible) {
    bps_event_t event;
    event.domain = detail::ED_VIRTUALKEYBOARD;
    event.code = visible ? VIRTUALKEYBOARD_EVENT_VISIBLE : VIRTUALKEYBOARD_EVENT_HIDDEN;
    detail::pushEvent(event);
}

// An empty function removes the hook.
void setEventPollHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(detail::queue().mutex);
    detail::queue().pollHook = std::move(hook);
}

// Counts events of domains nobody requested too, but not the one already handed out.
int pendingEventCount() {
    std::lock_guard<std::mutex> lock(detail::queue().mutex);
    return static_cast<int>(detail::queue().events.size());
}

// Unlike bps_shutdown, this drops the poll hook as well.
void resetForTest() {
    detail::clearEventQueue();
    detail::resetPps();
    detail::resetRenderer();
    detail::resetBrowser();
    detail::resetPacing();
    detail::resetWindowSystem();
    detail::resetAudio();
}

} // namespace kvplatform

using kvplatform::detail::queue;

extern "C" {

// Calls nest; only the first installs the signal handlers.
int bps_initialize(void) {
    std::lock_guard<std::mutex> lock(queue().mutex);
    if (++queue().users == 1)
        kvplatform::detail::watchTerminationSignals();
    return BPS_SUCCESS;
}

// Only the call that takes users from 1 to 0 tears down, and surplus calls do nothing. Domain
// requests are lost, so they must be made again after a restart. The lock is released before
// clearEventQueue, which takes it itself.
void bps_shutdown(void) {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(queue().mutex);
        if (queue().users > 0)
            last = --queue().users == 0;
    }
    if (last) {
        kvplatform::detail::restoreTerminationSignals();
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(queue().mutex);
            hook = std::move(queue().pollHook); // keep a test's hook across restarts
        }
        kvplatform::detail::clearEventQueue();
        std::lock_guard<std::mutex> lock(queue().mutex);
        queue().pollHook = std::move(hook);
    }
}

// A timeout is a success with a null event. Zero tries once, a positive timeout tries until the
// deadline, and a negative one waits without limit.
int bps_get_event(bps_event_t** event, int timeout_ms) {
    if (!event)
        return BPS_FAILURE;
    *event = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    bps_event_t taken;
    for (;;) {
        if (kvplatform::detail::takeOnce(taken))
            break;
        if (timeout_ms == 0 || (timeout_ms > 0 && std::chrono::steady_clock::now() >= deadline))
            return BPS_SUCCESS;
        // Nothing wakes a waiting reader, so the sources are polled. A timeout of 12 ms tries at
        // about 0, 5, 10 and 15 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(queue().mutex);
    // Replacing current frees the event returned before, so a caller must be done with it by now.
    queue().current.reset(new bps_event_t(taken));
    *event = queue().current.get();
    return BPS_SUCCESS;
}

int bps_event_get_domain(bps_event_t* event) {
    return event ? event->domain : -1;
}

unsigned int bps_event_get_code(bps_event_t* event) {
    return event ? event->code : 0;
}

// The queue owns the event. Null or a pointer that is no longer the current one is ignored.
void bps_event_destroy(bps_event_t* event) {
    std::lock_guard<std::mutex> lock(queue().mutex);
    if (event && event == queue().current.get())
        queue().current.reset();
}

// Fits memory from malloc, such as the strings of locale_get.
void bps_free(void* pointer) {
    std::free(pointer);
}

} // extern "C"
