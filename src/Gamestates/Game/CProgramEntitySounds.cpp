/*
 * Keeps a table from small integer handles to the sound manager's emitters, so the caller can hold
 * a plain number for a sound it started. PlayEvent adds entries, Stop takes its entry out, and the
 * other calls look the handle up again each time. An unknown handle, such as one whose sound has
 * finished and been dropped, is therefore harmless: queries answer false and commands do nothing.
 */
#include "Gamestates/Game/CProgramEntitySounds.h"

#include "Sound/CorvaSoundManager.h"

int CProgramEntitySounds::PlayEvent(const char* name, const quarn::core::vector3df& position) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound || !name)
        return 0;
    ForgetFinished();
    corva::EmitterHandle emitter = sound->PlayEvent(name, position, false, -1.f, -1.f);
    if (!sound->IsSoundAlive(emitter))
        return 0;
    // Handles stay positive and never 0 (no sound), also after wrapping.
    m_next = m_next >= 0x7fffffff ? 1 : m_next + 1;
    // The failed start has already returned, so a handle is used up and stored only for a live
    // emitter.
    m_emitters[m_next] = emitter;
    return m_next;
}

bool CProgramEntitySounds::ExistsEvent(const char* name) const {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    return sound && name && sound->ExistsEvent(name);
}

// The map is mutable, so this const lookup can hand out a changeable emitter; the pointer is good
// only until its entry is erased.
corva::EmitterHandle* CProgramEntitySounds::Find(int handle) const {
    auto it = m_emitters.find(handle);
    return it == m_emitters.end() ? nullptr : &it->second;
}

bool CProgramEntitySounds::IsPlaying(int handle) const {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    corva::EmitterHandle* emitter = Find(handle);
    return sound && emitter && sound->IsSoundPlaying(*emitter);
}

void CProgramEntitySounds::Stop(int handle) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    auto it = m_emitters.find(handle);
    if (it == m_emitters.end())
        return;
    // The emitter is stopped before its entry goes; the entry goes even without a sound manager,
    // so a second Stop finds nothing.
    if (sound)
        sound->Stop(it->second, 0);
    m_emitters.erase(it);
}

void CProgramEntitySounds::Pause(int handle) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (corva::EmitterHandle* emitter = Find(handle))
        if (sound)
            sound->Pause(*emitter);
}

void CProgramEntitySounds::Resume(int handle) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (corva::EmitterHandle* emitter = Find(handle))
        if (sound)
            sound->Resume(*emitter);
}

void CProgramEntitySounds::SetPosition(int handle, const quarn::core::vector3df& position) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (corva::EmitterHandle* emitter = Find(handle))
        if (sound)
            sound->SetEmitterPos(*emitter, position);
}

void CProgramEntitySounds::ForgetFinished() {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    // Erase returns the next entry, which keeps the loop valid while it removes; without a sound
    // manager every entry is dropped.
    for (auto it = m_emitters.begin(); it != m_emitters.end();)
        // A paused sound is kept for its resume.
        it = sound && sound->IsSoundAlive(it->second) ? std::next(it) : m_emitters.erase(it);
}
