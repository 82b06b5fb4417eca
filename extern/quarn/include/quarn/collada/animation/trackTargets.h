#pragma once

#include "quarn/core/quarnTypes.h"

// The targets the generated tracks write: each sets a value of its
// elements on the object the untyped target points at and reads it back.
namespace quarn {
namespace collada {

class CApplicatorInfo;

namespace track {

// Scene-node properties; the target is an ISceneNode.
struct SSceneNodePosition {
    static constexpr bool IS_NODE = true;
    static void set(void* target, const f32* v, const CApplicatorInfo* info);
    static void get(const void* target, f32* v);
};

struct SSceneNodeScale {
    static constexpr bool IS_NODE = true;
    static void set(void* target, const f32* v, const CApplicatorInfo* info);
    static void get(const void* target, f32* v);
};

// x, y, z, w.
struct SSceneNodeRotation {
    static constexpr bool IS_NODE = true;
    static void set(void* target, const f32* v, const CApplicatorInfo* info);
    static void get(const void* target, f32* v);
};

// A material parameter of N elements K, set through the converting setter
// at the id of the CMaterialApplicatorInfo passed in (element 0): floats as
// f32 or a 2-, 3- or 4-float vector, bytes as an SColor (three bytes get
// alpha 255). Without such info nothing is set. Reading back does nothing.
void setMaterialValue(void* target, const CApplicatorInfo* info, const f32* v, u32 n);
void setMaterialValue(void* target, const CApplicatorInfo* info, const u8* v, u32 n);

template <class K, u32 N>
struct SMaterialSetParam {
    static constexpr bool IS_NODE = false;
    static void set(void* target, const K* v, const CApplicatorInfo* info) { setMaterialValue(target, info, v, N); }
    static void get(const void*, K*) {}
};

// A CLight's diffuse colour from three bytes (each divided by 255, alpha 1).
struct SLightColor {
    static constexpr bool IS_NODE = false;
    static void set(void* target, const u8* v, const CApplicatorInfo* info);
    static void get(const void* target, u8* v);
};

} // namespace track
} // namespace collada
} // namespace quarn
