#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Interface/CSprite.h"

class CDialogTextBox;
class CSpriteInstance;

// One entry of the level's message log: who spoke and the pages shown.
struct logMessage {
    short portraitFrame = -1;
    std::vector<int> textIds;
};

// The missions' dialogue box: the frame of "rts_dialog.bsprite" opens with
// an animation chosen by the speaker's portrait, the typewriter text box
// pages through the texts once the frame is open, and when its last page is
// done the frame plays its closing animation (the opening one + 1) and the
// dialogue stops drawing. Without a dialogue sheet that plays the opening,
// the text box shows and pages at once. The box stands at frame module 311
// of the interface sheet, or right of the portrait when the sheet has none.
// Main thread.
class ILevelMessage {
public:
    enum { NO_PORTRAIT = -1, FIRST_PORTRAIT = 147, SPEAKER_NAME_BASE = 4756, TEXT_BOX_EXTRA_WIDTH = 60 };
    static constexpr const char* DIALOG_SPRITE = "rts_dialog.bsprite";
    static constexpr const char* INTERFACE_SPRITE = "rts_interface.bsprite";

    // The text of a string-table id ("" for none).
    typedef std::function<std::string(int)> TTextSource;

    // log: the level's message log, appended to by Init; not owned. texts:
    // the speakers' names. screenWidth: the names' place depends on it.
    explicit ILevelMessage(std::vector<logMessage>* log = nullptr, TTextSource texts = TTextSource(),
                           int screenWidth = 1024);
    virtual ~ILevelMessage();

    // The opening animation of the dialogue frame for a portrait frame.
    static int OpeningAnimation(int portraitFrame);
    // The string id of the speaker's name (negative: none).
    static int SpeakerNameId(int portraitFrame);

    virtual bool Init(const std::vector<int>& textIds, int delay, int portraitFrame);
    virtual void Update();
    virtual void Draw();
    virtual void Reset();
    bool IsEnabled() const;
    void SetEnabled(bool on);

    int GetPortraitFrame() const { return m_portraitFrame; }
    // The name drawn beside the current portrait ("" without one, or when
    // the string table has no text for it).
    std::string SpeakerName() const;
    int GetAnimationIndex() const { return m_animationIndex; }
    const CSpriteInstance* GetFrameAnimation() const { return m_frame.get(); }
    CDialogTextBox* GetTextBox() const { return m_textBox.get(); }

private:
    bool isOpening() const;
    // The opening has ended (or there is no frame to open): the text pages.
    bool isOpen() const;
    CSprite* dialogSheet();
    CSprite::TRect16 fallbackTextArea(const CSprite* sheet) const;
    void drawSpeakerName(CSprite* dialog) const;

    std::unique_ptr<CDialogTextBox> m_textBox;
    int m_portraitFrame = NO_PORTRAIT;
    int m_animationIndex = -1;
    std::unique_ptr<CSpriteInstance> m_frame;
    std::vector<logMessage>* m_log;
    TTextSource m_texts;
    int m_screenWidth;
    bool m_frameless = false;
    bool m_warnedFrameless = false;
    bool m_triedLoading = false;
};
