#pragma once

#include "Gameplay/Core/Entities/IEntitySounds.h"

#include "corva/Handle.h"

#include <map>

// The entities' voices and attack sounds on the program's sound manager:
// each event plays positioned with its group's distance presets, and the
// small handles the simulation keeps name the emitters here. Finished
// emitters are let go as new ones start, so the table holds no more than
// the sounds still playing. Nothing plays without a sound manager.
class CProgramEntitySounds : public IEntitySounds {
public:
    int PlayEvent(const char* name, const quarn::core::vector3df& position) override;
    bool ExistsEvent(const char* name) const override;
    bool IsPlaying(int handle) const override;
    void Stop(int handle) override;
    void Pause(int handle) override;
    void Resume(int handle) override;
    void SetPosition(int handle, const quarn::core::vector3df& position) override;
    // Lets every emitter go (the level ends).
    void Clear() { m_emitters.clear(); }
    size_t GetEmitterCount() const { return m_emitters.size(); }

private:
    corva::EmitterHandle* Find(int handle) const;
    void ForgetFinished();

    mutable std::map<int, corva::EmitterHandle> m_emitters;
    int m_next = 0;
};
