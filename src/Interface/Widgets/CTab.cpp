/*
 * Runs a tab header together with the page behind it. SetEnabled passes the open state to the
 * controls and the scroll bar, and additions take on the current state. While the page is open,
 * Update turns the bar's drag into a clamped scroll offset and shifts the controls by the
 * difference, and Draw paints them inside the page rectangle. SetMaxScroll sets the limit for this
 * and measures the controls, so it belongs after they are added.
 */
#include "Interface/Widgets/CTab.h"

#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CScrollBar.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>

using quarn::core::rect;

CTab::CTab(CSprite* sprite, int frame, int selectedFrame, int captionId, int type)
    : CButton(0, 0, type, -1), m_sprite(sprite), m_captionId(captionId), m_frame(frame),
      m_selectedFrame(selectedFrame), m_open(false), m_scrollBar(nullptr), m_pageRect(0, 0, 0, 0), m_scroll(0),
      m_scrollLimit(0) {
    rectFromFrame();
    // Starts the tab closed. The control list and the null scroll bar must already be initialised,
    // as this call walks them.
    SetEnabled(false);
}

CTab::~CTab() {
    for (CButton* control : m_controls)
        delete control;
    delete m_scrollBar;
}

void CTab::rectFromFrame() {
    if (!m_sprite)
        return;
    rect<short> area = m_rect;
    m_sprite->GetFrameRect(area, m_frame, m_posX, m_posY, 0, 0, 0);
    SetRect(area);
}

void CTab::SetEnabled(bool open) {
    m_open = open;
    // Only a closed header sounds when pressed, since pressing an open one changes nothing.
    m_pressSound = open ? EBS_SILENT : EBS_CONFIRM;
    for (CButton* control : m_controls)
        control->SetEnabled(open);
    if (m_scrollBar)
        m_scrollBar->SetEnabled(open);
}

void CTab::AddControl(CButton* control) {
    if (!control)
        return;
    control->SetEnabled(m_open);
    // Each control may be added only once: a duplicate would be updated twice per pass and deleted
    // twice by the destructor.
    m_controls.push_back(control);
}

bool CTab::RemoveControl(CButton* control) {
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (it == m_controls.end())
        return false;
    // The destructor no longer deletes the control, and it keeps its current position and enabled
    // state.
    m_controls.erase(it);
    return true;
}

void CTab::SetScrollBar(CScrollBar* bar) {
    // Setting the same bar again must stop here, or it would be deleted and then kept.
    if (bar == m_scrollBar)
        return;
    delete m_scrollBar;
    m_scrollBar = bar;
    if (bar)
        static_cast<CButton*>(bar)->SetEnabled(m_open);
}

void CTab::SetMaxScroll(const rect<short>& area) {
    int lowest = 0;
    for (const CButton* control : m_controls)
        lowest = std::max({lowest, int(control->GetRect().UpperLeftCorner.Y), int(control->GetRect().LowerRightCorner.Y)});
    // With the page's bottom at 500 and the lowest control edge at 800 the limit is -300, the
    // furthest the page can move up. Present positions are measured, so the page should be
    // unscrolled at this point.
    m_scrollLimit = area.LowerRightCorner.Y - lowest;
}

void CTab::Update() {
    CButton::Update();
    if (!m_open)
        return;
    if (m_scrollBar) {
        m_scrollBar->Update();
        // GetDY also clears the drag, so movement beyond the limit is dropped instead of building
        // up.
        const int wanted = m_scroll + m_scrollBar->GetDY();
        // A page whose controls fit has a limit of 0 or more: it cannot scroll.
        const int scrolled = std::max(std::min(m_scrollLimit, 0), std::min(0, wanted));
        // Controls move by the clamped difference, which keeps them in step with m_scroll. At -280
        // with a limit of -300, a drag of -50 moves them by just -20.
        const int change = scrolled - m_scroll;
        m_scroll = scrolled;
        if (change)
            for (CButton* control : m_controls)
                control->SetPosY(control->GetPosY() + change);
    }
    for (CButton* control : m_controls)
        control->Update();
}

void CTab::Draw(int alpha) {
    if (m_sprite) {
        const bool pressedLook = m_pressed != 0;
        m_sprite->PaintFrame(pressedLook ? m_selectedFrame : m_frame, m_posX,
                             m_posY + (pressedLook ? 0 : WobbleOffset()), 0, 0, 0, alpha);
    }
    if (const char* caption = CWidgetContext::GetString(m_captionId))
        if (CFont* font = FontHelper::GetFont(CAPTION_FONT, true))
            font->DrawString(caption, (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2,
                             (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2,
                             CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 255);
    if (!m_open)
        return;
    // The clip is shared by all sprite drawing, so it has to be reset after the loop or later
    // widgets would be cut to this page.
    CSprite::SetClip(m_pageRect.UpperLeftCorner.X, m_pageRect.UpperLeftCorner.Y, m_pageRect.getWidth(),
                     m_pageRect.getHeight());
    for (CButton* control : m_controls)
        if (control->IsEnabled())
            control->Draw(alpha);
    CSprite::ResetClip();
}

void CTab::SetOffsetX(int dx) {
    // The offset adds to the current position, so repeated calls accumulate. Only the header
    // moves; the controls and the page rectangle stay.
    m_posX = (short)(m_posX + dx);
    rectFromFrame();
}

void CTab::SetOffsetY(int dy) {
    m_posY = (short)(m_posY + dy);
    rectFromFrame();
}

void CTab::SetFrame(int frame, int selectedFrame) {
    m_frame = frame;
    m_selectedFrame = selectedFrame;
    // The header's rectangle follows the unselected frame alone.
    rectFromFrame();
}

void CTab::SetSprite(CSprite* sprite) {
    m_sprite = sprite;
    rectFromFrame();
}
