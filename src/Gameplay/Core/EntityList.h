#pragma once

#include <cstddef>
#include <vector>

// A group of entities named by id (a selection, a player's command group).
// Ids that no longer name a live entity simply stop resolving, so the list
// never keeps an entity alive and can be copied as it is.
class EntityList {
public:
    EntityList() {}
    // A list holding the id, or an empty one when the id is negative.
    explicit EntityList(int id);

    bool IsEntityInList(int id) const;
    // Appends the id unless it is already present.
    EntityList& AddEntity(int id);
    // Removes the first occurrence of the id, keeping the order of the rest.
    EntityList& RemoveEntity(int id);

    int Size() const { return (int)m_ids.size(); }
    bool IsEmpty() const { return m_ids.empty(); }
    int At(int position) const { return m_ids[(std::size_t)position]; }
    const std::vector<int>& GetIds() const { return m_ids; }
    void Clear() { m_ids.clear(); }

private:
    std::vector<int> m_ids;
};
