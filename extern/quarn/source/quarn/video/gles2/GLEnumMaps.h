#pragma once

#include "SGLFunctions.h"

#include "quarn/video/shader/EBlendEquation.h"
#include "quarn/video/shader/EBlendFactor.h"
#include "quarn/video/buffer/EBufferType.h"
#include "quarn/video/shader/ECompareFunc.h"
#include "quarn/video/shader/EFaceSide.h"
#include "quarn/video/shader/EFaceWinding.h"
#include "quarn/video/shader/EIndexType.h"
#include "quarn/video/shader/EPrimitiveType.h"
#include "quarn/video/image/ETextureSampling.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"
#include "quarn/video/image/STextureDesc.h"

namespace quarn {
namespace video {
namespace detail {

// Engine enumerations to OpenGL constants, indexed by the enumeration value.
// A value of 0 means OpenGL has no such thing (a buffer type without an
// OpenGL target stays in client memory). The lookups answer 0 for values
// past a table, which only a corrupted enumeration can hold.

extern const GLenum FaceWindingMap[EFW_COUNT];
// The separate-blend markers have no single OpenGL value.
extern const GLenum BlendFactorMap[EBF_SEPARATE];
extern const GLenum BlendEquationMap[EBE_SEPARATE];
extern const GLenum FaceCullingMap[EFS_COUNT];
extern const GLenum CompareFuncMap[ECF_SEPARATE];
extern const GLenum IndexTypeMap[EIT_COUNT];
// Quads are drawn by emulation; their entries are never used.
extern const GLenum PrimitiveTypeMap[EPT_COUNT];
extern const GLenum BufferTypeMap[EBT_COUNT];
// Usage "System" and past it: client memory only.
extern const GLenum BufferUsageMap[EBU_COUNT + 1];
// By E_BUFFER_MAP_ACCESS; only write and read-write reach OpenGL.
extern const GLenum BufferAccessMap[6];
extern const GLenum VertexAttributeTypeMap[EVAVT_COUNT];
extern const GLenum TextureTypeMap[ETT_COUNT];
extern const GLenum TextureFilterMap[ETFT_COUNT];
// OpenGL ES 2 has no border clamp: it clamps to the edge. "Mirror" repeats,
// which is how the game's content was made and looked at on the tablet.
extern const GLenum TextureWrapModeMap[ETC_COUNT];

template <class E, unsigned N>
inline GLenum lookUpGL(const GLenum (&map)[N], E value) {
    return (unsigned)value < N ? map[(unsigned)value] : 0;
}

} // namespace detail
} // namespace video
} // namespace quarn
