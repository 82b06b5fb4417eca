#pragma once

#include "Gameplay/Core/Level/ILevelServices.h"
#include "Gamestates/Level/CLevelRenderFrame.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSprite;
class CSpriteInstance;

// What the mission scripts put on the screen over the HUD: the free-form
// script message (typed out letter by letter when asked), the flashed event
// text, a sprite animation (the objective panel's announcement among them,
// with its text once the animation has played), a sprite frame held for a
// time, the movie bars and the rolling credits. Each counts its own time in
// the HUD's interface update, which stops while play is paused; nothing
// here is read back by the match. Main thread.
class CScriptOverlays {
public:
    typedef std::function<std::string(int)> TTextSource;
    typedef std::function<CSprite*(const std::string&)> TSheetSource;
    // Letters typed per second in letter-by-letter mode.
    enum { LETTERS_PER_SECOND = 40 };
    // The credits: their string-table texts and speed (screen heights a
    // second), and the line height without a font.
    enum { FIRST_CREDITS_TEXT = 1231, CREDITS_END = 1327, CREDITS_LINE = 24 };
    static constexpr float CREDITS_SPEED = 0.2f;

    CScriptOverlays(int screenWidth, int screenHeight, TTextSource texts, TSheetSource sheets);
    ~CScriptOverlays();

    // The script message for its time (a new one replaces the old); cut to
    // its last ms; the ms it still shows.
    void ShowMessage(const SScriptMessage& message);
    void EndMessage();
    int GetMessageRemaining() const { return m_messageMs; }
    const SScriptMessage& GetMessage() const { return m_message; }
    // The characters shown so far (the whole text unless typed out).
    size_t GetRevealed() const;

    void ShowEventText(int textId, int ms);
    int GetEventTextId() const { return m_eventId; }
    int GetEventTextRemaining() const { return m_eventMs; }

    // A sheet's animation played count times at x, y (a new one replaces
    // the old); a sheet or animation that does not exist plays as if it had
    // ended, with one log line.
    void ShowAnimation(const std::string& sheet, int animation, int x, int y, int flags, int count);
    bool IsAnimationPlaying() const { return m_animation != nullptr; }
    const std::string& GetAnimationSheet() const { return m_animationSheet; }
    // The text the animation shows once it has played, held for ms; over
    // once the animation has played its count.
    void ShowPanelText(int textId, int x, int y, int ms);
    bool IsPanelOver() const { return m_panelOver; }
    int GetPanelTextId() const { return m_panelTextId; }
    // A sheet's frame at x, y for ms.
    void ShowFrame(const std::string& sheet, int frame, int x, int y, int ms, int flags);
    int GetFrameRemaining() const { return m_frameMs; }

    // The movie bars slide in over barMs, or out.
    void SetMovieBars(bool shown, int barMs);
    const CLevelRenderFrame::SBands& GetMovieBars() const { return m_bars; }

    // The credits roll once (a second start while they roll does nothing).
    void StartCredits();
    bool AreCreditsRolling() const { return m_creditsRolling; }
    float GetCreditsScroll() const { return m_creditsScroll; }

    void Update(int frameMs);

    // The layers, each at its place in the level frame.
    void DrawEventText(quarn::video::IVideoDriver* driver);
    void DrawFrame();
    void DrawAnimation();
    void DrawMessage(quarn::video::IVideoDriver* driver);
    void DrawCredits(quarn::video::IVideoDriver* driver);

private:
    int m_width, m_height;
    TTextSource m_texts;
    TSheetSource m_sheets;

    SScriptMessage m_message;
    int m_messageMs = 0;
    int m_messageElapsed = 0;
    int m_eventId = -1;
    int m_eventMs = 0;

    std::unique_ptr<CSpriteInstance> m_animation;
    std::string m_animationSheet;
    int m_animationIndex = 0;
    int m_animationFlags = 0;
    int m_animationPlays = 0;
    int m_animationX = 0, m_animationY = 0;
    int m_panelTextId = -1;
    std::string m_panelText;
    int m_panelX = 0, m_panelY = 0, m_panelMs = 0;
    bool m_panelOver = true;

    std::string m_frameSheet;
    int m_frame = -1, m_frameX = 0, m_frameY = 0, m_frameMs = 0, m_frameFlags = 0;

    CLevelRenderFrame::SBands m_bars;

    std::vector<std::string> m_credits;
    bool m_creditsRolling = false;
    float m_creditsScroll = 0.f;
    int m_creditsHeight = 0;
};
