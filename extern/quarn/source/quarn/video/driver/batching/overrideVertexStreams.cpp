// The vertex half of batch baking for one call: a plan made for it alone.
// Bakers that run the same shape draw after draw keep their own plan
// (CVertexBakePlan) and skip the making.

#include "quarn/video/driver/batching/batchUtils.h"

#include "CVertexBakePlan.h"

namespace quarn {
namespace core {

void overrideVertexStreams(const u8* srcAttributeMap, const video::CVertexStreams& src, u32 vertexStart,
                           u32 vertexEnd, const u8* dstAttributeMap, video::CVertexStreams& dst,
                           const video::CMaterial& material, u8 technique, const video::IVideoDriver& driver,
                           u32 dstVertexOffset, u32 attributeMask) {
    video::CVertexBakePlan plan;
    plan.run(srcAttributeMap, src, vertexStart, vertexEnd, dstAttributeMap, dst, material, technique, driver,
             dstVertexOffset, attributeMask);
}

} // namespace core
} // namespace quarn
