#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {
class CMaterial;
class CPrimitiveStream;
class CVertexStreams;
class IVideoDriver;

// One draw to bake into a batch (IBatchBaker::bake): source primitives
// firstPrimitive .. endPrimitive - 1 become triangles at triangle
// dstPrimitiveOffset of the destination, and source vertices vertexStart ..
// vertexEnd - 1 go, in world space, to vertex dstVertexOffset. Attribute
// maps give, per vertex attribute, the index of the stream that carries it
// (0xFF: none). Only attributes of attributeMask are written. Every pointer
// but dstMaterial and world is set. world is where driver keeps its world
// transform (getTransform's reference, which does not move), read at each
// bake, so a job kept for repeats follows every setTransform; null: the
// baker asks driver.
struct SBakeJob {
    const CVertexStreams* srcStreams;
    const CPrimitiveStream* srcPrimitives;
    const CMaterial* srcMaterial;
    const u8* srcAttributeMap;
    CVertexStreams* dstStreams;
    const CPrimitiveStream* dstPrimitives;
    CMaterial* dstMaterial;
    const u8* dstAttributeMap;
    const IVideoDriver* driver;
    const core::matrix4* world;
    u32 vertexStart;
    u32 vertexEnd;
    u32 firstPrimitive;
    u32 endPrimitive;
    u32 dstVertexOffset;
    u32 dstPrimitiveOffset;
    u32 attributeMask;
    u8 srcTechnique;
};

} // namespace video
} // namespace quarn
