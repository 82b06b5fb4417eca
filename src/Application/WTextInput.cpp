/*
 * Keeps a text field's contents as valid UTF-8 in a fixed buffer, with one limit in characters and
 * one in bytes. SetText filters whole strings and OnChar takes single codes from either keyboard;
 * both add through append(), which takes a whole character or nothing. Activating the field shows
 * its keyboard and binds the field to it, and the done code has the keyboard let go again.
 */
#include "Application/WTextInput.h"

#include "Application/WKeyButton.h"
#include "Application/WKeyboardInput.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the UTF-8 character at text, 0 when the bytes there start
// none: a stray continuation byte, a cut sequence, or a form the standard
// forbids (overlong forms, surrogates, code points past U+10FFFF). Those are
// told by the lead byte and the range of the byte after it (RFC 3629).
int characterLength(const unsigned char* text, size_t available) {
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0; // below: an overlong form
        else if (lead == 0xED)
            secondHigh = 0x9F; // above: a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90; // below: an overlong form
        else if (lead == 0xF4)
            secondHigh = 0x8F; // above: past U+10FFFF
    }
    // The length is checked before text[1] is read, so a cut sequence is not read past its end. E2
    // 82 AC passes as 3 bytes; ED A0 80 fails because A0 is above 9F.
    if (length == 0 || size_t(length) > available || text[1] < secondLow || text[1] > secondHigh)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

// The UTF-8 bytes of a code point; 0 for none (surrogates, beyond Unicode).
int encode(int code, char* out) {
    // Writes up to 4 bytes and no terminator; the code must not be negative. 0x20AC becomes E2 82
    // AC.
    if (code < 0x80) {
        out[0] = char(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        return 2;
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    if (code < 0x10000) {
        out[0] = char(0xE0 | (code >> 12));
        out[1] = char(0x80 | ((code >> 6) & 0x3F));
        out[2] = char(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (code >> 18));
    out[1] = char(0x80 | ((code >> 12) & 0x3F));
    out[2] = char(0x80 | ((code >> 6) & 0x3F));
    out[3] = char(0x80 | (code & 0x3F));
    return 4;
}

} // namespace

WTextInput::WTextInput() : TouchScreenBase(PRIORITY) {
    wipeFrom(0);
}

WTextInput::~WTextInput() { wipeFrom(0); }

void WTextInput::wipeFrom(int byte) {
    // Writing through a volatile pointer keeps the compiler from dropping the stores, even in the
    // destructor where nothing reads the buffer again; the text may be a password.
    volatile char* bytes = m_text;
    for (int i = byte < 0 ? 0 : byte; i <= MAX_BYTES; ++i)
        bytes[i] = '\0';
}

void WTextInput::Init(const char* text, int x, int y, int width, int height, bool password,
                      WKeyboardInput* keyboard, int maxLength) {
    SetText(text);
    m_rect = quarn::core::rect<short>(short(x), short(y), short(x + width), short(y + height));
    m_active = false;
    m_password = password;
    m_keyboard = keyboard;
    // Limits typing only: the text set above may be longer. A limit of 0 is kept and lets nothing
    // be typed.
    m_maxLength = (maxLength >= 0 && maxLength < MAX_CHARACTERS) ? maxLength : MAX_CHARACTERS;
}

void WTextInput::Enable() {
    m_priority = ENABLED_PRIORITY;
    RegisterForEvents(this);
}

int WTextInput::GetLength() const {
    int characters = 0;
    for (int i = 0; i < m_bytes; ++i)
        if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80)
            ++characters;
    return characters;
}

bool WTextInput::append(const char* bytes, int byteCount, int characterLimit) {
    if (GetLength() >= characterLimit || m_bytes + byteCount > MAX_BYTES)
        return false;
    std::memcpy(m_text + m_bytes, bytes, size_t(byteCount));
    m_bytes += byteCount;
    m_text[m_bytes] = '\0';
    return true;
}

void WTextInput::SetText(const char* text) {
    // The old text is wiped before the new one is read, so the argument must not point into this
    // field's buffer. Null just empties the field.
    m_bytes = 0;
    wipeFrom(0);
    if (!text)
        return;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    size_t left = std::strlen(text);
    while (left > 0) {
        const int length = characterLength(at, left);
        if (length == 0) {
            // Skipping a single byte lets reading pick up at the next valid character: 41 FF 42
            // becomes "AB".
            ++at;
            --left;
            continue;
        }
        if (!append(reinterpret_cast<const char*>(at), length, MAX_CHARACTERS)) {
            std::printf("text field: text cut after %d characters\n", GetLength());
            return;
        }
        at += length;
        left -= size_t(length);
    }
}

void WTextInput::SetActive(bool active) {
    if (active && !m_active && m_keyboard) {
        m_keyboard->AnimationShow(true);
        m_keyboard->SetCurrentTextBox(this);
    }
    // Set last, so the keyboard's call back into this method runs the block once more; the field
    // is bound by then and the nesting stops there. Deactivating does not hide the keyboard.
    m_active = active;
}

void WTextInput::OnChar(int code) {
    switch (code) {
    case WKeyButton::CODE_BACKSPACE:
        // Back over the continuation bytes to the start of the last character.
        while (m_bytes > 0 && (static_cast<unsigned char>(m_text[--m_bytes]) & 0xC0) == 0x80) {
        }
        // With 41 E2 82 AC the loop steps m_bytes from 4 to 1, where E2 is no continuation byte,
        // and the whole character is wiped. An empty field stays at 0.
        wipeFrom(m_bytes);
        return;
    case WKeyButton::CODE_DONE:
        if (m_keyboard)
            m_keyboard->LostForcus();
        return;
    default:
        break;
    }
    char bytes[4];
    const int length = (code >= WKeyButton::CODE_SPACE && code != 0x7F) ? encode(code, bytes) : 0;
    if (length > 0)
        append(bytes, length, m_maxLength);
}

void WTextInput::touchEnded(const quarn::core::position2d<short>& position, quarn::s32) {
    if (!IsTouchInside(position))
        return;
    // Set before the keyboard is called, so its SetActive(true) finds the field active and does
    // not show the keyboard again.
    m_active = true;
    if (m_keyboard) {
        m_keyboard->AnimationShow(true);
        m_keyboard->SetCurrentTextBox(this);
    }
}
