#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CButtonSpr;
class CButtonSprIcon;

// The information menu: help, the credits, the community page in the
// browser and back.
class GS_Info : public GS_BaseMenu {
public:
    enum { KIND = 17, TITLE_TEXT = 1079, ABOUT_TEXT = 1080, HELP_TEXT = 1081, LINK_ICON = 170 };
    // The community page the link button opens (http or https only).
    static std::string s_socialPageAddress;

    GS_Info() : GS_BaseMenu(false) {}
    ~GS_Info() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    CButtonSpr* GetHelpButton() { return m_help; }
    CButtonSpr* GetAboutButton() { return m_about; }
    CButtonSprIcon* GetLinkButton() { return m_link; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void deleteWidgets();

    CButtonSpr* m_help = nullptr;
    CButtonSpr* m_about = nullptr;
    CButtonSprIcon* m_link = nullptr;
    CButtonSpr* m_back = nullptr;
};
