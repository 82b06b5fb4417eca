#pragma once

namespace quarn {
namespace io {
class IFileSystem;
}
} // namespace quarn

// The subtitles of the trailer video: a queue of timed texts read from the
// subtitle file of the interface language, handed out one at a time as the
// playback time passes, and the caption of the video's skip button. One
// queue for the program, main thread only.
//
// The file is SubRip text: blocks of a number line, a time line
// "HH:MM:SS,mmm --> HH:MM:SS,mmm" (times in ms of playback), the text's
// lines and a blank line. A text keeps its line breaks and at most 254
// characters; a longer file line comes in pieces of 255.

// Replaces the queue with the subtitles of the language (0 en, 1 fr, 2 de,
// 3 es, 4 it, 5 ja, 6 pt, 7 ko, 8 zh; others as English): the file
// "KR_TRAILER_SUB-<code>.srt", else "KR_TRAILER_SUB-en.srt", else none.
// The skip caption is set from skipText either way (cut to 15 characters).
void LoadSubtitles(quarn::io::IFileSystem& fileSystem, int language, const char* skipText);
// Frees every queued subtitle and the current one.
void ClearSubtitles();
// The text to show at the playback time, or null for none. Entries are
// taken one a call: a call that lags behind several starts moves on by one.
// The text stays valid until the next call or ClearSubtitles.
const char* GetSubtitleTextToSet(int time);
const char* GetSkipText();
// Whether the line is a block's time line; its start and end in ms.
bool GetSubtitleTimeInfo(const char* line, int& start, int& end);
