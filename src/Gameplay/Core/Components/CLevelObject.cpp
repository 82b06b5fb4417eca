#include "Gameplay/Core/Components/CLevelObject.h"

#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"

const CComponentTemplate* CLevelObject::GetComponent(int type) const {
    for (const SComponent& component : m_components) {
        if (component.type == type)
            return component.record;
    }
    return nullptr;
}

bool CLevelObject::RemoveComponent(int type) {
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        if (it->type == type) {
            m_components.erase(it);
            return true;
        }
    }
    return false;
}

int CLevelObject::GetObjectId() const {
    const CComponentTemplate* base = GetComponent(ECT_BASE);
    return base ? base->GetInt(ComponentField::BASE_ID) : 0;
}
