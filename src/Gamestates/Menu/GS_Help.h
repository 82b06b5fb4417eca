#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

class CButtonSpr;

// The help pages, 0 to 16, each a title and a body; the arrows step one
// page and hide at the ends.
class GS_Help : public GS_BaseMenu {
public:
    enum { KIND = 36, TITLE_TEXT = 1081, FIRST_PAGE_TEXT = 5120, LAST_PAGE = 16 };

    GS_Help() : GS_BaseMenu(false) {}
    ~GS_Help() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    int GetPage() const { return m_page; }
    static int PageTitle(int page) { return FIRST_PAGE_TEXT + 2 * page; }
    static int PageBody(int page) { return FIRST_PAGE_TEXT + 1 + 2 * page; }
    CButtonSpr* GetPreviousButton() { return m_previous; }
    CButtonSpr* GetNextButton() { return m_next; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void deleteWidgets();

    int m_page = 0;
    int m_titleY = 0;
    CButtonSpr* m_previous = nullptr;
    CButtonSpr* m_next = nullptr;
    CButtonSpr* m_back = nullptr;
};
