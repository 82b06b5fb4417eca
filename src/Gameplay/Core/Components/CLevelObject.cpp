/*
 * Looks up and edits the list of component records a game object is built from, keeping the base
 * record at the front.
 */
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

void CLevelObject::SetBase(std::unique_ptr<CComponentTemplate> base) {
    // Checking the front is enough because components are kept in ascending type with the base
    // first; a missing one is inserted there.
    if (m_components.empty() || m_components.front().type != ECT_BASE) {
        SComponent component;
        component.type = ECT_BASE;
        m_components.insert(m_components.begin(), std::move(component));
    }
    SComponent& component = m_components.front();
    component.shared = false;
    // The plain pointer is taken before the move, which leaves base empty.
    component.record = base.get();
    component.owned = std::move(base);
}

int CLevelObject::GetObjectId() const {
    const CComponentTemplate* base = GetComponent(ECT_BASE);
    return base ? base->GetInt(ComponentField::BASE_ID) : 0;
}
