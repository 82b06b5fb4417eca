/*
 * Turns numbers into text and lower-cases strings without allocating. The two date formatters
 * first map the language to a field order, then print in that order into one shared buffer, so a
 * call to either overwrites what the other returned.
 */
#include "Application/Data/StringUtils.h"

#include <cctype>
#include <cstdio>

namespace {

char s_formatBuffer[64];

enum E_DATE_ORDER { EDO_MONTH_FIRST, EDO_DAY_SLASH, EDO_YEAR_FIRST_12H, EDO_YEAR_FIRST, EDO_DAY_DOT };

E_DATE_ORDER dateOrder(int language) {
    switch (language) {
    case 0:
        return EDO_MONTH_FIRST;
    case 1:
    case 3:
    case 4:
        return EDO_DAY_SLASH;
    case 5:
        return EDO_YEAR_FIRST_12H;
    case 7:
    case 8:
        return EDO_YEAR_FIRST;
    // Languages 2 and 6, -1 and unknown numbers all end up here.
    default:
        return EDO_DAY_DOT;
    }
}

// Hours 0 and 12 both show as 12, and 13 shows as 1; meridiem tells the halves of the day apart.
int twelveHour(int hour) {
    int h = hour % 12;
    return h == 0 ? 12 : h;
}

const char* meridiem(int hour) { return hour < 12 ? "AM" : "PM"; }

} // namespace

// Division yields the lowest digit first, so digits are collected backwards and then copied out in
// reverse. For -305 the array holds 5, 0, 3; the buffer gets "-305" and the result is 4.
int itoa(int value, char* buffer) {
    // Work in unsigned so that INT_MIN has a magnitude.
    unsigned int magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    char digits[12];
    int n = 0;
    // The body runs once even for zero, which therefore gives "0" and not an empty string.
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0)
        buffer[length++] = '-';
    while (n > 0)
        buffer[length++] = digits[--n];
    buffer[length] = 0;
    return length;
}

void makeLower(char* text) {
    if (!text)
        return;
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
    for (; *text; ++text)
        *text = char(std::tolower(static_cast<unsigned char>(*text)));
}

const char* format_date(int language, int year, int month, int day) {
    char* out = s_formatBuffer;
    const size_t size = sizeof(s_formatBuffer);
    switch (dateOrder(language)) {
    case EDO_MONTH_FIRST:
        std::snprintf(out, size, "%02d/%02d/%04d", month, day, year);
        break;
    case EDO_DAY_SLASH:
        std::snprintf(out, size, "%02d/%02d/%04d", day, month, year);
        break;
    // The two year-first orders differ only in how the time is shown, so a bare date is the same
    // for both.
    case EDO_YEAR_FIRST_12H:
    case EDO_YEAR_FIRST:
        std::snprintf(out, size, "%04d.%02d.%02d", year, month, day);
        break;
    case EDO_DAY_DOT:
        std::snprintf(out, size, "%02d.%02d.%04d", day, month, year);
        break;
    }
    return out;
}

const char* format_time(int language, int year, int month, int day, int hour, int minute, int second) {
    char* out = s_formatBuffer;
    const size_t size = sizeof(s_formatBuffer);
    switch (dateOrder(language)) {
    case EDO_MONTH_FIRST:
        std::snprintf(out, size, "%02d/%02d/%04d  %02d:%02d:%02d %s", month, day, year, twelveHour(hour), minute,
                      second, meridiem(hour));
        break;
    case EDO_DAY_SLASH:
        std::snprintf(out, size, "%02d/%02d/%04d  %02d:%02d:%02d", day, month, year, hour, minute, second);
        break;
    // Same date as the other year-first order, but hour 15 prints as "03" with "PM" after the
    // seconds.
    case EDO_YEAR_FIRST_12H:
        std::snprintf(out, size, "%04d.%02d.%02d  %02d:%02d:%02d %s", year, month, day, twelveHour(hour), minute,
                      second, meridiem(hour));
        break;
    case EDO_YEAR_FIRST:
        std::snprintf(out, size, "%04d.%02d.%02d  %02d:%02d:%02d", year, month, day, hour, minute, second);
        break;
    case EDO_DAY_DOT:
        std::snprintf(out, size, "%02d.%02d.%04d  %02d:%02d:%02d", day, month, year, hour, minute, second);
        break;
    }
    return out;
}
