#pragma once

// What the program tests share: where the sample sheets put the buttons of
// the player's road on the 1024 x 600 screen, and the run of the program
// on an input script with the checks of what it wrote.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace programroad {

// The column's first button of three and second of two, centred vertically
// at x 0 to 320; the in-game sheet's play button (the faction's OK too);
// the second difficulty.
const int ColumnX = 160, MainMenuFirstY = 190 + 32, SinglePlayerFirstY = 229 + 32,
          SinglePlayerSecondY = 229 + 78 + 32;
const int PlayX = 1024 - 200 + 90, PlayY = 600 - 80 + 32;
// The HUD's menu button (8 pixels in from the top left corner, 52 a side).
const int MenuButtonX = 8 + 26, MenuButtonY = 8 + 26;
const int DifficultyX = 512, SecondDifficultyY = 120 + 80 + 32;
// The third of three column buttons; the pause menu's second row (rows of
// 56 from 40 below the panel's top, centred); the in-game sheet's button at
// the bottom left corner (the pause menu's quit, the statistics' continue).
const int SinglePlayerThirdY = 190 + 2 * 78 + 32;
const int SaveRowX = 512, SaveRowY = 60 + 40 + 56 + 28;
const int CornerX = 20 + 90, CornerY = 600 - 72 + 28;
// The pause menu's resume button at the bottom right.
const int ResumeX = 1024 - 200 + 90, ResumeY = 600 - 72 + 28;
// The question's yes button, under the middle of the screen.
const int YesX = 512, YesY = 300 + 28;
// The faction carousel's right arrow (64 x 80, 16 in from the right edge,
// centred vertically): from the random choice it turns to the first race.
const int NextFactionX = 1024 - 80 + 32, NextFactionY = 300;

// State kinds of the road.
enum {
    LOGO = 1, RUN_GAME = 2, IN_GAME_MENU = 3, MAIN_MENU = 4, LOADING = 6, SELECT_LEVEL = 15, SPLASH = 20,
    MENU_LOADING = 21, SINGLE_PLAYER = 22, PLAYER_DEAD = 27, CONFIRM = 9, END_LEVEL = 28, DIFFICULTY = 35, STATISTICS = 60,
    SELECT_CAMPAIGN = 71
};

// Runs the program headless (no DISPLAY: surfaceless EGL) in the working
// directory on the script, its output in logFile; waits at most limitMs and
// kills it after. The exit status, or -1 when it had to be killed.
inline int RunScripted(const char* program, const std::string& scriptPath, const std::string& logFile, int limitMs) {
    const std::string variable = "KV_INPUT_SCRIPT=" + scriptPath;
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "KV_INPUT_SCRIPT=", 16) != 0 &&
            std::strncmp(*entry, "KV_DATA_ROOT=", 13) != 0)
            environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char* arguments[] = {program, nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program, &actions, nullptr, const_cast<char**>(arguments), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    for (int waited = 0; waited < limitMs; waited += 50) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary PPM's pixels as 0xRRGGBB, empty unless it is width x height.
inline std::vector<uint32_t> ReadPpm(const std::string& path, int width = 1024, int height = 600) {
    const std::string bytes = ReadText(path);
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint32_t> pixels;
    if (bytes.compare(0, header.size(), header) != 0 || bytes.size() != header.size() + size_t(width) * height * 3)
        return pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (size_t at = header.size(); at < bytes.size(); at += 3)
        pixels.push_back(uint32_t((unsigned char)bytes[at]) << 16 | uint32_t((unsigned char)bytes[at + 1]) << 8 |
                         uint32_t((unsigned char)bytes[at + 2]));
    return pixels;
}

// A screen shows something: at least that many colours, and none covers
// more than the share of the frame.
inline bool HasContent(const std::vector<uint32_t>& pixels, size_t colours = 64, double share = 0.9,
                       std::string* why = nullptr) {
    if (pixels.empty()) {
        if (why)
            *why = "no picture";
        return false;
    }
    std::map<uint32_t, size_t> counts;
    size_t most = 0;
    for (uint32_t p : pixels)
        most = std::max(most, ++counts[p]);
    const double top = double(most) / double(pixels.size());
    if (why)
        *why = std::to_string(counts.size()) + " colours, the commonest on " + std::to_string(int(top * 100)) + " %";
    return counts.size() >= colours && top <= share;
}

// The largest sample of a 16-bit PCM WAV file's data (0 when it holds none).
inline int WavPeak(const std::string& path) {
    const std::string bytes = ReadText(path);
    const size_t data = bytes.find("data");
    if (data == std::string::npos || data + 8 > bytes.size())
        return 0;
    int peak = 0;
    for (size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
        const int16_t sample = int16_t(uint16_t((unsigned char)bytes[at]) | uint16_t((unsigned char)bytes[at + 1]) << 8);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

// The log's lines that hold the text.
inline std::vector<std::string> LinesWith(const std::string& log, const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        const size_t begin = log.rfind('\n', at);
        const size_t start = begin == std::string::npos ? 0 : begin + 1;
        lines.push_back(log.substr(start, log.find('\n', at) - start));
    }
    return lines;
}

// The player's road from the splash into a skirmish's loading screen,
// tapped on the program's window (a CProgramUnderXvfb): the main menu's
// single player, the skirmish, the first map, the second difficulty, the
// faction twice; atFactionChoice runs once the player's faction choice
// shows. False where a screen did not come.
template <class TProgram>
bool TapIntoSkirmishLoading(TProgram& program, const std::function<void()>& atFactionChoice = {}) {
    if (!program.WaitForLine("Loaded texture: splash.tga", 1, 60000) || !program.TapUntil(512, 300, "New state is: 4", 1))
        return false;
    // Each column springs to the middle before it is tapped.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (!program.TapUntil(ColumnX, MainMenuFirstY, "New state is: 22", 1))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (!program.TapUntil(ColumnX, SinglePlayerSecondY, "New state is: 15", 1) ||
        !program.TapUntil(PlayX, PlayY, "New state is: 35", 1) ||
        !program.TapUntil(DifficultyX, SecondDifficultyY, "faction choice: the player's pick", 1))
        return false;
    if (atFactionChoice)
        atFactionChoice();
    return program.TapUntil(PlayX, PlayY, "faction choice: the opponent's pick", 1) &&
           program.TapUntil(PlayX, PlayY, "New state is: 6", 1);
}

// Pixels of the battlefield's view (left of the minimap, above the zoom
// bar) in the green of an own unit's selection marker (the health bars'
// green has more red and blue in it).
inline size_t markerGreenPixels(const std::vector<unsigned long>& picture) {
    size_t green = 0;
    if (picture.size() != 1024u * 600u)
        return 0;
    for (int y = 0; y < 540; ++y)
        for (int x = 80; x < 800; ++x) {
            const unsigned long p = picture[size_t(y) * 1024u + size_t(x)];
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            green += r < 20 && g > 180 && b < 20 ? 1 : 0;
        }
    return green;
}

} // namespace programroad
