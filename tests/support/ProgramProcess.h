#pragma once

// Helpers of the tests that start the program (and a virtual X server) as
// child processes. Include it last: Xlib defines macros (None, Bool,
// Status) that clash with GoogleTest.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace kvtest {

// A window's pixels as 0xRRGGBB, row by row; empty when unreadable.
inline std::vector<unsigned long> windowPixels(Display* display, Window window, int width, int height) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// Writes a screenshot as a binary PPM named name.ppm into the folder that
// KV_SCREENSHOT_DIR names; nothing without it or for pixels of another size.
inline void keepScreenshot(const std::vector<unsigned long>& pixels, const char* name, int width = 1024,
                           int height = 600) {
    const char* folder = std::getenv("KV_SCREENSHOT_DIR");
    if (!folder || pixels.size() != size_t(width) * size_t(height))
        return;
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (unsigned long p : pixels) {
        const char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
        out.write(rgb, 3);
    }
}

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

// The program in a window of a private virtual X server (1024 x 600), its
// standard output and error in a log file of its working directory (the
// test's, or a folder below it), and the touches a finger makes on the
// window. Stops both at destruction.
class CProgramUnderXvfb {
public:
    enum E_START { STARTED, NO_XVFB, FAILED };

    ~CProgramUnderXvfb() { Finish(); }

    // The program's working directory, relative to the test's; set before Start.
    void SetFolder(const std::string& folder) { m_folder = folder; }

    // Starts the server and the program and waits for the program's window;
    // why holds the reason of a failure.
    E_START Start(const char* program, std::string& why) {
        int fds[2];
        if (pipe(fds) != 0) {
            why = "no pipe";
            return FAILED;
        }
        const std::string fdText = std::to_string(fds[1]);
        const char* serverArgs[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x600x24", "-nolisten",
                                    "tcp", nullptr};
        if (posix_spawnp(&m_server, "Xvfb", nullptr, nullptr, const_cast<char**>(serverArgs), environ) != 0) {
            m_server = 0;
            close(fds[0]);
            close(fds[1]);
            return NO_XVFB;
        }
        close(fds[1]);
        char number[32] = {0};
        ssize_t length = 0;
        for (int tries = 0; tries < 100 && length <= 0; ++tries)
            length = read(fds[0], number, sizeof(number) - 1);
        close(fds[0]);
        if (length <= 0) {
            why = "Xvfb gave no display number";
            return FAILED;
        }
        const std::string displayName = ":" + std::string(number, std::strcspn(number, "\n"));
        const std::string displayVariable = "DISPLAY=" + displayName;
        std::vector<char*> environment;
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "KV_DATA_ROOT=", 13) != 0)
                environment.push_back(*entry);
        environment.push_back(const_cast<char*>(displayVariable.c_str()));
        environment.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!m_folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, LOG_FILE, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const char* gameArgs[] = {program, nullptr};
        const int spawned = posix_spawn(&m_game, program, &actions, nullptr, const_cast<char**>(gameArgs),
                                        environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_game = 0;
            why = "the program did not start";
            return FAILED;
        }
        m_display = XOpenDisplay(displayName.c_str());
        if (!m_display) {
            why = "no connection to Xvfb";
            return FAILED;
        }
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes = {};
        for (int tries = 0; tries < 300; ++tries) {
            m_window = findWindow(m_display, "KVGame");
            if (m_window && XGetWindowAttributes(m_display, m_window, &attributes) && attributes.map_state == IsViewable)
                return STARTED;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        why = "the program opened no window";
        return FAILED;
    }

    void Finish() {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
        if (m_game)
            stop(m_game);
        m_game = 0;
        if (m_server)
            stop(m_server);
        m_server = 0;
    }

    std::string ReadLog() const {
        std::ifstream in(m_folder.empty() ? std::string(LOG_FILE) : m_folder + "/" + LOG_FILE, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static size_t CountOf(const std::string& text, const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
    // Waits until the log holds the line count times.
    bool WaitForLine(const std::string& line, size_t count, int milliseconds) const {
        for (int waited = 0; waited < milliseconds; waited += 50) {
            if (CountOf(ReadLog(), line) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A finger down at (x, y), held 150 ms, then lifted.
    void Tap(int x, int y) {
        Press(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Release(x, y);
    }
    // A finger put down at (x, y) and held there; Release lifts it.
    void Press(int x, int y) { sendButton(ButtonPress, ButtonPressMask, x, y); }
    void Release(int x, int y) { sendButton(ButtonRelease, ButtonReleaseMask, x, y); }
    // A finger put down at (x0, y0), moved to (x1, y1) in steps of 20 ms,
    // then lifted.
    void Drag(int x0, int y0, int x1, int y1, int steps = 15) {
        Press(x0, y0);
        for (int i = 1; i <= steps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            XEvent motion = {};
            motion.xmotion.type = MotionNotify;
            motion.xmotion.window = m_window;
            motion.xmotion.state = Button1Mask;
            motion.xmotion.x = x0 + (x1 - x0) * i / steps;
            motion.xmotion.y = y0 + (y1 - y0) * i / steps;
            XSendEvent(m_display, m_window, False, PointerMotionMask, &motion);
            XSync(m_display, False);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Release(x1, y1);
    }
    // Key presses for each character of the text, then Return when enter
    // is set. No modifier is held: only what unshifted keys type (lower-case
    // letters, digits, "-", ...) arrives as written.
    void Type(const std::string& text, bool enter) {
        std::vector<KeySym> symbols;
        for (char c : text)
            symbols.push_back(KeySym(static_cast<unsigned char>(c)));
        if (enter)
            symbols.push_back(XK_Return);
        for (KeySym symbol : symbols) {
            XEvent key = {};
            key.xkey.type = KeyPress;
            key.xkey.window = m_window;
            key.xkey.display = m_display;
            key.xkey.root = DefaultRootWindow(m_display);
            key.xkey.keycode = XKeysymToKeycode(m_display, symbol);
            key.xkey.same_screen = True;
            XSendEvent(m_display, m_window, False, KeyPressMask, &key);
            XSync(m_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }
    // Taps until the log holds the line count times (at most five taps).
    bool TapUntil(int x, int y, const std::string& line, size_t count, int millisecondsEach = 3000) {
        for (int tries = 0; tries < 5; ++tries) {
            Tap(x, y);
            if (WaitForLine(line, count, millisecondsEach))
                return true;
        }
        return false;
    }

    // The window's pixels as 0xRRGGBB, row by row; empty when unreadable.
    std::vector<unsigned long> Screenshot(int width = 1024, int height = 600) const {
        return windowPixels(m_display, m_window, width, height);
    }

    // One pixel of the window as 0xRRGGBB; 0 when unreadable.
    unsigned long Pixel(int x, int y) const {
        XImage* image = XGetImage(m_display, m_window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // Whether a pixel shows the colour under the frame's grey veil of alpha
    // 12, within 8 levels a channel.
    static bool NearVeiled(unsigned long pixel, unsigned long colour) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const int expected = int((colour >> shift) & 0xFF);
            const int veiled = (expected * 243 + 128 * 12) / 255;
            const int got = int((pixel >> shift) & 0xFF);
            if (got < veiled - 8 || got > veiled + 8)
                return false;
        }
        return true;
    }

    Display* GetDisplay() const { return m_display; }
    Window GetWindow() const { return m_window; }
    static constexpr const char* LOG_FILE = "game.log";

private:
    void sendButton(int type, long mask, int x, int y) {
        XEvent click = {};
        click.xbutton.type = type;
        click.xbutton.window = m_window;
        click.xbutton.button = Button1;
        click.xbutton.x = x;
        click.xbutton.y = y;
        XSendEvent(m_display, m_window, False, mask, &click);
        XSync(m_display, False);
    }

    std::string m_folder;
    pid_t m_server = 0;
    pid_t m_game = 0;
    Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace kvtest
