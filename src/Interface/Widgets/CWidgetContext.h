#pragma once

#include "corva/Handle.h"
#include "quarn/core/quarnTypes.h"

#include <cstddef>
#include <string>

class StringManager;
class gxGameState;

// Where the touch widgets reach the rest of the program, in one place: the
// application's frame clock and state stack, the match's tick, the running
// level, the sound manager and the string packs. Every piece may be
// missing (no match yet, no sound manager, no strings): the answers are
// then the neutral ones stated per call. Main thread only.
class CWidgetContext {
public:
    // The game-state kind of a running match.
    enum { STATE_KIND_MATCH = 2 };
    // Interface languages the widgets treat specially.
    enum { LANGUAGE_ENGLISH = 0, LANGUAGE_FRENCH = 1, LANGUAGE_JAPANESE = 5, LANGUAGE_KOREAN = 7, LANGUAGE_CHINESE = 8 };

    // Milliseconds of the application's current frame.
    static int FrameTime();
    // The application's frame counter (blinking and wobbling).
    static int FrameCounter();
    // Whether a match object exists.
    static bool HasGame();
    // The match's current simulation tick, counted from 1; 1 without a match,
    // so that a held button always reads non-zero.
    static quarn::u32 CurrentTick();
    // The length of the match's last tick in ms; 0 without a match.
    static int TimeStep();
    // The state on top of the application's stack, or null.
    static gxGameState* CurrentState();
    // Whether the top state is the running match.
    static bool IsMatchRunning();
    // Whether the running level skips a cinematic.
    static bool IsSkippingCinematic();
    // The interface language (-1 before the first choice).
    static int Language();
    static int ScreenWidth();
    static int ScreenHeight();
    // Large screens double several spacings.
    static bool IsLargeScreen() { return ScreenWidth() >= 720 || ScreenHeight() >= 720; }

    // Plays an interface sound by label, flat, with the pack's loop flag and
    // no fade; the empty handle without a sound manager or for null.
    static corva::EmitterHandle PlaySound(const char* label);
    static bool IsSoundPlaying(corva::EmitterHandle& handle);
    static bool IsSoundPlaying(const char* label);

    // The string packs the widgets take their texts from (not owned); null
    // (the default) leaves every string id without text.
    static void SetStrings(const StringManager* strings) { s_strings = strings; }
    // The text of a string id; null for a negative id or without strings.
    static const char* GetString(int id);
    // The name of a string id, or null.
    static const char* GetStringName(int id);

    // The longest prefix of text, at most maxBytes long, that ends on a
    // whole character: never inside a UTF-8 sequence or a colour code
    // (byte 1 and its three colour bytes).
    static std::size_t FitLength(const char* text, std::size_t maxBytes);
    // The text cut by FitLength (an empty text for null).
    static std::string Fit(const char* text, std::size_t maxBytes);

private:
    static const StringManager* s_strings;
};
