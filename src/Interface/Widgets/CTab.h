#pragma once

#include "Interface/Widgets/CButton.h"

#include <vector>

class CScrollBar;
class CSprite;

// A tab header that owns the controls of its page and, optionally, a
// scroll bar that scrolls them vertically within the page's scroll limit.
// Only an open tab updates and draws its controls, clipped to the page;
// a closed tab's controls are disabled for touches. The header itself
// stays registered either way: pressing a closed header is what opens it.
// The sprite is not owned; the controls and the scroll bar are.
class CTab : public CButton {
public:
    static constexpr quarn::u32 CAPTION_FONT = 0x1000000;

    CTab(CSprite* sprite, int frame, int selectedFrame, int captionId, int type);
    ~CTab() override;

    // Opens or closes the page (the header keeps its registration).
    void SetEnabled(bool open) override;
    bool IsOpen() const { return m_open; }
    void Update() override;
    void Draw(int alpha) override;

    // Takes ownership; the control follows the tab's open state.
    void AddControl(CButton* control);
    // Hands a control back to the caller; false when it is not on the page.
    bool RemoveControl(CButton* control);
    const std::vector<CButton*>& GetControls() const { return m_controls; }
    // Takes ownership of the scroll bar (null: none).
    void SetScrollBar(CScrollBar* bar);
    CScrollBar* GetScrollBar() const { return m_scrollBar; }
    // The scroll limit from the page area and the lowest control edge.
    void SetMaxScroll(const quarn::core::rect<short>& area);
    void SetPageRect(const quarn::core::rect<short>& area) { m_pageRect = area; }
    const quarn::core::rect<short>& GetPageRect() const { return m_pageRect; }
    int GetScroll() const { return m_scroll; }
    int GetScrollLimit() const { return m_scrollLimit; }

    void SetOffsetX(int dx);
    void SetOffsetY(int dy);
    void SetFrame(int frame, int selectedFrame);
    int GetFrame() const { return m_frame; }
    int GetSelectedFrame() const { return m_selectedFrame; }
    void SetSprite(CSprite* sprite);
    void SetText(int captionId) { m_captionId = captionId; }

private:
    void rectFromFrame();

    CSprite* m_sprite;
    int m_captionId;
    int m_frame;
    int m_selectedFrame;
    bool m_open;
    CScrollBar* m_scrollBar;
    quarn::core::rect<short> m_pageRect;
    std::vector<CButton*> m_controls;
    int m_scroll;
    int m_scrollLimit;
};
