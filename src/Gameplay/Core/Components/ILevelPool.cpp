/*
 * Keeps one pool per pool type and builds the objects those pools hand out. A request for an
 * element goes to the pool of its type, and a pool that needs a new object calls back into
 * CreatePoolElement, which looks up the library entry in PoolTypes. The element's own pool
 * component then remembers the pool, so giving it back needs no pool type. The library must be set
 * before elements are wanted, and DestroyPoolElements must run while that library still exists.
 */
#include "Gameplay/Core/Components/ILevelPool.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"

// The position in the table is the pool type, so entries must not be reordered, and both index
// lookups below search it from the front. An entry left out at the end would silently become id 0.
const int ILevelPool::PoolTypes[POOL_COUNT] = {
    8006,  // 0: holder of a named effect
    6001,  // 1: lightning and laser beams
    10003, // 2: projectiles of warheads 3 and 7
    8007,  // 3: projectiles of warhead 1 and of unknown warheads
    10001, // 4: projectiles of warhead 2
    10005, // 5: repair animation
    6002,  // 6
    6003,  // 7
    6004,  // 8
    6005,  // 9
    6006,  // 10
    10009, // 11
    6007,  // 12
    6008,  // 13
    6009,  // 14
    6010,  // 15
    6011,  // 16
    6012,  // 17
    6013,  // 18: projectiles of warhead 4
    6014,  // 19: projectiles of warhead 5
    10007, // 20
    10008, // 21
    10010, // 22
    10011, // 23: stun effect
    10012, // 24: chronosphere animation
    10013, // 25
    10014, // 26
    10015, // 27: projectiles of warhead 8
    8009,  // 28: rally-point marker
    6021,  // 29: flow marker of a refinery
    6025,  // 30: flow marker of an energy building
};

ILevelPool::ILevelPool() {
    for (int type = 0; type < POOL_COUNT; ++type)
        m_pools[type].reset(new CPool(this, type));
}

ILevelPool::~ILevelPool() {}

CPool* ILevelPool::GetPool(int poolType) const {
    return (poolType >= 0 && poolType < POOL_COUNT) ? m_pools[poolType].get() : nullptr;
}

CGameObject* ILevelPool::CreatePoolElement(CPool* pool) {
    const int type = pool ? pool->GetPoolType() : -1;
    // Comparing addresses refuses a pool of another set even when its type number is valid here.
    // It also keeps the -1 of a null pool from indexing the table.
    if (!pool || GetPool(type) != pool) {
        CGameLog::error("A pool that is not one of the level's asked for an element; none made");
        return nullptr;
    }
    const int libraryId = PoolTypes[type];
    if (!m_library || !m_library->HasComponents(libraryId)) {
        // Once per pool: every later request would say the same.
        if (!m_missingReported[type])
            CGameLog::warning("Pool %d: the object library has no entry %d; the pool hands out nothing", type,
                              libraryId);
        m_missingReported[type] = true;
        return nullptr;
    }
    CGameObject* element = m_library->CreateObjectFromLibrary(libraryId);
    IGameObjectHost* host = CGameObject::GetHost();
    if (host && element->GetSceneNode())
        host->AttachToScene(element->GetSceneNode());
    element->Init();
    // An entry without a pool component still yields an element, but FreePoolElement can later
    // only log and ignore it.
    if (CPoolComponent* pooled = dynamic_cast<CPoolComponent*>(element->GetComponent(ECT_POOL))) {
        pooled->SetPool(pool);
        pooled->Invalidate();
    }
    return element;
}

void ILevelPool::InitPools() {
    for (const std::unique_ptr<CPool>& pool : m_pools)
        pool->Init(INIT_ELEMENTS);
}

void ILevelPool::UpdatePools(int dt) {
    // A negative step counts as 0: cast straight to unsigned, -5 would become 4294967291 ms.
    for (const std::unique_ptr<CPool>& pool : m_pools)
        pool->Update(uint32_t(dt < 0 ? 0 : dt));
}

void ILevelPool::ResetPools() {
    for (const std::unique_ptr<CPool>& pool : m_pools)
        pool->Clear();
}

void ILevelPool::DestroyPoolElements() {
    for (const std::unique_ptr<CPool>& pool : m_pools) {
        pool->Clear();
        pool->Resize(0);
        // Drops a limit set through SetPoolCapacity, so it does not carry over to the next use of
        // the pools.
        pool->SetLimit(0);
    }
    // A library set later gets its own warnings for missing entries.
    for (bool& reported : m_missingReported)
        reported = false;
}

CGameObject* ILevelPool::GetElement(int poolType) {
    CPool* pool = GetPool(poolType);
    if (!pool) {
        CGameLog::error("No level pool of type %d; no object handed out", poolType);
        return nullptr;
    }
    return pool->GetElement();
}

void ILevelPool::FreePoolElement(CGameObject* element) {
    CPoolComponent* pooled = element ? dynamic_cast<CPoolComponent*>(element->GetComponent(ECT_POOL)) : nullptr;
    if (!pooled) {
        CGameLog::warning("An object without a pool component was given back to the level's pools; ignored");
        return;
    }
    pooled->ReqInvalidate();
}

void ILevelPool::SetPoolCapacity(int poolType, unsigned int capacity) {
    CPool* pool = GetPool(poolType);
    if (!pool) {
        CGameLog::error("No level pool of type %d; its limit is not set", poolType);
        return;
    }
    pool->SetLimit(capacity);
}

// For example, 10005 gives 5, while an id not in the table gives -1.
int ILevelPool::GetPoolIndexForObject(int libraryId) {
    for (int type = 0; type < POOL_COUNT; ++type) {
        if (PoolTypes[type] == libraryId)
            return type;
    }
    return -1;
}

int ILevelPool::GetPoolIndexForEffect(const std::string& effectName) const {
    // Without a library the loop never runs, so the call ends in the warning and -1. If several
    // entries carry the name, the lowest pool type wins.
    for (int type = 0; m_library && type < POOL_COUNT; ++type) {
        const CComponentTemplate* effect = m_library->GetComponentTemplateFromObject(PoolTypes[type], ECT_BUILTIN_EFFECT);
        if (effect && effect->GetString(ComponentField::EFFECT_NAME) == effectName)
            return type;
    }
    // The designers' cue: every effect a template names needs a pool.
    CGameLog::warning("Contact a programmer to add a pool for effect '%s'", effectName.c_str());
    return -1;
}
