#pragma once

// The online client's portability helpers: strings, numbers, fields of
// '|'-separated reply texts, its own small files and the time, as one flat
// family of free functions, plus its debug output. Every function may be
// called from any thread unless it says otherwise; none keeps state except
// the open-file table (game thread only) and the clock hook.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// ---- Texts. Null texts are allowed where a function says so.

// Length of a text; 0 for null.
int KS_API_STRLEN(const char* text);
// A new copy (array new; free with delete[]); null for null.
char* KS_API_STRNEW(const char* text);
int KS_API_STRCMP(const char* a, const char* b);
int KS_API_STRNCMP(const char* a, const char* b, size_t count);
// Ignores ASCII case only.
int KS_API_STRCASECMP(const char* a, const char* b);
const char* KS_API_STRSTR(const char* text, const char* part);
// Mode 1: first occurrence of the character; any other mode: the last.
const char* KS_API_STRCHR(const char* text, int character, int mode);
// Just after the count-th occurrence of the character; the text itself for
// count 0; null when the text holds fewer.
const char* KS_API_STRCHRFIND(const char* text, int character, int count);
// Copies the text lowering 'A'..'Z' only; nothing when either is null. The
// destination holds at least KS_API_STRLEN(source) + 1 bytes.
void KS_API_TOLOWER(const char* source, char* destination);
// Removes the leading spaces in place (spaces only); returns the text.
char* KS_API_STRTRIM(char* text);

// ---- Numbers.
int KS_API_ATOI(const char* text);
double KS_API_ATOF(const char* text);
// Enough for any int in base 2, its sign and the terminator.
constexpr int KS_API_ITOA_SIZE = 34;
// The value in the base (2 to 36) with digits 0-9 then A-Z, '-' before the
// magnitude of a negative value, "0" for zero. The output holds
// KS_API_ITOA_SIZE bytes; a base outside 2..36 writes "0".
char* KS_API_ITOA(int value, char* output, int base);
// "%f" of the value into an output of the given size (cut to fit).
char* KS_API_FTOA(double value, char* output, size_t size);
// "%d.%d.%d.%d" from the lowest byte of the address to the highest; the
// output holds 16 bytes.
char* KS_API_IP_INT2STR(uint32_t address, char* output);
// Up to four dot-separated decimals, each cut to a byte, the first in the
// lowest byte.
uint32_t KS_API_IP_STR2INT(const char* text);
// Writes "US" (the output holds 3 bytes).
void KS_API_GetNationality(char* output);
// The next number of the C generator, seeded with the time in seconds,
// plus the sum of the text's bytes as signed characters.
int KS_API_GET_RANDOM(const char* text);

// ---- Time. Milliseconds of the monotonic clock kept in 32 bits: callers
// only ever subtract two readings (as a wrapping signed difference).
int KS_API_GET_TIME();
// Tests replace the clock (null restores the real one). Any thread.
void KS_API_SetClockForTest(int (*clock)());

// ---- Fields of separated texts ("f|12|r": fields counted from 0, an
// empty run between separators is a field).

// Copies field n into the output (at most outputSize - 1 bytes, always
// terminated; a longer field is cut with a log line) and returns the
// position of its first character in the text. An empty or absent field
// gives an empty output and -1.
int KS_API_PARSE_DATA(const char* text, char* output, size_t outputSize, int n, char separator);
// The same copy; returns 0.
int getValue(const char* text, char* output, size_t outputSize, int n, char separator);
// The field as a new text (delete[]) through the output pointer, and its
// position; an empty or absent field gives a new empty text and -1.
int KS_API_PARSE_DATA_NEW(const char* text, char** output, int n, char separator);

// ---- The online client's own small files (server configuration, profile,
// lobby parameters). Game thread only.

// The read-only data folder and the save folder, "app/native/data" and
// "data" below the working directory until the application says otherwise.
void KS_API_SetFolders(const char* dataFolder, const char* saveFolder);
constexpr int KS_API_FILE_SLOTS = 8;
// Handle 1..8, or 0 when no slot is free, the name is refused (empty,
// absolute or with a ".." part) or the platform cannot open it. Reading a
// name without ".sav" looks in the data folder; anything else uses the
// save folder. A file opened for writing is written under a temporary name
// and takes the real name, synced, when it is closed, so a crash never
// leaves half a file.
int KS_API_FILE_OPEN(const char* name, const char* mode);
// Element counts; 0 for a handle that is not open.
size_t KS_API_FILE_READ(void* buffer, size_t size, size_t count, int handle);
size_t KS_API_FILE_WRITE(const void* data, size_t size, size_t count, int handle);
// Size of the file (the position goes back to the start); -1 when not open.
long KS_API_FILE_GET_LENGTH(int handle);
// Closes the file when open and frees the slot.
void KS_API_FILE_CLOSE(int handle);

// ---- Debug output: the line to the game's log. Only "%d" (int) and "%s"
// (a text; null writes nothing) are converted; '%' before any other
// character is dropped and the character kept. A line is cut at 81,919
// characters. Texts that came from the network are passed as "%s"
// arguments, never as the format; request and datagram contents are never
// logged, only their lengths.
// Overwrites a text's bytes and empties it (request texts, their encoded
// forms and the bodies that carry them, which may hold a password).
void KestrelWipe(std::string& text);

void KS_DEBUG_OUT(const char* format, ...) __attribute__((format(printf, 1, 2)));
void KS_DEBUG_INIT();
void KS_DEBUG_FINALIZE();
