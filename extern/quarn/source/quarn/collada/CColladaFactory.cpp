/*
 * Creates the objects that a database's records turn into: meshes, scene nodes, roots, animators,
 * renderers and materials. The database calls in while it walks its records, and most functions
 * just construct the matching class. Meshes, renderers and materials come back in counting
 * pointers, while nodes and animators are raw pointers whose creation reference the caller must
 * hand on or drop. Materials take the longest path: createMaterial finds the effect, gets a
 * renderer for it and joins the two. Nothing is stored in the factory; reuse rests on the root's
 * materials and the driver's renderer manager.
 */
#include "quarn/collada/CColladaFactory.h"


#include "quarn/collada/CBillboardSceneNode.h"
#include "quarn/collada/CCameraSceneNode.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CCoronasSceneNode.h"
#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CMesh.h"
#include "quarn/collada/CMeshSceneNode.h"
#include "quarn/collada/CModularSkinnedMeshSceneNode.h"
#include "quarn/collada/CMorphingMesh.h"
#include "quarn/collada/CSkinnedMesh.h"
#include "quarn/collada/CSkinnedMeshSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSceneNodeAnimator.h"
#include "quarn/collada/CSceneNode.h"
#include "quarn/collada/SEffectList.h"
#include "quarn/collada/effectRenderers.h"
#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

// The configuration used for vertices and indices alike: the data stays in client memory, is not
// bound at once, and its client copy is not released. Fields not set here keep the defaults of
// SBufferConfig.
SBufferConfig clientMemory() {
    SBufferConfig config;
    config.usage = video::IBuffer::USAGE_CLIENT_MEMORY;
    config.bindNow = false;
    config.releaseClientCopy = false;
    return config;
}

} // namespace

CColladaFactory::~CColladaFactory() {}

// The answer is the same for every geometry; the database and record are there for a factory that
// wants to choose by them.
SBufferConfig CColladaFactory::getVertexBufferConfig(const CColladaDatabase&, const db::SGeometryRecord&) {
    return clientMemory();
}

SBufferConfig CColladaFactory::getIndexBufferConfig(const CColladaDatabase&, const db::SGeometryRecord&) {
    return clientMemory();
}

// Passed to the mesh by createGeometry, together with the two buffer configurations.
bool CColladaFactory::isSharingMeshBuffers(const CColladaDatabase&, const db::SGeometryRecord&) { return true; }

// Asks this factory for the buffer settings before constructing the mesh, so changing one of those
// answers changes the meshes without touching this function.
boost::intrusive_ptr<IMesh> CColladaFactory::createGeometry(const CColladaDatabase& database,
                                                           video::IVideoDriver* driver,
                                                           const db::SGeometryRecord& geometry) {
    const SBufferConfig vertices = getVertexBufferConfig(database, geometry);
    const SBufferConfig indices = getIndexBufferConfig(database, geometry);
    const bool sharing = isSharingMeshBuffers(database, geometry);
    return new CMesh(database, driver, geometry, vertices, indices, sharing);
}

// The node gets an empty record, no offset, no rotation and a scale of 1, so it sits exactly where
// its parent node is. The user property is ignored here.
CMeshSceneNode* CColladaFactory::createMeshNode(const CColladaDatabase&, const boost::intrusive_ptr<IMesh>& mesh,
                                                const void*) {
    return new CMeshSceneNode(mesh, db::SNodeRecord(), -1, core::vector3df(0, 0, 0), core::quaternion(),
                              core::vector3df(1, 1, 1));
}

// The skin is returned even if it turned out invalid; constructSkin in the database asks isValid
// before using it.
boost::intrusive_ptr<CSkinnedMesh> CColladaFactory::createSkin(const CColladaDatabase& database,
                                                              video::IVideoDriver* driver,
                                                              const db::SControllerRecord& controller,
                                                              CRootSceneNode* root) {
    return new CSkinnedMesh(database, driver, controller, root);
}

boost::intrusive_ptr<CMorphingMesh> CColladaFactory::createMorph(const CColladaDatabase& database,
                                                                video::IVideoDriver* driver,
                                                                const db::SControllerRecord& controller,
                                                                CRootSceneNode* root) {
    return new CMorphingMesh(database, driver, controller, root);
}

// Placed like a plain mesh node, at its parent's position with a scale of 1; the user property is
// ignored here too.
CSkinnedMeshSceneNode* CColladaFactory::createSkinNode(const CColladaDatabase&, const boost::intrusive_ptr<IMesh>& mesh,
                                                       const void*) {
    return new CSkinnedMeshSceneNode(mesh, db::SNodeRecord(), -1, core::vector3df(0, 0, 0), core::quaternion(),
                                     core::vector3df(1, 1, 1));
}

boost::intrusive_ptr<CModularSkinnedMesh> CColladaFactory::createModularSkin(
    const CColladaDatabase& database, const db::SInstanceModularSkinRecord& instance, CRootSceneNode* root) {
    return new CModularSkinnedMesh(database, instance, root, -1, true, 0);
}

CModularSkinnedMeshSceneNode* CColladaFactory::createModularSkinNode(const CColladaDatabase&,
                                                                     const boost::intrusive_ptr<IMesh>& mesh,
                                                                     const void*) {
    return new CModularSkinnedMeshSceneNode(mesh, db::SNodeRecord(), -1, core::vector3df(0, 0, 0), core::quaternion(),
                                            core::vector3df(1, 1, 1));
}

// The two overloads differ in whether a material or a renderer asks for the light. Both ignore
// everything but the URL.
scene::ISceneNode* CColladaFactory::getExternalLightSceneNode(const CColladaDatabase&,
                                                              const boost::intrusive_ptr<const video::CMaterial>&, u16,
                                                              u32, const char* url) {
    return findLight(url);
}

scene::ISceneNode* CColladaFactory::getExternalLightSceneNode(
    const CColladaDatabase&, const boost::intrusive_ptr<const video::CMaterialRenderer>&, u16, u32, const char* url) {
    return findLight(url);
}

// Looks for a light among the nodes of the scene manager, not in a database, so it finds only what
// is already there. It returns 0 without a URL, a resource file manager or a scene manager. No
// reference is added for the caller.
scene::ISceneNode* CColladaFactory::findLight(const char* url) {
    CResFileManager* manager = CResFileManager::Inst;
    scene::CSceneManager* scenes = manager ? manager->getSceneManager() : 0;
    if (!url || !scenes)
        return 0;
    // What follows the first "#" is the id: "lights.dae#sun" and "#sun" both give "sun", and "sun"
    // without a "#" is used whole. The file part plays no role in the search.
    const char* hash = std::strchr(url, '#');
    scene::ISceneNode* node = scenes->getSceneNodeFromUID(hash ? hash + 1 : url);
    // A node of that id which is not a light counts as not found, so callers never receive another
    // type.
    return node && node->getType() == scene::ESNT_LIGHT ? node : 0;
}

// Plain, billboard, light and camera nodes.
CSceneNode* CColladaFactory::createNode(const CColladaDatabase& database, const db::SNodeRecord& node) {
    // The constructor gets the record, but the database's constructNode sets name, transform and
    // visibility from it again afterwards.
    return new CSceneNode(database, node);
}

CBillboardSceneNode* CColladaFactory::createBillboard(const CColladaDatabase& database, const db::SNodeRecord& node) {
    return new CBillboardSceneNode(database, node);
}

CLightSceneNode* CColladaFactory::createLight(const CColladaDatabase& database, const db::SLightRecord& light) {
    return new CLightSceneNode(database, light);
}

CCameraSceneNode* CColladaFactory::createCameraNode(const CColladaDatabase& database,
                                                    const db::SCameraRecord& camera) {
    return new CCameraSceneNode(database, camera);
}

// Coronas.
CCoronasSceneNode* CColladaFactory::createCoronas(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                  const db::SCoronasRecord& coronas, CRootSceneNode* root) {
    return new CCoronasSceneNode(database, driver, coronas, root);
}

// Scene roots and materials.
CRootSceneNode* CColladaFactory::createScene(const CColladaDatabase& database) { return new CRootSceneNode(database); }

// The clips are the whole clip library; the tracks are added later by constructAnimator.
CSceneNodeAnimator* CColladaFactory::createAnimator(const CColladaDatabase& database, const SRecordArray& clips) {
    return new CSceneNodeAnimator(database, clips);
}

// Renderers from effects.
void CColladaFactory::getAdditionalEffects(const CColladaDatabase&, const db::SEffectRecord&, SEffectList&) {}

// The name is the key under which renderers are shared. As the file name is ignored, effects with
// the same id in two files have the same key, and the second gets the renderer of the first.
const char* CColladaFactory::getEffectName(const CColladaDatabase&, const char* effectId, const char*) {
    return effectId;
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(const CColladaDatabase&,
                                                                                       video::IVideoDriver*,
                                                                                       const db::SEffectRecord&,
                                                                                       CRootSceneNode*) {
    return boost::intrusive_ptr<video::CMaterialRenderer>();
}

// Finds or builds the renderer for an effect. Without a driver or its renderer manager the result
// is null, and so it is without a name. A missing effect gives a visible substitute instead, so
// what uses it is still drawn.
boost::intrusive_ptr<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(
    const CColladaDatabase& database, video::IVideoDriver* driver, const db::SEffectRecord& effect,
    const char* effectId, const char* fileName, CRootSceneNode* root) {
    video::CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : 0;
    if (!manager)
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    // This test comes before the name lookup, so a missing effect gets the wireframe even if a
    // renderer of that name is already there.
    if (!effect) {
        os::Printer::log("Effect could not be loaded, using pink wireframe.", ELL_ERROR);
        return manager->createPinkWireFrameMaterialRenderer("Material PinkWireFrame");
    }
    const char* name = getEffectName(database, effectId, fileName);
    if (!name)
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    // Reuse goes by name alone; the effect record is not compared with the one the existing
    // renderer was built from.
    if (const boost::intrusive_ptr<video::CMaterialRenderer> existing = manager->get(manager->getId(name)))
        return existing;
    // The list lives in scratch memory, which may grow past its size here.
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    // The effect itself is always first in the list, and any additional ones follow it.
    SEffectList effects;
    effects.push_back(database, effect);
    getAdditionalEffects(database, effect, effects);
    // The namespace is needed: a bare createMaterialRenderer would find the member functions and
    // not the free function that builds from a list.
    return collada::createMaterialRenderer(database, driver, name, effects, root);
}

// Returns the root's material of the same id if there is one, and otherwise builds a new one from
// the record. Without a root nothing is shared, and each call builds again.
boost::intrusive_ptr<video::CMaterial> CColladaFactory::createMaterial(const CColladaDatabase& database,
                                                                       video::IVideoDriver* driver,
                                                                       const db::SMaterialRecord& material,
                                                                       CRootSceneNode* root) {
    if (!material)
        return boost::intrusive_ptr<video::CMaterial>();
    if (root)
        if (boost::intrusive_ptr<video::CMaterial> existing = root->hasMaterial(material.id()))
            return existing;
    // The effect the material's own file resolved, which may be another file than this one.
    const db::SEffectRecord effect = database.getMaterialEffect(material);
    const char* url = material.effectUrl();
    // The URL decides the id: "#paint-fx" gives "paint-fx". With an empty URL the effect's own id
    // is used, and with no effect either it is "", which is harmless because a missing effect is
    // handled before any name is needed.
    const char* effectId = url && *url ? url + 1 : effect ? effect.id() : "";
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        createMaterialRenderer(database, driver, effect, effectId, material.effectFile(), root);
    // The renderer may be the wireframe substitute or null, and is passed on unchecked.
    return collada::createMaterial(database, driver, renderer, material, root);
}

} // namespace collada
} // namespace quarn
