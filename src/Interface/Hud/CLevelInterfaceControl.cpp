/*
 * Keeps one bit mask for the level's heads-up widgets and turns it into switches on the buttons it
 * owns, flags for the panels drawn elsewhere and calls on two borrowed panel interfaces. Changes
 * to the mask go through EnablePartialInterface, which edits the bits and then runs apply to work
 * the switches out again from the mask, the setup and the group panel, cinematic and toast flags.
 * GetInterfaceState goes the other way and builds bits from what is really on. The update and draw
 * methods then visit only the widgets that are switched on.
 */
#include "Interface/Hud/CLevelInterfaceControl.h"

#include "Application/Log/CGameLog.h"
#include "Interface/Hud/ILevelInterface.h"
#include "Interface/Hud/ILevelMessage.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/Widgets/CButton.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CSlider.h"
#include "Interface/CSprite.h"

namespace {

bool bit(int mask, int index) { return (mask >> index) & 1; }

// Null is allowed because the objectives button and the zoom slider are not made in every setup.
// SetEnabled runs only on a real change, so repeated apply calls leave a button in the wanted
// state alone.
void enable(CButton* button, bool on) {
    if (button && button->IsEnabled() != on)
        button->SetEnabled(on);
}

bool enabled(const CButton* button) { return button && button->IsEnabled(); }

} // namespace

CLevelInterfaceControl::CLevelInterfaceControl(const SSetup& setup, CSprite* sheet) : m_setup(setup) {
    const int w = setup.screenWidth;
    const int h = setup.screenHeight;
    if (sheet) {
        m_instance.reset(new CSpriteInstance(0, 0, sheet));
        m_sheet = sheet;
    }
    // Without the sheet: the customisable buttons where a reset puts them,
    // the others along the screen's right edge.
    m_menu.reset(makeButton(FRAME_MENU, FRAME_MENU_PRESSED, -1, 20, 20, EBS_SILENT));
    m_skip.reset(makeButton(FRAME_SKIP, FRAME_SKIP_PRESSED, -1, w - 10, 45, EBS_NONE));
    m_follow.reset(makeButton(FRAME_FOLLOW, FRAME_FOLLOW_PRESSED, -1, 0, h, EBS_NONE));
    if (setup.campaign || setup.replay)
        m_objectives.reset(makeButton(FRAME_OBJECTIVES, FRAME_OBJECTIVES_PRESSED, -1, w - 20, 20,
                                      setup.replay ? EBS_CONFIRM : EBS_SILENT));
    m_notice.reset(makeButton(FRAME_NOTICE, FRAME_NOTICE_PRESSED, -1, w / 2, 40, EBS_NONE));
    m_nextEvent.reset(makeButton(FRAME_NEXT_EVENT, FRAME_NEXT_EVENT_PRESSED, 0, w - 20, h / 2 - 40, EBS_ACTION));
    SetNextEventBlink(0);
    m_select.reset(makeButton(FRAME_SELECT, FRAME_SELECT_PRESSED, 0, w - 20, h / 2, EBS_SELECT_ALL));
    m_deselect.reset(makeButton(FRAME_DESELECT, FRAME_DESELECT_PRESSED, 0, w - 20, h / 2 + 40, EBS_SELECT_ALL));
    if (sheet) {
        m_zoom.reset(new CSlider(0, h - 4, sheet, FRAME_ZOOM_BAR, FRAME_ZOOM_BAR_PRESSED, FRAME_ZOOM_KNOB,
                                 FRAME_ZOOM_KNOB_PRESSED, 0.f, 1.f, setup.defaultZoom, CButton::TYPE_MENU,
                                 sheet->GetFrameWidth(FRAME_ZOOM_KNOB), false));
        m_zoom->m_priority = ZOOM_PRIORITY;
        m_zoom->SetPressSound(EBS_SILENT);
    }
    SetControlSchemeByIndex(GetControlSchemeIndex());
    apply();
    // The skip button waits for a cinematic, the notice for an achievement.
    m_skipWanted = false;
    enable(m_skip.get(), false);
    enable(m_notice.get(), false);
}

// The caller owns the result. The sprite buttons all point to the one m_instance, which is
// declared before them in the class and so is destroyed after them.
CButton* CLevelInterfaceControl::makeButton(int frame, int pressedFrame, int id, int x, int y, int sound) {
    CButton* button = nullptr;
    if (m_instance)
        button = new CButtonSpr(id, m_instance.get(), frame, pressedFrame, -1, CButton::TYPE_MENU, 17, 0, 0);
    else
        button = new CButton(x, y, CButton::TYPE_MENU, id);
    button->SetPressSound(sound);
    return button;
}

template <class TVisit>
void CLevelInterfaceControl::eachButton(TVisit visit) const {
    // Pointers are listed because a unique_ptr cannot be copied into the list. The notice button
    // and the zoom slider are handled apart, under their own conditions.
    for (const std::unique_ptr<CButton>* button :
         {&m_menu, &m_skip, &m_follow, &m_objectives, &m_nextEvent, &m_select, &m_deselect})
        if (*button && (*button)->IsEnabled())
            visit(**button);
}

void CLevelInterfaceControl::SetNextEventBlink(int remainingMs) {
    // Bit 9 is worth 512, so the overlay changes as the remaining time passes each multiple of
    // 512: 1600 and 700 give the blink frame, 1300 and 300 the symbol, and 0 ends on the symbol.
    const bool blinkOn = (remainingMs & NEXT_EVENT_BLINK_BIT) != 0;
    m_nextEventOverlay = blinkOn ? FRAME_NEXT_EVENT_BLINK : FRAME_NEXT_EVENT_OVERLAY;
    CButtonSpr* button = m_sheet ? dynamic_cast<CButtonSpr*>(m_nextEvent.get()) : nullptr;
    if (button)
        button->StackSprite(m_sheet, m_nextEventOverlay, blinkOn ? -1 : FRAME_NEXT_EVENT_OVERLAY_PRESSED);
}

void CLevelInterfaceControl::UpdateButtons() {
    eachButton([](CButton& button) { button.Update(); });
    if (m_zoom && m_panels[PANEL_ZOOM_SLIDER])
        m_zoom->Update();
    if (m_notice->IsEnabled())
        m_notice->Update();
}

void CLevelInterfaceControl::DrawNotice(int alpha) {
    if (m_notice->IsEnabled())
        m_notice->Draw(alpha);
}

void CLevelInterfaceControl::DrawButtons(int alpha) {
    eachButton([alpha](CButton& button) { button.Draw(alpha); });
}

void CLevelInterfaceControl::DrawZoomSlider(int alpha) {
    if (m_zoom && m_panels[PANEL_ZOOM_SLIDER])
        m_zoom->Draw(alpha);
}

void CLevelInterfaceControl::RegisterButtons() {
    auto again = [](CButton& button) {
        if (button.IsEnabled())
            TouchScreenBase::RegisterForEvents(&button);
    };
    eachButton(again);
    if (m_notice)
        again(*m_notice);
    if (m_zoom)
        again(*m_zoom);
}

void CLevelInterfaceControl::ResetLockedTouches() {
    for (CButton* button : {static_cast<CButton*>(m_zoom.get()), m_objectives.get(), m_nextEvent.get(),
                            m_select.get(), m_deselect.get()})
        if (button)
            button->ResetTouch();
}

void CLevelInterfaceControl::ShowNotice(bool on) { enable(m_notice.get(), on); }

void CLevelInterfaceControl::SetToastOpen(bool open) {
    // Set before the mask changes, because apply reads it to work out m_toastEnabled. Closing also
    // clears bit 14, so the mask follows the toast both ways.
    m_toastOpen = open;
    EnablePartialInterface(open, 1 << BIT_ACHIEVEMENT_TOAST);
}

// Defined here because the header only forward declares the button, slider and sprite types, and
// unique_ptr needs the full type to delete one.
CLevelInterfaceControl::~CLevelInterfaceControl() {}

void CLevelInterfaceControl::SetInterface(ILevelInterface* interface) {
    // The pointer is borrowed and used again by apply and GetInterfaceState, so pass null before
    // the panel is destroyed.
    m_interface = interface;
    if (m_interface) {
        m_interface->SetResourcesPanelShown(bit(mask(), BIT_RESOURCES_PANEL));
        m_interface->SetSelectionPanelShown(bit(mask(), BIT_SELECTION_PANEL));
    }
}

void CLevelInterfaceControl::SetLevelMessage(ILevelMessage* message) {
    m_message = message;
    if (m_message)
        m_message->SetEnabled(bit(mask(), BIT_LEVEL_MESSAGE));
}

// bits is a ready mask and not a bit index, so several groups can change in one call. The edit
// goes straight into maskStorage when the setup gave one.
void CLevelInterfaceControl::EnablePartialInterface(bool enable, int bits) {
    if (enable)
        mask() |= bits;
    else
        mask() &= ~bits;
    apply();
}

// Enabling only adds bits, so a level message that is already on stays on. Disabling a mask of
// 0xFBFE leaves 0x0820, which is bits 5 and 11.
void CLevelInterfaceControl::EnableInterface(bool on) { EnablePartialInterface(on, on ? ENABLE_ALL : DISABLE_ALL); }

void CLevelInterfaceControl::apply() {
    m_panels[PANEL_MINIMAP] = bit(mask(), BIT_MINIMAP);
    m_panels[PANEL_GROUPS] = bit(mask(), BIT_GROUP_BUTTONS);
    m_panels[PANEL_COMMANDS] = bit(mask(), BIT_COMMAND_BUTTONS);
    // The bit stays in the mask while the group panel hides the slider, so closing that panel
    // brings it back. The flag is set first because the next line reads it, as do the slider's
    // update and draw.
    m_panels[PANEL_ZOOM_SLIDER] = bit(mask(), BIT_ZOOM_SLIDER) && !m_groupPanelOpen;
    enable(m_zoom.get(), m_panels[PANEL_ZOOM_SLIDER]);
    m_panels[PANEL_REPLAY_BAR] = bit(mask(), BIT_REPLAY_BAR);
    enable(m_menu.get(), bit(mask(), BIT_MENU));
    enable(m_select.get(), bit(mask(), BIT_SELECT_BUTTONS));
    enable(m_deselect.get(), bit(mask(), BIT_SELECT_BUTTONS));
    enable(m_nextEvent.get(), bit(mask(), BIT_NEXT_EVENT));
    enable(m_objectives.get(), bit(mask(), BIT_OBJECTIVES));
    m_skipWanted = bit(mask(), BIT_SKIP);
    enable(m_skip.get(), m_skipWanted && m_inCinematic);
    enable(m_follow.get(),
           bit(mask(), BIT_FOLLOW) && m_setup.followButtonSetting && !m_setup.firstControlFlag);
    m_toastEnabled = m_toastOpen && bit(mask(), BIT_ACHIEVEMENT_TOAST);
    if (m_interface) {
        m_interface->SetResourcesPanelShown(bit(mask(), BIT_RESOURCES_PANEL));
        m_interface->SetSelectionPanelShown(bit(mask(), BIT_SELECTION_PANEL));
    }
    if (m_message)
        m_message->SetEnabled(bit(mask(), BIT_LEVEL_MESSAGE));
}

// The result can differ from the mask: an open group panel clears bit 6 here, a missing objectives
// button clears bit 9, and a null panel pointer clears that panel's bits.
int CLevelInterfaceControl::GetInterfaceState() const {
    int state = 0;
    auto put = [&state](int index, bool on) {
        if (on)
            state |= 1 << index;
    };
    put(BIT_MINIMAP, m_panels[PANEL_MINIMAP]);
    put(BIT_RESOURCES_PANEL, m_interface && m_interface->IsResourcesPanelShown());
    put(BIT_GROUP_BUTTONS, m_panels[PANEL_GROUPS]);
    put(BIT_COMMAND_BUTTONS, m_panels[PANEL_COMMANDS]);
    put(BIT_MENU, enabled(m_menu.get()));
    put(BIT_ZOOM_SLIDER, m_panels[PANEL_ZOOM_SLIDER]);
    put(BIT_SELECT_BUTTONS, enabled(m_select.get()));
    put(BIT_NEXT_EVENT, enabled(m_nextEvent.get()));
    put(BIT_OBJECTIVES, enabled(m_objectives.get()));
    put(BIT_LEVEL_MESSAGE, m_message && m_message->IsEnabled());
    put(BIT_SKIP, m_skipWanted);
    // The follow button is never reported.
    put(BIT_SELECTION_PANEL, m_interface && m_interface->IsSelectionPanelShown());
    put(BIT_ACHIEVEMENT_TOAST, m_toastEnabled);
    put(BIT_REPLAY_BAR, m_panels[PANEL_REPLAY_BAR]);
    return state;
}

// The end of a cinematic does not restore the earlier mask. From 0xFBFE a cinematic gives 0xE9FE
// and its end 0xF3FE: skip is off, while menu, objectives and follow are on even if they were off
// before.
void CLevelInterfaceControl::UpdateCinematicButtons(bool cinematic) {
    if (cinematic) {
        EnablePartialInterface(true, CINEMATIC_ON);
        EnablePartialInterface(false, CINEMATIC_OFF);
    } else {
        EnablePartialInterface(false, AFTER_CINEMATIC_OFF);
        EnablePartialInterface(true, AFTER_CINEMATIC_ON);
    }
}

void CLevelInterfaceControl::SetInCinematic(bool cinematic) {
    m_inCinematic = cinematic;
    enable(m_skip.get(), m_skipWanted && m_inCinematic);
}

void CLevelInterfaceControl::SetGroupPanelOpen(bool open) {
    m_groupPanelOpen = open;
    apply();
}

void CLevelInterfaceControl::SetControlSchemeByIndex(int index) {
    int stored = index;
    if (index < 0 || index >= CONTROL_SCHEME_COUNT)
        stored = 0;
    if (m_setup.controlSchemeSetting)
        *m_setup.controlSchemeSetting = stored;
    else
        m_ownScheme = stored;
    // Index 0 is stored but leaves m_currentScheme alone, so GetControlSchemeIndex can give 0
    // while scheme 1 or 2 is still in use.
    if (index == 1 || index == 2)
        m_currentScheme = index;
}

int CLevelInterfaceControl::GetControlSchemeIndex() const {
    return m_setup.controlSchemeSetting ? *m_setup.controlSchemeSetting : m_ownScheme;
}

CInterfaceFile::SButtons CLevelInterfaceControl::fileButtons() const {
    CInterfaceFile::SButtons buttons;
    buttons.skip = m_skip.get();
    buttons.menu = m_menu.get();
    buttons.follow = m_follow.get();
    buttons.objectives = m_setup.campaign ? m_objectives.get() : nullptr;
    return buttons;
}

bool CLevelInterfaceControl::SaveInterface(quarn::io::IWriteFile* file) const {
    const bool saved = CInterfaceFile::Save(file, fileButtons());
    if (!saved)
        CGameLog::warning("interface layout: cannot be written");
    return saved;
}

int CLevelInterfaceControl::LoadInterface(quarn::io::IReadFile* file) {
    m_lastLoad = CInterfaceFile::Load(file, fileButtons());
    // Every result but EIR_VERSION gives 1; m_lastLoad keeps the exact one for a caller that must
    // tell them apart.
    return m_lastLoad == CInterfaceFile::EIR_VERSION ? 0 : 1;
}

// Uses the same places as the constructor, so change both together.
void CLevelInterfaceControl::ResetCustomization() {
    m_skip->SetPosX(m_setup.screenWidth - 10);
    m_skip->SetPosY(45);
    m_follow->SetPosX(0);
    m_follow->SetPosY(m_setup.screenHeight);
}
