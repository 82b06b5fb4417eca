// The vertex half of batch baking for one call: a plan made for it alone.
// Bakers that run the same shape draw after draw keep their own plan
// (CVertexBakePlan) and skip the making.

#include "quarn/video/driver/batching/batchUtils.h"

#include "CVertexBakePlan.h"

#include "quarn/video/shader/SBakeJob.h"

namespace quarn {
namespace core {

void overrideVertexStreams(const u8* srcAttributeMap, const video::CVertexStreams& src, u32 vertexStart,
                           u32 vertexEnd, const u8* dstAttributeMap, video::CVertexStreams& dst,
                           const video::CMaterial& material, u8 technique, const video::IVideoDriver& driver,
                           u32 dstVertexOffset, u32 attributeMask) {
    video::SBakeJob job = {};
    job.srcStreams = &src;
    job.srcMaterial = &material;
    job.srcTechnique = technique;
    job.srcAttributeMap = srcAttributeMap;
    job.dstStreams = &dst;
    job.dstAttributeMap = dstAttributeMap;
    job.driver = &driver;
    job.vertexStart = vertexStart;
    job.vertexEnd = vertexEnd;
    job.dstVertexOffset = dstVertexOffset;
    job.attributeMask = attributeMask;
    video::CVertexBakePlan plan;
    plan.run(job);
}

} // namespace core
} // namespace quarn
