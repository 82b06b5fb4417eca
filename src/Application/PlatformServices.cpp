/*
 * Answers the game's small platform questions and passes web addresses to the platform's browser
 * call. openVelune builds its address through GetVeluneAddress and hands the result to
 * openBrowser, which logs a failure. S_GetTime keeps the second of its first call as the zero
 * point for later ones.
 */
#include "Application/PlatformServices.h"

#include <sys/time.h>

#include <cstdio>

#include "Application/Log/CGameLog.h"
#include "platform/bps.h"
#include "platform/navigator.h"
#include "platform/netstatus.h"

namespace {

// The portal's number for this game.
const int s_veluneGameId = 1492;

const char* const s_veluneLanguageCodes[] = {
    "en", // 0 English
    "fr", // 1 French
    "de", // 2 German
    "es", // 3 Spanish
    "it", // 4 Italian
    "ja", // 5 Japanese
    "br", // 6 Brazilian Portuguese
    "ko", // 7 Korean
    "ch", // 8 Chinese
};
const int s_veluneLanguageCount = sizeof(s_veluneLanguageCodes) / sizeof(s_veluneLanguageCodes[0]);
static_assert(s_veluneLanguageCount == 9, "one code per interface language");

std::string percentEncode(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte of 0x80 or above still shifts to a digit index from 8 to 15: 0xE9
    // becomes %E9.
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

bool IsNetworkEnable() {
    bool available = false;
    if (netstatus_get_availability(&available) != BPS_SUCCESS)
        return false;
    return available;
}

void openBrowser(const char* url) {
    if (!url)
        return;
    char* error = nullptr;
    if (navigator_invoke(url, &error) != BPS_SUCCESS)
        CGameLog::error("could not open %s: %s", url, error ? error : "unknown error");
    // Released only after the log line has used the text.
    bps_free(error);
}

// For index 2 the query is ?lg=de&QTI=1492; -1 or 9 falls back to lg=en, and a null url leaves the
// query alone.
std::string GetVeluneAddress(const char* url, int languageIndex) {
    const char* code = languageIndex >= 0 && languageIndex < s_veluneLanguageCount
                           ? s_veluneLanguageCodes[languageIndex]
                           : s_veluneLanguageCodes[0];
    return std::string(url ? url : "") + "?lg=" + percentEncode(code) +
           "&QTI=" + percentEncode(std::to_string(s_veluneGameId));
}

void openVelune(const char* url, int languageIndex) {
    if (!url)
        return;
    openBrowser(GetVeluneAddress(url, languageIndex).c_str());
}

int S_GetTime() {
    // -1 marks that no call has come yet. A first call 250 ms into a second returns 250; one made
    // 100 ms into the second after next returns 2 * 1000 + 100 = 2100.
    static long s_firstSecond = -1;
    timeval now;
    gettimeofday(&now, nullptr);
    if (s_firstSecond < 0)
        s_firstSecond = static_cast<long>(now.tv_sec);
    return static_cast<int>((static_cast<long>(now.tv_sec) - s_firstSecond) * 1000 + now.tv_usec / 1000);
}

int GetPlatform() {
    return 13;
}

float GetDeviceScaleFactor() {
    return 1.0f;
}

bool IsGameKitAvailable() {
    return true;
}

void EnableAccelerometer(int) {}

void SetStatusBarOrientation(int) {}

void ActivateStatusBar(bool) {}
