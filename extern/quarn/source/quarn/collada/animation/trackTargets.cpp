/*
 * Writes evaluated track values into the engine's materials and lights. Material values are
 * wrapped in the type their component count calls for and set on the parameter id that the
 * applicator info carries; without a target or such info nothing is written. Light colours convert
 * between bytes and the floats of the light's diffuse colour.
 */
#include "quarn/collada/animation/trackTargets.h"

#include "quarn/collada/animation/CMaterialApplicatorInfo.h"
#include "quarn/collada/animation/trackPolicies.h"
#include "quarn/core/SColor.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector4d.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/shader/CLight.h"

namespace quarn {
namespace collada {
namespace track {

namespace {

// The parameter id of the binding, or null when the info names none.
const CMaterialApplicatorInfo* materialInfo(const CApplicatorInfo* info) {
    // Null info and info of another kind both come out as null.
    return dynamic_cast<const CMaterialApplicatorInfo*>(info);
}

template <class T>
void setOnMaterial(void* target, const CApplicatorInfo* info, const T& value) {
    const CMaterialApplicatorInfo* material = materialInfo(info);
    if (target && material)
        static_cast<video::CMaterial*>(target)->setParameterCvt(material->getParameterId(), 0, value);
}

} // namespace

void setMaterialValue(void* target, const CApplicatorInfo* info, const f32* v, u32 n) {
    switch (n) {
    case 1:
        return setOnMaterial(target, info, v[0]);
    case 2:
        return setOnMaterial(target, info, core::vector2df(v[0], v[1]));
    case 3:
        return setOnMaterial(target, info, core::vector3df(v[0], v[1], v[2]));
    // Counts outside 1 to 3 read four floats, so v must hold them.
    default:
        return setOnMaterial(target, info, core::vector4df(v[0], v[1], v[2], v[3]));
    }
}

void setMaterialValue(void* target, const CApplicatorInfo* info, const u8* v, u32 n) {
    // Three-component colours have no v[3] to read, so alpha becomes 255.
    setOnMaterial(target, info, video::SColor(v[0], v[1], v[2], n == 3 ? 255u : v[3]));
}

void SLightColor::set(void* target, const u8* v, const CApplicatorInfo*) {
    // Byte 51 becomes 51 / 255 = 0.2. Alpha is set to 1, replacing what the light had.
    static_cast<video::CLight*>(target)->setDiffuseColor(
        video::SColorf(f32(v[0]) / 255.0f, f32(v[1]) / 255.0f, f32(v[2]) / 255.0f, 1.0f));
}

void SLightColor::get(const void* target, u8* v) {
    const video::SColorf& c = static_cast<const video::CLight*>(target)->getDiffuseColor();
    v[0] = truncateToByte(c.r * 255.0f);
    v[1] = truncateToByte(c.g * 255.0f);
    v[2] = truncateToByte(c.b * 255.0f);
}

} // namespace track
} // namespace collada
} // namespace quarn
