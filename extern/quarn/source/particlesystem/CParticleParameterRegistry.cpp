#include "quarn/particlesystem/CParticleParameterRegistry.h"

namespace quarn {
namespace ps {

u32 CParticleParameterRegistry::hashString(const char* name) {
    u32 hash = 0;
    if (!name)
        return hash;
    for (const char* c = name; *c; ++c) {
        // Each byte as a signed char widened to 32 bits, as the original
        // platform's boost did; the shift right is logical.
        const u32 value = (u32)(s32)(s8)*c;
        hash ^= value + 0x9E3779B9u + (hash << 6) + (hash >> 2);
    }
    return hash;
}

bool CParticleParameterRegistry::add(const char* name, void* field) {
    return m_entries.emplace(hashString(name), field).second;
}

void* CParticleParameterRegistry::find(const char* name) {
    return m_entries[hashString(name)];
}

bool CParticleParameterRegistry::contains(const char* name) const {
    return m_entries.count(hashString(name)) != 0;
}

} // namespace ps
} // namespace quarn
