#pragma once

#include "Gameplay/Core/Sync/IStateSink.h"

#include <cstdint>
#include <string>

// A 64-bit digest of the values a state walk gives. Each value is folded in
// by one xor, rotate and odd multiply, every step a bijection of the
// running digest, so two walks that differ in a single value always give
// different digests (and differing in more, almost always). Names are not
// folded in (they are the same on both sides); a group's index is, so that
// state moved from one entity to another changes the hash.
class CStateHash : public IStateSink {
public:
    explicit CStateHash(E_VIEW view = VIEW_WHOLE) : IStateSink(view) {}

    void Add(uint64_t value) {
        const uint64_t mixed = m_hash ^ value;
        m_hash = ((mixed << 29) | (mixed >> 35)) * 0x9E3779B97F4A7C15ull;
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
