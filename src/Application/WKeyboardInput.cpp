/*
 * Lays out, paints and hit-tests the two key layouts, and turns taps into character codes for the
 * bound text field. Init and Update rebuild both layouts from the current top edge, touches mark
 * one key as pressed, and the end of the touch taps it. Shift and the layout switch change the
 * keyboard itself, while other keys go to the field's OnChar. Field and keyboard call each other
 * when focus changes, so the order in which m_current is set matters. Platform keys reach the same
 * field through s_shown.
 */
#include "Application/WKeyboardInput.h"

#include "Application/AppPlaybook.h"
#include "Application/WTextInput.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "platform/keycodes.h"

#include <cctype>

float SCALE_X = 1.0f;
float SCALE_Y = 1.0f;

WKeyboardInput* WKeyboardInput::s_shown = nullptr;

namespace {

// A float expression of the layout, cut toward zero.
int cut(float value) {
    return static_cast<int>(value);
}

// Key rectangles start 5 pixels right and 2 down of the frame; the space
// bar is one pixel taller.
void place(WKeyButton& key, int drawX, int drawY, int width, int code, int normalFrame, int pressedFrame) {
    // Only position, code and frames are written, in place, so a rebuild during a touch keeps the
    // key's flags and leaves m_touched pointing at the same key.
    key.m_drawX = drawX;
    key.m_drawY = drawY;
    key.m_code = code;
    key.m_normalFrame = normalFrame;
    key.m_pressedFrame = pressedFrame;
    const int left = drawX + 5, top = drawY + 2;
    const int height = code == WKeyButton::CODE_SPACE ? 50 : 49;
    key.m_touch = quarn::core::rect<short>(short(left), short(top), short(left + width), short(top + height));
}

// A row of character keys at a fixed pitch; the next free key comes back.
WKeyButton* row(WKeyButton* key, const char* characters, int firstX, int y, int pitch, int width, int normalFrame,
                int pressedFrame) {
    for (int i = 0; characters[i]; ++i)
        place(*key++, firstX + i * pitch, y, width, static_cast<unsigned char>(characters[i]), normalFrame,
              pressedFrame);
    return key;
}

} // namespace

WKeyboardInput::WKeyboardInput() : TouchScreenBase(PRIORITY) {
    SCALE_X = 1.28f;
    SCALE_Y = 1.0f;
}

WKeyboardInput::~WKeyboardInput() {
    // After this neither the touch list nor HandlePlatformKey should reach the object; s_shown is
    // left alone when another keyboard has taken it over.
    if (m_registered)
        UnRegisterForEvents(this);
    if (s_shown == this)
        s_shown = nullptr;
}

void WKeyboardInput::Init(int x, int y, int width, int height) {
    m_top = y;
    // Only the left edge takes the shift: the right edge stays at x + width, so the panel gets 27
    // pixels narrower.
    m_rect = quarn::core::rect<short>(short(SCR_W == 854 ? x + 27 : x), short(y), short(x + width), short(y + height));
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        sprites->LoadSprite(SPRITE, TEXTURE, false);
        m_sprite = sprites->GetSprite(SPRITE);
    }
    AnimationShow(false);
    m_numbers = false;
    buildLayouts();
}

void WKeyboardInput::AnimationShow(bool show) {
    m_shown = show;
    m_animation = show ? ANIM_SHOWING : ANIM_HIDDEN;
    if (show)
        s_shown = this;
    else if (s_shown == this)
        s_shown = nullptr;
}

void WKeyboardInput::Update() {
    if (!m_shown)
        return;
    if (m_animation == ANIM_SHOWING) {
        // The top moves 10 pixels per Update and is then set exactly on the edge, since the steps
        // can pass it: from 25 below it goes to 15, 5 and -5 before it is put at 0.
        if (m_top > m_rect.UpperLeftCorner.Y) {
            m_top -= 10;
        } else {
            m_top = m_rect.UpperLeftCorner.Y;
            m_animation = ANIM_SHOWN;
        }
    }
    buildLayouts();
}

void WKeyboardInput::buildLayouts() {
    buildLetters(m_rect.UpperLeftCorner.X, m_top);
    buildNumbers(m_rect.UpperLeftCorner.X, m_top);
}

void WKeyboardInput::buildLetters(int X, int Y) {
    const float S = SCALE_X;
    // With a scale of 1.28, row1 is Y + 14 (from 14.08) and step is 69 (from 69.12). For X = 0 the
    // first key is drawn at 15 and takes touches from 20 to 88, and the next starts at 119, so a
    // touch between them hits nothing.
    const int row1 = Y + cut(11 * S), step = cut(54 * S);
    WKeyButton* key = m_letterKeys;
    // The keys placed here must add up to LETTER_KEYS, as the loops over the active layout trust
    // that count: 10 + 9 + 1 + 7 + 1 + 3 = 31.
    key = row(key, "qwertyuiop", cut(X + 12 * S), row1, 93 + cut(5 * S), 68, 1, 0);
    key = row(key, "asdfghjkl", X + cut(50 * S), row1 + step, 99, 68, 1, 0);
    place(*key++, cut(X + 10 * S), row1 + 2 * step, 86, WKeyButton::CODE_MODE, SHIFT_FRAME, 7);
    key = row(key, "zxcvbnm", X + cut(50 * S) + cut(70 * S), row1 + 2 * step, 99, 68, 1, 0);
    place(*key++, X + cut(675 * S), row1 + 2 * step, 86, WKeyButton::CODE_BACKSPACE, 8, 9);
    const int switchX = cut(X + 66 * S);
    // Each position in the bottom row builds on the one before, already cut: for X = 0 and a scale
    // of 1.28 the switch is at 84, the space bar at 206 and the done key at 826.
    const int spaceX = cut(switchX + 91 + 9 * S + 20);
    place(*key++, switchX, row1 + 3 * step, 86, WKeyButton::CODE_MODE, SWITCH_FRAME, 13);
    place(*key++, spaceX, row1 + 3 * step, 463, WKeyButton::CODE_SPACE, 5, 4);
    place(*key++, cut(spaceX + 468 + 10 * S + 140), row1 + 3 * step, 86, WKeyButton::CODE_DONE, 10, 11);
}

void WKeyboardInput::buildNumbers(int X, int Y) {
    const float S = SCALE_X;
    const int row1 = Y + cut(11 * S), step = cut(54 * S);
    WKeyButton* key = m_numberKeys;
    key = row(key, "1234567890", cut(X + 9 * S), row1, 99, 68, 1, 0);
    key = row(key, "-/:;()$&@\"", cut(X + 9 * S), row1 + step, 99, 68, 1, 0);
    place(*key++, X + cut(675 * S), row1 + 2 * step, 86, WKeyButton::CODE_BACKSPACE, 8, 9);
    key = row(key, ".,?!'", X + cut(112 * S) + cut(50 * S), row1 + 2 * step, cut(5 * S) + 111, 86, 3, 2);
    const int switchX = cut(X + 66 * S);
    const int spaceX = cut(switchX + 91 + 9 * S + 20);
    // Set before place(), which leaves the flags alone, so the key keeps its pressed frame at
    // every rebuild.
    key->m_latched = true;
    place(*key++, switchX, row1 + 3 * step, 86, WKeyButton::CODE_MODE, SWITCH_FRAME, 13);
    place(*key++, spaceX, row1 + 3 * step, 463, WKeyButton::CODE_SPACE, 5, 4);
    place(*key++, cut(spaceX + 468 + 10 * S + 140), row1 + 3 * step, 86, WKeyButton::CODE_DONE, 10, 11);
}

int WKeyboardInput::GlyphFrame(int code, bool upperCase) {
    // The glyphs lie in one run of frames: 'a' to 'z' are 14 to 39, the capitals 40 to 65, the
    // symbols 66 to 80 and the digits 81 to 90. Capitals are asked for with the lower-case code
    // and the flag.
    if (code >= 'a' && code <= 'z')
        return upperCase ? code - 57 : code - 83;
    if (code >= '0' && code <= '9')
        return code + 33;
    static const char symbols[] = "-/:;()$&@\".,?!'";
    for (int i = 0; symbols[i]; ++i)
        if (code == static_cast<unsigned char>(symbols[i]))
            return 66 + i;
    return -1;
}

std::vector<WKeyboardInput::SPaint> WKeyboardInput::Paints() const {
    std::vector<SPaint> paints;
    if (!m_shown)
        return paints;
    // The background comes first and each glyph follows its own key, because later frames are
    // painted over earlier ones.
    paints.push_back({BACKGROUND_FRAME, m_rect.UpperLeftCorner.X, m_top});
    const WKeyButton* keys = ActiveKeys();
    for (int i = 0; i < ActiveKeyCount(); ++i) {
        const WKeyButton& key = keys[i];
        paints.push_back({(key.m_pressed || key.m_latched) ? key.m_pressedFrame : key.m_normalFrame, key.m_drawX,
                          key.m_drawY});
        if (key.m_code == WKeyButton::CODE_MODE || key.m_code == WKeyButton::CODE_BACKSPACE ||
            key.m_code == WKeyButton::CODE_DONE || key.m_code == WKeyButton::CODE_SPACE)
            continue;
        const bool capital = key.m_upperCase && key.m_code >= 'a' && key.m_code <= 'z';
        const int frame = GlyphFrame(key.m_code, capital);
        if (frame < 0)
            continue;
        // Capitals start further left: with a scale of 1.28 they are 40 pixels in from the key's
        // edge, the other glyphs 47.
        const int x = key.m_drawX + 15 + (capital ? cut(20 * SCALE_X) : cut(25 * SCALE_X));
        paints.push_back({frame, x, cut(key.m_drawY + 20 + 10 * SCALE_Y)});
    }
    return paints;
}

void WKeyboardInput::Draw() {
    if (!m_sprite)
        return;
    for (const SPaint& paint : Paints())
        m_sprite->PaintFrame(paint.frame, paint.x, paint.y, 0, 0, 0, 255);
}

void WKeyboardInput::SetCurrentTextBox(WTextInput* field) {
    if (field == m_current)
        return;
    WTextInput* old = m_current;
    // Bound before SetActive(true), because an inactive field answers by calling this method again
    // on its keyboard; that inner call finds the field already bound and returns, which ends the
    // recursion.
    m_current = field;
    if (old)
        old->SetActive(false);
    if (field)
        field->SetActive(true);
}

void WKeyboardInput::LostForcus() {
    AnimationShow(false);
    WTextInput* field = m_current;
    m_current = nullptr;
    if (field)
        field->SetActive(false);
}

void WKeyboardInput::RegisterTouchEvent() {
    if (m_registered)
        return;
    RegisterForEvents(this);
    m_registered = true;
}

void WKeyboardInput::UnRegisterTouchEvent() {
    if (!m_registered)
        return;
    UnRegisterForEvents(this);
    m_registered = false;
}

WKeyButton* WKeyboardInput::keyAt(int x, int y) {
    WKeyButton* keys = m_numbers ? m_numberKeys : m_letterKeys;
    for (int i = 0; i < ActiveKeyCount(); ++i)
        if (keys[i].Contains(x, y))
            return &keys[i];
    return nullptr;
}

// The key under the point becomes pressed and the touched key; every other
// key of the layout lets go.
void WKeyboardInput::testKeys(int x, int y) {
    WKeyButton* hit = keyAt(x, y);
    WKeyButton* keys = m_numbers ? m_numberKeys : m_letterKeys;
    for (int i = 0; i < ActiveKeyCount(); ++i)
        keys[i].m_pressed = &keys[i] == hit;
    if (hit)
        m_touched = hit;
}

void WKeyboardInput::touchBegan(const quarn::core::position2d<short>& position, quarn::s32) {
    // While a touched key is remembered, a second touch does not press another one. A move does,
    // so a finger can slide to the right key before letting go.
    if (!m_touched)
        testKeys(position.X, position.Y);
}

void WKeyboardInput::touchMoved(const quarn::core::position2d<short>& position, quarn::s32) {
    testKeys(position.X, position.Y);
}

void WKeyboardInput::touchEnded(const quarn::core::position2d<short>& position, quarn::s32) {
    // The field is held in a local because the done key runs LostForcus, which clears m_current in
    // the middle of the loop. What gets typed is the key still marked as pressed, not one looked
    // up at the release point.
    if (WTextInput* field = m_current) {
        if (IsTouchInside(position)) {
            field->SetActive(true);
            // A tap may switch the layout; the keys tapped are the ones the
            // touch was on.
            WKeyButton* keys = m_numbers ? m_numberKeys : m_letterKeys;
            const int count = ActiveKeyCount();
            for (int i = 0; i < count; ++i) {
                tap(keys[i], field);
                keys[i].m_pressed = false;
            }
        } else {
            LostForcus();
        }
    }
    m_touched = nullptr;
}

void WKeyboardInput::tap(WKeyButton& key, WTextInput* field) {
    if (!key.m_pressed)
        return;
    if (key.m_code != WKeyButton::CODE_MODE) {
        int code = key.m_code;
        if (key.m_upperCase && code >= 'a' && code <= 'z')
            code = std::toupper(code);
        field->OnChar(code);
        return;
    }
    if (key.m_normalFrame == SHIFT_FRAME) {
        // The latch is copied to all the letter keys, so capitals stay on until shift is tapped
        // again, even across a visit to the numbers layout.
        key.m_latched = !key.m_latched;
        if (!m_numbers)
            for (int i = 0; i < LETTER_KEYS; ++i)
                m_letterKeys[i].m_upperCase = key.m_latched;
    } else {
        m_numbers = !m_numbers;
    }
}

bool WKeyboardInput::HandlePlatformKey(int keySym) {
    WKeyboardInput* keyboard = s_shown;
    WTextInput* field = keyboard ? keyboard->m_current : nullptr;
    if (!field)
        return false;
    // Codes below 32 are dropped, so a platform code of 2 or 3 cannot pass for the backspace or
    // done code.
    if (keySym == KEYCODE_BACKSPACE)
        field->OnChar(WKeyButton::CODE_BACKSPACE);
    else if (keySym == KEYCODE_RETURN)
        field->OnChar(WKeyButton::CODE_DONE);
    else if (keySym >= WKeyButton::CODE_SPACE && !(keySym >= 0xF000 && keySym <= 0xF8FF))
        field->OnChar(keySym); // key codes of keys that type nothing are left out
    return true;
}
