#pragma once

// Small text helpers of the game.

// Writes the decimal text of value and a terminating zero (buffer of at least
// 12 bytes); returns the number of characters, without the zero.
int itoa(int value, char* buffer);

// Lower-cases text in place with the C library's table.
void makeLower(char* text);

// A date or a date and time in the format of the language (0 English,
// 1 French, 2 German, 3 Spanish, 4 Italian, 5 Japanese, 6 Portuguese,
// 7 Korean, 8 Chinese; -1 none). The result lives in one static buffer,
// valid until the next call.
const char* format_date(int language, int year, int month, int day);
const char* format_time(int language, int year, int month, int day, int hour, int minute, int second);
