/*
 * Holds the overlays a script can put on screen: a message, an event text, a sheet animation
 * followed by a panel text, a single frame, movie bars and rolling credits. The Show and Start
 * methods store the content and its time, Update runs all the timers by the frame's milliseconds,
 * and the Draw methods paint whatever still has time left without changing any state. Each overlay
 * has its own fields, so they run side by side; only the animation and the panel text depend on
 * each other, the text waiting until the animation is over.
 */
#include "Interface/Hud/CScriptOverlays.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/FontHelper.h"

#include <algorithm>
#include <vector>

namespace {

const quarn::u32 MESSAGE_FONT = 0x5000000;
const quarn::u32 PANEL_FONT = 0x1000000;
const quarn::u32 CENTRED = CFont::FLAG_CENTER | CFont::FLAG_MIDDLE;
// The message's dark backing, a margin around its text.
const int BACKING_MARGIN = 10;
const int BACKING_ALPHA = 160;

// The text wrapped at spaces to width (unwrapped without a font).
std::string Wrapped(CFont* font, const std::string& text, int width) {
    if (!font || width <= 0 || text.empty())
        return text;
    std::vector<char> out(text.size() + 1, 0);
    font->SplitText(text.c_str(), out.data(), width, ' ');
    return std::string(out.data());
}

// Counts the breaks the wrapping put in, so it needs wrapped text to match what is drawn; an empty
// text still counts as one line.
int LineCount(const std::string& text) { return 1 + int(std::count(text.begin(), text.end(), '\n')); }

} // namespace

CScriptOverlays::CScriptOverlays(int screenWidth, int screenHeight, TTextSource texts, TSheetSource sheets)
    : m_width(screenWidth), m_height(screenHeight), m_texts(std::move(texts)), m_sheets(std::move(sheets)) {}

CScriptOverlays::~CScriptOverlays() {}

void CScriptOverlays::ShowMessage(const SScriptMessage& message) {
    m_message = message;
    // Wrapped once here, so the letter count in GetRevealed and the line count in DrawMessage both
    // refer to the text as drawn.
    m_message.text = Wrapped(FontHelper::GetFont(MESSAGE_FONT, true), message.text, message.splitWidth);
    m_messageMs = message.timeMs;
    m_messageElapsed = 0;
}

void CScriptOverlays::EndMessage() {
    // Leaves one millisecond instead of zero, so the message ends through the next Update that
    // passes time; one that has already expired is not revived.
    if (m_messageMs > 1)
        m_messageMs = 1;
}

size_t CScriptOverlays::GetRevealed() const {
    if (!m_message.letterByLetter)
        return m_message.text.size();
    // Multiplies before dividing, so part of a second counts: 500 ms reveals half of
    // LETTERS_PER_SECOND, where dividing first would give 0.
    const size_t typed = size_t(m_messageElapsed) * LETTERS_PER_SECOND / 1000;
    return std::min(typed, m_message.text.size());
}

void CScriptOverlays::ShowEventText(int textId, int ms) {
    m_eventId = textId;
    m_eventMs = ms;
}

// Drops the running animation and any panel text before checking the request, so a sheet or index
// that is not found also clears the old ones. A panel text meant to follow the animation must
// therefore be set after this call.
void CScriptOverlays::ShowAnimation(const std::string& sheet, int animation, int x, int y, int flags, int count) {
    m_animation.reset();
    m_animationSheet = sheet;
    m_animationIndex = animation;
    m_animationFlags = flags;
    m_animationPlays = count;
    m_animationX = x;
    m_animationY = y;
    m_panelTextId = -1;
    CSprite* sprite = m_sheets ? m_sheets(sheet) : nullptr;
    if (!sprite || animation < 0 || animation >= sprite->GetAnimCount()) {
        CGameLog::error("script overlay: %s has no animation %d", sheet.c_str(), animation);
        return;
    }
    // A count below 1 plays nothing, which lets a following panel text appear at once.
    if (count < 1)
        return;
    m_animation.reset(new CSpriteInstance(x, y, sprite));
    m_animation->SetAnim(animation, true);
}

void CScriptOverlays::ShowPanelText(int textId, int x, int y, int ms) {
    m_panelTextId = textId;
    // The text is looked up now and kept, unlike the event text, which is fetched at each draw. A
    // negative id gives an empty text.
    m_panelText = textId >= 0 && m_texts ? m_texts(textId) : std::string();
    m_panelX = x;
    m_panelY = y;
    m_panelMs = ms;
    // Already over when no animation is playing; otherwise Update sets it once the animation has
    // finished.
    m_panelOver = m_animation == nullptr;
}

void CScriptOverlays::ShowFrame(const std::string& sheet, int frame, int x, int y, int ms, int flags) {
    m_frameSheet = sheet;
    m_frame = frame;
    m_frameX = x;
    m_frameY = y;
    m_frameMs = ms;
    m_frameFlags = flags;
}

void CScriptOverlays::SetMovieBars(bool shown, int barMs) {
    // The bars are measured in milliseconds of travel, so showing them takes barMs and hiding them
    // takes only as long as they had run: bars stopped at 200 are gone after 200 ms.
    m_bars.target = shown ? float(barMs) : 0.f;
    m_bars.start = m_bars.current;
    m_bars.active = true;
}

void CScriptOverlays::StartCredits() {
    // A second start while the credits roll is ignored, so it does not jump back to the beginning.
    if (m_creditsRolling)
        return;
    m_credits.clear();
    m_creditsHeight = 0;
    CFont* font = FontHelper::GetFont(MESSAGE_FONT, true);
    const int line = font ? font->GetLineHeight() : CREDITS_LINE;
    for (int id = FIRST_CREDITS_TEXT; id < CREDITS_END; ++id) {
        const std::string text = m_texts ? m_texts(id) : std::string();
        if (text.empty())
            continue;
        m_credits.push_back(Wrapped(font, text, m_width - 40));
        // Each block is its lines plus one blank line: 3 lines of 20 take 80. DrawCredits steps by
        // the same sum, and the end of the roll in Update relies on this total.
        m_creditsHeight += (LineCount(m_credits.back()) + 1) * line;
    }
    m_creditsScroll = 0.f;
    m_creditsRolling = true;
}

void CScriptOverlays::Update(int frameMs) {
    if (m_messageMs > 0) {
        m_messageMs = std::max(0, m_messageMs - frameMs);
        // Advances only while the message is up; GetRevealed reads it to type the letters.
        m_messageElapsed += frameMs;
    }
    m_eventMs = std::max(0, m_eventMs - frameMs);
    if (m_frameMs > 0)
        m_frameMs = std::max(0, m_frameMs - frameMs);
    if (m_animation) {
        m_animation->UpdateAnim();
        if (m_animation->IsAnimEnded()) {
            // The count includes the play that just ended: 3 restarts at 2 and at 1, and at 0 the
            // animation is released.
            if (--m_animationPlays > 0) {
                m_animation->SetAnim(m_animationIndex, true);
            } else {
                m_animation.reset();
                m_panelOver = true;
            }
        }
    } else if (m_panelTextId >= 0 && m_panelMs > 0) {
        m_panelOver = true;
        m_panelMs = std::max(0, m_panelMs - frameMs);
        if (m_panelMs == 0)
            m_panelTextId = -1;
    }
    // The bars run toward their target: up they stop there, down at 0.
    if (m_bars.current < m_bars.target)
        m_bars.current = std::min(m_bars.target, m_bars.current + float(frameMs));
    else if (m_bars.current > m_bars.target)
        m_bars.current = std::max(0.f, std::max(m_bars.target, m_bars.current - float(frameMs)));
    if (m_creditsRolling) {
        // CREDITS_SPEED is in screen heights per second, so the roll takes equally long to cross a
        // screen of any height.
        m_creditsScroll += CREDITS_SPEED * float(m_height) * float(frameMs) / 1000.f;
        // The text starts below the screen and must pass its own height as well: on a screen 480
        // high, 1000 pixels of credits end after 1480.
        if (m_creditsScroll > float(m_height + m_creditsHeight))
            m_creditsRolling = false;
    }
}

void CScriptOverlays::DrawEventText(quarn::video::IVideoDriver*) {
    if (m_eventMs <= 0 || m_eventId < 0 || !m_texts)
        return;
    CFont* font = FontHelper::GetFont(MESSAGE_FONT, true);
    const std::string text = m_texts(m_eventId);
    if (font && !text.empty())
        font->DrawString(Wrapped(font, text, m_width / 2).c_str(), m_width / 2, m_height / 4, CFont::FLAG_CENTER, 255);
}

void CScriptOverlays::DrawFrame() {
    if (m_frameMs <= 0 || m_frameSheet.empty() || m_frame < 0)
        return;
    const CSprite* sprite = m_sheets ? m_sheets(m_frameSheet) : nullptr;
    // The sheet is fetched by name at each draw, so the frame index is checked here; one out of
    // range paints nothing.
    if (sprite && m_frame < sprite->GetFrameCount())
        sprite->PaintFrame(m_frame, m_frameX, m_frameY, quarn::u32(m_frameFlags), 0, 0, 255);
}

void CScriptOverlays::DrawAnimation() {
    // The animation hides the panel text for as long as it exists.
    if (m_animation)
        m_animation->PaintAnimOnScreen(m_animationX, m_animationY, 255);
    else if (m_panelTextId >= 0 && !m_panelText.empty())
        if (CFont* font = FontHelper::GetFont(PANEL_FONT, true))
            font->DrawString(m_panelText.c_str(), m_panelX, m_panelY, CENTRED, 255);
}

void CScriptOverlays::DrawMessage(quarn::video::IVideoDriver* driver) {
    if (m_messageMs <= 0 || m_message.text.empty())
        return;
    CFont* font = FontHelper::GetFont(MESSAGE_FONT, true);
    if (!font)
        return;
    if (m_message.background && driver) {
        const int width = std::max(m_message.splitWidth, 1);
        // Uses the whole text, not just the revealed part, so the backing keeps its size while
        // letters appear.
        const int height = LineCount(m_message.text) * font->GetLineHeight();
        int left = m_message.x, top = m_message.y;
        // Moves the corner the way the alignment moves the text. Centred at (400, 300), with a
        // split width of 200 and two lines of 20, the corner is (300, 280) and the backing runs
        // from (290, 270) to (510, 330).
        if (m_message.alignment & CFont::FLAG_CENTER)
            left -= width / 2;
        else if (m_message.alignment & CFont::FLAG_RIGHT)
            left -= width;
        if (m_message.alignment & CFont::FLAG_MIDDLE)
            top -= height / 2;
        else if (m_message.alignment & CFont::FLAG_BOTTOM)
            top -= height;
        Application::FillRectangle(driver, quarn::video::SColor(0, 0, 0, BACKING_ALPHA),
                                   quarn::core::rect<int>(left - BACKING_MARGIN, top - BACKING_MARGIN,
                                                          left + width + BACKING_MARGIN, top + height + BACKING_MARGIN));
    }
    font->DrawString(m_message.text.c_str(), m_message.x, m_message.y, quarn::u32(m_message.alignment), 255, 0,
                     quarn::u32(GetRevealed()));
}

void CScriptOverlays::DrawCredits(quarn::video::IVideoDriver* driver) {
    if (!m_creditsRolling)
        return;
    if (driver)
        Application::FillRectangle(driver, quarn::video::SColor(0, 0, 0, 100),
                                   quarn::core::rect<int>(0, 0, m_width, m_height));
    CFont* font = FontHelper::GetFont(MESSAGE_FONT, true);
    if (!font)
        return;
    const int line = font->GetLineHeight();
    // With no scroll the first block starts at the screen's bottom edge and rises from there.
    int y = m_height - int(m_creditsScroll);
    for (const std::string& block : m_credits) {
        const int height = (LineCount(block) + 1) * line;
        // Blocks wholly off screen are not drawn, but y must still advance past them to keep the
        // later ones in place.
        if (y + height > 0 && y < m_height)
            font->DrawString(block.c_str(), m_width / 2, y, CFont::FLAG_CENTER, 255);
        y += height;
    }
}
