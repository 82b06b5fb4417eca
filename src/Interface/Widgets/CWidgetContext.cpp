/*
 * Forwards the widgets' questions to the application, match, level, sprite and sound globals, and
 * tests on each call those that may be absent, so a widget need not. The application itself is not
 * tested and has to exist before the frame clock or the state stack is asked. The one thing kept
 * here is the string pack pointer, which SetStrings fills. FitLength and Fit stand apart: they
 * depend on their arguments alone and cut text without splitting a character.
 */
#include "Interface/Widgets/CWidgetContext.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/StringManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CSpriteManager.h"
#include "Sound/CorvaSoundManager.h"

const StringManager* CWidgetContext::s_strings = nullptr;

int CWidgetContext::FrameTime() {
    return Application::GetInstance()->GetFrameTime();
}

int CWidgetContext::FrameCounter() {
    return Application::GetInstance()->GetFrameCounter();
}

bool CWidgetContext::HasGame() {
    return Game::s_game != nullptr;
}

quarn::u32 CWidgetContext::CurrentTick() {
    // The tick count is the number of ticks run; the one in progress is the next.
    return Game::s_game ? quarn::u32(Game::s_game->m_tickCount) + 1 : 1;
}

int CWidgetContext::TimeStep() {
    return Game::s_game ? Game::s_game->m_lastTickLength : 0;
}

gxGameState* CWidgetContext::CurrentState() {
    return Application::GetInstance()->CurrentState();
}

bool CWidgetContext::IsMatchRunning() {
    gxGameState* top = CurrentState();
    // An empty state stack counts as no running match.
    return top && top->isKindOf(STATE_KIND_MATCH);
}

bool CWidgetContext::IsSkippingCinematic() {
    return CLevel::m_instance && CLevel::m_instance->IsSkippingCinematic();
}

int CWidgetContext::Language() {
    return CSpriteManager::GetLanguage();
}

int CWidgetContext::ScreenWidth() {
    return SCR_W;
}

int CWidgetContext::ScreenHeight() {
    return SCR_H;
}

corva::EmitterHandle CWidgetContext::PlaySound(const char* label) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound || !label)
        return corva::EmitterHandle();
    return sound->Play(label, CorvaSoundManager::LOOP_FROM_PACK, 0);
}

bool CWidgetContext::IsSoundPlaying(corva::EmitterHandle& handle) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    return sound && sound->IsSoundPlaying(handle);
}

bool CWidgetContext::IsSoundPlaying(const char* label) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    return sound && label && sound->IsSoundPlaying(label);
}

const char* CWidgetContext::GetString(int id) {
    // Ids below zero are turned away before the pack is asked.
    if (id < 0 || !s_strings)
        return nullptr;
    return s_strings->GetString(id);
}

const char* CWidgetContext::GetStringName(int id) {
    if (id < 0 || !s_strings)
        return nullptr;
    return s_strings->GetStringNameFromId(id);
}

namespace {

// Bytes of the character that starts with lead: a colour code is four, a
// UTF-8 lead byte gives its sequence length, anything else one.
std::size_t unitLength(unsigned char lead) {
    // Tested first because the three colour bytes after it may hold any value and must not be read
    // as characters.
    if (lead == 1)
        return 4;
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xC0 && lead < 0xE0)
        return 2;
    // Stray continuation bytes and leads from 0xF8 up also count as one, so a scan over malformed
    // text still moves forward.
    return 1;
}

} // namespace

// Adds up whole characters until the next would pass maxBytes. For "a" followed by a two-byte
// letter, a limit of 2 gives 1 and a limit of 3 gives 3.
std::size_t CWidgetContext::FitLength(const char* text, std::size_t maxBytes) {
    if (!text)
        return 0;
    std::size_t length = 0;
    while (text[length]) {
        std::size_t unit = unitLength((unsigned char)text[length]);
        // A sequence cut short by the terminator ends the text where it stands.
        for (std::size_t i = 1; i < unit; ++i)
            if (!text[length + i]) {
                // Shortened to the bytes really there, so the scan lands on the terminator instead
                // of stepping over it.
                unit = i;
                break;
            }
        if (length + unit > maxBytes)
            break;
        length += unit;
    }
    return length;
}

std::string CWidgetContext::Fit(const char* text, std::size_t maxBytes) {
    return text ? std::string(text, FitLength(text, maxBytes)) : std::string();
}
