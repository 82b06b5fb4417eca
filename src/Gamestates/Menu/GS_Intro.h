#pragma once

#include "Application/gxGameState.h"

#include <functional>

// One update: resumes an interrupted match when "interrupt.state" is in
// the save folder and the match accepts it, else starts loading the menus
// and lets the application delete that file when the game comes back to
// the foreground.
class GS_Intro : public gxGameState {
public:
    enum { KIND = 24 };
    static constexpr const char* INTERRUPT_FILE = "interrupt.state";

    // Whether the match can restore a saved game of that name (the program
    // installs the match's header check); unset, every file is refused.
    static std::function<bool(const char*)> s_tryLoadGame;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override { return 0; }
    void Release() override {}
    void Update() override { StartGameLoad(); }
    void Render() override {}
    void Resume() override {}
    void StartGameLoad();
};
