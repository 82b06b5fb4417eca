#pragma once

#include "Interface/Widgets/CButton.h"

#include <functional>
#include <vector>

class CSprite;
class CTab;

// A set of tabs: it lays their headers out along its top edge, opens the
// one whose header is pressed and tells its owner through the tab changed
// callback, which runs before the new tab opens and may pick another. Its
// own rectangle takes no touches. Owns its tabs; the sprite is not owned.
class CTabControl : public CButton {
public:
    typedef std::function<void(CTabControl* control, int index)> TabChanged;

    CTabControl(int x, int y, CSprite* sprite, int frame);
    ~CTabControl() override;

    // Takes ownership. The first tab added opens.
    void AddTab(CTab* tab, bool withScrollBar);
    // Replaces the tab at index; the old one is closed, unregistered and
    // handed back to the caller, the new one placed and registered, not opened.
    CTab* SetTab(int index, CTab* tab, bool withScrollBar);
    // Hands the tab back to the caller; false when it is not here.
    bool RemoveTab(CTab* tab);
    void SetCurrentTab(int index);
    int GetCurrentTab() const { return m_currentTab; }
    CTab* GetTab(int index) const;
    int GetTabCount() const { return int(m_tabs.size()); }
    void SetTabChangedCallback(TabChanged callback) { m_tabChanged = std::move(callback); }

    void Update() override;
    void Draw(int alpha) override;

    void SetFrame(int frame);
    void SetSprite(CSprite* sprite);
    void SetOffsetPosX(int dx);
    void SetOffsetPosY(int dy);
    int GetTabSpacing() const { return m_tabSpacing; }
    int GetPageMargin() const { return m_pageMargin; }
    void SetFirstTabOffset(int offset) { m_firstTabOffset = offset; }

private:
    void rectFromFrame();
    // Header position, scroll bar when asked and missing, page and scroll limit.
    void place(CTab* tab, int index, bool withScrollBar);
    void open(int index);

    CSprite* m_sprite;
    int m_frame;
    std::vector<CTab*> m_tabs;
    int m_currentTab;
    int m_savedFrame;
    TabChanged m_tabChanged;
    int m_tabSpacing;
    int m_pageMargin;
    int m_firstTabOffset;
};
