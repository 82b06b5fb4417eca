/*
 * Loads a trailer's timed text from an .srt file and answers which line to show at a given time.
 * LoadSubtitles cuts the file into blocks and queues them in file order; GetSubtitleTextToSet then
 * moves entries from the queue to g_CurrentSubtitle as their start times come. The state is shared
 * by the whole program, and each load replaces it. Playback needs times that do not run backwards,
 * because a shown entry is not queued again.
 */
#include "Interface/Subtitles.h"

#include "Application/Log/CGameLog.h"

#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

enum { TEXT_BYTES = 256, LINE_BYTES = 256, SKIP_BYTES = 16 };

struct SubtitleEntry {
    int start = 0;
    int end = 0;
    char text[TEXT_BYTES] = {};
};

std::deque<std::unique_ptr<SubtitleEntry>> g_SubtitlesQueue;
std::unique_ptr<SubtitleEntry> g_CurrentSubtitle;
char g_skip[SKIP_BYTES] = {};

const char* const kLanguageCodes[] = {"en", "fr", "de", "es", "it", "ja", "pt", "ko", "zh"};

// Lines of a file read through the engine, as fgets reads them: up to 255
// characters with the line break kept, a longer line in pieces.
class CLineReader {
public:
    explicit CLineReader(quarn::io::IReadFile* file) : m_file(file) {}
    bool next(char (&line)[LINE_BYTES]) {
        size_t length = 0;
        // Stops at 255 characters to leave room for the closing zero. The rest of a longer line
        // comes with the next call.
        while (length < LINE_BYTES - 1) {
            if (m_at == m_size) {
                const int read = m_file->read(m_buffer, sizeof(m_buffer));
                // At the end of the file the characters gathered so far are still returned, so a
                // last line without a line break is not lost.
                if (read <= 0)
                    break;
                m_size = size_t(read);
                m_at = 0;
            }
            const char c = m_buffer[m_at++];
            line[length++] = c;
            if (c == '\n')
                break;
        }
        line[length] = 0;
        return length > 0;
    }

private:
    quarn::io::IReadFile* m_file;
    char m_buffer[4096];
    size_t m_size = 0;
    size_t m_at = 0;
};

bool isBlankLine(const char* line) { return std::strcmp(line, "\r\n") == 0 || std::strcmp(line, "\n") == 0; }

quarn::io::IReadFile* openSubtitles(quarn::io::IFileSystem& fileSystem, int language) {
    const char* code = language >= 0 && language < int(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]))
                           ? kLanguageCodes[language]
                           : "en";
    char name[64];
    std::snprintf(name, sizeof(name), "KR_TRAILER_SUB-%s.srt", code);
    if (quarn::io::IReadFile* file = fileSystem.createAndOpenFile(name))
        return file;
    // A missing translation falls back to the English file; the result is null only when that
    // can't be opened either.
    return fileSystem.createAndOpenFile("KR_TRAILER_SUB-en.srt");
}

bool readClock(const char*& at, int& ms) {
    int hours = 0, minutes = 0, seconds = 0, millis = 0, used = 0;
    // The separator before the milliseconds may be a comma or a dot. Neither it nor %n counts as a
    // conversion, so a full match gives 4, and used tells how far the text was read.
    if (std::sscanf(at, " %d:%d:%d%*[,.]%d%n", &hours, &minutes, &seconds, &millis, &used) != 4)
        return false;
    if (hours < 0 || hours > 99 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || millis < 0 ||
        millis > 999)
        return false;
    at += used;
    // 00:01:02,500 becomes ((0 * 60 + 1) * 60 + 2) * 1000 + 500 = 62500. The ranges above cap the
    // result at 359999999, which fits an int.
    ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
    return true;
}

} // namespace

bool GetSubtitleTimeInfo(const char* line, int& start, int& end) {
    const char* at = line;
    int from = 0, to = 0;
    if (!readClock(at, from))
        return false;
    while (*at == ' ')
        ++at;
    if (std::strncmp(at, "-->", 3) != 0)
        return false;
    at += 3;
    if (!readClock(at, to))
        return false;
    // Written only after both clocks were read, so a line that fails leaves the caller's values
    // alone.
    start = from;
    end = to;
    return true;
}

void ClearSubtitles() {
    g_SubtitlesQueue.clear();
    g_CurrentSubtitle.reset();
}

void LoadSubtitles(quarn::io::IFileSystem& fileSystem, int language, const char* skipText) {
    ClearSubtitles();
    // Cut to 15 characters; a null text becomes an empty one.
    std::snprintf(g_skip, sizeof(g_skip), "%s", skipText ? skipText : "");
    quarn::io::IReadFile* file = openSubtitles(fileSystem, language);
    if (!file)
        return;
    CLineReader reader(file);
    char line[LINE_BYTES];
    for (;;) {
        // The block's lines up to its time line.
        int start = 0, end = 0;
        bool timed = false;
        // Block numbers and stray blank lines are not time lines, so they are passed over here.
        while (!timed && reader.next(line))
            timed = GetSubtitleTimeInfo(line, start, end);
        if (!timed)
            break;
        std::unique_ptr<SubtitleEntry> entry(new SubtitleEntry);
        entry->start = start;
        entry->end = end;
        // The next line whatever it holds, then the rest up to a blank one.
        if (reader.next(line)) {
            std::snprintf(entry->text, sizeof(entry->text), "%s", line);
            while (reader.next(line) && !isBlankLine(line)) {
                const size_t have = std::strlen(entry->text);
                // Text and line together may hold 254 characters. A line that would exceed this is
                // left out whole, and a shorter one after it can still be added.
                if (have + std::strlen(line) > TEXT_BYTES - 2) {
                    CGameLog::warning("error at subtitle, text too long %s\n%s", entry->text, line);
                    continue;
                }
                std::memcpy(entry->text + have, line, std::strlen(line) + 1);
            }
        }
        g_SubtitlesQueue.push_back(std::move(entry));
    }
    file->drop();
}

const char* GetSubtitleTextToSet(int time) {
    // One entry is taken per call, even if several are due, and it replaces the current one
    // although that may not have ended. The returned text lives until the entry is replaced,
    // expires or is cleared.
    if (!g_SubtitlesQueue.empty() && g_SubtitlesQueue.front()->start <= time) {
        g_CurrentSubtitle = std::move(g_SubtitlesQueue.front());
        g_SubtitlesQueue.pop_front();
        return g_CurrentSubtitle->text;
    }
    if (!g_CurrentSubtitle)
        return nullptr;
    // The end time is exclusive: an entry ending at 5000 still shows at 4999 and is gone at 5000.
    if (time < g_CurrentSubtitle->end)
        return g_CurrentSubtitle->text;
    g_CurrentSubtitle.reset();
    return nullptr;
}

const char* GetSkipText() { return g_skip; }
