/*
 * Runs a dialogue as a small state machine driven by Update: a line is typed, then held, then
 * replaced by the next until the list ends and the box disables itself. m_typed tells how far the
 * typing is, m_shownTime how long the full line has been up, and m_hold when to go on. Each new
 * line goes through prepareLine(), playVoice() and computeHold() in that order, because the hold
 * calculation reads the length of the prepared text. Draw only reads this state.
 */
#include "Interface/Widgets/CDialogTextBox.h"

#include "Interface/CFont.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

using quarn::s32;
using quarn::u32;
using quarn::core::rect;

// Greater than the length of a line, which is cut to MAX_LINE bytes, so setting m_typed to it
// makes IsFullyShown() true at once.
const float CDialogTextBox::FULLY_TYPED = 65536.0f;

namespace {

// A line longer than its box's medium wrap is set in the small font, wrapped this much narrower.
const int MEDIUM_INSET = 10;
const int NARROW_INSET = 40;
const int SHORT_LINE_HOLD = 500;
// The voice label is the string's name without this prefix.
const std::size_t VOICE_PREFIX = 4;

int lineCount(const std::string& text) {
    return 1 + int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Starts disabled: until Init enables the box, Draw returns at once and Update does no more than
// the base class.
CDialogTextBox::CDialogTextBox(int x, int y, int width, int height)
    : CButton(x, y, TYPE_MENU, -1), m_currentLine(0), m_shownTime(0), m_typed(0.0f), m_hold(WAIT_FOR_TAP),
      m_fontCode(MEDIUM_FONT), m_advanced(false), m_skippable(false), m_lineCount(0) {
    SetRect(rect<short>((short)x, (short)y, (short)(x + width), (short)(y + height)));
    CButton::SetEnabled(false);
}

CDialogTextBox::~CDialogTextBox() {
    CButton::SetEnabled(false);
}

bool CDialogTextBox::Init(const std::vector<int>& lines, int hold) {
    // prepareLine() can switch to the small font but does not switch back, so each dialogue has to
    // begin from the medium one.
    m_fontCode = MEDIUM_FONT;
    if (lines.empty())
        return true;
    CWidgetContext::PlaySound("sfx_menu_appear");
    m_advanced = false;
    m_lines = lines;
    m_hold = hold;
    m_skippable = true;
    m_typed = 0.0f;
    m_currentLine = 0;
    m_shownTime = 0;
    m_pressSound = EBS_BROWSE;
    prepareLine(true);
    playVoice();
    computeHold(false);
    SetEnabled(true);
    return true;
}

// Needs m_currentLine to be a valid index into m_lines. Without a font the line stays unwrapped.
void CDialogTextBox::wrapAt(int width) {
    const std::string line = CWidgetContext::Fit(CWidgetContext::GetString(m_lines[m_currentLine]), MAX_LINE);
    CFont* font = FontHelper::GetFont(m_fontCode, true);
    if (!font) {
        m_text = line;
    } else {
        std::vector<char> wrapped(line.size() + 1, 0);
        font->SplitText(line.c_str(), wrapped.data(), width, ' ');
        m_text = wrapped.data();
    }
    m_lineCount = lineCount(m_text);
}

// Only the first line of a dialogue may choose the small font, as Update passes false; later lines
// keep whichever font the first one got.
void CDialogTextBox::prepareLine(bool allowSmallFont) {
    const int width = m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X;
    wrapAt(width - MEDIUM_INSET);
    const int language = CWidgetContext::Language();
    const int n = m_lineCount;
    // The small font starts at five lines in English, at three in Korean and Chinese and at four
    // in other languages. In a box 400 wide the line is first wrapped at 390, then again at 360
    // for the small font.
    if (allowSmallFont &&
        (n > 4 || (language != CWidgetContext::LANGUAGE_ENGLISH && n == 4) ||
         ((language == CWidgetContext::LANGUAGE_KOREAN || language == CWidgetContext::LANGUAGE_CHINESE) && n > 2))) {
        m_fontCode = SMALL_FONT;
        wrapAt(width - NARROW_INSET);
        return;
    }
    const bool asianShort = (language == CWidgetContext::LANGUAGE_KOREAN || language == CWidgetContext::LANGUAGE_JAPANESE) && n <= 2;
    if (asianShort || (language == CWidgetContext::LANGUAGE_JAPANESE && CWidgetContext::ScreenWidth() == 960))
        wrapAt(width - NARROW_INSET);
}

void CDialogTextBox::playVoice() const {
    const char* name = CWidgetContext::GetStringName(m_lines[m_currentLine]);
    // The length test keeps the offset inside the name and avoids asking for a sound with an empty
    // name.
    if (name && std::strlen(name) > VOICE_PREFIX)
        CWidgetContext::PlaySound(name + VOICE_PREFIX);
}

void CDialogTextBox::computeHold(bool zeroWaits) {
    if (m_hold == WAIT_FOR_TAP)
        return;
    const float typing = float(m_text.size()) / float(CHARACTERS_PER_SECOND) * 1000.0f;
    if (float(m_hold) + typing < 0.0f)
        m_hold = int(float(SHORT_LINE_HOLD) - typing);
    // A tap on a waiting line turns its hold of -1 into 0 so that Update can go on; this turns it
    // back, so the next line waits as well.
    if (zeroWaits && m_hold == 0)
        m_hold = WAIT_FOR_TAP;
}

void CDialogTextBox::Update() {
    CButton::Update();
    if (!m_enabled)
        return;
    const bool tap = Pressed();
    // A step of 16 ms adds 0.96. The count is compared with the text's size in bytes, so a
    // character of three bytes takes three sixtieths of a second.
    if (m_typed < FULLY_TYPED)
        m_typed += float(CWidgetContext::TimeStep()) * 0.001f * float(CHARACTERS_PER_SECOND);
    if (IsFullyShown()) {
        m_shownTime += CWidgetContext::FrameTime();
        if ((tap && m_skippable) || CWidgetContext::IsSkippingCinematic()) {
            m_advanced = true;
            // A negative hold blocks the check below, so it is raised to 0 first; a shown time of
            // hold + 1 then passes that check in this same call.
            if (m_hold == WAIT_FOR_TAP)
                m_hold = 0;
            m_shownTime = m_hold + 1;
        }
    } else if (tap && m_skippable) {
        // This tap only completes the typing. The hold still runs from 0, and a waiting line needs
        // a second tap.
        m_typed = FULLY_TYPED;
        m_advanced = true;
    }
    if (m_hold < 0 || m_shownTime <= m_hold)
        return;
    m_typed = 0.0f;
    m_shownTime = 0;
    ++m_currentLine;
    if (m_currentLine >= m_lines.size()) {
        Reset();
        return;
    }
    prepareLine(false);
    playVoice();
    computeHold(true);
}

std::size_t CDialogTextBox::GetShownBytes() const {
    // Limiting the count first turns FULLY_TYPED into the text's real length.
    const float typed = std::min(m_typed, float(m_text.size()));
    return CWidgetContext::FitLength(m_text.c_str(), std::size_t(typed));
}

bool CDialogTextBox::ShowsCursor() const {
    return GetFrameCount() % 10 < 5;
}

void CDialogTextBox::Draw(int /*alpha*/) {
    if (!m_enabled)
        return;
    CFont* font = FontHelper::GetFont(m_fontCode, true);
    if (!font)
        return;
    const int language = CWidgetContext::Language();
    const bool korean = language == CWidgetContext::LANGUAGE_KOREAN;
    const bool japanese = language == CWidgetContext::LANGUAGE_JAPANESE;
    // Later settings replace earlier ones, so the order matters. Korean text of three lines in the
    // medium font starts with spacings 3 and -3, then gets 5 and 0, and on a screen 960 wide ends
    // with 5 and -2.
    font->SetLineSpacing(korean ? 3 : -5);
    font->SetCharSpacing(korean || japanese ? -3 : -1);
    if ((korean || japanese) && m_lineCount > 2) {
        font->SetLineSpacing(5);
        font->SetCharSpacing(0);
    }
    if (m_fontCode == SMALL_FONT)
        font->SetLineSpacing(japanese ? 0 : -1);
    const int screenWidth = CWidgetContext::ScreenWidth();
    if (screenWidth == 960)
        font->SetCharSpacing(-2);
    const int centreX = (m_rect.UpperLeftCorner.X + m_rect.LowerRightCorner.X) / 2;
    const int centreY = (m_rect.UpperLeftCorner.Y + m_rect.LowerRightCorner.Y) / 2;
    int x = centreX - 25, y = centreY + 5;
    if (screenWidth == 800)
        x = centreX + 8;
    else if (screenWidth == 854)
        x = centreX + 36;
    else if (screenWidth == 1024) {
        x = centreX - (korean ? 30 : 36);
        y = centreY - 38;
    }
    const char* cursorText = CWidgetContext::GetString(CURSOR_STRING);
    // Only the first byte of the cursor string is used; a null or empty string means no cursor.
    char cursor[2] = {cursorText ? cursorText[0] : '\0', '\0'};
    const bool withCursor = ShowsCursor() && cursor[0];
    font->DrawString(m_text.c_str(), x, y, CFont::FLAG_CENTER | CFont::FLAG_MIDDLE, 255, 0, u32(GetShownBytes()),
                     withCursor ? cursor : nullptr);
}
