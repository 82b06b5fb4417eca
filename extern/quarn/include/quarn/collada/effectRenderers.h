#pragma once

#include "quarn/collada/database/databaseRecords.h"
#include "quarn/core/quarnTypes.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class CMaterial;
class CMaterialRenderer;
class IVideoDriver;
} // namespace video
namespace collada {

class CColladaDatabase;
class CRootSceneNode;
struct SEffectList;
struct SProfileNullTraits;
struct SProfileGLES2Traits;

// The renderer of an effect list through the profile the driver's type
// calls for (the null driver's block for the null driver, the GL ES 2 block
// for that family); null without message for every other driver type.
boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase& database,
                                                                      video::IVideoDriver* driver, const char* name,
                                                                      const SEffectList& effects,
                                                                      CRootSceneNode* root);

// Builds the renderer name from the list's profile blocks of TProfile
// through the driver's renderer manager: techniques (reused by name across
// the list), parameters, binds and default values. The one of that name
// when it exists already; null (logged) when none results.
template <class TProfile>
boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForProfile(const CColladaDatabase& database,
                                                                                video::IVideoDriver* driver,
                                                                                const char* name,
                                                                                const SEffectList& effects,
                                                                                CRootSceneNode* root);
extern template boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForProfile<SProfileNullTraits>(
    const CColladaDatabase&, video::IVideoDriver*, const char*, const SEffectList&, CRootSceneNode*);
extern template boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRendererForProfile<SProfileGLES2Traits>(
    const CColladaDatabase&, video::IVideoDriver*, const char*, const SEffectList&, CRootSceneNode*);

// A material of renderer named by the material's id, technique 0, with the
// material's set-params applied in order (a "technique" set-param naming a
// technique of the renderer selects it). Null without a renderer.
boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                      const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                                      const db::SMaterialRecord& material, CRootSceneNode* root);

// Sets renderer parameter id from an effect parameter of database (whose
// images hold the samplers' textures); light URLs are registered with root
// when one is given. False (logged) when the record holds too few elements
// or a type the parameter does not accept.
bool setMaterialParameter(const CColladaDatabase& database, video::CMaterialRenderer& renderer, u16 id,
                          const db::SNewParamRecord& parameter, CRootSceneNode* root);

} // namespace collada
} // namespace quarn
