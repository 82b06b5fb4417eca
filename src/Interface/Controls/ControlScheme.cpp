/*
 * Builds both control schemes switched off, then moves between them so that the outgoing scheme's
 * gesture layer goes off before the incoming one takes over the shared switch.
 */
#include "Interface/Controls/ControlScheme.h"

#include "Application/Input/EventManager.h"

bool CBaseControlScheme::s_fullScreenControlEnabled = true;

CControlSchemes::CControlSchemes(int* setting, EventManager* bus)
    : m_setting(setting), m_bus(bus), m_scheme1(new ControlScheme1(bus)), m_scheme2(new ControlScheme2(bus)) {
    m_scheme1->SetEnabled(false);
    m_scheme2->SetEnabled(false);
    SetControlSchemeByIndex(GetSetting());
    // An index that names no scheme still leaves one current.
    if (!m_current) {
        m_current = m_scheme1.get();
        m_current->EnableFullScreenControl(CBaseControlScheme::IsFullScreenControlEnabled());
    }
}

void CControlSchemes::SetControlSchemeByIndex(int index) {
    bool keep = true;
    if (m_current) {
        // Read before the next call overwrites the shared switch with false; read later, a change
        // of scheme would leave gestures off. During construction there is no current scheme yet,
        // so keep stays true.
        keep = CBaseControlScheme::IsFullScreenControlEnabled();
        m_current->EnableFullScreenControl(false);
    }
    if (EventManager* bus = m_bus ? m_bus : EventManager::instance())
        bus->clearEvents();
    int& stored = m_setting ? *m_setting : m_ownSetting;
    stored = index;
    if (index == 1)
        m_current = m_scheme1.get();
    else if (index == 2)
        m_current = m_scheme2.get();
    else
        stored = 0;
    if (m_current)
        m_current->EnableFullScreenControl(keep);
}
