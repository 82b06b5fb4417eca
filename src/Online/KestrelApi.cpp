// The portability helpers. Three things here are not plain wrappers:
//  - the field scanner of KS_API_PARSE_DATA, which every reply of the web
//    services goes through, writes into a buffer of the caller's size;
//  - the clock is monotonic, so a time-out can neither fire early nor hang
//    when the wall clock is set;
//  - the file table keeps the online client's small files inside its two
//    folders and writes them through a temporary name.
#include "Online/KestrelApi.h"

#include "Application/Log/CGameLog.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

// Null counts as an empty text here, unlike in the comparison wrappers below, which pass their
// pointers straight on.
int KS_API_STRLEN(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// The caller owns the copy and must release it with delete[]. Null gives null, while an empty text
// gives an array of one terminator.
char* KS_API_STRNEW(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

int KS_API_STRCMP(const char* a, const char* b) { return std::strcmp(a, b); }
int KS_API_STRNCMP(const char* a, const char* b, size_t count) { return std::strncmp(a, b, count); }
int KS_API_STRCASECMP(const char* a, const char* b) { return strcasecmp(a, b); }
const char* KS_API_STRSTR(const char* text, const char* part) { return std::strstr(text, part); }

// Mode 1 finds the first occurrence, any other mode the last one.
const char* KS_API_STRCHR(const char* text, int character, int mode) {
    return mode == 1 ? std::strchr(text, character) : std::strrchr(text, character);
}

// Returns the place just after the count-th occurrence, or null when there are fewer. In "a,b,c" a
// count of 2 for the comma gives "c"; a count of 0 gives the text itself.
const char* KS_API_STRCHRFIND(const char* text, int character, int count) {
    const char* at = text;
    for (int i = 0; i < count; ++i) {
        at = std::strchr(at, character);
        if (!at)
            return nullptr;
        ++at;
    }
    return at;
}

// Changes ASCII letters only, whatever the locale. The output is as long as the input, so the
// destination needs room for the terminator too.
void KS_API_TOLOWER(const char* source, char* destination) {
    if (!source || !destination)
        return;
    for (; *source; ++source, ++destination)
        *destination = (*source >= 'A' && *source <= 'Z') ? static_cast<char>(*source - 'A' + 'a') : *source;
    *destination = '\0';
}

char* KS_API_STRTRIM(char* text) {
    size_t blanks = 0;
    while (text[blanks] == ' ')
        ++blanks;
    // Only leading spaces go; tabs and trailing spaces stay. Source and target overlap, which
    // memmove allows, and the + 1 brings the terminator along.
    if (blanks)
        std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
    return text;
}

int KS_API_ATOI(const char* text) { return std::atoi(text); }
double KS_API_ATOF(const char* text) { return std::atof(text); }

char* KS_API_ITOA(int value, char* output, int base) {
    // Zero needs its own case because the digit loop below would produce nothing for it. An
    // unsupported base also ends up as "0".
    if (base < 2 || base > 36 || value == 0) {
        output[0] = '0';
        output[1] = '\0';
        return output;
    }
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The magnitude in unsigned arithmetic, so INT_MIN has one too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char reversed[KS_API_ITOA_SIZE];
    int count = 0;
    while (magnitude) {
        // The remainders come out lowest digit first, so they are collected here and copied
        // backwards below: -42 in base 10 stores '2', '4' and becomes "-42".
        reversed[count++] = kDigits[magnitude % static_cast<uint32_t>(base)];
        magnitude /= static_cast<uint32_t>(base);
    }
    int at = 0;
    if (value < 0)
        output[at++] = '-';
    while (count)
        output[at++] = reversed[--count];
    output[at] = '\0';
    return output;
}

char* KS_API_FTOA(double value, char* output, size_t size) {
    std::snprintf(output, size, "%f", value);
    return output;
}

// The lowest byte is the first part: 0x04030201 gives the parts 1, 2, 3 and 4. The output needs 16
// bytes, enough for four three-digit parts, three dots and the terminator.
char* KS_API_IP_INT2STR(uint32_t address, char* output) {
    std::snprintf(output, 16, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 24) & 0xFF);
    return output;
}

// The reverse of KS_API_IP_INT2STR, with the first part in the lowest byte. strtoul stops at the
// dot by itself; parts that are absent leave their bytes 0, and null gives 0.
uint32_t KS_API_IP_STR2INT(const char* text) {
    uint32_t address = 0;
    const char* at = text;
    for (int part = 0; part < 4 && at && *at; ++part) {
        const uint32_t byte = static_cast<uint32_t>(std::strtoul(at, nullptr, 10)) & 0xFF;
        address |= byte << (8 * part);
        at = std::strchr(at, '.');
        if (at)
            ++at;
    }
    return address;
}

// Copies three bytes, the terminator included, so the output must hold at least that many.
void KS_API_GetNationality(char* output) { std::memcpy(output, "US", 3); }

int KS_API_GET_RANDOM(const char* text) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    int value = std::rand();
    for (const char* at = text; at && *at; ++at)
        value += static_cast<signed char>(*at);
    return value;
}

namespace {
// While this is null the system clock is used; a function set here replaces it for every caller of
// KS_API_GET_TIME.
std::atomic<int (*)()> g_testClock{nullptr};
}

int KS_API_GET_TIME() {
    if (int (*clock)() = g_testClock.load(std::memory_order_acquire))
        return clock();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the value turns negative after about 24.8 days of clock
    // time and starts over after about 49.7. It has meaning as a difference, not as a date.
    return static_cast<int>(static_cast<uint32_t>(milliseconds));
}

void KS_API_SetClockForTest(int (*clock)()) { g_testClock.store(clock, std::memory_order_release); }

namespace {

// The scan of the original: every separator lowers the counter, characters
// seen while it is 0 are the field, the first one after it went below 0 ends
// the scan. Returns the field's start and its length through the pointer.
int findField(const char* text, int n, char separator, size_t& length) {
    // For "a,b,c" and n = 1 the first comma lowers the counter to 0, 'b' sets the start to 2 and
    // the length to 1, and the second comma lowers the counter to -1, which ends the scan at 'c'.
    length = 0;
    if (!text || n < 0)
        return -1;
    int counter = n;
    int start = -1;
    for (int i = 0; text[i]; ++i) {
        if (counter < 0)
            break;
        if (text[i] == separator) {
            --counter;
            continue;
        }
        if (counter == 0) {
            if (start < 0)
                start = i;
            ++length;
        }
    }
    // An empty field looks the same as an absent one: "a,,c" with n = 1 gives -1.
    return length ? start : -1;
}

} // namespace

// Returns the field's offset in the text, or -1. With a usable buffer the output is terminated in
// either case.
int KS_API_PARSE_DATA(const char* text, char* output, size_t outputSize, int n, char separator) {
    if (!output || outputSize == 0)
        return -1;
    size_t length = 0;
    const int start = findField(text, n, separator, length);
    if (start < 0) {
        output[0] = '\0';
        return -1;
    }
    // One byte is kept for the terminator, so a field of 6 bytes in a buffer of 4 is cut to 3. The
    // returned offset is not affected by the cut.
    if (length >= outputSize) {
        KS_DEBUG_OUT("KS_API_PARSE_DATA: field %d of %d bytes cut to %d\n", n, static_cast<int>(length),
                     static_cast<int>(outputSize - 1));
        length = outputSize - 1;
    }
    std::memcpy(output, text + start, length);
    output[length] = '\0';
    return start;
}

// The offset is dropped and the result is 0 whether or not the field was found; an absent field
// shows only as an empty output.
int getValue(const char* text, char* output, size_t outputSize, int n, char separator) {
    KS_API_PARSE_DATA(text, output, outputSize, n, separator);
    return 0;
}

int KS_API_PARSE_DATA_NEW(const char* text, char** output, int n, char separator) {
    size_t length = 0;
    const int start = findField(text, n, separator, length);
    // The array is allocated even when no field is found and then holds an empty text, so the
    // caller has to delete[] it whatever the return value is.
    char* copy = new char[length + 1];
    if (start >= 0)
        std::memcpy(copy, text + start, length);
    copy[start >= 0 ? length : 0] = '\0';
    *output = copy;
    return start;
}

// ---- Files.

namespace {

// A slot is free while its file is null. A non-empty finalPath tells KS_API_FILE_CLOSE that a
// rename is still due.
struct SFileSlot {
    FILE* file = nullptr;
    std::string finalPath; // set while the file is written under a temporary name
    std::string tempPath;
};

SFileSlot g_files[KS_API_FILE_SLOTS];
std::string g_dataFolder = "app/native/data";
std::string g_saveFolder = "data";

bool nameStaysInFolder(const char* name) {
    if (!name || !*name || name[0] == '/')
        return false;
    const std::string text(name);
    size_t begin = 0;
    // Checks the name one path component at a time, so "a/../b" is refused while "a..b" passes.
    // The <= lets the loop look at the empty piece after a trailing slash and then end.
    while (begin <= text.size()) {
        size_t end = text.find('/', begin);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

// Handles are the slot index plus 1, which leaves 0 free to mean failure. A handle whose slot is
// closed gives null.
SFileSlot* slotOf(int handle) {
    if (handle < 1 || handle > KS_API_FILE_SLOTS || !g_files[handle - 1].file)
        return nullptr;
    return &g_files[handle - 1];
}

// A rename is an entry in the folder, so the folder itself has to be synced for the new name to
// survive a power loss. If the folder cannot be opened, this step is skipped.
void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

// A null argument keeps the current folder. KS_API_FILE_OPEN puts the slash between folder and
// name.
void KS_API_SetFolders(const char* dataFolder, const char* saveFolder) {
    if (dataFolder)
        g_dataFolder = dataFolder;
    if (saveFolder)
        g_saveFolder = saveFolder;
}

int KS_API_FILE_OPEN(const char* name, const char* mode) {
    if (!mode || !*mode)
        return 0;
    int slot = 0;
    while (slot < KS_API_FILE_SLOTS && g_files[slot].file)
        ++slot;
    if (slot == KS_API_FILE_SLOTS)
        return 0;
    if (!nameStaysInFolder(name)) {
        // The name may be null here; KS_DEBUG_OUT prints nothing for a null text.
        KS_DEBUG_OUT("KS_API_FILE_OPEN: the name %s is refused\n", name);
        return 0;
    }
    const bool reading = mode[0] == 'r';
    // Reads come from the data folder unless the name contains ".sav"; those names are read from
    // the save folder, where written files go.
    const bool fromData = reading && !std::strstr(name, ".sav");
    const std::string path = (fromData ? g_dataFolder : g_saveFolder) + "/" + name;
    SFileSlot& entry = g_files[slot];
    if (reading && !std::strchr(mode, '+')) {
        entry.file = std::fopen(path.c_str(), mode);
    } else {
        // Written in full under another name, then renamed over the old file.
        entry.tempPath = path + ".tmp";
        entry.file = std::fopen(entry.tempPath.c_str(), mode[0] == 'r' ? "w+b" : mode);
        // The final path is set only once the file is open, so a failed open leaves the slot free
        // with no rename pending.
        if (entry.file)
            entry.finalPath = path;
    }
    return entry.file ? slot + 1 : 0;
}

// Returns the number of whole items read, as fread does, and 0 for an invalid handle.
size_t KS_API_FILE_READ(void* buffer, size_t size, size_t count, int handle) {
    SFileSlot* slot = slotOf(handle);
    return slot ? std::fread(buffer, size, count, slot->file) : 0;
}

size_t KS_API_FILE_WRITE(const void* data, size_t size, size_t count, int handle) {
    SFileSlot* slot = slotOf(handle);
    return slot ? std::fwrite(data, size, count, slot->file) : 0;
}

long KS_API_FILE_GET_LENGTH(int handle) {
    SFileSlot* slot = slotOf(handle);
    if (!slot)
        return -1;
    // The length is found by seeking to the end, and the position is then set to the start, not to
    // where it was. Call this before reading.
    std::fseek(slot->file, 0, SEEK_END);
    const long length = std::ftell(slot->file);
    std::fseek(slot->file, 0, SEEK_SET);
    return length;
}

void KS_API_FILE_CLOSE(int handle) {
    SFileSlot* slot = slotOf(handle);
    if (!slot)
        return;
    bool written = true;
    // fflush hands the buffered bytes to the system and fsync sends them to the disk. Both come
    // before the rename, or the new name could point to incomplete contents after a crash.
    if (!slot->finalPath.empty())
        written = std::fflush(slot->file) == 0 && fsync(fileno(slot->file)) == 0;
    // fclose stands first in the condition so that the file is closed even when an earlier step
    // failed.
    written = std::fclose(slot->file) == 0 && written;
    if (!slot->finalPath.empty()) {
        // The rename replaces the old file in one step, so a reader finds either the old contents
        // or the new ones.
        if (written && std::rename(slot->tempPath.c_str(), slot->finalPath.c_str()) == 0) {
            syncFolderOf(slot->finalPath);
        } else {
            KS_DEBUG_OUT("KS_API_FILE_CLOSE: %s was not written, the old file is kept\n", slot->finalPath.c_str());
            std::remove(slot->tempPath.c_str());
        }
    }
    *slot = SFileSlot{};
}

// ---- Debug output.

void KS_DEBUG_OUT(const char* format, ...) {
    if (!format)
        return;
    constexpr size_t kLineLimit = 81919;
    std::string line;
    va_list arguments;
    va_start(arguments, format);
    // Handles only %d and %s. Any other character after a percent sign is printed as it is and
    // takes no argument, so "%%" gives one percent sign; callers must cast other integer types to
    // int.
    for (const char* at = format; *at && line.size() < kLineLimit; ++at) {
        if (*at != '%') {
            line += *at;
            continue;
        }
        ++at;
        if (*at == '\0')
            break;
        if (*at == 'd') {
            char digits[KS_API_ITOA_SIZE];
            line += KS_API_ITOA(va_arg(arguments, int), digits, 10);
        } else if (*at == 's') {
            if (const char* text = va_arg(arguments, const char*))
                line += text;
        } else {
            line += *at;
        }
    }
    va_end(arguments);
    // The loop checks the limit only between format characters, so one long %s text can go past it
    // and is cut here.
    if (line.size() > kLineLimit)
        line.resize(kLineLimit);
    // The game's log ends every line itself.
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    // The finished line is passed as an argument, not as the format, so percent signs inside it
    // are not interpreted again.
    CGameLog::log("%s", line.c_str());
}

void KS_DEBUG_INIT() {}
void KS_DEBUG_FINALIZE() {}

void KestrelWipe(std::string& text) {
    // The volatile pointer keeps the compiler from dropping the zero writes as useless. They have
    // to come before clear, which sets the size to 0.
    volatile char* bytes = text.empty() ? nullptr : &text[0];
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}
