/*
 * Keeps the description of one light: its type, colours, attenuation, radius, cone and shadow
 * settings, plus a transformation that is either its own matrix or supplied by an owner. That
 * choice is made at construction by whether an owner slot is passed, and it decides who frees the
 * matrix and whether setAbsoluteTransformation works. allocate and clone hand out counted
 * pointers. Writing and reading attributes share the same names, which must stay in step; the
 * transformation is not stored.
 */
#include "quarn/video/shader/CLight.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"

#include <limits>

namespace quarn {
namespace video {

CLight::CLight(STransformationSource** ownerSlot)
    : m_ambientColor(0.f, 0.f, 0.f, 1.f),
      m_diffuseColor(1.f, 1.f, 1.f, 1.f),
      m_specularColor(1.f, 1.f, 1.f, 1.f),
      m_attenuation(1.f, 0.f, 0.f),
      m_radius(std::numeric_limits<f32>::max()),
      m_innerCone(0.f),
      m_outerCone(45.f),
      m_falloff(2.f),
      m_type(ELT_POINT),
      m_castShadows(true) {
    // The count starts at 0 because the intrusive_ptr made in allocate or clone takes the first
    // reference; starting at 1 would keep the light alive for good.
    setReferenceCount(0);
    attachTransformation(ownerSlot);
}

// The base is default-constructed, so the count of the other light is not copied. Neither is its
// transformation: the copy gets a fresh identity matrix or the given owner slot.
CLight::CLight(const CLight& other, STransformationSource** ownerSlot)
    : IReferenceCounted(),
      m_ambientColor(other.m_ambientColor),
      m_diffuseColor(other.m_diffuseColor),
      m_specularColor(other.m_specularColor),
      m_attenuation(other.m_attenuation),
      m_radius(other.m_radius),
      m_innerCone(other.m_innerCone),
      m_outerCone(other.m_outerCone),
      m_falloff(other.m_falloff),
      m_type(other.m_type),
      m_castShadows(other.m_castShadows) {
    setReferenceCount(0);
    attachTransformation(ownerSlot);
}

CLight::~CLight() {
    // An owner's matrix is the owner's; only our own goes back to the pool.
    if (!m_transformation.external)
        delete m_transformation.matrix;
}

void CLight::attachTransformation(STransformationSource** ownerSlot) {
    // The owner receives the address of this light's member and supplies the matrix through it, so
    // the matrix is null until then. The address is valid only while the light lives.
    if (ownerSlot) {
        m_transformation.external = true;
        m_transformation.matrix = 0;
        *ownerSlot = &m_transformation;
        return;
    }
    m_transformation.external = false;
    m_transformation.matrix = new core::matrix4(core::IdentityMatrix);
}

boost::intrusive_ptr<CLight> CLight::allocate(STransformationSource** ownerSlot) {
    return boost::intrusive_ptr<CLight>(new CLight(ownerSlot));
}

boost::intrusive_ptr<CLight> CLight::clone(STransformationSource** ownerSlot) const {
    return boost::intrusive_ptr<CLight>(new CLight(*this, ownerSlot));
}

bool CLight::setAbsoluteTransformation(const core::matrix4& matrix) {
    // With an external source the matrix belongs to the owner and may still be null, so the call
    // is refused and nothing changes.
    if (m_transformation.external) {
        os::Printer::log("Can not set absolute transform on light attached to a transformation source", ELL_ERROR);
        return false;
    }
    *m_transformation.matrix = matrix;
    return true;
}

void CLight::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addEnum("Type", m_type, getStringsInternal((const E_LIGHT_TYPE*)0), false);
    out->addColorf("AmbientColor", m_ambientColor, false);
    out->addColorf("DiffuseColor", m_diffuseColor, false);
    out->addColorf("SpecularColor", m_specularColor, false);
    out->addVector3d("Attenuation", m_attenuation, false);
    out->addFloat("Radius", m_radius, false);
    out->addFloat("InnerConeAngle", m_innerCone, false);
    out->addFloat("OuterConeAngle", m_outerCone, false);
    out->addFloat("Falloff", m_falloff, false);
    out->addBool("CastShadows", m_castShadows, false);
}

void CLight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    // A type outside the known range never reaches m_type. It is logged only if the attribute
    // exists; a missing one keeps the current type silently.
    const s32 type = in->getEnum("Type", getStringsInternal((const E_LIGHT_TYPE*)0));
    if (type >= 0 && type < ELT_COUNT)
        m_type = (u16)type;
    else if (in->existsAttribute("Type"))
        os::Printer::log("Unknown light type in attributes; the light keeps its type", in->getString("Type").c_str(),
                         ELL_ERROR);
    m_ambientColor = in->getColorf("AmbientColor");
    m_diffuseColor = in->getColorf("DiffuseColor");
    m_specularColor = in->getColorf("SpecularColor");
    m_attenuation = in->getVector3d("Attenuation");
    m_radius = in->getFloat("Radius");
    m_innerCone = in->getFloat("InnerConeAngle");
    m_outerCone = in->getFloat("OuterConeAngle");
    m_falloff = in->getFloat("Falloff");
    m_castShadows = in->getBool("CastShadows");
}

} // namespace video
} // namespace quarn
