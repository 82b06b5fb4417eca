#pragma once

#include "quarn/collada/IObject.h"
#include "quarn/scene/CLightSceneNode.h"

namespace quarn {
namespace collada {

// The engine's light node set up once from a light record; afterwards it
// behaves as the engine's node.
class CLightSceneNode : public scene::CLightSceneNode, public collada::IObject {
public:
    // Colour = record colour x intensity / 255 as specular colour, and by
    // the record's type as ambient (diffuse and specular then black) or as
    // diffuse colour; point and spot lights take their attenuation, spot
    // lights their cone and falloff, from the record's parameters. Unknown
    // types keep the engine light's type and diffuse colour; a record
    // without parameters keeps the engine light's attenuation and cone.
    CLightSceneNode(const CColladaDatabase& database, const db::SLightRecord& record);
    ~CLightSceneNode() override;

    // The record's id.
    const c8* getUID() const override;
    const db::SLightRecord& getLightID() const { return m_record; }

private:
    db::SLightRecord m_record;
};

} // namespace collada
} // namespace quarn
