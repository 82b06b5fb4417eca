#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnTypes.h"

#include <functional>
#include <map>
#include <utility>

namespace quarn {
namespace ps {

// Named access to the fields of a composed particle system: the 32-bit hash
// of a name maps to the field's address. The registry does not know the
// fields' types; each model's parameter table gives them, and the caller
// must use the right one. Names are hashed only while an owner configures a
// system, never inside an update.
class CParticleParameterRegistry {
public:
    // The hash of a string as boost computes it for 32-bit size_t: for every
    // byte, as a signed char widened to 32 bits, h ^= c + 0x9E3779B9 +
    // (h << 6) + (h >> 2). The empty name (and null) hash to 0.
    static u32 hashString(const char* name);

    // The first registration of a hash wins: a later one with the same hash
    // (the same name, or another name with a colliding hash) changes nothing
    // and returns false.
    bool add(const char* name, void* field);
    // The address registered for the name, or null. Like the lookups of the
    // system's owners, a lookup of an unknown name adds a null entry for its
    // hash, so a later registration of that hash is refused too.
    void* find(const char* name);
    // The same without adding an entry (for tests and diagnostics).
    bool contains(const char* name) const;
    std::size_t size() const { return m_entries.size(); }

private:
    typedef std::pair<const u32, void*> Entry;
    std::map<u32, void*, std::less<u32>, core::SAllocator<Entry>> m_entries;
};

} // namespace ps
} // namespace quarn
