#pragma once

#include "quarn/collada/CAutoUnloadSuspend.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFile.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/database/databaseRecords.h"

#include <boost/intrusive_ptr.hpp>

#include <utility>

namespace quarn {
namespace io {
class IReadFile;
}
namespace scene {
class ISceneNode;
}
namespace video {
class CMaterial;
class CMaterialRenderer;
class ITexture;
class IVideoDriver;
}
namespace collada {

class CCameraSceneNode;
class CCoronasSceneNode;
class CLightSceneNode;
class CForceSceneNode;
class IParticleSystemSceneNode;

class CImage;
class CRootSceneNode;
class CSceneNode;
class CSceneNodeAnimator;
class IAnimationTrackEx;
class IMesh;

// The handle through which a loaded binary Collada database is used: a
// counted reference to its CResFile and the factory that builds engine
// objects from its records. Copied freely; every copy keeps the file loaded.
// When the last handle goes and auto-unload is on, the file is unloaded.
//
// Lookups by id search a library in file order and the first match wins;
// by index they take the element (null past the count). A handle without a
// file (isValid false) answers null to every lookup.
class CColladaDatabase {
public:
    // Libraries searched by find, in its order.
    enum E_FIND_MASK : u32 {
        EFM_ANIMATIONS = 1,
        EFM_CLIPS = 2,
        EFM_IMAGES = 4,
        EFM_EFFECTS = 8,
        EFM_MATERIALS = 16,
        EFM_GEOMETRIES = 32,
        EFM_CONTROLLERS = 64,
        EFM_VISUAL_SCENES = 128,
    };
    // Channel types the lookups and rest values know (the animation data's
    // numbering).
    enum E_CHANNEL_TYPE : u32 {
        ECT_POSITION = 1,
        ECT_POSITION_Z = 4,
        ECT_ROTATION = 5,
        ECT_ROTATION_ANGLE_LAST = 9,
        ECT_SCALE = 10,
        ECT_SCALE_Z = 13,
        ECT_MORPH_WEIGHT = 14,
        ECT_LIGHT_COLOR = 16,
        ECT_VISIBILITY = 20,
        ECT_MATERIAL_PARAMETER = 86,
        ECT_MATERIAL_FIRST_BLENDABLE = 87,
        ECT_MATERIAL_LAST_BLENDABLE = 91,
        ECT_ANY_MATERIAL_PARAMETER = 256,
    };

    // Used by the static entry points when no factory is given.
    static CColladaFactory DefaultFactory;

    // No file.
    CColladaDatabase() {}
    // Loads through the resource file manager; no file when it cannot.
    explicit CColladaDatabase(const char* path, CColladaFactory* factory = 0);
    CColladaDatabase(io::IReadFile* file, bool inPlace, CColladaFactory* factory = 0);
    // A path written inside other's database, found next to that file first.
    CColladaDatabase(const CColladaDatabase& other, const char* path, CColladaFactory* factory = 0);
    // A handle on a file already loaded.
    explicit CColladaDatabase(CResFile* file, CColladaFactory* factory = 0);
    CColladaDatabase(const CColladaDatabase& other);
    CColladaDatabase& operator=(const CColladaDatabase& other);
    ~CColladaDatabase();

    bool isValid() const { return m_file && m_file->getDatabase(); }
    CResFile* getResFile() const { return m_file; }
    const CDatabaseImage* getDatabaseImage() const { return m_file ? m_file->getDatabase() : 0; }
    // Never null: no factory means the default one.
    CColladaFactory* getFactory() const { return m_factory ? m_factory : &DefaultFactory; }
    // The file's key, or null without a file.
    const char* getFileName() const { return m_file ? m_file->getName().c_str() : 0; }

    // Plain lookups.
    const char* getVersion() const;
    SRecordArray getScene() const;
    SRecordArray getAnimationClipLibrary() const;
    // The first segment holding time, else the nearest one (the first of
    // two as near): past the last segment the last, in a gap the one
    // beside it. Null without segments.
    db::SSegmentRecord getAnimationSegment(s32 time) const;

    db::SAnimationRecord getAnimation(u32 index) const { return get<db::SAnimationRecord>(db::EL_ANIMATIONS, index); }
    db::SAnimationRecord getAnimation(const char* id) const { return get<db::SAnimationRecord>(db::EL_ANIMATIONS, id); }
    db::SAnimationClipRecord getAnimationClip(u32 index) const { return get<db::SAnimationClipRecord>(db::EL_CLIPS, index); }
    db::SAnimationClipRecord getAnimationClip(const char* id) const { return get<db::SAnimationClipRecord>(db::EL_CLIPS, id); }
    db::SCameraRecord getCamera(u32 index) const { return get<db::SCameraRecord>(db::EL_CAMERAS, index); }
    db::SCameraRecord getCamera(const char* id) const { return get<db::SCameraRecord>(db::EL_CAMERAS, id); }
    db::SLightRecord getLight(u32 index) const { return get<db::SLightRecord>(db::EL_LIGHTS, index); }
    db::SLightRecord getLight(const char* id) const { return get<db::SLightRecord>(db::EL_LIGHTS, id); }
    db::SImageRecord getImage(u32 index) const { return get<db::SImageRecord>(db::EL_IMAGES, index); }
    db::SImageRecord getImage(const char* id) const { return get<db::SImageRecord>(db::EL_IMAGES, id); }
    db::SEffectRecord getEffect(u32 index) const { return get<db::SEffectRecord>(db::EL_EFFECTS, index); }
    db::SEffectRecord getEffect(const char* id) const { return get<db::SEffectRecord>(db::EL_EFFECTS, id); }
    db::SMaterialRecord getMaterial(u32 index) const { return get<db::SMaterialRecord>(db::EL_MATERIALS, index); }
    db::SMaterialRecord getMaterial(const char* id) const { return get<db::SMaterialRecord>(db::EL_MATERIALS, id); }
    db::SGeometryRecord getGeometry(u32 index) const { return get<db::SGeometryRecord>(db::EL_GEOMETRIES, index); }
    db::SGeometryRecord getGeometry(const char* id) const { return get<db::SGeometryRecord>(db::EL_GEOMETRIES, id); }
    db::SControllerRecord getController(u32 index) const { return get<db::SControllerRecord>(db::EL_CONTROLLERS, index); }
    db::SControllerRecord getController(const char* id) const { return get<db::SControllerRecord>(db::EL_CONTROLLERS, id); }
    SRecord getForce(u32 index) const { return get<SRecord>(db::EL_FORCES, index); }
    SRecord getForce(const char* id) const { return get<SRecord>(db::EL_FORCES, id); }
    SRecord getEmitter(u32 index) const { return get<SRecord>(db::EL_EMITTERS, index); }
    SRecord getEmitter(const char* id) const { return get<SRecord>(db::EL_EMITTERS, id); }
    SRecord getQNPSEmitter(u32 index) const { return get<SRecord>(db::EL_QNPS_EMITTERS, index); }
    SRecord getQNPSEmitter(const char* id) const { return get<SRecord>(db::EL_QNPS_EMITTERS, id); }
    db::SCoronasRecord getCoronas(u32 index) const { return get<db::SCoronasRecord>(db::EL_CORONAS, index); }
    db::SCoronasRecord getCoronas(const char* id) const { return get<db::SCoronasRecord>(db::EL_CORONAS, id); }
    db::SVisualSceneRecord getVisualScene(u32 index) const { return get<db::SVisualSceneRecord>(db::EL_VISUAL_SCENES, index); }
    db::SVisualSceneRecord getVisualScene(const char* id) const { return get<db::SVisualSceneRecord>(db::EL_VISUAL_SCENES, id); }
    // Depth-first, a node before its children: in the first visual scene,
    // or in one node's subtree (the node itself first).
    db::SNodeRecord getNode(const char* id) const;
    db::SNodeRecord getNode(const char* id, const db::SNodeRecord& subtree) const;
    // A material of another database, by a path relative to this one. The
    // record stays valid while that file stays loaded.
    db::SMaterialRecord getMaterial(const char* filePath, const char* id) const;

    // The first record with id in the libraries mask names, in the order of
    // E_FIND_MASK; mask becomes the bit of the library it came from. Null,
    // mask unchanged, when none has it.
    SRecord find(const char* id, u32& mask) const;

    // What the loading pass resolved. The effect of material index: in this
    // file or in the other database the material names; null when none.
    db::SEffectRecord getMaterialEffect(u32 materialIndex) const;
    // The same for a material record of this or any other loaded file: the
    // effect is the one the file holding the material resolved.
    db::SEffectRecord getMaterialEffect(const db::SMaterialRecord& material) const;
    // The image a sampler value uses (element of a sampler parameter) and
    // its texture, from the file that holds the parameter; null for none.
    db::SImageRecord getSamplerImage(const db::SParameterValuesRecord& parameter, u32 element) const;
    video::ITexture* getSamplerTexture(const db::SParameterValuesRecord& parameter, u32 element) const;
    // Target n of a morph controller.
    db::SGeometryRecord getMorphTarget(const db::SMorphRecord& morph, u32 target) const;
    // The first instance of the node giving emitter index its shape, or null.
    db::SInstanceEntry getEmitterShape(u32 emitterIndex) const {
        return m_file ? m_file->getEmitterShape(emitterIndex) : db::SInstanceEntry();
    }
    // The texture loaded for image index, or null.
    video::ITexture* getTexture(u32 imageIndex) const { return m_file ? m_file->getTexture(imageIndex) : 0; }
    // The track the loading pass chose for animation index, or null.
    IAnimationTrackEx* getAnimationTrack(u32 animationIndex) const {
        return m_file ? m_file->getTrack(animationIndex) : 0;
    }

    // Vertex attribute maps of instance materials. Lists an instance material
    // (at the head) whose cached map is given back when the file goes; the
    // factory calls it when it caches a map.
    void linkInstanceMaterial(const db::SInstanceMaterialRecord& instanceMaterial) const {
        if (m_file)
            m_file->linkInstanceMaterial(instanceMaterial);
    }

    // Camera and light nodes through the factory, registered with root (which
    // may be null) when one was made; the caller owns the node's reference.
    // Null for a null record or an id that finds none.
    CCameraSceneNode* constructCamera(const db::SCameraRecord& camera, CRootSceneNode* root) const;
    CCameraSceneNode* constructCamera(u32 index, CRootSceneNode* root) const {
        return constructCamera(getCamera(index), root);
    }
    CCameraSceneNode* constructCamera(const char* id, CRootSceneNode* root) const;
    CLightSceneNode* constructLight(const db::SLightRecord& light, CRootSceneNode* root) const;
    CLightSceneNode* constructLight(u32 index, CRootSceneNode* root) const {
        return constructLight(getLight(index), root);
    }
    CLightSceneNode* constructLight(const char* id, CRootSceneNode* root) const;

    // Coronas nodes through the factory; the caller owns the node's
    // reference. Null for a null record or an id that finds none.
    CCoronasSceneNode* constructCoronas(const db::SCoronasRecord& coronas, video::IVideoDriver* driver,
                                        CRootSceneNode* root) const;
    CCoronasSceneNode* constructCoronas(const char* id, video::IVideoDriver* driver, CRootSceneNode* root) const;
    // The coronas the instance's URL names in this database; each of its
    // instance materials that resolves (by its index in this file's
    // library, through root) becomes the node's material, so the last wins.
    CCoronasSceneNode* constructCoronas(const db::SInstanceRecord& instance, video::IVideoDriver* driver,
                                        CRootSceneNode* root) const;

    // Particle nodes through the factory, from an emitter record with the
    // force uids, or from an emitter instance (its URL in this database,
    // its texts as the force uids); the instance's materials (by index in
    // this file's library, each built anew for root) are appended to the
    // node. The caller owns the node's reference; null when no record.
    IParticleSystemSceneNode* constructEmitter(const SRecord& emitter, video::IVideoDriver* driver,
                                               const SRecordArray& forceUids, CRootSceneNode* root) const;
    IParticleSystemSceneNode* constructEmitter(const db::SInstanceRecord& instance, video::IVideoDriver* driver,
                                               CRootSceneNode* root) const;
    IParticleSystemSceneNode* constructQNPSEmitter(const SRecord& emitter, video::IVideoDriver* driver,
                                                   const SRecordArray& forceUids, CRootSceneNode* root) const;
    IParticleSystemSceneNode* constructQNPSEmitter(const db::SInstanceRecord& instance, video::IVideoDriver* driver,
                                                   CRootSceneNode* root) const;
    // A force node by the record's kind (gravity, wind, deflector); null
    // for a null record or another kind.
    CForceSceneNode* constructForce(const SRecord& force) const;
    CForceSceneNode* constructForce(const db::SInstanceRecord& instance) const;

    // A light outside the scene, asked of the factory.
    scene::ISceneNode* getExternalLightSceneNode(const boost::intrusive_ptr<const video::CMaterial>& material,
                                                 u16 parameterId, u32 arrayIndex, const char* url) const;
    scene::ISceneNode* getExternalLightSceneNode(const boost::intrusive_ptr<const video::CMaterialRenderer>& renderer,
                                                 u16 parameterId, u32 arrayIndex, const char* url) const;

    // Animation queries. Channel types match within their groups: any two
    // of position and its components; rotation with the last rotation
    // angle; the blendable material parameters with each other and with
    // ECT_ANY_MATERIAL_PARAMETER; any other type only with itself and the
    // same component byte.
    static bool areChannelsCompatible(u32 type, u8 component, u32 otherType, u8 otherComponent);
    // The first animation whose first channel drives target compatibly.
    db::SAnimationRecord getAnimation(const char* target, u32 type, u8 component) const;
    // The first whose first channel has exactly type, the sub-target name
    // (ignoring case) and target.
    db::SAnimationRecord getAnimation(const char* target, u32 type, const char* subTargetName) const;
    // The animation of this database that drives what channel drives.
    db::SAnimationRecord getBlendableAnimation(const db::SChannelRecord& channel) const;
    db::SAnimationRecord getBlendableAnimation(const db::SAnimationRecord& animation) const;

    // The address of target's rest value for a channel type inside the
    // image (position, rotation or scale vector of a node, a morph weight,
    // a light's colour bytes, a node's visible word), or null and false.
    // component is the channel's sub-index byte; subTargetName the
    // sub-target text of a material parameter channel.
    bool getDefaultValue(const char* target, u32 type, const void*& value, u8 component = 0,
                         const char* subTargetName = 0) const;
    bool getDefaultValue(const db::SChannelRecord& channel, const void*& value) const;
    bool getDefaultValue(const db::SAnimationRecord& animation, const void*& value) const;

    // The shared track that plays an animation (selectAnimationTrack), or
    // null when no track serves its channel type and keys.
    static IAnimationTrackEx* getAnimationTrackEx(const db::SAnimationRecord& animation);

    // The run-time object of an image; the caller owns its one reference.
    CImage* constructImage(const db::SImageRecord& image) const;
    CImage* constructImage(u32 index) const { return constructImage(getImage(index)); }
    CImage* constructImage(const char* id) const { return constructImage(getImage(id)); }

    // Scenes, nodes and materials. A null record (or an id that finds
    // none) builds nothing; nodes and roots come with their caller's
    // reference, materials and meshes counted.
    //
    // The whole scene under a new root: every visual scene the root
    // record's scene instances, then the root's post-load steps and its
    // light links. Null without a file.
    CRootSceneNode* constructScene(video::IVideoDriver* driver) const;
    // With withAnimator, the scene's animator (when there is one) is added
    // to the root, which keeps the only reference.
    CRootSceneNode* constructScene(video::IVideoDriver* driver, bool withAnimator) const;
    // The factory's animator with a binding for every animation that has a
    // track, in library order, and the events track's manager; null when
    // the file has no animation, no animated image and no events track.
    // One reference, the caller's.
    CSceneNodeAnimator* constructAnimator() const;
    // Into root, which takes the visual scene's name; without a root, into
    // a new one the factory makes (no post-load steps). Returns the root.
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const db::SVisualSceneRecord& scene,
                                         CRootSceneNode* root) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, u32 index, CRootSceneNode* root) const {
        return constructVisualScene(driver, getVisualScene(index), root);
    }
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const char* id, CRootSceneNode* root) const {
        return constructVisualScene(driver, getVisualScene(id), root);
    }
    // One node with its instances, then its children; registers what it
    // builds with root (which may be null).
    CSceneNode* constructNode(video::IVideoDriver* driver, const db::SNodeRecord& node, CRootSceneNode* root) const;
    // The node alone under a new root, post-load steps run (light links
    // are left unresolved).
    CRootSceneNode* constructNode(video::IVideoDriver* driver, const db::SNodeRecord& node) const;
    CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* id) const {
        return constructNode(driver, getNode(id));
    }
    // The mesh of a geometry instance (in this file or the one it names),
    // with the root's material for each of its instance materials.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const db::SInstanceRecord& instance,
                                                  CRootSceneNode* root) const;
    // The factory's material, built with this database's folder mounted so
    // that the files it names are found next to the database first.
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver,
                                                             const db::SMaterialRecord& material,
                                                             CRootSceneNode* root) const;
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, u32 index,
                                                             CRootSceneNode* root) const;
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver, const char* id,
                                                             CRootSceneNode* root) const;
    // The factory's renderer of an effect (also asked without a record).
    boost::intrusive_ptr<video::CMaterialRenderer> constructEffect(video::IVideoDriver* driver,
                                                                   const db::SEffectRecord& effect,
                                                                   CRootSceneNode* root) const;

    // By file: loaded through the resource file manager, built with a
    // temporary handle (auto-unload off meanwhile); null when the file
    // cannot be had. The scene forms take the default factory for null.
    // The path form without a flag builds the animator too; the form with
    // an open file and no flag does not.
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* path,
                                          CColladaFactory* factory = 0);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* path, bool withAnimator,
                                          CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool inPlace,
                                          CColladaFactory* factory = 0);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file, bool withAnimator,
                                          bool inPlace, CColladaFactory* factory);
    static CSceneNodeAnimator* constructAnimator(const char* path, CColladaFactory* factory = 0);
    static CSceneNodeAnimator* constructAnimator(io::IReadFile* file, bool inPlace, CColladaFactory* factory = 0);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* path, const char* id,
                                         CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, io::IReadFile* file, const char* id,
                                         bool inPlace, CColladaFactory* factory);

    // Controller meshes: by kind, a skin (the factory's createSkin, then
    // the root's attachSkin) or a morph (createMorph, then the root's
    // registry); null for another kind, a missing record or a skin the mesh
    // refused (logged). root may be null: nothing is registered then.
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, const db::SControllerRecord& controller,
                                                    CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, u32 index, CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, const char* id,
                                                    CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructSkin(video::IVideoDriver* driver, const db::SControllerRecord& controller,
                                              CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructMorph(video::IVideoDriver* driver, const db::SControllerRecord& controller,
                                               CRootSceneNode* root) const;
    // The mesh of a controller instance, by its URL in this database: the
    // root's material for each instance material (without attribute maps),
    // init (driver, initialise), then each material again with its map.
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, const db::SInstanceRecord& instance,
                                                    CRootSceneNode* root, bool initialise) const;
    // The factory's modular skin of an instance of kind 13; its modules are
    // controller instances of this database built against root.
    boost::intrusive_ptr<IMesh> constructModularSkin(const db::SInstanceModularSkinRecord& instance,
                                                     CRootSceneNode* root) const;

    // Static meshes of geometries, through the factory's createGeometry.
    // Null for a null record, a geometry of a kind that is not built, or one
    // the database refused at load.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const db::SGeometryRecord& geometry) const;
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, u32 index) const;
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const char* id) const;
    // The geometry id of another database, by a path relative to this one,
    // with this handle's factory; logged when the file or the geometry is
    // missing.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const char* path, const char* id) const;

    // What every static building entry point does around its build: load
    // the file through the resource file manager, keep auto-unload off
    // while building with a temporary handle, then give the handle back
    // (which unloads the file when auto-unload is on and nothing built holds
    // it). A default result when the file cannot be had.
    template <class F>
    static auto buildFromFile(const char* path, CColladaFactory* factory, F build)
        -> decltype(build(std::declval<CColladaDatabase&>())) {
        CResFileManager* manager = CResFileManager::Inst;
        CResFile* file = manager ? manager->load(path) : 0;
        return buildWith(manager, file, factory, build);
    }
    template <class F>
    static auto buildFromFile(io::IReadFile* read, bool inPlace, CColladaFactory* factory, F build)
        -> decltype(build(std::declval<CColladaDatabase&>())) {
        CResFileManager* manager = CResFileManager::Inst;
        CResFile* file = manager ? manager->load(read, false, inPlace) : 0;
        return buildWith(manager, file, factory, build);
    }

private:
    // The loaded file that holds record: this one, or another the manager
    // keeps; null when none does.
    const CResFile* holderOf(const SRecord& record) const;
    static db::SEffectRecord effectOf(const CResFile* file, u32 materialIndex);
    template <class T>
    T get(db::E_LIBRARY library, u32 index) const {
        const CDatabaseImage* image = getDatabaseImage();
        return image ? image->get<T>(library, index) : T();
    }
    template <class T>
    T get(db::E_LIBRARY library, const char* id) const {
        const CDatabaseImage* image = getDatabaseImage();
        const s32 index = image ? image->findIndex(library, id) : -1;
        return index < 0 ? T() : image->get<T>(library, static_cast<u32>(index));
    }
    template <class F>
    static auto buildWith(CResFileManager* manager, CResFile* file, CColladaFactory* factory, F build)
        -> decltype(build(std::declval<CColladaDatabase&>())) {
        typedef decltype(build(std::declval<CColladaDatabase&>())) TResult;
        if (!file || !file->getDatabase())
            return TResult();
        // Declared first, so it is given back after auto-unload is restored.
        CColladaDatabase handle(file, factory);
        CAutoUnloadSuspend suspend(*manager);
        return build(handle);
    }
    void attach(CResFile* file);
    void release();
    static void giveBack(CResFile* file);

    CResFile* m_file = 0;
    CColladaFactory* m_factory = 0;
};

} // namespace collada
} // namespace quarn
