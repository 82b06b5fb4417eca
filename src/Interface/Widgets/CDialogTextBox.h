#pragma once

#include "Interface/Widgets/CButton.h"

#include <string>
#include <vector>

// A touch box that shows dialogue lines from the string packs one after
// the other. Each line is typed out at 60 characters per second of match
// time with a blinking cursor (visible 5 of every 10 frames), its voice
// (the sound named like the string without its first four characters)
// plays, and a tap shows the whole line or, once shown, goes on. With a
// hold of 0 or more a shown line also goes on by itself after that many
// milliseconds; -1 waits for a tap. A line that needs more than four
// lines of the medium font is set in the small one. Typing never shows
// part of a character.
class CDialogTextBox : public CButton {
public:
    enum { MAX_LINE = 999, CHARACTERS_PER_SECOND = 60, CURSOR_STRING = 1347, WAIT_FOR_TAP = -1 };
    static const float FULLY_TYPED;
    static constexpr quarn::u32 MEDIUM_FONT = 0x1000000;
    static constexpr quarn::u32 SMALL_FONT = 0;

    CDialogTextBox(int x, int y, int width, int height);
    ~CDialogTextBox() override;

    // Starts the dialogue; an empty list only resets the font. True.
    virtual bool Init(const std::vector<int>& lines, int hold);
    void Update() override;
    // Ignores alpha.
    void Draw(int alpha) override;
    // Ends the dialogue.
    void Reset() override { SetEnabled(false); }

    int GetCurrentLine() const { return int(m_currentLine); }
    int GetHold() const { return m_hold; }
    float GetTyped() const { return m_typed; }
    int GetShownTime() const { return m_shownTime; }
    quarn::u32 GetFontCode() const { return m_fontCode; }
    const std::string& GetText() const { return m_text; }
    int GetLineCount() const { return m_lineCount; }
    bool IsAdvanced() const { return m_advanced; }
    bool IsFullyShown() const { return m_typed > float(m_text.size()); }
    // The bytes Draw shows now: whole characters up to the typed count.
    std::size_t GetShownBytes() const;
    // Whether Draw adds the cursor in this frame.
    bool ShowsCursor() const;

private:
    void prepareLine(bool allowSmallFont);
    void wrapAt(int width);
    void playVoice() const;
    // From the hold argument and the line's typing time.
    void computeHold(bool zeroWaits);

    std::vector<int> m_lines;
    quarn::u32 m_currentLine;
    int m_shownTime;
    float m_typed;
    int m_hold;
    std::string m_text;
    quarn::u32 m_fontCode;
    bool m_advanced;
    bool m_skippable;
    int m_lineCount;
};
