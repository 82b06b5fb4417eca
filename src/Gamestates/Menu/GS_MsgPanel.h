#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>

class CButtonSpr;

// A menu-style message with an OK button. With leaveToMenus, OK leaves the
// screens below for the menus: a load of the menus when a match is on the
// stack, else a fresh main menu.
class GS_MsgPanel : public GS_BaseMenu {
public:
    enum { KIND = 14, OK_TEXT = 1139, FRAME = 167 };
    static constexpr quarn::u32 FONT = 0x097BF3FF;

    GS_MsgPanel(int textId, bool leaveToMenus);
    GS_MsgPanel(const char* text, bool leaveToMenus);
    ~GS_MsgPanel() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    const std::string& GetWrappedText() const { return m_wrapped; }
    CButtonSpr* GetOkButton() { return m_ok; }

private:
    void wrap(const char* text);

    int m_textId;
    std::string m_wrapped;
    bool m_leaveToMenus;
    CButtonSpr* m_ok = nullptr;
};
