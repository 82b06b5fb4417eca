/*
 * Maps a record's type number to a newly allocated component, passing on the owner and, for all
 * but the pool, the record. Callers must be ready for null, which is the answer for types the
 * switch does not list and for an animation without a host.
 */
#include "Gameplay/Core/Components/CComponentFactory.h"

#include "Gameplay/Core/Components/CAnimationComponent.h"
#include "Gameplay/Core/Components/CBoxNodeComponent.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CCylinderNodeComponent.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPlaneNodeComponent.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IEffectComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"

IComponent* CComponentFactory::CreateComponent(int type, CGameObject* owner, const CComponentTemplate* record) {
    switch (type) {
    case ECT_VISIBILITY:
    case ECT_RUN_SCRIPT:
        // One class serves both types, so it is told which one it stands for.
        return new CRecordComponent(type, owner, record);
    // A trigger takes its area from the box or the cylinder record.
    case ECT_BUILTIN_BOX:
        return new CBoxNodeComponent(owner, record);
    case ECT_BUILTIN_PLANE:
        return new CPlaneNodeComponent(owner, record);
    case ECT_BUILTIN_CYLINDER:
        return new CCylinderNodeComponent(owner, record);
    case ECT_POOL:
        return new CPoolComponent(owner);
    case ECT_TRIGGER:
        return new CTriggerComponent(owner, record);
    case ECT_BUILTIN_EFFECT:
        // The effect component comes from its interface's own Create function, so the concrete
        // class is not named here.
        return IEffectComponent::Create(owner, record);
    // Animation plays on a scene: headless there is none.
    case ECT_ANIMATED:
        // The host is looked up at the moment of creation, so it must be set before animated
        // objects are built.
        return CGameObject::GetHost() ? new CAnimationComponent(owner, record) : nullptr;
    default:
        return nullptr;
    }
}
