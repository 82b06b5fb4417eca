#pragma once

#include "Interface/Widgets/CButton.h"

class CSprite;

// A sprite frame with an icon from a second sprite at its own position and
// a caption from the string packs under the centre. The icon shows when
// both its frames are given, or after SetIconState(true). The pressed look
// (both sprites) follows a hold or the highlight. Sprites are not owned.
class CButtonSprIcon : public CButton {
public:
    struct SIcon {
        int x, y;
        CSprite* sprite;
        int frame, pressedFrame;
    };
    static constexpr quarn::u32 CAPTION_FONT = 0;

    CButtonSprIcon(int x, int y, CSprite* sprite, int frame, int pressedFrame, const SIcon& icon, int captionId,
                   int type);

    void Draw(int alpha) override;
    void SetIconState(bool shown) { m_iconShown = shown; }
    bool IsIconShown() const { return m_iconShown; }
    // Also moves the icon to the button's position.
    void SetIconFrame(int frame, int pressedFrame);
    // A negative pressed frame keeps the old one.
    void SetFrame(int frame, int pressedFrame);
    void SetSprite(CSprite* sprite);
    void SetText(int captionId) { m_captionId = captionId; }

private:
    void rectFromFrame();

    CSprite* m_sprite;
    int m_frame, m_pressedFrame;
    SIcon m_icon;
    bool m_iconShown;
    int m_captionId;
};
