#pragma once

#include "SGLFunctions.h"

namespace quarn {
namespace video {
namespace detail {

// A twin of the GL function table that counts every call per entry point
// and forwards it to the table that was installed before it, so that tests
// and benchmarks can tell how many GL calls an operation really issued.
// Installed for its lifetime; one recorder at a time. Extension entry points
// that the forwarded table lacks stay null in the twin, so availability
// checks see the same answer through it.
class CGLCallRecorder {
public:
    CGLCallRecorder();
    ~CGLCallRecorder();
    CGLCallRecorder(const CGLCallRecorder&) = delete;
    CGLCallRecorder& operator=(const CGLCallRecorder&) = delete;

    u32 count(E_GL_ENTRY entry) const { return entry < EGLE_COUNT ? m_counts[entry] : 0; }
    // Calls of every entry point since construction or the last reset.
    u64 total() const;
    // Calls of entry points that change state or draw: everything but the
    // queries (glGet*, glIs*, glCheckFramebufferStatus, glReadPixels).
    u64 totalIssued() const;
    void reset();

    // The recorder installed now, or null.
    static CGLCallRecorder* getActive() { return s_active; }
    const SGLFunctions& forwarded() const { return *m_forward; }
    void onCall(u32 entry) { ++m_counts[entry]; }

private:
    SGLFunctions m_table;
    const SGLFunctions* m_forward;
    const SGLFunctions* m_previous;
    u32 m_counts[EGLE_COUNT];

    static CGLCallRecorder* s_active;
};

} // namespace detail
} // namespace video
} // namespace quarn
