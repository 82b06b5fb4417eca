#pragma once

#include "Application/Input/TouchScreenBase.h"

class WKeyboardInput;

// An invisible touch rectangle over a text field, holding the field's text.
// A touch that ends on it binds the on-screen keyboard to it and shows the
// keyboard; the keyboard's keys, and the platform's keyboard while the
// on-screen one is shown, reach the text through OnChar. The owner draws the
// text (masked for a password) and registers the field with Enable.
//
// The text is UTF-8, bounded twice: by characters (32 for any text, the
// maximum length for typing) and by bytes (MAX_BYTES), so that a text of
// wide characters still fits the owner's fixed records. A text that does
// not fit is cut after its last whole character, never inside one.
//
// What a field held does not stay behind in its buffer: a new text, a
// removed character and the field's end clear the bytes they leave, so a
// typed password is not found in memory after it was cleared.
class WTextInput : public TouchScreenBase {
public:
    static const int MAX_CHARACTERS = 32;
    static const int MAX_BYTES = 32;
    enum { PRIORITY = 2, ENABLED_PRIORITY = 3 };

    WTextInput();
    ~WTextInput() override;
    WTextInput(const WTextInput&) = delete;
    WTextInput& operator=(const WTextInput&) = delete;

    // The maximum length for typing is the one given when it is 0 to 31,
    // else 32. The field starts inactive.
    void Init(const char* text, int x, int y, int width, int height, bool password, WKeyboardInput* keyboard,
              int maxLength);
    // Raises the priority and registers with the top state's touch list.
    void Enable();

    // Replaces the text: whole characters while 32 characters and
    // MAX_BYTES bytes hold them; bytes that start no character are dropped.
    void SetText(const char* text);
    const char* GetText() const { return m_text; }
    // Characters (not bytes) in the text.
    int GetLength() const;
    int GetMaxLength() const { return m_maxLength; }
    bool IsPassword() const { return m_password; }

    // Activating a field that is not active shows the keyboard and binds it
    // to this field.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }

    // 2 removes the last character, 3 hides the keyboard (done), any other
    // code point is typed when the text has room for it.
    void OnChar(int code);

    void touchEnded(const quarn::core::position2d<short>& position, quarn::s32 touchId) override;

private:
    // Appends one character of byteCount bytes when both bounds allow it.
    bool append(const char* bytes, int byteCount, int characterLimit);
    // Zeroes the buffer from the byte on, in a way the compiler keeps.
    void wipeFrom(int byte);

    char m_text[MAX_BYTES + 1];
    int m_bytes = 0;
    bool m_active = false;
    WKeyboardInput* m_keyboard = nullptr;
    int m_maxLength = 0;
    bool m_password = false;
};
