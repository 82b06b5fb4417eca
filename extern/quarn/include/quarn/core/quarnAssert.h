#pragma once

// Invariants that no input can break: a failure is a bug in our code. Debug
// builds log the condition with its file and line and abort; release builds
// never evaluate it, so it must have no side effects. It stays an operand of
// sizeof there, so what it names still counts as used and still compiles.
// Bad outside data is never asserted on: it is logged and refused.

namespace quarn {
namespace core {

[[noreturn]] void assertionFailed(const char* condition, const char* file, int line);

} // namespace core
} // namespace quarn

#ifdef NDEBUG
#define QUARN_ASSERT(condition) ((void)sizeof(!(condition)))
#else
#define QUARN_ASSERT(condition) \
    ((condition) ? (void)0 : ::quarn::core::assertionFailed(#condition, __FILE__, __LINE__))
#endif
