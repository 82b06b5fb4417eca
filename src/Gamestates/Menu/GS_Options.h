#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include "Application/AppPlaybook.h"

class CButtonSpr;
class CButtonSprIcon;

// The options menu: audio, controls, HUD and language in the column, and
// a back button that saves the settings. Each entry pushes its screen
// above the menu; the settings are saved again when the menu goes.
class GS_Options : public GS_BaseMenu {
public:
    enum {
        KIND = 7,
        TITLE_TEXT = 1051,
        AUDIO_TEXT = 1072,
        CONTROLS_TEXT = 1073,
        HUD_TEXT = 1075,
        LANGUAGE_TEXT = 1078
    };
    // The OK and back buttons the settings screens share: frames of the
    // in-game sheet that carry their own screen places.
    enum { OK_FRAME = 109, OK_PRESSED = 110, BACK_FRAME = 107, BACK_PRESSED = 108 };

    GS_Options() : GS_BaseMenu(false) {}
    ~GS_Options() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    CButtonSpr* GetBackButton() { return m_backButton; }

    static CButtonSprIcon* MakeOkButton();
    static CButtonSprIcon* MakeBackButton();
    // The standard menu button's height (frame 6 of the menu sheet).
    static int MenuButtonHeight();
    static bool LargeScreen() { return SCR_W >= 720 || SCR_H >= 720; }

private:
    CButtonSpr* m_backButton = nullptr;
};
