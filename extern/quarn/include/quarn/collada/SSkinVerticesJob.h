#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace collada {

// One software skinning blend over plain arrays: vertices first .. last - 1,
// each read at its index times the stride. Positions and normals are three
// floats; an influence record is four joint index bytes and then
// influencesPerVertex float weights. A joint index at or past matrixCount
// reads joint 0. Normals may be null (in and out).
struct SSkinVerticesJob {
    const core::matrix4* matrices = 0;
    u32 matrixCount = 0;
    u32 influencesPerVertex = 0;
    const u8* influences = 0;
    u32 influenceStride = 0;
    const u8* positions = 0;
    u32 positionStride = 12;
    const u8* normals = 0;
    u32 normalStride = 12;
    u8* outPositions = 0;
    u32 outPositionStride = 12;
    u8* outNormals = 0;
    u32 outNormalStride = 12;
    u32 first = 0;
    u32 last = 0;
};

// The ways of running the blend, narrowest first. Every one gives the
// plain loop's floats.
enum E_SKIN_VERTICES_PATH {
    ESVP_PLAIN = 0, // one influence at a time over plain four-float vectors
    ESVP_SSE2,      // a vertex at a time in SSE2 registers
    ESVP_AVX,       // a vertex at a time, two matrix columns per AVX register
    ESVP_COUNT
};

// Each vertex becomes the weighted sum of its joints' skin matrices applied
// to it (normals without the translation), over its influences up to the
// first zero weight; a vertex whose first weight is zero goes to the
// origin, as does every vertex when there are no matrices. Weights are used
// as stored and normals are not renormalised. Runs the widest path the
// build and the processor have.
void skinVertices(const SSkinVerticesJob& job);

// Whether this build and processor can run the path.
bool canSkinVerticesWith(E_SKIN_VERTICES_PATH path);

// The blend on the given path, or on the widest narrower one where that
// cannot run. ESVP_PLAIN is the path of targets without SSE2 and the
// reference the others must equal.
void skinVerticesWith(E_SKIN_VERTICES_PATH path, const SSkinVerticesJob& job);

} // namespace collada
} // namespace quarn
