#pragma once

#include "Gameplay/Core/Components/CPool.h"

#include <memory>
#include <string>

class CGameObject;
class CGameObjectManager;

// The level's pools of short-lived objects (shots, impacts, beams, effect
// holders, markers), one per pool type, each made on demand from the
// object-library entry its type lists in PoolTypes. The level is the pool
// set and the one factory of all its pools.
//
// Pools are presentation: what they hand out is shown and never read by a
// logic tick, and their elements' lifetimes run on frame time. So nothing
// of them enters the state hash, and a headless level (no library entries,
// no scene) may hand out objects without nodes or none at all.
class ILevelPool : public IPoolElementsFactory {
public:
    enum { POOL_COUNT = 31, INIT_ELEMENTS = 100 };
    // Per pool type, the object-library entry its elements are built from.
    static const int PoolTypes[POOL_COUNT];

    ILevelPool();
    ~ILevelPool() override;
    ILevelPool(const ILevelPool&) = delete;
    ILevelPool& operator=(const ILevelPool&) = delete;

    // The library the elements are built from; not owned. Without one no
    // element is made.
    void SetPoolLibrary(CGameObjectManager* library) { m_library = library; }

    // A new element for the pool from its type's library entry: in the
    // scene, initialised, its pool component tied to the pool and free.
    // Null (logged) when the library lacks the entry or the pool is not
    // one of this set.
    CGameObject* CreatePoolElement(CPool* pool) override;
    bool IsElementVisible(const CGameObject& element) const override { return CheckPoolElementVisible(element); }

    // Every pool back to free with exactly INIT_ELEMENTS elements.
    void InitPools();
    // Updates the elements in use of every pool, in pool order.
    void UpdatePools(int dt);
    // Gives every element of every pool back.
    void ResetPools();
    // Destroys every element (the level's release, before its library goes).
    void DestroyPoolElements();
    // An element of the pool type; null at its limit, for a type outside
    // 0..POOL_COUNT-1 (logged) or when none can be made.
    CGameObject* GetElement(int poolType);
    // Gives the element back through its pool component (logged without one).
    void FreePoolElement(CGameObject* element);
    // The limit of the pool type (0: none); ignored (logged) for a type
    // outside the set.
    void SetPoolCapacity(int poolType, unsigned int capacity);
    // The pool type whose library entry is the id; -1 when none.
    static int GetPoolIndexForObject(int libraryId);
    // The pool type whose entry carries an effect record of exactly the
    // name; -1 (logged) when none.
    int GetPoolIndexForEffect(const std::string& effectName) const;
    // Null for a type outside the set.
    CPool* GetPool(int poolType) const;

protected:
    // Whether an element in use that takes part in the level's per-frame
    // visibility test is shown.
    virtual bool CheckPoolElementVisible(const CGameObject& element) const = 0;

private:
    CGameObjectManager* m_library = nullptr;
    std::unique_ptr<CPool> m_pools[POOL_COUNT];
    bool m_missingReported[POOL_COUNT] = {};
};
