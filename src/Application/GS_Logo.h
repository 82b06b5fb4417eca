#pragma once

#include "Application/gxGameState.h"

// The first state of the program: a black screen while the second start-up
// stage runs, then, on the first run, the language taken from the user's
// locale; it then hands over to the intro state. Main thread only.
class GS_Logo : public gxGameState {
public:
    static const int kKind = 1;
    // Milliseconds the black screen stays once the start-up stage is done.
    static const int kHoldMs = 10;

    bool isKindOf(int kind) override { return kind == kKind; }
    // Phase 0 starts the countdown; phase 1 runs Application::InitFromLogo;
    // phases 2 and 3 only pass; from phase 4 the countdown runs, and when it
    // ends the state either chooses the language (first run) or is replaced
    // by the intro state.
    void Update() override;
    void Render() override;

    int GetPhase() const { return m_phase; }

    // The language of a locale's language code ("pt", "ja", ...); 0 for
    // one the game does not have.
    static int LanguageFromLocale(const char* language);

private:
    void chooseLanguage();

    int m_countdown = 0;
    int m_phase = 0;
};
