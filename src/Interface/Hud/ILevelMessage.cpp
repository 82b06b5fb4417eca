/*
 * Shows mission dialogue: an animated frame with a speaker portrait and name, and a text box that
 * pages through the texts. Init picks the animation for the portrait, logs the message and hands
 * the texts to the box. Update advances the frame first and lets the box run only once the opening
 * animation has ended, and Draw paints in the same spirit, with the text last. The text box's
 * enabled flag serves as the message's own. If the dialogue sheet cannot play its animation, the
 * text runs without waiting for it.
 */
#include "Interface/Hud/ILevelMessage.h"

#include "Application/Log/CGameLog.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/CFont.h"
#include "Interface/Widgets/CDialogTextBox.h"

#include <algorithm>

namespace {

enum { TEXT_BOX_FMODULE = 311, TEXT_BOX_BUTTON_TYPE = 3 };

// Null when there is no sprite manager yet, so callers test the result.
CSprite* sprite(const char* name) {
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(name) : nullptr;
}

// An animation that reaches its end: it has steps and each lasts a tick
// at least (a step of no time would hold the instance there for ever).
bool playable(const CSprite* sheet, int animation) {
    const int steps = sheet ? sheet->GetAnimAFrameCount(animation) : 0;
    if (steps <= 0)
        return false;
    for (int step = 0; step < steps; ++step)
        if (sheet->GetAFrameDuration(animation, step) <= 0)
            return false;
    return true;
}

} // namespace

// The log is kept as a pointer and written by Init; it may be null, but otherwise must outlive
// this object.
ILevelMessage::ILevelMessage(std::vector<logMessage>* log, TTextSource texts, int screenWidth)
    : m_log(log), m_texts(std::move(texts)), m_screenWidth(screenWidth) {
    // The box stands where frame module 311 of the interface sheet is (counted
    // from frame 0's first), 60 pixels wider.
    CSprite* sheet = sprite(INTERFACE_SPRITE);
    // Starts empty so that a missing sheet, or one without frames, leads to the fallback area
    // below.
    CSprite::TRect16 area(0, 0, 0, 0);
    if (sheet && sheet->GetFrameCount() > 0)
        sheet->GetFModuleRect(area, 0, TEXT_BOX_FMODULE, 0, 0, 0);
    if (area.getWidth() <= 0 || area.getHeight() <= 0) {
        CGameLog::warning("level message: \"%s\" has no frame module %d for the text box; placing it right of "
                          "the portrait",
                          INTERFACE_SPRITE, int(TEXT_BOX_FMODULE));
        area = fallbackTextArea(sheet);
    }
    // The extra width is added here for both kinds of area, which is why fallbackTextArea
    // subtracts it beforehand.
    m_textBox.reset(new CDialogTextBox(area.UpperLeftCorner.X, area.UpperLeftCorner.Y,
                                       area.getWidth() + TEXT_BOX_EXTRA_WIDTH, area.getHeight()));
    m_textBox->SetEnabled(false);
}

// Right of the first portrait's panel (or of the left edge's first eighth
// without one), as high as the panel, up to a sixteenth from the right edge.
CSprite::TRect16 ILevelMessage::fallbackTextArea(const CSprite* sheet) const {
    // Unknown screen sizes fall back to 1024 wide and a height in the ratio 600 to 1024. At 1024
    // by 600 without a portrait, left is 128 + 16 = 144, top 200 and the height 150; with the
    // extra 60 pixels the box is 816 wide and ends at 960, a sixteenth from the edge.
    const int width = m_screenWidth > 0 ? m_screenWidth : 1024;
    const int height = CSprite::GetScreenHeight() > 0 ? CSprite::GetScreenHeight() : width * 600 / 1024;
    CSprite::TRect16 portrait(0, 0, 0, 0);
    if (sheet)
        sheet->GetFrameRect(portrait, FIRST_PORTRAIT, 0, 0, 0, 0, 0);
    const bool hasPortrait = portrait.getWidth() > 0 && portrait.getHeight() > 0;
    const int left = (hasPortrait ? portrait.LowerRightCorner.X : width / 8) + width / 64;
    const int top = hasPortrait ? portrait.UpperLeftCorner.Y : height / 3;
    const int boxHeight = std::max(hasPortrait ? int(portrait.getHeight()) : 0, height / 4);
    // Held at zero when the portrait leaves too little room, so the box keeps at least the extra
    // width.
    const int moduleWidth = std::max(0, width - width / 16 - left - int(TEXT_BOX_EXTRA_WIDTH));
    return CSprite::TRect16(short(left), short(top), short(left + moduleWidth), short(top + boxHeight));
}

ILevelMessage::~ILevelMessage() {}

// The results are even because Update moves on to the result plus one when the text is over: 0, 2
// and 4 pair with 1, 3 and 5.
int ILevelMessage::OpeningAnimation(int portraitFrame) {
    switch (portraitFrame) {
    case 147: case 148: case 149: case 150: case 151: case 155: case 157: case 158: case 160: case 161:
        return 0;
    case 152: case 153: case 154: case 159:
        return 4;
    default:
        return 2;
    }
}

// Names lie in the string table in portrait order, so the first portrait has the base id and the
// next one the id after it.
int ILevelMessage::SpeakerNameId(int portraitFrame) {
    return SPEAKER_NAME_BASE + (portraitFrame - FIRST_PORTRAIT);
}

bool ILevelMessage::Init(const std::vector<int>& textIds, int delay, int portraitFrame) {
    m_portraitFrame = portraitFrame;
    m_animationIndex = OpeningAnimation(portraitFrame);
    CSprite* dialog = dialogSheet();
    // Created even when the sheet is null, because Update switches the text box off if there is no
    // frame instance.
    m_frame.reset(new CSpriteInstance(0, 0, dialog));
    m_frame->SetAnim(m_animationIndex, true);
    // Without a frame that opens, the text shows at once and the dialogue
    // ends with its last page.
    m_frameless = !playable(dialog, m_animationIndex);
    // Warns once per object, not once per message.
    if (m_frameless && !m_warnedFrameless) {
        m_warnedFrameless = true;
        CGameLog::warning("level message: \"%s\" cannot play animation %d; the text shows without its frame",
                          DIALOG_SPRITE, m_animationIndex);
    }
    // The message is logged before the text box gets it, so it stays in the log whatever the box
    // returns.
    if (m_log) {
        logMessage entry;
        entry.portraitFrame = short(portraitFrame);
        entry.textIds = textIds;
        m_log->push_back(entry);
    }
    return m_textBox->Init(textIds, delay);
}

// The dialogue sheet, loaded on the first message when nothing has yet.
CSprite* ILevelMessage::dialogSheet() {
    CSprite* dialog = sprite(DIALOG_SPRITE);
    // The load is tried once per object, so a missing sheet is not looked for on disk again with
    // each message. Without a manager the attempt is not used up.
    if (!dialog && !m_triedLoading && CSpriteManager::Singleton) {
        m_triedLoading = true;
        if (CSpriteManager::Singleton->LoadSprite(DIALOG_SPRITE, false) == CSpriteManager::ER_LOADED)
            dialog = sprite(DIALOG_SPRITE);
    }
    return dialog;
}

// True once the text may run: the opening animation is still the current one and has ended, or
// there is no playable frame to wait for.
bool ILevelMessage::isOpen() const {
    return isOpening() && (m_frameless || m_frame->IsAnimEnded());
}

// Compares the animation index only, so it stays true after the opening animation has ended, until
// another animation is set.
bool ILevelMessage::isOpening() const { return m_frame && m_frame->m_anim == m_animationIndex; }

void ILevelMessage::Update() {
    if (!m_textBox->IsEnabled())
        return;
    // Enabled without an earlier Init: there is nothing to show, so the message is switched off
    // again.
    if (!m_frame) {
        m_textBox->SetEnabled(false);
        return;
    }
    // The frame advances before the test, so the text can start in the same update in which the
    // opening animation ends.
    m_frame->UpdateAnim();
    if (isOpen())
        m_textBox->Update();
    if (m_textBox->IsEnabled())
        return;
    if (isOpening())
        m_frame->SetAnim(m_animationIndex + 1, true);
}

void ILevelMessage::Draw() {
    if (!m_textBox->IsEnabled() || !m_frame)
        return;
    if (!isOpening() && m_frame->IsAnimEnded())
        return;
    m_frame->PaintAnimOnScreen(0, 0, 255);
    // A negative portrait frame means no speaker: neither portrait nor name is painted.
    if (m_portraitFrame >= 0) {
        if (CSprite* sheet = sprite(INTERFACE_SPRITE))
            sheet->PaintFrame(m_portraitFrame, 0, 0, 0, 0, 0, 255);
        drawSpeakerName(m_frame->m_sprite);
    }
    // Painted last so that the text lies over the frame and portrait.
    if (m_frameless || m_frame->IsAnimEnded())
        m_textBox->Draw(255);
}

// The name stands at the last frame module of the animation's last frame,
// once the animation shows that frame.
void ILevelMessage::drawSpeakerName(CSprite* dialog) const {
    if (!dialog)
        return;
    const int anim = m_frame->m_anim;
    const int steps = dialog->GetAnimAFrameCount(anim);
    if (steps <= 0)
        return;
    const int last = dialog->GetAFrameFrame(anim, steps - 1);
    // A frame number outside the sheet counts as having no modules, which ends the method before
    // the sheet is read with it.
    const int modules = last >= 0 && last < dialog->GetFrameCount() ? dialog->GetFrameFModuleCount(last) : 0;
    if (m_frame->GetCurrentFrameAnim() != last || modules <= 0)
        return;
    // Frame modules are numbered through the whole sheet: a frame that starts at 40 and has 5
    // modules ends at 44.
    const int fmodule = dialog->GetFrameFirstFModule(last) + modules - 1;
    int x = dialog->GetFModuleOffsetX(fmodule);
    int y = dialog->GetFModuleOffsetY(fmodule);
    const int language = CSpriteManager::GetLanguage();
    // These shifts add up: Japanese at a width of 1024 moves up 4 pixels in total. Widths other
    // than 800, 854 and 1024 get no shift of their own.
    if (language == CSpriteManager::LANGUAGE_JAPANESE || language == CSpriteManager::LANGUAGE_CHINESE)
        y -= 2;
    if (m_screenWidth == 800 || m_screenWidth == 854) {
        x -= 300;
        y -= 140;
    } else if (m_screenWidth == 1024) {
        x -= 15;
        if (language == CSpriteManager::LANGUAGE_JAPANESE)
            y -= 2;
    }
    const std::string name = SpeakerName();
    CFont* font = FontHelper::GetFont(FontHelper::FONT_MEDIUM, true);
    if (font && !name.empty())
        font->DrawString(name.c_str(), x, y, 16, 255);
}

// Empty without a portrait, with an id below zero or without a text source; drawSpeakerName then
// draws nothing.
std::string ILevelMessage::SpeakerName() const {
    const int nameId = m_portraitFrame >= 0 ? SpeakerNameId(m_portraitFrame) : -1;
    return nameId >= 0 && m_texts ? m_texts(nameId) : std::string();
}

// Resets the text box only; the frame instance and the portrait stay until the next Init.
void ILevelMessage::Reset() { m_textBox->Reset(); }

bool ILevelMessage::IsEnabled() const { return m_textBox->IsEnabled(); }

void ILevelMessage::SetEnabled(bool on) { m_textBox->SetEnabled(on); }
