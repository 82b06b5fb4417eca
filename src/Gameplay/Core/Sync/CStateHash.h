#pragma once

#include "Gameplay/Core/Sync/IStateSink.h"

#include <cstdint>
#include <string>

// A 64-bit FNV-1a digest of the values a state walk gives: two runs that
// agree here agree on every value walked. Names are not folded in (they are
// the same on both sides); a group's index is, so that state moved from one
// entity to another changes the hash.
class CStateHash : public IStateSink {
public:
    void Add(uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            m_hash ^= (value >> (8 * i)) & 0xFFu;
            m_hash *= 0x100000001B3ull;
        }
    }

    void Begin(const char* name, int64_t index) override;
    void End() override {}
    void Int(const char* name, int64_t value) override;
    void Float(const char* name, float value) override;
    void Text(const char* name, const std::string& text) override;
    void Element(const char* name, int64_t index, int64_t value) override;

    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ull;
};
