/*
 * Keeps the arrows a script sets over objectives and carries them through a saved game. Add and
 * the reader both refuse a second arrow of one id, so Find can stop at its first match. Follow
 * refreshes the stored positions from the entities, and those stored positions are what gets
 * written.
 */
#include "Gameplay/Core/Match/CObjectiveArrows.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"

#include <algorithm>
#include <set>

bool CObjectiveArrows::Add(const SObjectiveArrow& arrow) {
    if (Find(arrow.id))
        return false;
    m_arrows.push_back(arrow);
    return true;
}

int CObjectiveArrows::Remove(int id) {
    const size_t before = m_arrows.size();
    m_arrows.erase(std::remove_if(m_arrows.begin(), m_arrows.end(),
                                  [id](const SObjectiveArrow& arrow) { return arrow.id == id; }),
                   m_arrows.end());
    return int(before - m_arrows.size());
}

const SObjectiveArrow* CObjectiveArrows::Find(int id) const {
    for (const SObjectiveArrow& arrow : m_arrows)
        if (arrow.id == id)
            return &arrow;
    return nullptr;
}

int CObjectiveArrows::Follow(const EntityManager& entities) {
    int removed = 0;
    // The index moves on only past an arrow that stays: erasing arrow 1 of three brings arrow 2
    // down to index 1, which is looked at next.
    for (size_t i = 0; i < m_arrows.size();) {
        SObjectiveArrow& arrow = m_arrows[i];
        if (!arrow.followsEntity) {
            ++i;
            continue;
        }
        const ManagedPtr<Entity> entity = entities.FindEntity(arrow.id);
        if (entity) {
            arrow.position = entity->m_position;
            ++i;
            continue;
        }
        m_arrows.erase(m_arrows.begin() + (std::ptrdiff_t)i);
        ++removed;
    }
    return removed;
}

void CObjectiveArrows::WriteObjectiveArrows(RTSStream& stream) const {
    stream << (quarn::u32)m_arrows.size();
    for (const SObjectiveArrow& arrow : m_arrows)
        stream << (quarn::u32)arrow.id << (quarn::u32)arrow.kind << arrow.followsEntity << arrow.position;
}

bool CObjectiveArrows::ReadObjectiveArrows(RTSStream& stream) {
    quarn::u32 count = 0;
    stream >> count;
    // Arrows are taken as they are read, so a damaged count costs no more
    // than what the stream really holds.
    std::vector<SObjectiveArrow> read;
    // Ids seen so far in this section; insert reports a repeat without searching the arrows again.
    std::set<int> ids;
    for (quarn::u32 i = 0; i < count && !stream.HasError(); ++i) {
        SObjectiveArrow arrow;
        quarn::u32 id = 0;
        quarn::u32 kind = 0;
        stream >> id >> kind >> arrow.followsEntity >> arrow.position;
        // Tested before the arrow is used, so a half-read one is never stored.
        if (stream.HasError())
            break;
        arrow.id = (int)id;
        arrow.kind = (int)kind;
        if (!IsValidKind(arrow.kind)) {
            CGameLog::error("saved game: objective arrow %u of %u has kind %d, outside 0 to %d", i, count,
                            arrow.kind, KIND_COUNT - 1);
            stream.SetError();
            return false;
        }
        if (!ids.insert(arrow.id).second) {
            CGameLog::error("saved game: objective arrow %u of %u repeats id %d", i, count, arrow.id);
            stream.SetError();
            return false;
        }
        // Any nonzero byte becomes 1, the value that is then saved again.
        arrow.followsEntity = arrow.followsEntity ? 1 : 0;
        read.push_back(arrow);
    }
    if (stream.HasError()) {
        CGameLog::error("saved game: objective arrows cut short (%u announced, %u read)", count,
                        (unsigned)read.size());
        return false;
    }
    // Reached only when the whole section was accepted. A count of 0 is valid and empties the
    // list.
    m_arrows.swap(read);
    return true;
}
