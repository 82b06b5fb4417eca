// The real program in a real X11 window on a private virtual X server:
// it opens its 1024 x 600 window, takes a click, and ends with status 0
// when the window is closed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDataDir.h"

// Last: it brings Xlib, whose macros (None, Bool, Status) clash with GoogleTest.
#include "support/ProgramProcess.h"

extern char** environ;

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::findWindow;
using kvtest::stop;
using kvtest::waitForExit;

class ProgramTest : public kvtest::TempDataDirTest {};

TEST_F(ProgramTest, OpensItsWindowAndEndsWithStatusZeroWhenItIsClosed) {
    // A private server; it writes its display number to the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string fdText = std::to_string(fds[1]);
    const char* serverArgs[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x600x24", "-nolisten",
                                "tcp", nullptr};
    pid_t server = 0;
    if (posix_spawnp(&server, "Xvfb", nullptr, nullptr, const_cast<char**>(serverArgs), environ) != 0) {
        close(fds[0]);
        close(fds[1]);
        GTEST_SKIP() << "Xvfb is not installed";
    }
    close(fds[1]);
    char number[32] = {0};
    ssize_t length = 0;
    for (int tries = 0; tries < 100 && length <= 0; ++tries)
        length = read(fds[0], number, sizeof(number) - 1);
    close(fds[0]);
    ASSERT_GT(length, 0) << "Xvfb gave no display number";
    std::string displayName = ":" + std::string(number, std::strcspn(number, "\n"));

    std::string displayVariable = "DISPLAY=" + displayName;
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(displayVariable.c_str()));
    environment.push_back(nullptr);
    const char* gameArgs[] = {KVGAME_PROGRAM, nullptr};
    pid_t game = 0;
    ASSERT_EQ(posix_spawn(&game, KVGAME_PROGRAM, nullptr, nullptr, const_cast<char**>(gameArgs),
                          environment.data()),
              0);

    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);
    // The window goes away while close requests may still be on their way.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window window = 0;
    XWindowAttributes attributes = {};
    for (int tries = 0; tries < 300; ++tries) {
        window = findWindow(display, "KVGame");
        if (window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!window) {
        stop(game);
        stop(server);
        FAIL() << "the program opened no window";
    }
    EXPECT_EQ(attributes.width, 1024);
    EXPECT_EQ(attributes.height, 600);

    // A click (a touch of finger 0), then the window manager's close request.
    XEvent click = {};
    click.xbutton.type = ButtonPress;
    click.xbutton.window = window;
    click.xbutton.button = Button1;
    click.xbutton.x = 100;
    click.xbutton.y = 50;
    XSendEvent(display, window, False, ButtonPressMask, &click);
    click.xbutton.type = ButtonRelease;
    XSendEvent(display, window, False, ButtonReleaseMask, &click);
    XEvent closeRequest = {};
    closeRequest.xclient.type = ClientMessage;
    closeRequest.xclient.window = window;
    closeRequest.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    closeRequest.xclient.format = 32;
    closeRequest.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // Events that come while the start-up videos play are not the game's, so
    // the request is repeated, as a user would, until the program ends.
    int status = 0;
    bool ended = false;
    for (int tries = 0; tries < 100 && !ended; ++tries) {
        XSendEvent(display, window, False, NoEventMask, &closeRequest);
        XSync(display, False);
        ended = waitForExit(game, status, 200);
    }
    if (!ended)
        stop(game);
    XCloseDisplay(display);
    stop(server);
    ASSERT_TRUE(ended) << "the program did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// SIGTERM, as a desktop sends it, is the exit request: the loop ends and the
// program returns 0 instead of dying by the signal. Headless, no X server.
TEST_F(ProgramTest, EndsWithStatusZeroOnSigterm) {
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* gameArgs[] = {KVGAME_PROGRAM, nullptr};
    pid_t game = 0;
    ASSERT_EQ(posix_spawn(&game, KVGAME_PROGRAM, &actions, nullptr, const_cast<char**>(gameArgs),
                          environment.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);

    // The second start-up video is tried once the platform events are set up.
    bool started = false;
    for (int tries = 0; tries < 500 && !started; ++tries) {
        const std::vector<unsigned char> out = kvtest::readFile("out.txt");
        started = std::string(out.begin(), out.end()).find("VIDEO.m4v") != std::string::npos;
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = 0;
    if (!started) {
        stop(game);
        FAIL() << "the program did not start";
    }
    kill(game, SIGTERM);
    const bool ended = waitForExit(game, status, 10000);
    if (!ended)
        stop(game);
    ASSERT_TRUE(ended) << "the program did not end after SIGTERM";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

#endif
