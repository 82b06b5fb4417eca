#include "Gamestates/Level/CLevelPostEffect.h"

#include "Gamestates/Level/PostEffects.h"

void CLevelPostEffect::Start(int kind) {
    if (!m_chain)
        return;
    m_kind = kind;
    m_elapsedMs = 0;
}

void CLevelPostEffect::Stop() {
    if (!m_chain)
        return;
    m_kind = NONE;
    m_elapsedMs = 0;
    m_chain->DesactivateEffect();
}

void CLevelPostEffect::Update(int ms) {
    if (m_kind == NONE)
        return;
    if (m_kind == FLASH)
        updateFlash(float(m_elapsedMs) * 0.001f);
    // The flash may have stopped itself: a stopped kind keeps no clock.
    if (m_kind != NONE)
        m_elapsedMs += ms;
}

void CLevelPostEffect::updateFlash(float seconds) {
    if (!m_chain)
        return;
    // The flash captures the scene of its first frame and works on it.
    if (seconds == 0.f)
        m_chain->ActivateEffect(EPE_FLASH);
    if (seconds >= float(FLASH_SECONDS))
        Stop();
}
