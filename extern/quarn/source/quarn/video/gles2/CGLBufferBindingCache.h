#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/EBufferType.h"

namespace quarn {
namespace video {

// The OpenGL buffer name bound on each buffer target (vertex, index), so
// that binding the bound one again costs no call. Types without an OpenGL
// target are ignored.
class CGLBufferBindingCache {
public:
    CGLBufferBindingCache();

    // glBindBuffer, unless name is bound on type's target already.
    void bind(E_BUFFER_TYPE type, u32 name);
    // Clears the entry when it holds name: OpenGL reuses deleted names, and
    // a new buffer under the old name must bind again.
    void forget(E_BUFFER_TYPE type, u32 name);
    u32 getBound(E_BUFFER_TYPE type) const { return (u32)type < EBT_COUNT ? m_bound[type] : 0; }
    // Sends the recorded vertex and index bindings again, after OpenGL code
    // that went round the cache.
    void reissue() const;

private:
    u32 m_bound[EBT_COUNT];
};

} // namespace video
} // namespace quarn
