#include "GLEnumMaps.h"

namespace quarn {
namespace video {
namespace detail {

const GLenum FaceWindingMap[EFW_COUNT] = {GL_CCW, GL_CW};

const GLenum BlendFactorMap[EBF_SEPARATE] = {
    GL_ZERO,                     // EBF_ZERO
    GL_ONE,                      // EBF_ONE
    GL_SRC_COLOR,                // EBF_SRC_COLOR
    GL_ONE_MINUS_SRC_COLOR,      // EBF_ONE_MINUS_SRC_COLOR
    GL_SRC_ALPHA,                // EBF_SRC_ALPHA
    GL_ONE_MINUS_SRC_ALPHA,      // EBF_ONE_MINUS_SRC_ALPHA
    GL_DST_COLOR,                // EBF_DST_COLOR
    GL_ONE_MINUS_DST_COLOR,      // EBF_ONE_MINUS_DST_COLOR
    GL_DST_ALPHA,                // EBF_DST_ALPHA
    GL_ONE_MINUS_DST_ALPHA,      // EBF_ONE_MINUS_DST_ALPHA
    GL_CONSTANT_COLOR,           // EBF_CONSTANT_COLOR
    GL_ONE_MINUS_CONSTANT_COLOR, // EBF_ONE_MINUS_CONSTANT_COLOR
    GL_CONSTANT_ALPHA,           // EBF_CONSTANT_ALPHA
    GL_ONE_MINUS_CONSTANT_ALPHA, // EBF_ONE_MINUS_CONSTANT_ALPHA
    GL_SRC_ALPHA_SATURATE,       // EBF_SRC_ALPHA_SATURATE
};

const GLenum BlendEquationMap[EBE_SEPARATE] = {
    GL_FUNC_ADD,              // EBE_ADD
    GL_FUNC_SUBTRACT,         // EBE_SUBTRACT
    GL_FUNC_REVERSE_SUBTRACT, // EBE_REVERSE_SUBTRACT
    GL_MIN_EXT,               // EBE_MIN
    GL_MAX_EXT,               // EBE_MAX
};

const GLenum FaceCullingMap[EFS_COUNT] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK};

const GLenum CompareFuncMap[ECF_SEPARATE] = {
    GL_NEVER,    // ECF_NEVER
    GL_LESS,     // ECF_LESS
    GL_EQUAL,    // ECF_EQUAL
    GL_LEQUAL,   // ECF_LEQUAL
    GL_GREATER,  // ECF_GREATER
    GL_NOTEQUAL, // ECF_NOTEQUAL
    GL_GEQUAL,   // ECF_GEQUAL
    GL_ALWAYS,   // ECF_ALWAYS
};

const GLenum IndexTypeMap[EIT_COUNT] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};

const GLenum PrimitiveTypeMap[EPT_COUNT] = {
    GL_POINTS,         // EPT_POINTS
    GL_LINE_STRIP,     // EPT_LINE_STRIP
    GL_LINE_LOOP,      // EPT_LINE_LOOP
    GL_LINES,          // EPT_LINES
    GL_TRIANGLE_STRIP, // EPT_TRIANGLE_STRIP
    GL_TRIANGLE_FAN,   // EPT_TRIANGLE_FAN
    GL_TRIANGLES,      // EPT_TRIANGLES
    GL_TRIANGLE_STRIP, // EPT_QUAD_STRIP
    GL_POINTS,         // EPT_QUADS
};

const GLenum BufferTypeMap[EBT_COUNT] = {
    GL_ARRAY_BUFFER,         // EBT_VERTEX
    GL_ELEMENT_ARRAY_BUFFER, // EBT_INDEX
    0,                       // EBT_PIXEL_PACK
    0,                       // EBT_PIXEL_UNPACK
    0,                       // EBT_TEXTURE_REFERENCE
};

const GLenum BufferUsageMap[EBU_COUNT + 1] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, 0, 0};

// 0x88BA is desktop OpenGL's read-write access; ES 2 drivers refuse it, and
// the map path then falls back to the client copy.
const GLenum BufferAccessMap[6] = {0, 0, GL_WRITE_ONLY_OES, 0x88BA, 0, 0};

const GLenum VertexAttributeTypeMap[EVAVT_COUNT] = {
    GL_BYTE,           // EVAVT_BYTE
    GL_UNSIGNED_BYTE,  // EVAVT_UBYTE
    GL_SHORT,          // EVAVT_SHORT
    GL_UNSIGNED_SHORT, // EVAVT_USHORT
    0,                 // EVAVT_INT
    0,                 // EVAVT_UINT
    GL_FLOAT,          // EVAVT_FLOAT
};

// 0x84F5 is desktop OpenGL's rectangle-texture target.
const GLenum TextureTypeMap[ETT_COUNT] = {GL_TEXTURE_2D, GL_TEXTURE_3D_OES, GL_TEXTURE_CUBE_MAP, 0x84F5};

const GLenum TextureFilterMap[ETFT_COUNT] = {
    GL_NEAREST,                // ETFT_NEAREST
    GL_LINEAR,                 // ETFT_LINEAR
    GL_NEAREST_MIPMAP_NEAREST, // ETFT_NEAREST_MIPMAP_NEAREST
    GL_LINEAR_MIPMAP_NEAREST,  // ETFT_LINEAR_MIPMAP_NEAREST
    GL_NEAREST_MIPMAP_LINEAR,  // ETFT_NEAREST_MIPMAP_LINEAR
    GL_LINEAR_MIPMAP_LINEAR,   // ETFT_LINEAR_MIPMAP_LINEAR
};

const GLenum TextureWrapModeMap[ETC_COUNT] = {
    GL_REPEAT,        // ETC_REPEAT
    GL_CLAMP_TO_EDGE, // ETC_CLAMP
    GL_CLAMP_TO_EDGE, // ETC_CLAMP_TO_EDGE
    GL_CLAMP_TO_EDGE, // ETC_CLAMP_TO_BORDER
    GL_REPEAT,        // ETC_MIRROR
};

} // namespace detail
} // namespace video
} // namespace quarn
