#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

class CButtonSpr;
class CButtonSprIcon;
class CSlider;
class CSpriteInstance;

// The HUD opacity, with a HUD element drawn at the chosen opacity as its
// preview. The slider writes the settings at once; back puts the opacity
// and the auto-rotation switch the screen found back, OK saves.
class GS_Hud : public GS_BaseMenu {
public:
    enum { KIND = 39, TITLE_TEXT = 1075, OPACITY_TEXT = 1076, PREVIEW_FRAME = 125, PREVIEW_OVERLAY = 126 };

    GS_Hud();
    ~GS_Hud() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // The alpha the preview is drawn with at an opacity.
    static int PreviewAlpha(float opacity) { return int(255.f * opacity); }

    CSlider* GetOpacitySlider() { return m_opacitySlider; }
    CButtonSprIcon* GetOkButton() { return m_okButton; }
    CButtonSprIcon* GetBackButton() { return m_backButton; }

private:
    void deleteWidgets();

    CSlider* m_opacitySlider = nullptr;
    CButtonSpr* m_preview = nullptr;
    CSpriteInstance* m_previewInstance = nullptr;
    float m_savedOpacity = 0.75f;
    bool m_savedAutoRotate = true;
    int m_previewX = 0, m_previewY = 0;
    CButtonSprIcon* m_backButton = nullptr;
    CButtonSprIcon* m_okButton = nullptr;
};
