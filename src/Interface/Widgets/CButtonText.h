#pragma once

#include "Interface/Widgets/CButton.h"

#include <string>

class CFont;

// A text that is a button, optionally on a translucent box: its rectangle
// is the text's measured size centred on the position, 10 pixels larger
// on each side. The text is copied (at most MAX_TEXT bytes, cut at a
// character boundary) or taken from the string packs. Silent when pressed.
class CButtonText : public CButton {
public:
    enum { MAX_TEXT = 1023, BORDER = 10, DRAW_WRAP_EXTRA = 30, KOREAN_DROP = 5 };
    static constexpr quarn::u32 FONT = 0xAFFFFFF;

    // A wrap width of 0 means no wrapping.
    CButtonText(int x, int y, const char* text, bool box, quarn::u32 drawFlags, int wrapWidth);
    CButtonText(int x, int y, int stringId, bool box, quarn::u32 drawFlags, int wrapWidth);

    // Ignores alpha: the box is drawn translucent, the text opaque.
    void Draw(int alpha) override;
    CFont* GetFont() const;
    void SetText(int stringId);
    const char* GetText() const { return m_text.c_str(); }

private:
    void measure();
    // The text split into lines of width, or unchanged for width 0.
    std::string wrapped(int width) const;

    std::string m_text;
    bool m_box;
    quarn::u32 m_drawFlags;
    int m_wrapWidth;
};
