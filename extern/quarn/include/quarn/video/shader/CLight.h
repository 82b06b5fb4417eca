#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/vector3d.h"
#include "quarn/video/shader/ELightType.h"
#include "quarn/core/SColor.h"
#include "quarn/video/shader/STransformationSource.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

// A light as shaders see it: colours, attenuation, cone and type, with its
// position and direction taken from a transformation. Lights created for an
// owner (a light scene node) follow the owner's matrix; the others keep a
// matrix of their own from the matrix pool, starting as the identity.
//
// Counted through IReferenceCounted (0 at construction, the creator's holder
// takes the first reference), so that holders such as attribute sets release
// lights without linking the video library.
class CLight : public IReferenceCounted {
public:
    // With an owner slot, the light's transformation source is handed to the
    // owner through it (external, matrix left for the owner to set).
    static boost::intrusive_ptr<CLight> allocate(STransformationSource** ownerSlot = 0);
    // A light with this light's values and a transformation source of its own,
    // made exactly as for a new light.
    boost::intrusive_ptr<CLight> clone(STransformationSource** ownerSlot = 0) const;

    CLight(const CLight& other, STransformationSource** ownerSlot);
    ~CLight() override;
    CLight& operator=(const CLight&) = delete;

    // Copies the matrix and its identity mark into the light's own matrix;
    // refused (logged, false) while the transformation belongs to an owner.
    bool setAbsoluteTransformation(const core::matrix4& matrix);
    // Null while an owner has not set its matrix.
    const core::matrix4* getAbsoluteTransformation() const { return m_transformation.matrix; }
    bool isTransformationExternal() const { return m_transformation.external; }

    const SColorf& getAmbientColor() const { return m_ambientColor; }
    void setAmbientColor(const SColorf& color) { m_ambientColor = color; }
    const SColorf& getDiffuseColor() const { return m_diffuseColor; }
    void setDiffuseColor(const SColorf& color) { m_diffuseColor = color; }
    const SColorf& getSpecularColor() const { return m_specularColor; }
    void setSpecularColor(const SColorf& color) { m_specularColor = color; }
    // Constant, linear and quadratic factors.
    const core::vector3df& getAttenuation() const { return m_attenuation; }
    void setAttenuation(const core::vector3df& attenuation) { m_attenuation = attenuation; }
    f32 getRadius() const { return m_radius; }
    void setRadius(f32 radius) { m_radius = radius; }
    // Cone angles in degrees.
    f32 getInnerCone() const { return m_innerCone; }
    void setInnerCone(f32 degrees) { m_innerCone = degrees; }
    f32 getOuterCone() const { return m_outerCone; }
    void setOuterCone(f32 degrees) { m_outerCone = degrees; }
    f32 getFalloff() const { return m_falloff; }
    void setFalloff(f32 falloff) { m_falloff = falloff; }
    E_LIGHT_TYPE getType() const { return (E_LIGHT_TYPE)m_type; }
    void setType(E_LIGHT_TYPE type) { m_type = (u16)type; }
    bool getCastShadows() const { return m_castShadows; }
    void setCastShadows(bool castShadows) { m_castShadows = castShadows; }

    // Writes Type, the three colours, Attenuation, Radius, the cone angles,
    // Falloff and CastShadows. Reading takes each value as the collection
    // answers it (its empty value for a missing key), except the type: a
    // missing or unknown type name keeps the current type (logged when
    // unknown). The options are not used.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);

private:
    explicit CLight(STransformationSource** ownerSlot);
    void attachTransformation(STransformationSource** ownerSlot);

    SColorf m_ambientColor;
    SColorf m_diffuseColor;
    SColorf m_specularColor;
    core::vector3df m_attenuation;
    f32 m_radius;
    f32 m_innerCone;
    f32 m_outerCone;
    f32 m_falloff;
    STransformationSource m_transformation;
    u16 m_type;
    bool m_castShadows;
};

} // namespace video
} // namespace quarn
