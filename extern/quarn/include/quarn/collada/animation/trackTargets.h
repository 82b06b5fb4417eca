#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/scene/ISceneNode.h"

// The targets the generated tracks write: each sets a value of its
// elements on the object the untyped target points at and reads it back.
namespace quarn {
namespace collada {

class CApplicatorInfo;

namespace track {

// Scene-node properties; the target is an ISceneNode.
struct SSceneNodePosition {
    static constexpr bool IS_NODE = true;
    __attribute__((always_inline)) static void set(void* target, const f32* v, const CApplicatorInfo*) {
        static_cast<scene::ISceneNode*>(target)->setPosition(core::vector3df(v[0], v[1], v[2]));
    }
    static void get(const void* target, f32* v) {
        const core::vector3df& value = static_cast<const scene::ISceneNode*>(target)->getPosition();
        v[0] = value.X;
        v[1] = value.Y;
        v[2] = value.Z;
    }
};

struct SSceneNodeScale {
    static constexpr bool IS_NODE = true;
    __attribute__((always_inline)) static void set(void* target, const f32* v, const CApplicatorInfo*) {
        static_cast<scene::ISceneNode*>(target)->setScale(core::vector3df(v[0], v[1], v[2]));
    }
    static void get(const void* target, f32* v) {
        const core::vector3df& value = static_cast<const scene::ISceneNode*>(target)->getScale();
        v[0] = value.X;
        v[1] = value.Y;
        v[2] = value.Z;
    }
};

// x, y, z, w.
struct SSceneNodeRotation {
    static constexpr bool IS_NODE = true;
    __attribute__((always_inline)) static void set(void* target, const f32* v, const CApplicatorInfo*) {
        static_cast<scene::ISceneNode*>(target)->setRotation(core::quaternion(v[0], v[1], v[2], v[3]));
    }
    static void get(const void* target, f32* v) {
        const core::quaternion& q = static_cast<const scene::ISceneNode*>(target)->getRotation();
        v[0] = q.X;
        v[1] = q.Y;
        v[2] = q.Z;
        v[3] = q.W;
    }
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
