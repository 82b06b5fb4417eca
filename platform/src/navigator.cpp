/*
 * Opens web addresses in the desktop's browser and switches the navigator event domain on and off.
 * navigator_invoke checks the address, then runs the launcher set through setBrowserLauncher or,
 * when none is set, launchBrowser with xdg-open. The launcher is shared state, read and replaced
 * under s_browserMutex.
 */
#include "platform/navigator.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlatformInternal.h"

extern char** environ;

namespace kvplatform {
namespace detail {
namespace {

std::mutex s_browserMutex;
std::function<int(const std::vector<std::string>&)> s_launcher;

// Allocated with malloc, so that a C caller can release the message with free. Returns null when
// memory runs out.
char* copyText(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// http and https addresses only, and nothing a browser could read as a
// further argument or a second address.
bool isWebAddress(const char* uri) {
    if (std::strncmp(uri, "http://", 7) != 0 && std::strncmp(uri, "https://", 8) != 0)
        return false;
    for (const char* c = uri; *c; ++c) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and get
        // refused with the control characters.
        unsigned char ch = static_cast<unsigned char>(*c);
        if (ch <= 0x20 || ch == 0x7f)
            return false;
    }
    return true;
}

int launchBrowser(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn call.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks the program up in PATH and returns the error number itself instead of
    // setting errno. No shell is involved, so the address stays one argument.
    int result = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (result != 0)
        return -1;
    // xdg-open may stay until the browser closes: the main loop must not wait
    // for it, yet the child must be reaped so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

} // namespace

void resetBrowser() {
    std::lock_guard<std::mutex> lock(s_browserMutex);
    s_launcher = nullptr;
}

} // namespace detail

void setBrowserLauncher(std::function<int(const std::vector<std::string>& argv)> launcher) {
    std::lock_guard<std::mutex> lock(detail::s_browserMutex);
    detail::s_launcher = std::move(launcher);
}

} // namespace kvplatform

using namespace kvplatform::detail;

extern "C" {

int navigator_request_events(int) {
    setDomainRequested(ED_NAVIGATOR, true);
    return BPS_SUCCESS;
}

int navigator_stop_events(int) {
    setDomainRequested(ED_NAVIGATOR, false);
    return BPS_SUCCESS;
}

int navigator_get_domain(void) {
    return ED_NAVIGATOR;
}

// A null event or one of another domain reads as full-screen, the same value a mapped window
// reports.
navigator_window_state_t navigator_event_get_window_state(bps_event_t* event) {
    if (!event || event->domain != ED_NAVIGATOR)
        return NAVIGATOR_WINDOW_FULLSCREEN;
    return static_cast<navigator_window_state_t>(event->windowState);
}

int navigator_invoke(const char* uri, char** err) {
    if (err)
        *err = nullptr;
    if (!uri || !isWebAddress(uri)) {
        if (err)
            *err = copyText("only http and https addresses can be opened");
        return BPS_FAILURE;
    }
    std::vector<std::string> argv = {"xdg-open", uri};
    std::function<int(const std::vector<std::string>&)> launcher;
    {
        std::lock_guard<std::mutex> lock(s_browserMutex);
        // Copied so that it runs without the lock: the mutex is not recursive, and a launcher that
        // calls setBrowserLauncher would deadlock.
        launcher = s_launcher;
    }
    int result = launcher ? launcher(argv) : launchBrowser(argv);
    if (result != 0) {
        if (err)
            *err = copyText("the browser could not be started");
        return BPS_FAILURE;
    }
    return BPS_SUCCESS;
}

} // extern "C"
