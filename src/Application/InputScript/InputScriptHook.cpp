/*
 * Connects a parsed script to the running program. Install reads and parses the file, builds the
 * player and registers two hooks: one polls the player, the other runs after a drawn frame. The
 * hooks share one SRun, in which screenshot names wait from the moment their event is due until a
 * frame can be read. Checkpoints need no frame and are logged at once.
 */
#include "Application/InputScript/InputScriptHook.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/InputScript/CInputScript.h"
#include "Application/InputScript/CInputScriptPlayer.h"
#include "Application/KVGame.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/MatchState.h"
#include "platform/control.h"

namespace InputScriptHook {
namespace {

// Dump lines a checkpoint writes at most.
const int MAX_CHECK_LINES = 40;

struct SRun {
    std::string folder;
    std::unique_ptr<CInputScriptPlayer> player;
    std::vector<std::string> pendingShots;
};

SRun& run() {
    // Lives for the whole process, like the program's own singletons.
    static SRun* s_run = new SRun();
    return *s_run;
}

// A steady clock does not jump when the system time is set, so waits and event times keep their
// length.
int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool readBounded(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Asks for one byte more than a script may hold. A file that is too long then fails Parse's
    // size test instead of being cut off unnoticed; a shorter one is trimmed to the bytes actually
    // read.
    text.assign(CInputScript::MAX_BYTES + 1, '\0');
    in.read(&text[0], std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return true;
}

bool stateOnTop(int kind) {
    Application* application = Application::GetInstance();
    gxGameState* top = application ? application->CurrentState() : nullptr;
    return top && top->isKindOf(kind);
}

void checkpoint(const SInputEvent& event) {
    // A checkpoint without a match is only logged; the script goes on.
    if (!Game::s_game) {
        CGameLog::log("input script: checkpoint %s: no match running", event.name.c_str());
        return;
    }
    const uint64_t hash = HashMatch(*Game::s_game);
    CGameLog::log("input script: checkpoint %s: game time %d, state hash %016llx", event.name.c_str(),
                  int(Game::s_game->m_time), (unsigned long long)hash);
    if (event.prefix.empty())
        return;
    const std::string dump = DumpMatch(*Game::s_game);
    int written = 0;
    for (size_t at = 0; at < dump.size() && written < MAX_CHECK_LINES;) {
        size_t end = dump.find('\n', at);
        if (end == std::string::npos)
            end = dump.size();
        // Compares at the start of a dump line only. The prefix came from a script split at white
        // space, so it holds no newline and a match cannot run into the next line.
        if (dump.compare(at, event.prefix.size(), event.prefix) == 0) {
            // The line is not null-terminated within the dump, so its length limits what is
            // printed.
            CGameLog::log("input script: checkpoint %s: %.*s", event.name.c_str(), int(end - at), dump.c_str() + at);
            ++written;
        }
        at = end + 1;
    }
    if (written == 0)
        CGameLog::log("input script: checkpoint %s: no dump line starts with \"%s\"", event.name.c_str(),
                      event.prefix.c_str());
}

void takeShots() {
    SRun& r = run();
    // The hook runs for each drawn frame; leaving here spares frames without a shot the costly
    // read-back.
    if (r.pendingShots.empty())
        return;
    // Falls back to the default screen size while the playbook reports no positive one.
    const int width = AppPlaybook::instance().width() > 0 ? AppPlaybook::instance().width() : SCR_W;
    const int height = AppPlaybook::instance().height() > 0 ? AppPlaybook::instance().height() : SCR_H;
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    // Four bytes a pixel keep the rows on OpenGL's default four-byte pack alignment, so no padding
    // is added and width * height * 4 bytes are enough. One read serves all waiting names: shots
    // due before the same frame get the same picture.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (const std::string& name : r.pendingShots) {
        const std::string path = r.folder + name;
        if (WritePpm(path, pixels.data(), width, height))
            CGameLog::log("input script: screenshot %s", name.c_str());
        else
            CGameLog::error("input script: the screenshot %s cannot be written", path.c_str());
    }
    // Names whose file could not be written are dropped as well, so a failure is logged once and
    // not tried again.
    r.pendingShots.clear();
}

} // namespace

bool WritePpm(const std::string& path, const unsigned char* rgba, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(size_t(width) * 3);
    // Starts at the last row in memory, which is the top of the picture, and drops the alpha byte:
    // pixel 1 of a row moves from bytes 4-6 to bytes 3-5.
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char* from = rgba + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = from[size_t(x) * 4 + size_t(c)];
        std::fwrite(row.data(), 1, row.size(), file);
    }
    return std::fclose(file) == 0;
}

bool Install(const std::string& path) {
    std::string text;
    if (!readBounded(path, text)) {
        CGameLog::error("input script %s cannot be read", path.c_str());
        return false;
    }
    CInputScript script;
    std::string why;
    // The whole script is accepted before any setting or hook is touched, so a refused one leaves
    // the program as it was.
    if (!script.Parse(text, why)) {
        CGameLog::error("input script %s refused: %s", path.c_str(), why.c_str());
        return false;
    }
    SRun& r = run();
    const size_t slash = path.rfind('/');
    // The slash is kept so that names can simply be appended: "tests/a.txt" gives "tests/". A bare
    // file name gives an empty folder, and files then go to the working directory.
    r.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (!script.Capture().empty()) {
        kvplatform::setAudioOutput(kvplatform::EAO_NULL);
        kvplatform::setAudioCapture(r.folder + script.Capture());
    }
    CInputScriptPlayer::SProbes probes;
    probes.stateOnTop = stateOnTop;
    probes.record = [](const SInputEvent& event) {
        if (event.kind == SInputEvent::SHOT)
            run().pendingShots.push_back(event.name);
        else
            checkpoint(event);
    };
    // The player must be in place before the poll hook is set, because the hook uses it without a
    // null test.
    r.player.reset(new CInputScriptPlayer(script.Events(), probes));
    kvplatform::setEventPollHook([] { run().player->Poll(monotonicMs()); });
    KVGame::instance().setFrameDrawnHook(takeShots);
    CGameLog::log("input script %s: %zu events", path.c_str(), script.Events().size());
    return true;
}

bool InstallFromEnvironment() {
    const char* path = std::getenv(ENVIRONMENT_VARIABLE);
    // A variable set to nothing counts as unset and logs no error.
    if (!path || !*path)
        return false;
    return Install(path);
}

} // namespace InputScriptHook
