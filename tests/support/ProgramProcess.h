#pragma once

// Helpers of the tests that start the program (and a virtual X server) as
// child processes. Include it last: Xlib defines macros (None, Bool,
// Status) that clash with GoogleTest.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kvtest {

// Waits up to the given time for the child to end; true with its status
// when it did.
inline bool waitForExit(pid_t pid, int& status, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Asks the child to end, and kills it when it has not within five seconds.
inline void stop(pid_t pid) {
    int status = 0;
    kill(pid, SIGTERM);
    if (!waitForExit(pid, status, 5000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// The top-level window of the display with this title, or 0.
inline Window findWindow(Display* display, const char* title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace kvtest
