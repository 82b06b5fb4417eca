// Building scene trees from a database.
//
// A scene is the root's visual scenes, each node record turned into a node
// by the factory, its instances (cameras, lights, meshes) hung under it in
// instance order before the nodes of its child records. Every object built
// keeps a handle on the file, so the file stays loaded while any of it
// lives. Materials are the root's: one per material record and root, so
// the meshes of a scene that name one record share one material.
//
// The image was checked when it loaded (pointer fields, counts and nesting
// at most 64 deep), so the walk follows records as they are; what it checks
// is what the file may legally hold: empty URLs, ids that find nothing,
// instance kinds nothing builds yet.

#include "quarn/collada/CColladaDatabase.h"


#include "quarn/collada/CBillboardSceneNode.h"
#include "quarn/collada/CCameraSceneNode.h"
#include "quarn/collada/CCoronasSceneNode.h"
#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CModularSkinnedMeshSceneNode.h"
#include "quarn/collada/CSceneNodeAnimator.h"
#include "quarn/collada/CMeshSceneNode.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSceneNode.h"
#include "quarn/collada/CSkinnedMeshSceneNode.h"
#include "quarn/collada/IMesh.h"
#include "quarn/collada/particles/CForceSceneNode.h"
#include "quarn/collada/particles/IParticleSystemSceneNode.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

namespace quarn {
namespace collada {

namespace {

// A URL is "#" and an id; the first character is dropped unchecked.
const char* idOfUrl(const char* url) { return url && *url ? url + 1 : 0; }

// Null and "" both count as no text, so a record whose external file name is empty is looked up in
// this database.
bool hasText(const char* text) { return text && *text; }

// Element index of a record array, seen as the typed record it holds.
template <class T>
T recordAt(const SRecordArray& records, u32 index) {
    // Only the SRecord part is assigned; whatever T adds to it keeps its default. Nothing checks
    // that the array really holds records of type T, so the caller must pick the type that belongs
    // to the array.
    T record;
    static_cast<SRecord&>(record) = records[index];
    return record;
}

// Hands a built child to its parent, which keeps the only reference.
void adopt(scene::ISceneNode* parent, scene::ISceneNode* child) {
    // A null child is ordinary here: the build functions return 0 for a record or id that finds
    // nothing, and the parent then simply gets no child.
    if (!child)
        return;
    // The parent must take its reference before the creation reference is dropped; in the other
    // order the child could be destroyed before it is hung.
    parent->addChild(child);
    child->drop();
}
} // namespace

// Builds all visual scenes the file's scene instances into one root, so two of them end up as
// siblings under the same node. A scene with no usable instance still gives a root, just without
// children. The caller owns the reference on the returned root; 0 means the database is not valid
// or the factory made no root.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver) const {
    if (!isValid())
        return 0;
    CRootSceneNode* root = getFactory()->createScene(*this);
    if (!root)
        return 0;
    const SRecordArray scene = getScene();
    for (u32 i = 0; i < scene.count; ++i) {
        const db::SInstanceEntry entry = recordAt<db::SInstanceEntry>(scene, i);
        const db::SInstanceRecord instance = entry.record();
        if (entry.kind() != db::EIK_VISUAL_SCENE || !instance)
            continue;
        // The URL "#Scene01" looks up "Scene01". An id that finds nothing gives an empty record,
        // and that instance is skipped while the others are still built.
        const db::SVisualSceneRecord visualScene = getVisualScene(idOfUrl(instance.url()));
        // The result is ignored on purpose: given a root, the call returns that same root, so
        // there is no new reference to drop.
        if (visualScene)
            constructVisualScene(driver, visualScene, root);
    }
    // These run once, after the last visual scene has been added, so they see the complete tree.
    // Moved into the loop, they would run before the nodes of later scenes exist.
    root->onPostLoad();
    root->resolveURLs();
    return root;
}

// Adds the file's animator to the finished scene on request. A file with nothing to animate is not
// an error: constructAnimator gives 0 and the root is returned without one.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, bool withAnimator) const {
    CRootSceneNode* root = constructScene(driver);
    if (!root || !withAnimator)
        return root;
    if (CSceneNodeAnimator* animator = constructAnimator()) {
        // As with adopt, the root takes its own reference first and the one from creation is
        // dropped afterwards.
        root->addAnimator(animator);
        animator->drop();
    }
    return root;
}

// Makes an animator when the file has at least one animation, one animated image or an events
// track, and returns 0 otherwise. With no animations and three images of which one is animated,
// animatedImages is 1, so an animator is made although the track loop adds nothing to it. The
// caller must drop the result.
CSceneNodeAnimator* CColladaDatabase::constructAnimator() const {
    const CDatabaseImage* image = getDatabaseImage();
    if (!image)
        return 0;
    const SRecordArray animations = image->getLibrary(db::EL_ANIMATIONS);
    const SRecordArray images = image->getLibrary(db::EL_IMAGES);
    u32 animatedImages = 0;
    for (u32 i = 0; i < images.count; ++i)
        if (recordAt<db::SImageRecord>(images, i).kind() == db::SImageRecord::EK_ANIMATED)
            ++animatedImages;
    const db::SEventsTrackRecord events = image->getEventsTrack();
    // The image count matters here only as zero or not zero; the animator is not told the number.
    if (animations.count == 0 && animatedImages == 0 && !events)
        return 0;
    CSceneNodeAnimator* animator = getFactory()->createAnimator(*this, getAnimationClipLibrary());
    if (!animator)
        return 0;
    // The index serves both the record and its track, so each track is added together with the
    // animation it came from. An animation without a track is left out and the rest go on.
    for (u32 i = 0; i < animations.count; ++i)
        if (IAnimationTrackEx* track = getAnimationTrack(i))
            animator->addAnimationTrack(recordAt<db::SAnimationRecord>(animations, i), track);
    // The record may be empty here, when animations or animated images alone were the reason to
    // make the animator.
    animator->attachEventsTrack(events);
    return animator;
}

// Adds the nodes of one visual scene to the given root, or to a new one when root is null. With a
// root given, the same pointer comes back and carries no extra reference; a new root belongs to
// the caller. onPostLoad and resolveURLs are not called here, as constructScene does that after
// its last visual scene.
CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver,
                                                       const db::SVisualSceneRecord& visualScene,
                                                       CRootSceneNode* root) const {
    if (!isValid() || !visualScene)
        return 0;
    CRootSceneNode* target = root ? root : getFactory()->createScene(*this);
    if (!target)
        return 0;
    // A scene without a name leaves the root's name alone, so when several share a root the last
    // one with a name decides it.
    if (const char* name = visualScene.name())
        target->setName(name);
    const SRecordArray nodes = visualScene.nodes();
    for (u32 i = 0; i < nodes.count; ++i) {
        // The target is passed on rather than the root parameter, which may be null, so cameras,
        // lights and materials below are registered with the root that really holds them.
        adopt(target, constructNode(driver, recordAt<db::SNodeRecord>(nodes, i), target));
    }
    return target;
}

// Builds one node with its instances and, by recursion, its child records. The result has no
// parent yet and carries its creation reference, which adopt hands over. If the factory makes no
// node, the whole branch is left out, children included. The root is passed through unchanged to
// collect cameras, lights, skins and materials.
CSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const db::SNodeRecord& record,
                                            CRootSceneNode* root) const {
    if (!isValid() || !record)
        return 0;
    CColladaFactory* factory = getFactory();
    // The cast gives both arms of the conditional one type; without it a billboard pointer and a
    // plain node pointer need not agree.
    CSceneNode* node = record.hasBillboard() ? static_cast<CSceneNode*>(factory->createBillboard(*this, record))
                                             : factory->createNode(*this, record);
    if (!node)
        return 0;

    const SRecordArray instances = record.instances();
    for (u32 i = 0; i < instances.count; ++i) {
        const db::SInstanceEntry entry = recordAt<db::SInstanceEntry>(instances, i);
        const db::SInstanceRecord instance = entry.record();
        // An entry without a record is passed over before its kind is looked at, so the cases
        // below can read the instance freely.
        if (!instance)
            continue;
        switch (entry.kind()) {
        case db::EIK_CAMERA:
            adopt(node, constructCamera(idOfUrl(instance.url()), root));
            break;
        case db::EIK_LIGHT:
            adopt(node, constructLight(idOfUrl(instance.url()), root));
            break;
        case db::EIK_GEOMETRY: {
            const boost::intrusive_ptr<IMesh> mesh = constructGeometry(driver, instance, root);
            // This break leaves the switch, not the loop: a mesh that cannot be built costs the
            // node this one instance, and the next is still tried.
            if (!mesh)
                break;
            // The mesh node is a child of the record's node and takes its placement from it. The
            // user property belongs to the node record and is handed over for the factory to use
            // or ignore.
            scene::ISceneNode* meshNode = factory->createMeshNode(*this, mesh, record.userProperty().data);
            if (meshNode)
                meshNode->setRenderingLayer(instance.layer());
            adopt(node, meshNode);
            break;
        }
        case db::EIK_CORONAS:
            adopt(node, constructCoronas(instance, driver, root));
            break;
        case db::EIK_CONTROLLER: {
            const boost::intrusive_ptr<IMesh> mesh = constructController(driver, instance, root, true);
            if (!mesh)
                break;
            // A controller may be a skin or a morph, and the mesh itself tells which was built.
            // Skinned and modular skinned meshes get a skin node; a morph gets the same plain mesh
            // node as a static geometry.
            const IMesh::E_MESH_TYPE type = mesh->getType();
            scene::ISceneNode* meshNode =
                type == IMesh::EMT_SKINNED || type == IMesh::EMT_MODULAR_SKINNED
                    ? static_cast<scene::ISceneNode*>(factory->createSkinNode(*this, mesh, record.userProperty().data))
                    : factory->createMeshNode(*this, mesh, record.userProperty().data);
            if (meshNode) {
                meshNode->setRenderingLayer(instance.layer());
                // Culling is set for controller and modular skin nodes; nodes of static geometry
                // keep whatever culling the factory's node starts with.
                meshNode->setAutomaticCulling(scene::ECT_FRUSTUM_BOX);
            }
            adopt(node, meshNode);
            break;
        }
        case db::EIK_EMITTER:
        case db::EIK_QNPS_EMITTER: {
            // Both emitter kinds differ only in the function that builds them; layer, init and
            // adoption are the same.
            IParticleSystemSceneNode* emitter = entry.kind() == db::EIK_EMITTER
                                                    ? constructEmitter(instance, driver, root)
                                                    : constructQNPSEmitter(instance, driver, root);
            if (emitter) {
                // The layer is set before init, and init runs before the emitter is hung under the
                // node, so it cannot count on having a parent.
                emitter->setRenderingLayer(instance.layer());
                emitter->init();
            }
            adopt(node, emitter);
            break;
        }
        case db::EIK_FORCE:
            adopt(node, constructForce(instance));
            break;
        case db::EIK_MODULAR_SKIN: {
            // A modular skin has a record type of its own, so the mesh and the layer come from it
            // and not from the general instance record.
            const db::SInstanceModularSkinRecord skin = entry.modularSkin();
            const boost::intrusive_ptr<IMesh> mesh = constructModularSkin(skin, root);
            if (!mesh)
                break;
            scene::ISceneNode* meshNode = factory->createModularSkinNode(*this, mesh, record.userProperty().data);
            if (meshNode) {
                meshNode->setRenderingLayer(skin.layer());
                meshNode->setAutomaticCulling(scene::ECT_FRUSTUM_BOX);
            }
            adopt(node, meshNode);
            break;
        }
        default:
            // Other kinds are never built.
            break;
        }
    }

    // The record's authored state, over whatever the factory's node set.
    if (const char* name = record.name())
        node->setName(name);
    // This places the node itself, and what hangs under it follows. The instance nodes built above
    // are therefore moved along without being touched here.
    node->setPosition(core::vector3df(record.position(0), record.position(1), record.position(2)));
    node->setRotation(core::quaternion(record.rotation(0), record.rotation(1), record.rotation(2), record.rotation(3)));
    node->setScale(core::vector3df(record.scale(0), record.scale(1), record.scale(2)));
    node->setVisible(record.visible());

    const SRecordArray children = record.children();
    // Child records come after the instances: with two instances and three child records that all
    // build, the node has the two instance nodes first and then the three child nodes. The same
    // root goes down to every level.
    for (u32 i = 0; i < children.count; ++i) {
        adopt(node, constructNode(driver, recordAt<db::SNodeRecord>(children, i), root));
    }
    return node;
}

// Wraps a single node record in a root of its own, so that cameras, lights and materials in the
// branch have a root to register with. If the node cannot be built, the root is still returned,
// empty. The caller owns it.
CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const db::SNodeRecord& record) const {
    if (!isValid() || !record)
        return 0;
    CRootSceneNode* root = getFactory()->createScene(*this);
    if (!root)
        return 0;
    // The third argument picks the overload that builds a plain node; this function does not call
    // itself.
    adopt(root, constructNode(driver, record, root));
    root->onPostLoad();
    return root;
}

// Gets the mesh of a geometry instance, then gives each of its material slots a material and an
// attribute map. Without a root the mesh is still built, but its slots get null materials, since
// materials are taken from the root.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                const db::SInstanceRecord& instance,
                                                                CRootSceneNode* root) const {
    boost::intrusive_ptr<IMesh> mesh;
    if (!isValid() || !instance)
        return mesh;
    const char* id = idOfUrl(instance.url());
    const char* file = instance.externalFile();
    // An instance with URL "#box" and an empty file name looks up "box" in this database; with a
    // file name, "box" is looked up in that other file.
    mesh = hasText(file) ? constructGeometry(driver, file, id) : constructGeometry(driver, id);
    if (!mesh)
        return mesh;
    CColladaFactory* factory = getFactory();
    const SRecordArray materials = instance.materials();
    for (u32 i = 0; i < materials.count; ++i) {
        const db::SInstanceMaterialRecord instanceMaterial = recordAt<db::SInstanceMaterialRecord>(materials, i);
        const char* materialFile = instanceMaterial.externalFile();
        // A negative index reads past the library's count: no record.
        const db::SMaterialRecord record =
            hasText(materialFile) ? getMaterial(materialFile, idOfUrl(instanceMaterial.url()))
                                  : getMaterial(static_cast<u32>(instanceMaterial.materialIndex()));
        boost::intrusive_ptr<video::CMaterial> material;
        // Asking the root, rather than constructMaterial, is what lets meshes share a material. If
        // there is no record or no root, the pointer stays null and is still passed on for this
        // slot.
        if (record && root)
            material = root->getMaterial(record, driver);
        // The map is requested anew for each slot, since it depends on the mesh and the instance's
        // material record as well as on the material, which may be shared.
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
            factory->createMaterialVertexAttributeMap(*this, instanceMaterial, mesh, material, i, false);
        mesh->setMaterial(i, material, map);
    }
    return mesh;
}

// Builds a material while the folder of the database's own file is mounted as an archive, so that
// files named relative to it can be found by the factory. The mount lasts only for this call.
// Without a resource file manager, or when the file has no folder, the material is built all the
// same.
boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver,
                                                                           const db::SMaterialRecord& material,
                                                                           CRootSceneNode* root) const {
    if (!isValid() || !material)
        return boost::intrusive_ptr<video::CMaterial>();
    // The device's file system is the one the resource file manager reads through.
    io::IFileSystem* files = CResFileManager::Inst ? CResFileManager::Inst->getFileSystem() : 0;
    core::stringc folder;
    bool mounted = false;
    if (files) {
        folder = files->getFileDir(getFileName());
        if (!folder.empty()) {
            // The folder is not empty here, so the last index is valid. "data/car" becomes
            // "data/car/", while a folder that already ends in either slash is kept.
            const char last = folder[folder.size() - 1];
            if (last != '/' && last != '\\')
                folder += "/";
            mounted = files->addFolderFileArchive(folder.c_str(), true, true);
        }
    }
    boost::intrusive_ptr<video::CMaterial> built = getFactory()->createMaterial(*this, driver, material, root);
    // Removal uses the same string the folder was mounted under, and happens only if mounting
    // succeeded. An early return placed between the two would leave the archive mounted.
    if (mounted)
        files->removeFileArchive(folder.c_str());
    return built;
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver, u32 index,
                                                                           CRootSceneNode* root) const {
    return constructMaterial(driver, getMaterial(index), root);
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver, const char* id,
                                                                           CRootSceneNode* root) const {
    return constructMaterial(driver, getMaterial(id), root);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 const db::SEffectRecord& effect,
                                                                                 CRootSceneNode* root) const {
    if (!isValid())
        return boost::intrusive_ptr<video::CMaterialRenderer>();
    return getFactory()->createMaterialRenderer(*this, driver, effect, effect ? effect.id() : "", getFileName(), root);
}

// Loading by path includes the animator unless told otherwise.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* path,
                                                 CColladaFactory* factory) {
    return constructScene(driver, path, true, factory);
}

// Opens the file and runs the member function of the same name on its database. A null factory
// means the default one.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* path, bool withAnimator,
                                                 CColladaFactory* factory) {
    return buildFromFile(path, factory ? factory : &DefaultFactory, [driver, withAnimator](CColladaDatabase& database) {
        return database.constructScene(driver, withAnimator);
    });
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool withAnimator,
                                                 bool inPlace, CColladaFactory* factory) {
    return buildFromFile(file, inPlace, factory ? factory : &DefaultFactory,
                         [driver, withAnimator](CColladaDatabase& database) {
                             return database.constructScene(driver, withAnimator);
                         });
}

// The result is null also for a file that opens well but has nothing to animate, so 0 alone does
// not mean that loading failed.
CSceneNodeAnimator* CColladaDatabase::constructAnimator(const char* path, CColladaFactory* factory) {
    return buildFromFile(path, factory ? factory : &DefaultFactory,
                         [](CColladaDatabase& database) { return database.constructAnimator(); });
}

CSceneNodeAnimator* CColladaDatabase::constructAnimator(io::IReadFile* file, bool inPlace, CColladaFactory* factory) {
    return buildFromFile(file, inPlace, factory ? factory : &DefaultFactory,
                         [](CColladaDatabase& database) { return database.constructAnimator(); });
}

// Unlike the short overload that takes a path, this one leaves the animator out. The bool here is
// inPlace; a caller who wants animation must use the longer overload, where withAnimator comes
// first.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool inPlace,
                                                 CColladaFactory* factory) {
    return constructScene(driver, file, false, inPlace, factory);
}

// The id is the bare one, without "#", since nothing is stripped here. The lambda holds the
// pointer and not a copy of the text, so the string must live until the call returns.
CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const char* path, const char* id,
                                                CColladaFactory* factory) {
    return buildFromFile(path, factory,
                         [driver, id](CColladaDatabase& database) { return database.constructNode(driver, id); });
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, io::IReadFile* file, const char* id,
                                                bool inPlace, CColladaFactory* factory) {
    return buildFromFile(file, inPlace, factory,
                         [driver, id](CColladaDatabase& database) { return database.constructNode(driver, id); });
}

} // namespace collada
} // namespace quarn
