#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include <algorithm>
#include <cstddef>
#include <vector>

class Entity;
class EntityManager;
class Game;
class RTSStream;

// A group of entities named by id (a selection, a player's command group).
// Ids that no longer name a live entity simply stop resolving, so the list
// never keeps an entity alive and can be copied as it is.
//
// Buffer form (inside commands), little-endian, no padding: i16 count, then
// count i32 ids; count -1 names the issuing player's command group and no
// ids follow. Save form: aligned to 2, the i16 count, the ids unaligned.
class EntityList {
public:
    // The largest count either form can carry.
    enum { MAX_IDS = 32767 };
    // Command flags under which the offer check of Validate is skipped: run
    // by the mission script, and the other flag that lets a command through.
    enum { COMMAND_FLAG_SCRIPT = 0x2000000, COMMAND_FLAG_UNCHECKED = 0x20000000 };

    EntityList() {}
    // A list holding the id, or an empty one when the id is negative.
    explicit EntityList(int id);
    // A list holding the entity's id, or an empty one for a null handle.
    explicit EntityList(const ManagedPtr<Entity>& handle);

    bool IsEntityInList(int id) const;
    // Appends the id unless it is already present; a null handle adds nothing.
    EntityList& AddEntity(int id);
    EntityList& AddEntity(const ManagedPtr<Entity>& handle);
    // Removes the first occurrence of the id, keeping the order of the rest.
    EntityList& RemoveEntity(int id);
    EntityList& RemoveEntity(const ManagedPtr<Entity>& handle);
    // Ascending, without duplicates.
    void SortUniq();
    // Keeps, in order, the ids keep(id) is true for; a repeated id stays
    // wherever it stands (a command acts on a list as it was sent).
    template <class TKeep>
    void KeepIds(TKeep keep) {
        m_ids.erase(std::remove_if(m_ids.begin(), m_ids.end(), [&keep](int id) { return !keep(id); }), m_ids.end());
    }
    // The ids in this order, repeats included.
    void SetIds(std::vector<int> ids) { m_ids.swap(ids); }
    // Keeps, in order, the ids of live entities of the manager.
    void Validate(const EntityManager& manager);
    // Keeps, in order, the ids of live entities that offer the command
    // (template index) under the interface-event key; a global command or
    // one with the script or unchecked flag keeps the list as it is.
    void Validate(const Game& game, int commandTemplate, unsigned int commandFlags, unsigned int key);

    // The live entity with the id / at the position, else the null handle.
    static ManagedPtr<Entity> FindEntityById(const EntityManager& manager, int id);
    ManagedPtr<Entity> FindEntityAt(const EntityManager& manager, int position) const;

    // Writes the buffer form (the group form when group is set) and returns
    // its size; writes nothing when the buffer is null or too small, so a
    // call without a buffer measures.
    unsigned int serialize(void* buffer, unsigned int capacity, bool group) const;
    // Reads the buffer form and returns the bytes it took; 0, with the list
    // unchanged and a log line, for a form that cannot be right: shorter
    // than it announces, a negative count other than -1, an id that is not
    // positive, or the group form of a player the match does not have.
    int deserialize(const Game& game, int playerId, const void* buffer, unsigned int length);

    int Size() const { return (int)m_ids.size(); }
    bool IsEmpty() const { return m_ids.empty(); }
    int At(int position) const { return m_ids[(std::size_t)position]; }
    const std::vector<int>& GetIds() const { return m_ids; }
    void Clear() { m_ids.clear(); }

    // The save form. Read refuses (false, the list as it was, a log line) a
    // negative count or more ids than the stream holds.
    void Write(RTSStream& out) const;
    bool Read(RTSStream& in);

private:
    std::vector<int> m_ids;
};

RTSStream& operator<<(RTSStream& out, const EntityList& list);
RTSStream& operator>>(RTSStream& in, EntityList& list);
