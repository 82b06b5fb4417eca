#pragma once

// Invariants that no input can break: a failure is a bug in our code. Debug
// builds log the condition with its file and line and abort; release builds
// compile the check away, so the condition must have no side effects.
// Bad outside data is never asserted on: it is logged and refused.

namespace quarn {
namespace core {

[[noreturn]] void assertionFailed(const char* condition, const char* file, int line);

} // namespace core
} // namespace quarn

#ifdef NDEBUG
#define QUARN_ASSERT(condition) ((void)0)
#else
#define QUARN_ASSERT(condition) \
    ((condition) ? (void)0 : ::quarn::core::assertionFailed(#condition, __FILE__, __LINE__))
#endif
