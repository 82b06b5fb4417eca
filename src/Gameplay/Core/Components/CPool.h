#pragma once

#include "Gameplay/Core/Components/IComponent.h"

#include <cstdint>
#include <vector>

class CGameObject;
class CPool;

// Makes the elements of a pool: a new, initialised game object for it.
class IPoolElementsFactory {
public:
    virtual ~IPoolElementsFactory() {}
    virtual CGameObject* CreatePoolElement(CPool* pool) = 0;
    // Whether an element in use that takes part in the level's per-frame
    // visibility test is shown; every one is, without a level.
    virtual bool IsElementVisible(const CGameObject& element) const {
        (void)element;
        return true;
    }
};

// Ready-made game objects of one kind that the level takes out and puts
// back instead of creating and destroying them. Elements 0 .. used-1 are
// in use, the rest free; giving one back swaps it with the last in use.
// Each element is handed out once until it is given back; giving back one
// that is not out is refused with a logged line.
class CPool {
public:
    CPool(IPoolElementsFactory* factory, int poolType) : m_factory(factory), m_type(poolType) {}
    ~CPool();
    CPool(const CPool&) = delete;
    CPool& operator=(const CPool&) = delete;

    // Gives every element back, then holds exactly count elements.
    void Init(uint32_t count);
    // Gives back every element in use, the last first.
    void Clear();
    // Grows (new elements from the factory, their own visible flag cleared)
    // or shrinks (the elements past count leave the scene and are
    // destroyed) to count elements.
    void Resize(uint32_t count);
    // An element, the pool growing by one when all are out; null when the
    // limit is set and smaller than the number in use.
    CGameObject* GetElement();
    // Takes an element back; one that is not out is refused (logged).
    bool FreeElement(CGameObject* object);
    // Updates the elements in use, the last first, and shows or hides each
    // enabled one the level's visibility test covers as the factory says.
    void Update(uint32_t dt);

    void SetLimit(uint32_t limit) { m_limit = limit; }
    uint32_t GetLimit() const { return m_limit; }
    uint32_t GetCapacity() const { return uint32_t(m_elements.size()); }
    uint32_t GetUsed() const { return m_used; }
    int GetPoolType() const { return m_type; }
    CGameObject* At(uint32_t index) const { return index < m_elements.size() ? m_elements[index] : nullptr; }

private:
    IPoolElementsFactory* m_factory;
    int m_type;
    uint32_t m_used = 0;
    uint32_t m_limit = 0;
    std::vector<CGameObject*> m_elements;
};

// Ties a pooled object to its pool: shown when taken, hidden and disabled
// when given back, and given back by itself when its lifetime runs out
// (-1: when its current animation ends; 0: never by itself).
class CPoolComponent : public IComponent {
public:
    explicit CPoolComponent(CGameObject* owner) : IComponent(owner) {}

    void SetPool(CPool* pool) { m_pool = pool; }
    CPool* GetPool() const { return m_pool; }
    bool IsValid() const { return m_valid; }
    int GetLifetime() const { return m_lifetime; }

    void Validate();
    void Invalidate();
    // Gives the owner back to its pool (logged without one).
    void ReqInvalidate();
    void ResetComponent() override;
    // Sets the lifetime, in ms.
    void Init(int lifetime) { m_lifetime = lifetime; }
    using IComponent::Init;
    void Update(int dt) override;
    int GetType() const override;

private:
    CPool* m_pool = nullptr;
    bool m_valid = false;
    int m_lifetime = 0;
};
