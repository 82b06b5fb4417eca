/*
 * Repeats a template's vertices count times in a render buffer. When both sides are interleaved
 * alike, each within one buffer, whole blocks of bytes are copied; otherwise each repetition is
 * left to copyStreams. sameLayout makes that choice, using singleBlock to find the stream from
 * which offsets are measured.
 */
#include "quarn/collada/particles/PSBakers.h"

#include "quarn/video/buffer/IBuffer.h"

namespace quarn {
namespace ps {

namespace {

// The first stream with a buffer, and whether every used stream lies in it
// with one stride.
const video::SVertexStream* singleBlock(const video::CVertexStreams& streams) {
    // Stays null if no stream has a buffer, which callers treat like a mixed layout.
    const video::SVertexStream* first = 0;
    for (const video::SVertexStream* s = streams.begin(); s != streams.end(); ++s) {
        if (!s->getBuffer())
            continue;
        if (!first)
            first = s;
        else if (s->getBuffer() != first->getBuffer() || s->getStride() != first->getStride())
            return 0;
    }
    return first;
}

bool sameLayout(const video::CVertexStreams& a, const video::CVertexStreams& b) {
    if (a.getActiveAttributeMask() != b.getActiveAttributeMask())
        return false;
    const video::SVertexStream* ba = singleBlock(a);
    const video::SVertexStream* bb = singleBlock(b);
    if (!ba || !bb || ba->getStride() != bb->getStride())
        return false;
    // Offsets relative to each block's first stream must agree.
    for (const video::SVertexStream* s = a.begin(); s != a.end(); ++s) {
        if (!s->getBuffer())
            continue;
        const video::SVertexStream* t = b.getStream(s->getAttribute());
        // Only distances count: offsets 0 and 24 in the template match 100 and 124 in the render
        // buffer, since both lie 24 apart.
        if (t == b.end() || t->getValueType() != s->getValueType() ||
            t->getComponentCount() != s->getComponentCount() ||
            s->getAddressOffset() - ba->getAddressOffset() != t->getAddressOffset() - bb->getAddressOffset())
            return false;
    }
    return true;
}

} // namespace

// The render buffer must already have room for count * vertices vertices, as no size is checked
// here.
void CParticleSystemBaker::copyTemplate(const video::CVertexStreams& templateStreams,
                                        video::CVertexStreams& renderStreams, u32 count) {
    const u32 vertices = templateStreams.getVertexCount();
    if (sameLayout(templateStreams, renderStreams)) {
        const video::SVertexStream* from = singleBlock(templateStreams);
        const video::SVertexStream* to = singleBlock(renderStreams);
        const u8* source = static_cast<const u8*>(from->getBuffer()->map(video::EBRMA_CHEAPEST));
        u8* target = static_cast<u8*>(to->getBuffer()->map(video::EBMA_WRITE));
        if (source && target) {
            // Blocks follow each other without gaps: with a stride of 36 and 4 vertices, a block
            // is 144 bytes and block 2 starts 288 bytes after block 0.
            const std::size_t bytes = static_cast<std::size_t>(to->getStride()) * vertices;
            const u8* block = source + from->getAddressOffset();
            u8* out = target + to->getAddressOffset();
            for (u32 i = 0; i < count; ++i, out += bytes)
                std::memcpy(out, block, bytes);
        }
        // Each side is unmapped only if its own map succeeded.
        if (target)
            to->getBuffer()->unmap();
        if (source)
            from->getBuffer()->unmap();
        return;
    }
    // Repetition i starts at vertex i * vertices, so with 4 vertices the third one starts at
    // vertex 8.
    for (u32 i = 0; i < count; ++i)
        renderStreams.copyStreams(templateStreams, 0, vertices, i * vertices, 0xFFFFFFFFu);
}

} // namespace ps
} // namespace quarn
