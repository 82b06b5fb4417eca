#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

// The attributes of vertex data. A set of them is a 32-bit mask with bit n
// for attribute n (Position is bit 0, texture coordinate i is bit i + 1).
enum E_VERTEX_ATTRIBUTE {
    EVA_POSITION = 0,
    EVA_TEXCOORD0,
    EVA_TEXCOORD1,
    EVA_TEXCOORD2,
    EVA_TEXCOORD3,
    EVA_TEXCOORD4,
    EVA_TEXCOORD5,
    EVA_TEXCOORD6,
    EVA_TEXCOORD7,
    EVA_TEXCOORD8,
    EVA_TEXCOORD9,
    EVA_TEXCOORD10,
    EVA_TEXCOORD11,
    EVA_TEXCOORD12,
    EVA_TEXCOORD13,
    EVA_TEXCOORD14,
    EVA_TEXCOORD15,
    EVA_NORMAL,
    EVA_COLOR0,
    EVA_COLOR1,
    EVA_TANGENT0,
    EVA_TANGENT1,
    EVA_TANGENT2,
    EVA_TANGENT3,
    EVA_BINORMAL0,
    EVA_BINORMAL1,
    EVA_BINORMAL2,
    EVA_BINORMAL3,
    EVA_SKIN_WEIGHTS,
    EVA_SKIN_INDICES,
    EVA_COUNT,
    EVA_UNKNOWN = 255
};

// The mask bit of an attribute; values of 32 and above (EVA_UNKNOWN among
// them) have none, so adding them leaves a mask unchanged.
inline u32 getVertexAttributeBit(u32 attribute) { return attribute < 32 ? (u32)1 << attribute : 0; }

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_VERTEX_ATTRIBUTE*);

// The attribute a GLSL attribute name stands for, or EVA_UNKNOWN. Text up to
// the first '.' is skipped and the rest lower-cased; digits count
// ("texcoord3" is TexCoord3). Only aliases are keys, so texture coordinates 8
// to 15 are never recognised. A null name is unknown. Nothing is logged.
E_VERTEX_ATTRIBUTE guessShaderVertexAttribute(const char* name);

} // namespace video
} // namespace quarn
