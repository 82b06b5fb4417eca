#pragma once

#include "Interface/Widgets/CButton.h"

#include <string>

class CSprite;

// A three-part button that widens to its caption: a left cap, as many
// middle pieces as the caption (and the optional second text after it)
// needs, and a right cap, each with a pressed variant shown while held or
// highlighted. Built at (0, 0); the owner places it with SetPos. Copied
// texts are owned (at most MAX_TEXT bytes, cut at a character boundary).
// The sprite is not owned.
class CScalableButton : public CButton {
public:
    enum { MAX_TEXT = 1023 };
    struct SFrames {
        int left, middle, right;
        int pressedLeft, pressedMiddle, pressedRight;
    };
    struct SLayout {
        int textOffsetX, textOffsetY;
        int padding;
        quarn::u32 textFlags;
    };

    CScalableButton(const char* caption, quarn::u32 captionFont, CSprite* sprite, const SFrames& frames,
                    const SLayout& layout, int type);
    CScalableButton(int captionId, const char* secondText, quarn::u32 captionFont, quarn::u32 secondFont,
                    CSprite* sprite, const SFrames& frames, const SLayout& layout, int type);
    CScalableButton(int captionId, quarn::u32 captionFont, CSprite* sprite, const SFrames& frames,
                    const SLayout& layout, int type);

    // Middle pieces the texts need (0 when they fit between the caps).
    int GetMiddleCount() const;
    int GetButtonWidth() const;
    void SetPos(int x, int y);
    void Draw(int alpha) override;

    void ChangeTextSprite(quarn::u32 fontCode) { m_captionFont = fontCode; }
    void SetTextOffset(int x, int y) {
        m_layout.textOffsetX = x;
        m_layout.textOffsetY = y;
    }
    void SetText(int captionId);
    const char* GetCaption() const;

private:
    int frameWidth(int frame) const;
    int captionWidth() const;
    int secondWidth() const;

    CSprite* m_sprite;
    SFrames m_frames;
    SLayout m_layout;
    quarn::u32 m_captionFont;
    quarn::u32 m_secondFont;
    std::string m_caption;
    int m_captionId;
    bool m_captionFromTable;
    std::string m_secondText;
    bool m_hasSecondText;
};
