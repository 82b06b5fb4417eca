#include "Gameplay/Core/Components/CComponentFactory.h"

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"

IComponent* CComponentFactory::CreateComponent(int type, CGameObject* owner, const CComponentTemplate* record) {
    switch (type) {
    case ECT_VISIBILITY:
    case ECT_RUN_SCRIPT:
    // The geometry records: a trigger takes its area from the box or the
    // cylinder; the scene's procedural nodes are the presentation's.
    case ECT_BUILTIN_BOX:
    case ECT_BUILTIN_PLANE:
    case ECT_BUILTIN_CYLINDER:
        return new CRecordComponent(type, owner, record);
    case ECT_POOL:
        return new CPoolComponent(owner);
    case ECT_TRIGGER:
        return new CTriggerComponent(owner, record);
    case ECT_ANIMATED: {
        IGameObjectHost* host = CGameObject::GetHost();
        if (!host || !record)
            return nullptr;
        return host->CreateAnimationComponent(*record, owner);
    }
    default:
        return nullptr;
    }
}
