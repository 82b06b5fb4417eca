#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

class CButtonSprIcon;
class CSlider;

// The master, effect and music volumes. The sound manager hears every
// move of a slider at once; OK stores the three values in the settings
// and saves them, back gives the sound manager the settings' gains again
// and leaves the settings untouched.
class GS_AudioOptions : public GS_BaseMenu {
public:
    enum { KIND = 11, TITLE_TEXT = 1072, MASTER_TEXT = 1085, SFX_TEXT = 1086, MUSIC_TEXT = 1087 };
    // The sound manager's group masks: effects (3 to 10) and music (1, 2).
    enum { EFFECT_MASK = 2040, MUSIC_MASK = 6 };

    GS_AudioOptions() : GS_BaseMenu(false) {}
    ~GS_AudioOptions() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    CSlider* GetMasterSlider() { return m_masterSlider; }
    CSlider* GetSfxSlider() { return m_sfxSlider; }
    CSlider* GetMusicSlider() { return m_musicSlider; }
    CButtonSprIcon* GetOkButton() { return m_okButton; }
    CButtonSprIcon* GetBackButton() { return m_backButton; }

private:
    void deleteWidgets();

    CButtonSprIcon* m_backButton = nullptr;
    CButtonSprIcon* m_okButton = nullptr;
    CSlider* m_sfxSlider = nullptr;
    CSlider* m_musicSlider = nullptr;
    CSlider* m_masterSlider = nullptr;
    float m_appliedMaster = 0.f;
    float m_appliedSfx = 0.f;
    float m_appliedMusic = 0.f;
};
