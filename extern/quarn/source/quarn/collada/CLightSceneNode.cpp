/*
 * Sets up a scene light from a Collada light record. The constructor turns the stored colour and
 * intensity into one scaled colour, hands it to the light according to the record's type, and
 * finishes with the recalculation. The record is kept afterwards because the node's UID is read
 * from it on demand.
 */
#include "quarn/collada/CLightSceneNode.h"

namespace quarn {
namespace collada {

namespace {

enum E_RECORD_LIGHT_TYPE : u32 { ERLT_AMBIENT = 0, ERLT_POINT, ERLT_SPOT, ERLT_DIRECTIONAL };
enum E_LIGHT_PARAMETER : u32 { ELP_CONSTANT = 0, ELP_LINEAR, ELP_QUADRATIC, ELP_FALLOFF_ANGLE, ELP_FALLOFF_EXPONENT };

} // namespace

CLightSceneNode::CLightSceneNode(const CColladaDatabase& database, const db::SLightRecord& record)
    : collada::IObject(database, ""), m_record(record) {
    video::CLight& light = *getLight();
    // Intensity and the 255 divisor are folded into one factor: a component of 255 at intensity 1
    // gives 1.0, at intensity 0.5 gives 0.5. The fourth component is scaled too.
    const f32 k = m_record.intensity() / 255.0f;
    const video::SColorf color(m_record.color(0) * k, m_record.color(1) * k, m_record.color(2) * k,
                               m_record.color(3) * k);
    // Set before the type is known, so a record of an unlisted type changes only this colour.
    light.setSpecularColor(color);
    // Parameters are optional in the file.
    const bool hasParameters = m_record.u32At(20) != 0;
    const u32 type = m_record.type();
    if (type == ERLT_AMBIENT) {
        light.setType(video::ELT_AMBIENT);
        light.setAmbientColor(color);
        light.setDiffuseColor(video::SColorf(0, 0, 0, 0));
        // Takes back the specular colour set above for all types.
        light.setSpecularColor(video::SColorf(0, 0, 0, 0));
    } else if (type == ERLT_POINT || type == ERLT_SPOT) {
        light.setType(type == ERLT_POINT ? video::ELT_POINT : video::ELT_SPOT);
        light.setDiffuseColor(color);
        if (hasParameters) {
            light.setAttenuation(core::vector3df(m_record.parameter(ELP_CONSTANT), m_record.parameter(ELP_LINEAR),
                                                 m_record.parameter(ELP_QUADRATIC)));
            if (type == ERLT_SPOT) {
                light.setOuterCone(m_record.parameter(ELP_FALLOFF_ANGLE));
                light.setFalloff(m_record.parameter(ELP_FALLOFF_EXPONENT));
            }
        }
    } else if (type == ERLT_DIRECTIONAL) {
        light.setType(video::ELT_DIRECTIONAL);
        light.setDiffuseColor(color);
    }
    // Comes last so that it works on the type and cone chosen above.
    doLightRecalc();
}

CLightSceneNode::~CLightSceneNode() {}

const c8* CLightSceneNode::getUID() const {
    const char* id = m_record.id();
    return id ? id : "";
}

} // namespace collada
} // namespace quarn
