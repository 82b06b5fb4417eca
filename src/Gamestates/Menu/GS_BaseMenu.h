#pragma once

#include "Application/gxGameState.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "quarn/core/quarnTypes.h"

#include <vector>

class CButton;
class CButtonSpr;
class CScrollBar;
class CSprite;
class CSpriteInstance;

// The column of buttons of a menu, top first; it owns its buttons.
class CMenuButtons {
public:
    CMenuButtons() = default;
    ~CMenuButtons();
    CMenuButtons(const CMenuButtons&) = delete;
    CMenuButtons& operator=(const CMenuButtons&) = delete;

    // Takes the button over, at touch priority 3.
    void AddButton(CButton* button);
    // Callers pass valid indexes.
    CButton* GetButton(int i) { return m_list[size_t(i)]; }
    int GetCount() const { return int(m_list.size()); }
    // The button's press completed this frame.
    bool Pressed(int i);
    bool IsEnabled(int i);
    void SetEnabled(int i, bool on);
    void SetAllEnabled(bool on);
    // No selection, every button reset.
    void Reset();
    // Updates the buttons in order up to the first completed press, which
    // becomes the selection; unless that button is a column button (type
    // 2) it disables the others, so a press that leaves the screen cannot
    // be followed by another.
    void Update();
    void Draw();
    // A press of a button other than a column button was completed.
    bool IsExiting();
    // Takes the button out of the column without deleting it.
    void DeleteButton(int i);
    void SetMenuFrame(int i, int frame);
    int GetSelected() const { return m_selected; }

private:
    int m_selected = -1;
    std::vector<CButton*> m_list;
};

// Base of every front-end screen: the menu background level updated and
// drawn behind it, the menu sheet's two looping animations with its frame
// 0 between them, a column of buttons that can be dragged and springs back
// to the vertical centre, and the services every menu shares. Main thread.
class GS_BaseMenu : public gxGameState {
public:
    enum { KIND = 8, COLUMN_TYPE = 2, COLUMN_ANCHOR = 16, BUTTON_PRIORITY = 3 };
    static constexpr const char* MENU_SHEET = "rts_menu.bsprite";
    static constexpr const char* IN_GAME_SHEET = "rts_menu_in_game.bsprite";

    // Without the animated background: no animations and no title music.
    explicit GS_BaseMenu(bool noAnimatedBackground);
    ~GS_BaseMenu() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Pause() override {}
    // Re-arms the column: no selection, every button reset and enabled.
    void Resume() override;

    // The in-game style backdrop with a caption (nothing for a negative id).
    void DrawBackgroundEcran(int textId, bool unused);
    // The title bar with the text centred in it.
    void DrawMenuTitle(int textId);
    // x of the point at height y on the arc the message panel follows.
    static int GetXPosFromY(int y);
    // Appends a standard menu button of the menu sheet to the column.
    CButtonSpr* AddSimpleMenuButton(int textId, int type, int frame, int pressedFrame, int anchor);
    static const char* GetLevelName(int index);
    static int GetLevelIdxFromName(const char* file);

    // The front-end sheets, fonts and the catalogue's preview sprites;
    // once per menu-level load.
    static void InitMenu();
    // Unloads what InitMenu and the interface loader hold.
    static void FreeMenu();

    // The menu sheet, looked up by InitMenu; null before.
    static CSprite* pNewButtonsSpr;

    CMenuButtons* GetButtons() { return m_buttons; }
    CScrollBar* GetScrollBar() { return m_scrollBar; }

protected:
    // Moves every column button by dy.
    void moveColumn(int dy);
    // Deletes each widget a screen owns and clears its pointer, so that
    // Release and the destructor may both run.
    template <class... Widgets>
    static void deleteOwned(Widgets*&... widgets) {
        ((delete widgets, widgets = nullptr), ...);
    }
    template <class Widget, size_t N>
    static void deleteOwned(Widget* (&widgets)[N]) {
        for (Widget*& widget : widgets)
            deleteOwned(widget);
    }

    CMenuButtons* m_buttons = nullptr;
    CScrollBar* m_scrollBar = nullptr;
    int m_scrollDelta = 0;
    CSpriteInstance* m_animBack = nullptr;
    CSpriteInstance* m_animFront = nullptr;
    bool m_noAnimatedBackground;
    // Draws the menu background level's scene (the menu level has no 2D
    // layers of its own).
    CLevelRenderFrame m_levelFrame;
};
