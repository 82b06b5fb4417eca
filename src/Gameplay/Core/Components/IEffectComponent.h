#pragma once

#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IComponent.h"

#include <string>

// The effect component (type 23) of an effect object linked to a game
// object. Effects are drawn, so the implementation lives with the
// presentation.
class IEffectComponent : public IComponent {
public:
    using IComponent::IComponent;

    int GetType() const override { return ECT_BUILTIN_EFFECT; }

    virtual void Stop() = 0;
    virtual void Pause(bool paused) = 0;
    virtual const std::string& GetEffectName() const = 0;
};
