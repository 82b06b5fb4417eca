/*
 * Lends out game objects from one array that m_used splits into those out and those free, so
 * taking and giving back mostly move that boundary. GetElement grows the array through the factory
 * when nothing is free. An element's pool component is told when it is taken or returned, and its
 * lifetime or a reset leads back into FreeElement.
 */
#include "Gameplay/Core/Components/CPool.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"

#include <algorithm>

namespace {

CPoolComponent* poolComponentOf(const CGameObject* object) {
    return object ? dynamic_cast<CPoolComponent*>(object->GetComponent(ECT_POOL)) : nullptr;
}

} // namespace

CPool::~CPool() {
    for (CGameObject* element : m_elements)
        delete element;
}

void CPool::Init(uint32_t count) {
    Clear();
    Resize(count);
}

void CPool::Clear() {
    while (m_used > 0)
        FreeElement(m_elements[m_used - 1]);
}

void CPool::Resize(uint32_t count) {
    if (count > m_elements.size()) {
        while (m_elements.size() < count) {
            CGameObject* element = m_factory ? m_factory->CreatePoolElement(this) : nullptr;
            // The factory says why it made none.
            if (!element)
                return;
            element->SetBaseVisible(false);
            m_elements.push_back(element);
        }
        return;
    }
    IGameObjectHost* host = CGameObject::GetHost();
    while (m_elements.size() > count) {
        CGameObject* element = m_elements.back();
        // The scene node is reached through the element, so it has to be detached before the
        // delete.
        if (host && element->GetSceneNode())
            host->DetachFromScene(element->GetSceneNode());
        delete element;
        m_elements.pop_back();
    }
    // Shrinking can destroy elements still in use: with 5 out, Resize(3) leaves 3 out.
    m_used = std::min(m_used, count);
}

CGameObject* CPool::GetElement() {
    if (m_limit != 0 && m_limit < m_used)
        return nullptr;
    if (m_used == m_elements.size()) {
        Resize(m_used + 1);
        if (m_used == m_elements.size())
            return nullptr;
    }
    CGameObject* element = m_elements[m_used];
    if (CPoolComponent* pooled = poolComponentOf(element))
        pooled->Validate();
    ++m_used;
    return element;
}

bool CPool::FreeElement(CGameObject* object) {
    // Only the part in use is searched, so an object already free, or null, ends in the refusal
    // below.
    for (uint32_t i = m_used; i-- > 0;) {
        if (m_elements[i] != object)
            continue;
        --m_used;
        // With A, B, C out, freeing A gives C, B, A and m_used 2, so A is the next one taken.
        std::swap(m_elements[i], m_elements[m_used]);
        if (CPoolComponent* pooled = poolComponentOf(object))
            pooled->Invalidate();
        return true;
    }
    CGameLog::warning("Pool %d: an object that is not handed out was given back; refused", m_type);
    return false;
}

void CPool::Update(uint32_t dt) {
    // An element given back during its update swaps with one already
    // updated (a later entry), so none is skipped or updated twice.
    for (uint32_t i = m_used; i-- > 0;) {
        if (i >= m_used)
            continue;
        CGameObject* element = m_elements[i];
        element->Update(int(dt));
        // The update may have given this element back, so its slot is checked again before it is
        // shown.
        if (i < m_used && m_elements[i] == element && element->IsUpdatedByLevel() && element->IsEnabled() &&
            element->GetSceneNode() && m_factory)
            element->SetVisible(m_factory->IsElementVisible(*element));
    }
}

int CPoolComponent::GetType() const {
    return ECT_POOL;
}

void CPoolComponent::Validate() {
    m_valid = true;
    if (m_owner && m_owner->GetSceneNode())
        m_owner->SetVisible(true);
}

void CPoolComponent::Invalidate() {
    m_valid = false;
    if (m_owner && m_owner->GetSceneNode()) {
        m_owner->SetVisible(false);
        m_owner->Enable(false);
    }
}

void CPoolComponent::ReqInvalidate() {
    if (!m_pool) {
        CGameLog::warning("A pooled object asked to be given back has no pool; it stays as it is");
        return;
    }
    m_pool->FreeElement(m_owner);
}

void CPoolComponent::ResetComponent() {
    // A free element has m_valid false, so resetting it does not ask for a second return.
    if (m_pool && m_valid)
        ReqInvalidate();
}

void CPoolComponent::Update(int dt) {
    // A lifetime of 100 with updates of 40 goes 60, 20, -20 and ends on the third.
    if (m_lifetime > 0) {
        m_lifetime -= dt;
        if (m_lifetime >= 0)
            return;
    } else if (m_lifetime == -1) {
        if (!m_owner || !m_owner->IsCurrentAnimFinished())
            return;
    } else {
        return;
    }
    // The countdown can land on -1 (39 less 40), which a later update would take for the animation
    // mode.
    m_lifetime = 0;
    if (m_owner)
        m_owner->ReleaseAllLinkedObjects();
    ReqInvalidate();
}
