#pragma once

#include "Application/Input/TouchScreenBase.h"
#include "Application/WKeyButton.h"

#include <vector>

class CSprite;
class WTextInput;

// The process-wide scale of the keyboard's layout, set by its constructor.
extern float SCALE_X;
extern float SCALE_Y;

// The game's own on-screen keyboard: a sprite-drawn panel with a letters
// layout and a numbers-and-symbols layout that types into the text field it
// is bound to. It is a touch object of the top state while its owner has it
// registered (only while it is shown). On Linux the platform's keyboard
// types into the same field while the panel is shown (HandlePlatformKey),
// as the tablet's virtual keyboard would.
//
// Layout: rows of keys whose positions come from the left edge X, the
// current top Y and SCALE_X, each float expression computed in single
// precision and cut toward zero; a rebuild keeps every key's pressed,
// latched and upper-case flags.
class WKeyboardInput : public TouchScreenBase {
public:
    static const int MAX_KEYS = 50;
    static const int LETTER_KEYS = 31;
    static const int NUMBER_KEYS = 29;
    enum { PRIORITY = 3, BACKGROUND_FRAME = 92 };
    enum E_ANIMATION { ANIM_NONE = 0, ANIM_SHOWING = 1, ANIM_HIDDEN = 2, ANIM_SHOWN = 3 };
    // The normal frames that tell the two mode keys apart.
    enum { SHIFT_FRAME = 6, SWITCH_FRAME = 12 };
    static constexpr const char* SPRITE = "keyboard.bsprite";
    static constexpr const char* TEXTURE = "keyboard.tga";

    WKeyboardInput();
    ~WKeyboardInput() override;

    // The left edge moves 27 pixels right on a screen 854 pixels wide.
    // Loads the keyboard sprite, hides the keyboard, selects the letters
    // and builds both layouts.
    void Init(int x, int y, int width, int height);
    // Recorded only (at most 32): the bound field's own maximum limits typing.
    void SetMaxTextLength(int length) { m_maxTextLength = length < 32 ? length : 32; }
    int GetMaxTextLength() const { return m_maxTextLength; }

    // true starts the show; false hides at once.
    void AnimationShow(bool show);
    // While shown: the slide into place, then both layouts at the current top.
    void Update();
    void Draw();

    bool IsShow() const { return m_shown; }
    int GetAnimationState() const { return m_animation; }
    bool IsNumbersLayout() const { return m_numbers; }
    int GetTop() const { return m_top; }
    WTextInput* GetCurrentTextBox() const { return m_current; }
    // Deactivates the old field, binds and activates the new one.
    void SetCurrentTextBox(WTextInput* field);
    // Hides the keyboard and lets the bound field go.
    void LostForcus();

    // The top state's touch list, never twice.
    void RegisterTouchEvent();
    void UnRegisterTouchEvent();
    bool IsRegistered() const { return m_registered; }

    void touchBegan(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void touchMoved(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void touchEnded(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;
    void touchCancelled(const quarn::core::position2d<short>&, quarn::s32) override {}

    // The keys of the active layout.
    const WKeyButton* ActiveKeys() const { return m_numbers ? m_numberKeys : m_letterKeys; }
    int ActiveKeyCount() const { return m_numbers ? NUMBER_KEYS : LETTER_KEYS; }
    const WKeyButton* LetterKeys() const { return m_letterKeys; }
    const WKeyButton* NumberKeys() const { return m_numberKeys; }

    // One sprite frame painted by Draw.
    struct SPaint {
        int frame, x, y;
        bool operator==(const SPaint& o) const { return frame == o.frame && x == o.x && y == o.y; }
    };
    // What Draw paints, in order; nothing while hidden.
    std::vector<SPaint> Paints() const;

    // A key of the platform's keyboard (platform/keycodes.h, or a code
    // point): typed into the bound field of the keyboard that is shown;
    // nothing when none is. True when a field took it (even a key that
    // types nothing there): the field has the keyboard while it is shown.
    static bool HandlePlatformKey(int keySym);
    // The glyph frame of a character key; -1 for a character the sheet lacks.
    static int GlyphFrame(int code, bool upperCase);

private:
    void buildLayouts();
    void buildLetters(int x, int y);
    void buildNumbers(int x, int y);
    void tap(WKeyButton& key, WTextInput* field);
    WKeyButton* keyAt(int x, int y);
    void testKeys(int x, int y);

    CSprite* m_sprite = nullptr;
    bool m_shown = false;
    bool m_numbers = false;
    int m_animation = ANIM_NONE;
    WTextInput* m_current = nullptr;
    int m_top = 0;
    WKeyButton m_letterKeys[MAX_KEYS];
    WKeyButton m_numberKeys[MAX_KEYS];
    WKeyButton* m_touched = nullptr;
    int m_maxTextLength = 0;
    bool m_registered = false;

    // The keyboard that is shown, for the platform's keys.
    static WKeyboardInput* s_shown;
};
