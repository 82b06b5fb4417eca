#pragma once

#include "corva/CorvaMemory.h"
#include "corva/Handlable.h"

#include <cstdint>

namespace corva {

struct HandleIdCompStruct {
    bool operator()(int64_t a, int64_t b) const { return a < b; }
};

// Objects by id, ascending. The container owns what it stores: Erase and
// Clear destroy the objects (CorvaDelete), Detach hands one back. No lock:
// the owner guards it with an AccessController.
class HandlableContainer {
public:
    typedef CorvaMap<int64_t, Handlable*, HandleIdCompStruct> Map;

    HandlableContainer() = default;
    ~HandlableContainer();
    HandlableContainer(const HandlableContainer&) = delete;
    HandlableContainer& operator=(const HandlableContainer&) = delete;

    // Null when absent.
    Handlable* Find(int64_t id) const;
    // The next free id (1 first), then advances it.
    int64_t GetFreeHandleId() { return m_nextId++; }
    int64_t PeekFreeHandleId() const { return m_nextId; }
    void SetFreeHandleId(int64_t id) { m_nextId = id; }
    // Stores the object under its own id, replacing an entry of that id; null is ignored.
    void Add(Handlable* object);
    // Adds every non-null object of the other container, which keeps them too.
    void Merge(const HandlableContainer& other);
    // Removes the entry without destroying its object; null when absent.
    Handlable* Detach(int64_t id);
    void Erase(int64_t id);
    void Clear();
    std::size_t Size() const { return m_map.size(); }

    Map::const_iterator begin() const { return m_map.begin(); }
    Map::const_iterator end() const { return m_map.end(); }

private:
    Map m_map;
    int64_t m_nextId = 1;
};

} // namespace corva
