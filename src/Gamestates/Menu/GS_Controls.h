#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

class CButtonSpr;
class CButtonSprIcon;
class CButtonText;
class CSlider;

// The alternate attack-move switch, the camera scroll speed and the
// choice of touch control scheme. The switch and the speed go into the
// settings at once (saved with the next save of the settings); the scheme
// only on OK, which also saves.
class GS_Controls : public GS_BaseMenu {
public:
    enum {
        KIND = 18,
        TITLE_TEXT = 1073,
        SCHEME_TEXT = 1097,
        SCHEME1_TEXT = 1098,
        SCHEME2_TEXT = 1099,
        SWITCH_OFF_TEXT = 1114,
        SWITCH_ON_TEXT = 1115,
        SPEED_TEXT = 1126
    };
    enum { SWITCH_OFF_FRAME = 139, SWITCH_ON_FRAME = 141, SCHEME_FRAME = 69, SCHEME_CHOSEN_FRAME = 70 };

    GS_Controls();
    ~GS_Controls() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    int GetChosenScheme() const { return m_chosenScheme; }
    CButtonSpr* GetSwitch() { return m_attackMoveToggle; }
    CSlider* GetSpeedSlider() { return m_scrollSpeedSlider; }
    CButtonSpr* GetSchemeButton(int scheme) { return scheme == 1 ? m_scheme1Button : m_scheme2Button; }
    CButtonSprIcon* GetOkButton() { return m_okButton; }
    CButtonSprIcon* GetBackButton() { return m_backButton; }

private:
    void deleteWidgets();

    CButtonSpr* m_attackMoveToggle = nullptr;
    CSlider* m_scrollSpeedSlider = nullptr;
    CButtonText* m_schemeLabel = nullptr;
    CButtonSpr* m_scheme1Button = nullptr;
    CButtonSpr* m_scheme2Button = nullptr;
    CButtonSprIcon* m_backButton = nullptr;
    CButtonSprIcon* m_okButton = nullptr;
    int m_chosenScheme = 1;
};
