#pragma once

#include "quarn/collada/CSceneNode.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/core/quarnString.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <vector>

namespace quarn {
namespace video {
class ITexture;
class IVideoDriver;
}
namespace collada {

class CCameraSceneNode;
class CImage;
class IParticleSystemSceneNode;
class CLightSceneNode;
class CMorphingMesh;
class CSkinnedMesh;

// The root of every scene built from a database, and the registry of what
// the scene shares: one material per material record, the images asked for,
// the lights and cameras built, light parameters waiting for their lights,
// and the materials that animated images feed. Its unique id is the
// database file's name.
//
// The camera and light lists hold no references: those nodes belong to the
// scene graph, and one removed from it must not be reached through them.
// Materials, images and light-link targets are counted.
class CRootSceneNode : public CSceneNode {
public:
    struct SMaterialInfo {
        db::SMaterialRecord record;
        boost::intrusive_ptr<video::CMaterial> material;
    };
    typedef std::vector<CCameraSceneNode*> CameraList;
    typedef std::vector<CLightSceneNode*> LightList;

    // Without a node record; automatic culling off.
    explicit CRootSceneNode(const CColladaDatabase& database);
    // Children first, then the registries; the database handle goes last.
    ~CRootSceneNode() override;

    // The database file's name, null without a file.
    const c8* getUID() const override;
    scene::E_SCENE_NODE_TYPE getType() const override;
    // The node's attributes and "Source", the file's name ("" without a
    // file), which is not read back.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Animates the tree, then remembers the time.
    void onAnimate(u32 timeMs) override;

    // Materials in building order; null past the end.
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
    u32 getMaterialCount() const override;
    // The material built for the record of that id, or null.
    boost::intrusive_ptr<video::CMaterial> hasMaterial(const char* id) const;
    // Always builds a new one (the database's constructMaterial with this
    // root) and lists it when one was made.
    boost::intrusive_ptr<video::CMaterial> addMaterial(const db::SMaterialRecord& material,
                                                       video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> addMaterial(const char* id, video::IVideoDriver* driver);
    // The listed one, else (with a driver) a new one: what meshes use, so
    // that every mesh naming a record shares its material.
    boost::intrusive_ptr<video::CMaterial> getMaterial(const char* id, video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> getMaterial(const db::SMaterialRecord& material,
                                                       video::IVideoDriver* driver);
    const std::vector<SMaterialInfo>& getMaterials() const { return m_materials; }

    // The listed image of that id, else a new one from the database; null
    // when the database has none. The root keeps the reference.
    CImage* getImage(const char* id);

    void addCamera(CCameraSceneNode* camera) { m_cameras.push_back(camera); }
    void addLight(CLightSceneNode* light) { m_lights.push_back(light); }
    const CameraList& getCameras() const { return m_cameras; }
    const LightList& getLights() const { return m_lights; }
    // By unique id, compared exactly.
    CLightSceneNode* getLight(const char* uid) const;

    // Particle nodes in registration order, not counted and without a
    // duplicate check (the newer node registers itself twice).
    void addParticleSystem(IParticleSystemSceneNode* node) { m_particleSystems.push_back(node); }
    const std::vector<IParticleSystemSceneNode*>& getParticleSystems() const { return m_particleSystems; }
    // The first whose unique id equals uid, ignoring case; null for none.
    IParticleSystemSceneNode* getParticleSystem(const char* uid) const;
    // Every listed node's attach with this root, in list order.
    void attachParticleSystems();

    // Gives every camera whose record names a target that node of this
    // tree (none when it is missing); an empty target leaves the camera as
    // it is.
    void attachCameras();
    // A skinned mesh finds its joints in this tree: at once when the tree
    // is complete, else when onPostLoad runs. Waiting meshes are held
    // counted, so one whose node went away meanwhile is still there.
    void attachSkin(CSkinnedMesh* mesh);
    // Attaches every waiting skinned mesh, in order, and forgets them.
    void attachSkin();
    u32 getPendingSkinCount() const { return static_cast<u32>(m_pendingSkins.size()); }

    // Morphing meshes by name, for the animations that drive their weights.
    // The list holds no references: a mesh removes itself as it goes.
    void addMorphingMesh(CMorphingMesh* mesh) { m_morphingMeshes.push_back(mesh); }
    void removeMorphingMesh(CMorphingMesh* mesh);
    // The first whose name (its controller's id) is name, exactly; or null.
    CMorphingMesh* getMorphingMesh(const char* name) const;

    // Once the tree is built: skins and cameras are attached, transforms and
    // the bounding box are brought up to date.
    void onPostLoad();
    bool isPostLoaded() const { return m_postLoaded; }
    u32 getLastAnimationTime() const { return m_lastAnimationTime; }

    // A light parameter of a renderer or material, to be set once the
    // scene's lights exist: url is "#" and a light's unique id, or names a
    // light outside the scene.
    void addURLToResolve(video::CMaterialRenderer* renderer, u16 parameterId, u32 arrayIndex, const char* url);
    void addURLToResolve(video::CMaterial* material, u16 parameterId, u32 arrayIndex, const char* url);
    // Sets every waiting parameter to its light (this scene's first, then
    // one the factory finds outside it), logs the ones none answers, and
    // forgets them all.
    void resolveURLs();
    u32 getURLsToResolveCount() const { return static_cast<u32>(m_lightLinks.size()); }

    // Materials whose parameter an animated image drives.
    void addIFLAnimation(const db::SAnimationRecord& animation, const boost::intrusive_ptr<video::CMaterial>& material,
                         u16 parameterId);
    // Element 0 of every bound parameter becomes texture, in binding order.
    void setIFLAnimationValue(const db::SAnimationRecord& animation, video::ITexture* texture);

private:
    struct SURLLink {
        // One of the two is set.
        boost::intrusive_ptr<video::CMaterialRenderer> renderer;
        boost::intrusive_ptr<video::CMaterial> material;
        // A copy: the text may lie in another database's file.
        core::stringc url;
        u16 parameterId;
        u32 arrayIndex;
    };
    struct SMaterialParameter {
        boost::intrusive_ptr<video::CMaterial> material;
        u16 parameterId;
    };
    // Bindings by the animation record's place in the image.
    typedef std::map<const u8*, std::vector<SMaterialParameter> > IFLBindings;

    CameraList m_cameras;
    std::vector<SMaterialInfo> m_materials;
    std::vector<boost::intrusive_ptr<CImage> > m_images;
    LightList m_lights;
    IFLBindings m_iflBindings;
    bool m_postLoaded = false;
    u32 m_lastAnimationTime = 0;
    std::vector<SURLLink> m_lightLinks;
    std::vector<boost::intrusive_ptr<CSkinnedMesh> > m_pendingSkins;
    std::vector<CMorphingMesh*> m_morphingMeshes;
    std::vector<IParticleSystemSceneNode*> m_particleSystems;
};

} // namespace collada
} // namespace quarn
