#pragma once

#include "quarn/collada/database/databaseRecords.h"
#include "quarn/collada/records/SBufferConfig.h"
#include "quarn/core/quarnTypes.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace video {
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class IVideoDriver;
}
namespace collada {

class CColladaDatabase;
class CBillboardSceneNode;
class CCameraSceneNode;
class CCoronasSceneNode;
class CLightSceneNode;
class CMeshSceneNode;
class CModularSkinnedMesh;
class CModularSkinnedMeshSceneNode;
class CMorphingMesh;
class CRootSceneNode;
class CSkinnedMesh;
class CSkinnedMeshSceneNode;
class CSceneNode;
class CSceneNodeAnimator;
class IMesh;
class CForceSceneNode;
class IParticleSystemSceneNode;
struct SEffectList;

// The one place where a database's records turn into engine objects and
// where the policies that shape them are decided: a game changes what a
// database builds by deriving from this class and overriding what it wants.
// Not counted; an instance must outlive every database handle that points
// to it. The defaults keep no state.
class CColladaFactory {
public:
    virtual ~CColladaFactory();

    // Buffers of a geometry's vertices and indices: by default they stay in
    // the asset's memory (no driver copy, nothing bound while building).
    virtual SBufferConfig getVertexBufferConfig(const CColladaDatabase& database, const db::SGeometryRecord& geometry);
    virtual SBufferConfig getIndexBufferConfig(const CColladaDatabase& database, const db::SGeometryRecord& geometry);
    // Meshes built from one geometry share its mesh buffers (default true).
    virtual bool isSharingMeshBuffers(const CColladaDatabase& database, const db::SGeometryRecord& geometry);

    // Static meshes and their nodes.
    // A new static mesh with the three answers above (asked through this
    // table, so overriding any of them is enough).
    virtual boost::intrusive_ptr<IMesh> createGeometry(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                       const db::SGeometryRecord& geometry);
    // A node showing mesh with id -1 and the identity transform; userData
    // (the instancing node's user property) is not used by the default.
    virtual CMeshSceneNode* createMeshNode(const CColladaDatabase& database, const boost::intrusive_ptr<IMesh>& mesh,
                                           const void* userData);

    // Controller meshes and the skinned mesh's node. Skins and morphs are
    // built over the controller record (their sources through the database
    // with root); the skin node is made like the mesh node.
    virtual boost::intrusive_ptr<CSkinnedMesh> createSkin(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                          const db::SControllerRecord& controller,
                                                          CRootSceneNode* root);
    virtual boost::intrusive_ptr<CMorphingMesh> createMorph(const CColladaDatabase& database,
                                                            video::IVideoDriver* driver,
                                                            const db::SControllerRecord& controller,
                                                            CRootSceneNode* root);
    virtual CSkinnedMeshSceneNode* createSkinNode(const CColladaDatabase& database,
                                                  const boost::intrusive_ptr<IMesh>& mesh, const void* userData);
    // Modular skins: the mesh of an instance of kind 13, its modules built
    // through the database against root (exact sizing off, process buffers
    // on), and its node, made like the mesh node; mesh must be modular.
    virtual boost::intrusive_ptr<CModularSkinnedMesh> createModularSkin(const CColladaDatabase& database,
                                                                        const db::SInstanceModularSkinRecord& instance,
                                                                        CRootSceneNode* root);
    virtual CModularSkinnedMeshSceneNode* createModularSkinNode(const CColladaDatabase& database,
                                                                const boost::intrusive_ptr<IMesh>& mesh,
                                                                const void* userData);

    // A light that a material parameter names outside the loaded scene: the
    // URL's text after its first '#' (the whole URL without one) as a unique
    // id in the resource file manager's scene manager, when that node is a
    // light; else null. The other arguments let an override choose per
    // parameter.
    virtual scene::ISceneNode* getExternalLightSceneNode(const CColladaDatabase& database,
                                                         const boost::intrusive_ptr<const video::CMaterial>& material,
                                                         u16 parameterId, u32 arrayIndex, const char* url);
    virtual scene::ISceneNode* getExternalLightSceneNode(
        const CColladaDatabase& database, const boost::intrusive_ptr<const video::CMaterialRenderer>& renderer,
        u16 parameterId, u32 arrayIndex, const char* url);

    // Plain, billboard, light and camera nodes: each new node holds one
    // reference, the caller's.
    virtual CSceneNode* createNode(const CColladaDatabase& database, const db::SNodeRecord& node);
    virtual CBillboardSceneNode* createBillboard(const CColladaDatabase& database, const db::SNodeRecord& node);
    virtual CLightSceneNode* createLight(const CColladaDatabase& database, const db::SLightRecord& light);
    virtual CCameraSceneNode* createCameraNode(const CColladaDatabase& database, const db::SCameraRecord& camera);

    // Coronas: a new node over the record, holding its caller's reference.
    virtual CCoronasSceneNode* createCoronas(const CColladaDatabase& database, video::IVideoDriver* driver,
                                             const db::SCoronasRecord& coronas, CRootSceneNode* root);

    // Scene roots and materials. The root holds its creator's reference.
    virtual CRootSceneNode* createScene(const CColladaDatabase& database);
    // The animator over the database's clips (its clip library, empty when
    // it has none); one reference, the caller's.
    virtual CSceneNodeAnimator* createAnimator(const CColladaDatabase& database, const SRecordArray& clips);
    // Renderers from effects.
    // Further effects whose techniques and parameters join the effect's
    // renderer (the base adds none).
    virtual void getAdditionalEffects(const CColladaDatabase& database, const db::SEffectRecord& effect,
                                      SEffectList& effects);
    // The name a renderer is built and shared under (the base: the effect id).
    virtual const char* getEffectName(const CColladaDatabase& database, const char* effectId, const char* fileName);
    // A renderer for an effect record alone; none by default.
    virtual boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase& database,
                                                                                  video::IVideoDriver* driver,
                                                                                  const db::SEffectRecord& effect,
                                                                                  CRootSceneNode* root);
    // The shared renderer of an effect: the driver's renderer of the
    // effect's name when there is one (the first database to build a name
    // defines it), else one built from the effect and what
    // getAdditionalEffects adds; the pink wireframe renderer (logged) for
    // a missing effect record.
    virtual boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase& database,
                                                                                  video::IVideoDriver* driver,
                                                                                  const db::SEffectRecord& effect,
                                                                                  const char* effectId,
                                                                                  const char* fileName,
                                                                                  CRootSceneNode* root);
    // The root's material of that id when it has one; otherwise a new
    // material of the effect's renderer named by the material's id, with
    // the material's set-params applied (none without a renderer).
    virtual boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& database,
                                                                  video::IVideoDriver* driver,
                                                                  const db::SMaterialRecord& material,
                                                                  CRootSceneNode* root);
    // How buffer bufferIndex of mesh feeds the material's shaders, from the
    // instance material's vertex-input list for the family of the renderer's
    // driver (none for the null driver and drivers of no family). The first
    // map made for an instance material is cached there until the file goes
    // and returned again unless force asks for a new one.
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap> createMaterialVertexAttributeMap(
        const CColladaDatabase& database, const db::SInstanceMaterialRecord& instanceMaterial,
        const boost::intrusive_ptr<IMesh>& mesh, const boost::intrusive_ptr<video::CMaterial>& material,
        u32 bufferIndex, bool force);

    // Particle systems and forces. Each new node holds one reference, the
    // caller's. forceUids: the emitter instance's texts naming the force
    // nodes. A record whose kind or shape the engine cannot build gives a
    // node without a particle system, which stays inert.
    // The newer node: billboards (render kind 0, with the record's
    // orientation) or copies of a mesh (render kind 1).
    virtual IParticleSystemSceneNode* createQuarnNewParticleSystem(const CColladaDatabase& database,
                                                                   video::IVideoDriver* driver,
                                                                   const SRecord& emitter,
                                                                   const SRecordArray& forceUids,
                                                                   CRootSceneNode* root);
    // The older node: billboards (shapes 3 and 4, with the shape's
    // orientation), a cube, crossed quads or a sphere per particle (shapes
    // 1, 2, 7) or a geometry of the database (particle kind 2).
    virtual IParticleSystemSceneNode* createParticleSystem(const CColladaDatabase& database,
                                                           video::IVideoDriver* driver, const SRecord& emitter,
                                                           const SRecordArray& forceUids, CRootSceneNode* root);
    virtual CForceSceneNode* createParticleSystemGravityForce(const CColladaDatabase& database, const SRecord& force);
    virtual CForceSceneNode* createParticleSystemWindForce(const CColladaDatabase& database, const SRecord& force);
    virtual CForceSceneNode* createParticleSystemDeflectorForce(const CColladaDatabase& database,
                                                                const SRecord& force);

protected:
    static scene::ISceneNode* findLight(const char* url);
};

} // namespace collada
} // namespace quarn
