/*
 * Keeps an ordered vector of entity ids and turns them into handles through the entity manager
 * only when asked, so the list itself holds no reference to an entity. Adding by id refuses
 * duplicates, but the readers take ids as they come, so uniqueness can be relied on only after
 * SortUniq. Ids travel in two layouts: serialize and deserialize work on a caller's buffer, Write
 * and Read on a save stream. Both readers check their input before they replace m_ids, so a
 * refused one leaves the list as it was.
 */
#include "Gameplay/Core/Entities/EntityList.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstdint>

namespace {

// Ids go through the save stream in blocks its lock can take.
const int kIdsPerLock = 8192;

// Works on the unsigned bit pattern and stores the low byte first whatever the host's byte order:
// 300 becomes 2C 01, and -1 becomes FF FF.
void PutI16(unsigned char* at, int16_t value) {
    const uint16_t bits = (uint16_t)value;
    at[0] = (unsigned char)(bits & 0xFF);
    at[1] = (unsigned char)(bits >> 8);
}

void PutI32(unsigned char* at, int32_t value) {
    const uint32_t bits = (uint32_t)value;
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)((bits >> (8 * i)) & 0xFF);
}

// The bytes are joined as 16 bits before the signed cast, so FF FF reads back as -1 and not 65535;
// the group form in deserialize depends on that.
int16_t GetI16(const unsigned char* at) { return (int16_t)(uint16_t)(at[0] | (at[1] << 8)); }

// Each byte is widened to uint32_t before its shift, since a byte of 128 or more shifted by 24 as
// an int would run into the sign bit.
int32_t GetI32(const unsigned char* at) {
    return (int32_t)((uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24));
}

} // namespace

EntityList::EntityList(int id) {
    if (id >= 0)
        m_ids.push_back(id);
}

EntityList::EntityList(const ManagedPtr<Entity>& handle) {
    if (const Entity* entity = handle.get())
        m_ids.push_back(entity->m_id);
}

// A linear search, which AddEntity repeats for each id it is given.
bool EntityList::IsEntityInList(int id) const {
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

EntityList& EntityList::AddEntity(int id) {
    if (!IsEntityInList(id))
        m_ids.push_back(id);
    return *this;
}

EntityList& EntityList::AddEntity(const ManagedPtr<Entity>& handle) {
    if (const Entity* entity = handle.get())
        AddEntity(entity->m_id);
    return *this;
}

EntityList& EntityList::RemoveEntity(int id) {
    std::vector<int>::iterator it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end())
        m_ids.erase(it);
    return *this;
}

EntityList& EntityList::RemoveEntity(const ManagedPtr<Entity>& handle) {
    if (const Entity* entity = handle.get())
        RemoveEntity(entity->m_id);
    return *this;
}

// Sorting comes first because unique drops only neighbouring repeats: 5, 3, 5 becomes 3, 5, 5 and
// then 3, 5. The order the ids were added in is lost.
void EntityList::SortUniq() {
    std::sort(m_ids.begin(), m_ids.end());
    m_ids.erase(std::unique(m_ids.begin(), m_ids.end()), m_ids.end());
}

void EntityList::Validate(const EntityManager& manager) {
    m_ids.erase(std::remove_if(m_ids.begin(), m_ids.end(), [&manager](int id) { return !manager.FindEntity(id); }),
                m_ids.end());
}

void EntityList::Validate(const Game& game, int commandTemplate, unsigned int commandFlags, unsigned int key) {
    const CGameDatabase* database = game.GetDatabase();
    const SCommandTemplate* command = database ? database->Commands().GetCommandTemplate(commandTemplate) : nullptr;
    // An unknown template leaves command null, which exempts nothing: unless a flag lets it
    // through, the list is still filtered below.
    if ((command && command->global) || (commandFlags & (COMMAND_FLAG_SCRIPT | COMMAND_FLAG_UNCHECKED)))
        return;
    const EntityManager* manager = game.m_entityManager;
    m_ids.erase(std::remove_if(m_ids.begin(), m_ids.end(),
                               [&](int id) {
                                   // Without a manager each id yields the null handle and the list
                                   // ends up empty. The null test comes first so that HasCommand
                                   // is called only on an entity.
                                   const ManagedPtr<Entity> entity =
                                       manager ? manager->FindEntity(id) : ManagedPtr<Entity>();
                                   return !entity || !entity->HasCommand(game, commandTemplate, key);
                               }),
                m_ids.end());
}

ManagedPtr<Entity> EntityList::FindEntityById(const EntityManager& manager, int id) { return manager.FindEntity(id); }

ManagedPtr<Entity> EntityList::FindEntityAt(const EntityManager& manager, int position) const {
    if (position < 0 || position >= Size())
        return ManagedPtr<Entity>();
    return manager.FindEntity(m_ids[(size_t)position]);
}

unsigned int EntityList::serialize(void* buffer, unsigned int capacity, bool group) const {
    // An empty list and the group form both take just the two count bytes; three ids take 2 + 4 *
    // 3 = 14.
    const bool counted = !group && !m_ids.empty();
    const unsigned int size = counted ? 2u + 4u * (unsigned int)m_ids.size() : 2u;
    // The result is the same whether or not anything was written, so a caller learns which by
    // comparing it with the capacity it passed.
    if (!buffer || capacity < size)
        return size;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    if (group) {
        PutI16(out, -1);
        return size;
    }
    PutI16(out, (int16_t)m_ids.size());
    for (size_t i = 0; i < m_ids.size(); ++i)
        PutI32(out + 2 + 4 * i, m_ids[i]);
    return size;
}

int EntityList::deserialize(const Game& game, int playerId, const void* buffer, unsigned int length) {
    if (!buffer || length < 2) {
        CGameLog::error("Entity list refused: %u bytes hold no count", buffer ? length : 0u);
        return 0;
    }
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    const int count = GetI16(in);
    if (count < 0) {
        // Every writer uses -1 for the command group; other negative counts
        // are damage. The player comes from the packet: look it up checked.
        const GamePlayer* player = count == -1 ? game.GetPlayerById(playerId, true) : nullptr;
        if (!player || !player->group) {
            CGameLog::error("Entity list refused: group form with count %d for player %d", count, playerId);
            return 0;
        }
        // A copy of the group as it is now; later changes to the player's group do not reach this
        // list.
        m_ids = player->group->m_ids;
        return 2;
    }
    // The count is at most 32767 here, so the size peaks at 131070 and cannot wrap.
    const unsigned int size = 2u + 4u * (unsigned int)count;
    if (length < size) {
        CGameLog::error("Entity list refused: %d ids announced, %u bytes given", count, length);
        return 0;
    }
    std::vector<int> ids((size_t)count);
    for (int i = 0; i < count; ++i) {
        ids[(size_t)i] = GetI32(in + 2 + 4 * i);
        // 0 never names an entity and ids are never negative.
        if (ids[(size_t)i] <= 0) {
            CGameLog::error("Entity list refused: id %d at position %d", ids[(size_t)i], i);
            return 0;
        }
    }
    m_ids.swap(ids);
    return (int)size;
}

void EntityList::Write(RTSStream& out) const {
    out.align(2);
    const int count = std::min<int>((int)m_ids.size(), MAX_IDS);
    out << (int16_t)count;
    // 20000 ids go out as blocks of 8192, 8192 and 3616, each under a lock of its own.
    for (int done = 0; done < count;) {
        const int block = std::min(count - done, kIdsPerLock);
        unsigned char* at = out.Lock(4u * (unsigned int)block);
        for (int i = 0; i < block; ++i)
            PutI32(at + 4 * i, m_ids[(size_t)(done + i)]);
        out.Unlock();
        done += block;
    }
}

bool EntityList::Read(RTSStream& in) {
    in.align(2);
    int16_t count = 0;
    in >> count;
    // Tested before the count is used, because a negative one would turn into a huge vector size.
    if (in.HasError() || count < 0) {
        CGameLog::error("Saved entity list refused: count %d", (int)count);
        return false;
    }
    std::vector<int> ids((size_t)count, 0);
    for (int done = 0; done < count;) {
        const int block = std::min((int)count - done, kIdsPerLock);
        const unsigned char* at = in.Lock(4u * (unsigned int)block);
        for (int i = 0; i < block; ++i)
            ids[(size_t)(done + i)] = GetI32(at + 4 * i);
        in.Unlock();
        done += block;
    }
    // A short stream reads zeros and sets its error: keep what we had.
    if (in.HasError()) {
        CGameLog::error("Saved entity list refused: %d ids announced, the stream ends first", (int)count);
        return false;
    }
    m_ids.swap(ids);
    return true;
}

RTSStream& operator<<(RTSStream& out, const EntityList& list) {
    list.Write(out);
    return out;
}

// The result of Read is dropped here, so a caller that must know whether the list was refused
// calls Read itself.
RTSStream& operator>>(RTSStream& in, EntityList& list) {
    list.Read(in);
    return in;
}
