/*
 * Tells the program its language and country, taken from the LANG variable, and switches the
 * delivery of locale events on or off.
 */
#include "platform/locale.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "PlatformInternal.h"

using namespace kvplatform::detail;

namespace {

// Uses malloc because the caller releases the text with free or bps_free.
char* copyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool isLetters(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

} // namespace

extern "C" {

int locale_request_events(int) {
    setDomainRequested(ED_LOCALE, true);
    return BPS_SUCCESS;
}

int locale_stop_events(int) {
    setDomainRequested(ED_LOCALE, false);
    return BPS_SUCCESS;
}

int locale_get_domain(void) {
    return ED_LOCALE;
}

int locale_get(char** language, char** country) {
    if (!language || !country)
        return BPS_FAILURE;
    // "ll_CC.encoding@modifier"; anything else counts as the default locale.
    std::string value;
    if (const char* lang = std::getenv("LANG"))
        value = lang;
    // "pt_BR.UTF-8" becomes "pt_BR", then "pt" and "BR". Without a separator the whole text stays.
    value = value.substr(0, value.find_first_of(".@"));
    std::string lang = value.substr(0, value.find('_'));
    std::string land = value.find('_') == std::string::npos ? "" : value.substr(value.find('_') + 1);
    // An unset LANG, "C.UTF-8" and "POSIX" (five letters) all end as "en" and "US".
    if (!isLetters(lang) || lang.size() > 3 || lang == "C") {
        lang = "en";
        land = "US";
    }
    // A bad country is dropped but the language kept: "de_12" gives "de" and an empty country.
    if (!land.empty() && !isLetters(land))
        land.clear();
    *language = copyText(lang);
    *country = copyText(land);
    // One copy may have succeeded, so both are freed; free accepts null.
    if (!*language || !*country) {
        std::free(*language);
        std::free(*country);
        *language = *country = nullptr;
        return BPS_FAILURE;
    }
    return BPS_SUCCESS;
}

} // extern "C"
