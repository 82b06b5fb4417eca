/*
 * Counts OpenGL calls by standing between the users of the function table and the real entry
 * points. The constructor fills a twin table with thunks; each finds the recorder through
 * s_active, raises its own counter and forwards to m_forward. The destructor puts the previous
 * table back.
 */
#include "CGLCallRecorder.h"

#include "quarn/core/quarnAssert.h"

#include <cstring>

namespace quarn {
namespace video {
namespace detail {
namespace {

// One forwarding function per entry point, typed from the table's field.
template <u32 Index, class F, F SGLFunctions::*Member>
struct SThunk;

// Splits the field's pointer type into result and arguments, so one template fits each signature,
// void results included.
template <u32 Index, class R, class... A, R(GL_APIENTRY* SGLFunctions::*Member)(A...)>
struct SThunk<Index, R(GL_APIENTRY*)(A...), Member> {
    static R GL_APIENTRY call(A... args) {
        CGLCallRecorder* recorder = CGLCallRecorder::getActive();
        recorder->onCall(Index);
        return (recorder->forwarded().*Member)(args...);
    }
};

bool isQuery(const char* name) {
    return std::strncmp(name, "glGet", 5) == 0 || std::strncmp(name, "glIs", 4) == 0 ||
           std::strcmp(name, "glCheckFramebufferStatus") == 0 || std::strcmp(name, "glReadPixels") == 0;
}

} // namespace

CGLCallRecorder* CGLCallRecorder::s_active = 0;

CGLCallRecorder::CGLCallRecorder() : m_table(), m_forward(0), m_previous(0) {
    QUARN_ASSERT(s_active == 0);
    loadGLFunctions();
    // Taken before the twin goes in; afterwards gl() would give the twin and the thunks would call
    // themselves.
    m_forward = &gl();
    reset();
#define QUARN_GL_THUNK(name) \
    m_table.name = m_forward->name ? &SThunk<EGLE_##name, decltype(m_table.name), &SGLFunctions::name>::call : 0;
#define QUARN_GL_EXTENSION_THUNK(name, type) QUARN_GL_THUNK(name)
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_THUNK)
    QUARN_GL_EXTENSION_ENTRY_POINTS(QUARN_GL_EXTENSION_THUNK)
#undef QUARN_GL_THUNK
#undef QUARN_GL_EXTENSION_THUNK
    s_active = this;
    m_previous = installGLFunctions(&m_table);
}

CGLCallRecorder::~CGLCallRecorder() {
    installGLFunctions(m_previous);
    s_active = 0;
}

u64 CGLCallRecorder::total() const {
    u64 sum = 0;
    for (u32 i = 0; i < EGLE_COUNT; ++i)
        sum += m_counts[i];
    return sum;
}

u64 CGLCallRecorder::totalIssued() const {
    u64 sum = 0;
    for (u32 i = 0; i < EGLE_COUNT; ++i)
        if (!isQuery(getGLEntryName(i)))
            sum += m_counts[i];
    return sum;
}

void CGLCallRecorder::reset() {
    std::memset(m_counts, 0, sizeof(m_counts));
}

} // namespace detail
} // namespace video
} // namespace quarn
