#pragma once

#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IComponent.h"

#include <string>

class CComponentTemplate;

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

    // The presentation installs the maker of its effect components; without
    // one (headless) objects get none.
    using Maker = IEffectComponent* (*)(CGameObject* owner, const CComponentTemplate* record);
    static void SetMaker(Maker maker) { s_maker = maker; }
    static IEffectComponent* Create(CGameObject* owner, const CComponentTemplate* record) {
        return s_maker ? s_maker(owner, record) : nullptr;
    }

private:
    inline static Maker s_maker = nullptr;
};
