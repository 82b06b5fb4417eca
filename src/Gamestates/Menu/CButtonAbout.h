#pragma once

#include "Interface/Widgets/CButton.h"

#include <string>
#include <vector>

// The rolling credits: the string-table texts of a range of ids, one
// block each (a heading line and its body), rising through a band between
// a sixth of the screen from the top and from the bottom at speed x the
// screen height per second. Once the last block has left the top the
// text starts again at the band's foot, unless it stops at the end. The
// blocks' heights are learnt as they are first drawn, so blocks outside
// the band are skipped without being laid out.
class CButtonAbout : public CButton {
public:
    enum { VERSION_TEXT = 1232, PICTURE_TEXT = 1234, JAPANESE_SKIP_FIRST = 1313, JAPANESE_SKIP_LAST = 1314 };
    static constexpr const char* KOREAN_SHEET = "korean_objects.bsprite";

    CButtonAbout(int x, int y, int wrapWidth, int firstText, int endText, bool stopAtEnd, int clipX, int clipWidth);

    void Update() override;
    void Draw(int alpha) override;

    void SetSpeed(float speed) { m_speed = speed; }
    float GetScrollOffset() const { return m_scroll; }
    // Moves the text by dy pixels (a drag).
    void AddScroll(int dy) { m_scroll += float(dy); }
    bool IsFinished() const { return m_finished; }
    int GetTextHeight() const { return m_textHeight; }

    // The top of the first block for a scroll offset, with the offset
    // clamped to 0 (the start) and wrapped back to it once the whole text
    // of that height has left the top.
    static int FirstBlockY(float& scroll, int textHeight, bool& finished);
    // The credits' text of an id: the table's text, the version after
    // the version heading, and a blank line.
    static std::string BlockText(int id);

private:
    // False for an id without a text, and for the two ids the Japanese
    // credits leave out.
    bool shown(int id) const;

    int m_wrapWidth;
    int m_firstText, m_endText;
    bool m_stopAtEnd;
    int m_clipX, m_clipWidth;
    float m_speed = 0.1f;
    float m_scroll = 0.f;
    bool m_finished = false;
    int m_textHeight = 0;
    std::vector<int> m_blockHeights;
};
