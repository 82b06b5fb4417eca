#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

namespace quarn {
namespace ps {

// The pull of a gravity or wind node at a point. A directional field (type
// 0) pulls along the node's normalised Z row, weakening with the distance
// from the plane through the node when decay > 0; any other type pulls
// towards the node, weakening with the distance from it. The strength is
// 1000 x the node's. A zero Z row gives no direction, and a point exactly
// at a spherical field's node no direction either, so neither moves.
class PForceField {
public:
    enum E_FIELD_TYPE { EFT_DIRECTIONAL = 0 };

    // A null transform is the identity.
    PForceField(const core::matrix4* transform, f32 strength, f32 decay, s32 type);

    // The unit direction at the point (or zero, above) and returns the
    // strength there.
    f32 at(const core::vector3df& point, core::vector3df& direction) const;

private:
    core::vector3df m_centre;
    // The directional field's direction.
    core::vector3df m_direction;
    f32 m_strength;
    f32 m_decay;
    bool m_directional;
};

// The common part of the force kinds that act through a field (gravity,
// wind): their parameter block, which begins with the transform, strength,
// decay and type the field is made of at every apply.
template <class FieldParams>
class PFieldForce {
public:
    typedef FieldParams Params;

    explicit PFieldForce(const Params* params) : m_params(params) {}

protected:
    PForceField makeField() const {
        return PForceField(m_params->Transform, m_params->Strength, m_params->Decay, m_params->Type);
    }

    const Params* m_params;
};

} // namespace ps
} // namespace quarn
