/*
 * Keeps a row of tabs, one of them open. Both ways of putting a tab in go through place, which
 * positions the header, page and scroll bar from the control's rectangle. Update polls the tabs
 * and sends a press to SetCurrentTab, which closes the open tab, runs the callback and then calls
 * open. While a tab is open it shows its selected frame and m_savedFrame holds its normal one, so
 * closing has to restore that frame before the next opening overwrites it.
 */
#include "Interface/Widgets/CTabControl.h"

#include "Application/gxGameState.h"
#include "Interface/CSprite.h"
#include "Interface/Widgets/CScrollBar.h"
#include "Interface/Widgets/CTab.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>

using quarn::core::rect;

namespace {

// The header's bottom sits this far below the control's top.
const int HEADER_DROP = 5;

} // namespace

CTabControl::CTabControl(int x, int y, CSprite* sprite, int frame)
    : CButton(x, y, TYPE_MENU, -1), m_sprite(sprite), m_frame(frame), m_currentTab(0), m_savedFrame(-1),
      m_tabSpacing(CWidgetContext::IsLargeScreen() ? 10 : 5), m_pageMargin(CWidgetContext::IsLargeScreen() ? 40 : 20),
      m_firstTabOffset(0) {
    // Needs the position and m_rect set up by the CButton constructor, as well as m_sprite and
    // m_frame.
    rectFromFrame();
    CButton::SetEnabled(false);
}

CTabControl::~CTabControl() {
    // Tabs handed back by SetTab or RemoveTab have already left m_tabs, so they are not deleted
    // here.
    for (CTab* tab : m_tabs)
        delete tab;
}

void CTabControl::rectFromFrame() {
    if (m_frame < 0 || !m_sprite) {
        // With no frame to measure, the control reaches from its own position to the screen's
        // right and bottom edges.
        SetRect(rect<short>(m_posX, m_posY, (short)CWidgetContext::ScreenWidth(), (short)CWidgetContext::ScreenHeight()));
        return;
    }
    rect<short> area = m_rect;
    m_sprite->GetFrameRect(area, m_frame, m_posX, m_posY, 0, 0, 0);
    SetRect(area);
}

void CTabControl::place(CTab* tab, int index, bool withScrollBar) {
    const short left = m_rect.UpperLeftCorner.X, top = m_rect.UpperLeftCorner.Y;
    tab->SetPosX(left + m_firstTabOffset + m_tabSpacing * index);
    // Moves the tab by the distance from its top to its bottom, wherever it stood before. With top
    // 100 and a tab at Y 20 whose rectangle ends at 60, the new Y is 100 + 5 + 20 - 60 = 65, and
    // the 40 pixel tab ends at 105.
    tab->SetPosY(top + HEADER_DROP + tab->GetPosY() - tab->GetRect().LowerRightCorner.Y);
    // A tab that already has a scroll bar keeps it, so placing it again makes no second one.
    if (withScrollBar && !tab->GetScrollBar()) {
        CScrollBar* bar = new CScrollBar(left, top, m_sprite, m_frame, m_frame);
        bar->m_priority = 0;
        tab->SetScrollBar(bar);
    }
    // The margin comes off the top and the bottom but not the sides: a control from 0 to 480 with
    // margin 20 gives a page from 20 to 460.
    const rect<short> page(left, (short)(top + m_pageMargin), m_rect.LowerRightCorner.X,
                           (short)(m_rect.LowerRightCorner.Y - m_pageMargin));
    tab->SetPageRect(page);
    tab->SetMaxScroll(page);
}

void CTabControl::AddTab(CTab* tab, bool withScrollBar) {
    if (!tab)
        return;
    // The size before the push is the index the tab is about to get.
    place(tab, int(m_tabs.size()), withScrollBar);
    if (m_tabs.empty()) {
        m_currentTab = 0;
        tab->SetEnabled(true);
        // Has to be read before SetFrame puts the selected frame in its place.
        m_savedFrame = tab->GetFrame();
        tab->SetFrame(tab->GetSelectedFrame(), tab->GetSelectedFrame());
    } else {
        tab->SetEnabled(false);
    }
    m_tabs.push_back(tab);
}

CTab* CTabControl::SetTab(int index, CTab* tab, bool withScrollBar) {
    if (!tab || index < 0 || index >= int(m_tabs.size()))
        return nullptr;
    CTab* old = m_tabs[size_t(index)];
    old->SetEnabled(false);
    UnRegisterForEvents(old);
    place(tab, index, withScrollBar);
    RegisterForEvents(tab);
    m_tabs[size_t(index)] = tab;
    return old;
}

bool CTabControl::RemoveTab(CTab* tab) {
    auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
    if (it == m_tabs.end())
        return false;
    m_tabs.erase(it);
    if (m_currentTab >= int(m_tabs.size()))
        m_currentTab = 0;
    return true;
}

CTab* CTabControl::GetTab(int index) const {
    return index >= 0 && index < int(m_tabs.size()) ? m_tabs[size_t(index)] : nullptr;
}

void CTabControl::SetCurrentTab(int index) {
    if (gxGameState* state = CWidgetContext::CurrentState())
        state->SetSelectionIndex(0);
    if (CTab* current = GetTab(m_currentTab)) {
        current->SetEnabled(false);
        current->SetFrame(m_savedFrame, current->GetSelectedFrame());
    }
    // An index out of range means the first tab. With no tabs the callback still runs, with 0, and
    // open finds nothing to do.
    if (index < 0 || index >= int(m_tabs.size()))
        index = 0;
    m_currentTab = index;
    if (m_tabChanged)
        m_tabChanged(this, index);
    open(m_currentTab);
}

void CTabControl::open(int index) {
    CTab* tab = GetTab(index);
    if (!tab)
        return;
    tab->SetEnabled(true);
    m_savedFrame = tab->GetFrame();
    tab->SetFrame(tab->GetSelectedFrame(), tab->GetSelectedFrame());
}

void CTabControl::Update() {
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->Update();
        // A press on the tab already open is passed over, so it does not run the callback again.
        if (m_tabs[i]->Pressed() && int(i) != m_currentTab)
            SetCurrentTab(int(i));
    }
}

void CTabControl::Draw(int alpha) {
    for (CTab* tab : m_tabs)
        tab->Draw(alpha);
}

void CTabControl::SetFrame(int frame) {
    m_frame = frame;
    rectFromFrame();
}

void CTabControl::SetSprite(CSprite* sprite) {
    m_sprite = sprite;
    rectFromFrame();
}

void CTabControl::SetOffsetPosX(int dx) {
    for (CTab* tab : m_tabs)
        tab->SetOffsetX(dx);
}

void CTabControl::SetOffsetPosY(int dy) {
    for (CTab* tab : m_tabs)
        tab->SetOffsetY(dy);
}
