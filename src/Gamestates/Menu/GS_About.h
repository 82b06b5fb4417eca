/*
 * Declares the credits screen, a menu state that adds two widgets to the shared base.
 */
#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

class CButtonAbout;
class CButtonSpr;

// The credits, rolling in a loop; a vertical drag anywhere moves them.
class GS_About : public GS_BaseMenu {
public:
    enum { KIND = 36, TITLE_TEXT = 1080, FIRST_TEXT = 1231, LAST_TEXT = 1325 };
    static constexpr float SPEED = 0.2f;

    // Passing false asks the base for the animated background and the title music.
    GS_About() : GS_BaseMenu(false) {}
    ~GS_About() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    CButtonAbout* GetCredits() { return m_credits; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void deleteWidgets();

    // Null until Create; Update and Render test only m_back before using both.
    CButtonAbout* m_credits = nullptr;
    CButtonSpr* m_back = nullptr;
};
