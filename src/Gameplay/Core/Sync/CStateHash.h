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
    explicit CStateHash(E_VIEW view = VIEW_WHOLE) : IStateSink(view, &m_hash) {}

    void Add(uint64_t value) { Fold(m_hash, value); }

    uint64_t Value() const { return m_hash; }

protected:
    // The walk folds values in itself; these serve a caller that names the
    // sink's own functions.
    void OnBegin(const char* name, int64_t index) override;
    void OnEnd() override {}
    void OnInt(const char* name, int64_t value) override;
    void OnFloat(const char* name, float value) override;
    void OnText(const char* name, const std::string& text) override;
    void OnElement(const char* name, int64_t index, int64_t value) override;

private:
    uint64_t m_hash = 0xCBF29CE484222325ull;
};
