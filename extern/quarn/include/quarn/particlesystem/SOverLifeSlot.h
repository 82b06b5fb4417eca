#pragma once

#include "quarn/core/quarnTypes.h"

#include <cstring>

namespace quarn {
namespace ps {

// The named slot of a scale that can follow a curve over each particle's
// life (size, speed, motion random, spin). While its over-life flag is off
// it holds the constant scale, written as a float through the registry;
// while the flag is on (greater than 0) the owner stores a pointer to the
// curve in it (or null, which reads as a scale of 0). The slot is as wide as
// a pointer; a float written into it takes its first four bytes.
struct SOverLifeSlot {
    SOverLifeSlot() { std::memset(m_bytes, 0, sizeof(m_bytes)); }

    f32 getConstant() const {
        f32 value;
        std::memcpy(&value, m_bytes, sizeof(value));
        return value;
    }
    void setConstant(f32 value) {
        std::memset(m_bytes, 0, sizeof(m_bytes));
        std::memcpy(m_bytes, &value, sizeof(value));
    }
    const void* getCurve() const {
        const void* curve;
        std::memcpy(&curve, m_bytes, sizeof(curve));
        return curve;
    }
    void setCurve(const void* curve) { std::memcpy(m_bytes, &curve, sizeof(curve)); }

private:
    alignas(void*) u8 m_bytes[sizeof(void*)];
};

static_assert(sizeof(SOverLifeSlot) == sizeof(void*), "a slot holds a float or a pointer");

} // namespace ps
} // namespace quarn
