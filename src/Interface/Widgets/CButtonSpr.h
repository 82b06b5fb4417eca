#pragma once

#include "Interface/Widgets/CButton.h"

#include <string>

class CFont;
class CSprite;
class CSpriteInstance;

// A button drawn from a sprite frame (its pressed frame while held or
// highlighted), with an optional overlay frame from a second sprite
// centred on it, a caption and an optional second text after the caption.
// The frames come from a sprite at the button's position or from a sprite
// instance, whose frames sit at their screen anchors. Captions are string
// ids of the string packs, or texts the button copies and owns (at most
// MAX_TEXT bytes, cut at a character boundary); wrapping never writes past
// the MAX_CAPTION bytes a caption may hold. The sprites are not owned.
class CButtonSpr : public CButton {
public:
    enum { MAX_TEXT = 1023, MAX_CAPTION = 127 };
    // Font codes (FontHelper).
    static constexpr quarn::u32 CAPTION_FONT = 0xAFFFFFF;
    static constexpr quarn::u32 CAPTION_FONT_MEDIUM = 0x1000000;
    static constexpr quarn::u32 SECOND_FONT_ASIAN = 0x3000000;

    // On an instance: the rectangle is the frame's anchored one.
    CButtonSpr(int id, CSpriteInstance* instance, int frame, int pressedFrame, int captionId, int type,
               quarn::u32 captionFlags, int textOffsetX, int textOffsetY);
    // At (x, y) on a sprite; the button id is the caption's string id.
    CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame, int captionId, int type,
               quarn::u32 captionFlags, int textOffsetX, int textOffsetY);
    // With a copied second text.
    CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame, int captionId, const char* secondText,
               int type, quarn::u32 captionFlags, int textOffsetX, int textOffsetY);
    // With a copied caption.
    CButtonSpr(int x, int y, CSprite* sprite, int frame, int pressedFrame, const char* caption, int type,
               quarn::u32 captionFlags, int textOffsetX, int textOffsetY);

    void Draw(int alpha) override;
    // The instance form's drawing, moved by (dx, dy); without an instance nothing.
    void DrawWithOffset(int dx, int dy, int alpha);

    // Position and rectangle from the frame.
    void SetPos(int x, int y);
    // Drops the instance.
    void SetSprite(CSprite* sprite);
    // A negative pressed frame keeps the old one.
    void SetFrame(int frame, int pressedFrame);
    void SetText(int captionId);
    void SetText(const char* caption);
    void SetTexts(int captionId, const char* secondText);
    void ChangeTextSprite(bool medium) { m_captionFont = medium ? CAPTION_FONT_MEDIUM : CAPTION_FONT; }
    void SetCaptionFont(quarn::u32 code) { m_captionFont = code; }
    void SetSecondFont(quarn::u32 code) { m_secondFont = code; }
    // The overlay; a negative pressed frame uses frame.
    void StackSprite(CSprite* sprite, int frame, int pressedFrame);
    void SetTextOffset(int x, int y) {
        m_textOffsetX = x;
        m_textOffsetY = y;
    }
    void SetAddedTextOffset(int offset) { m_addedTextOffset = offset; }

    // The caption drawn (null for none).
    const char* GetCaption() const;
    const char* GetSecondText() const { return m_hasSecondText ? m_secondText.c_str() : nullptr; }
    int GetCaptionId() const { return m_captionId; }
    int GetFrame() const { return m_frame; }
    int GetPressedFrame() const { return m_pressedFrame; }
    // The shown look: held or highlighted.
    bool ShowsPressed() const { return m_pressed != 0 || m_highlighted; }
    // The caption as drawn: cut to MAX_CAPTION bytes and wrapped at the button's width.
    std::string WrapCaption() const;

protected:
    void setFromFrame();

    CSprite* m_sprite;
    CSpriteInstance* m_instance;
    quarn::u32 m_captionFont;
    quarn::u32 m_secondFont;
    std::string m_captionText;
    bool m_captionFromTable;
    bool m_hasCaption;
    std::string m_secondText;
    bool m_hasSecondText;
    int m_addedTextOffset;
    CSprite* m_overlay;
    int m_overlayFrame;
    int m_overlayPressedFrame;
    int m_frame;
    int m_pressedFrame;
    quarn::u32 m_captionFlags;
    int m_textOffsetX;
    int m_textOffsetY;
    int m_captionId;

private:
    void init(CSprite* sprite, int frame, int pressedFrame, quarn::u32 captionFlags, int textOffsetX,
              int textOffsetY);
    void drawCaption();
};
