#include "Interface/Hud/CLevelInterfaceControl.h"

#include "Application/Log/CGameLog.h"
#include "Interface/Hud/ILevelInterface.h"
#include "Interface/Hud/ILevelMessage.h"
#include "Interface/Widgets/CButton.h"

namespace {

bool bit(int mask, int index) { return (mask >> index) & 1; }

void enable(CButton* button, bool on) {
    if (button && button->IsEnabled() != on)
        button->SetEnabled(on);
}

bool enabled(const CButton* button) { return button && button->IsEnabled(); }

} // namespace

CLevelInterfaceControl::CLevelInterfaceControl(const SSetup& setup) : m_setup(setup) {
    const int w = setup.screenWidth;
    const int h = setup.screenHeight;
    // Built-in places: the customisable buttons where a reset puts them,
    // the others along the screen's edges.
    m_menu.reset(new CButton(20, 20, CButton::TYPE_MENU, -1));
    m_skip.reset(new CButton(w - 10, 45, CButton::TYPE_MENU, -1));
    m_follow.reset(new CButton(0, h, CButton::TYPE_MENU, -1));
    if (setup.campaign || setup.replay)
        m_objectives.reset(new CButton(w - 20, 20, CButton::TYPE_MENU, -1));
    m_nextEvent.reset(new CButton(w - 20, h / 2 - 40, CButton::TYPE_MENU, 0));
    m_select.reset(new CButton(w - 20, h / 2, CButton::TYPE_MENU, 0));
    m_deselect.reset(new CButton(w - 20, h / 2 + 40, CButton::TYPE_MENU, 0));
    SetControlSchemeByIndex(GetControlSchemeIndex());
    apply();
    // The skip button waits for a cinematic.
    enable(m_skip.get(), false);
}

CLevelInterfaceControl::~CLevelInterfaceControl() {}

void CLevelInterfaceControl::SetInterface(ILevelInterface* interface) {
    m_interface = interface;
    if (m_interface) {
        m_interface->SetResourcesPanelShown(bit(m_mask, BIT_RESOURCES_PANEL));
        m_interface->SetSelectionPanelShown(bit(m_mask, BIT_SELECTION_PANEL));
    }
}

void CLevelInterfaceControl::SetLevelMessage(ILevelMessage* message) {
    m_message = message;
    if (m_message)
        m_message->SetEnabled(bit(m_mask, BIT_LEVEL_MESSAGE));
}

void CLevelInterfaceControl::EnablePartialInterface(bool enable, int bits) {
    if (enable)
        m_mask |= bits;
    else
        m_mask &= ~bits;
    apply();
}

void CLevelInterfaceControl::EnableInterface(bool on) { EnablePartialInterface(on, on ? ENABLE_ALL : DISABLE_ALL); }

void CLevelInterfaceControl::apply() {
    m_panels[PANEL_MINIMAP] = bit(m_mask, BIT_MINIMAP);
    m_panels[PANEL_GROUPS] = bit(m_mask, BIT_GROUP_BUTTONS);
    m_panels[PANEL_COMMANDS] = bit(m_mask, BIT_COMMAND_BUTTONS);
    m_panels[PANEL_ZOOM_SLIDER] = bit(m_mask, BIT_ZOOM_SLIDER) && !m_groupPanelOpen;
    m_panels[PANEL_REPLAY_BAR] = bit(m_mask, BIT_REPLAY_BAR);
    enable(m_menu.get(), bit(m_mask, BIT_MENU));
    enable(m_select.get(), bit(m_mask, BIT_SELECT_BUTTONS));
    enable(m_deselect.get(), bit(m_mask, BIT_SELECT_BUTTONS));
    enable(m_nextEvent.get(), bit(m_mask, BIT_NEXT_EVENT));
    enable(m_objectives.get(), bit(m_mask, BIT_OBJECTIVES));
    enable(m_skip.get(), bit(m_mask, BIT_SKIP));
    enable(m_follow.get(),
           bit(m_mask, BIT_FOLLOW) && m_setup.followButtonSetting && !m_setup.firstControlFlag);
    m_toastEnabled = bit(m_mask, BIT_ACHIEVEMENT_TOAST);
    if (m_interface) {
        m_interface->SetResourcesPanelShown(bit(m_mask, BIT_RESOURCES_PANEL));
        m_interface->SetSelectionPanelShown(bit(m_mask, BIT_SELECTION_PANEL));
    }
    if (m_message)
        m_message->SetEnabled(bit(m_mask, BIT_LEVEL_MESSAGE));
}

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
    put(BIT_SKIP, enabled(m_skip.get()));
    // The follow button is never reported.
    put(BIT_SELECTION_PANEL, m_interface && m_interface->IsSelectionPanelShown());
    put(BIT_ACHIEVEMENT_TOAST, m_toastEnabled);
    put(BIT_REPLAY_BAR, m_panels[PANEL_REPLAY_BAR]);
    return state;
}

void CLevelInterfaceControl::UpdateCinematicButtons(bool cinematic) {
    if (cinematic) {
        EnablePartialInterface(true, CINEMATIC_ON);
        EnablePartialInterface(false, CINEMATIC_OFF);
    } else {
        EnablePartialInterface(false, AFTER_CINEMATIC_OFF);
        EnablePartialInterface(true, AFTER_CINEMATIC_ON);
    }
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
    return m_lastLoad == CInterfaceFile::EIR_VERSION ? 0 : 1;
}

void CLevelInterfaceControl::ResetCustomization() {
    m_skip->SetPosX(m_setup.screenWidth - 10);
    m_skip->SetPosY(45);
    m_follow->SetPosX(0);
    m_follow->SetPosY(m_setup.screenHeight);
}
