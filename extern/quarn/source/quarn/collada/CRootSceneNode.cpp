/*
 * Keeps the scene-wide registries of one loaded collada file (materials, images, lights, cameras,
 * skins, morphing meshes, particle systems) and ties together parts that refer to each other by
 * id. Materials and images are built on first request and then found again by id or name.
 * References that must wait are queued: skins until onPostLoad, light parameters until a separate
 * call to resolveURLs. onPostLoad binds skins, cameras and particle systems to the finished tree,
 * then refreshes positions and boxes. Some registries hold references and others plain pointers,
 * which is why the destructor takes them down in a set order.
 */
#include "quarn/collada/CRootSceneNode.h"

#include "quarn/collada/CCameraSceneNode.h"
#include "quarn/collada/CImage.h"
#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CMorphingMesh.h"
#include "quarn/collada/CSkinnedMesh.h"
#include "quarn/collada/particles/IParticleSystemSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/shader/CLight.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

namespace quarn {
namespace collada {

namespace {

// A null on either side is no match, so two entries that both lack an id are not taken for the
// same one.
bool sameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The engine light of a node that is a light node, else null: a factory
// override may answer any node.
const boost::intrusive_ptr<video::CLight>* lightOf(const scene::ISceneNode* node) {
    if (!node || node->getType() != scene::ESNT_LIGHT)
        return 0;
    // The cast is unchecked and rests on the type test above. A non-null answer says that the node
    // is a light node, not that its CLight is set.
    return &static_cast<const scene::CLightSceneNode*>(node)->getLight();
}

} // namespace

// The empty record makes the base constructor return before it sets a name or transform. It is
// also why getUID is answered from the database here and not from the record.
CRootSceneNode::CRootSceneNode(const CColladaDatabase& database) : CSceneNode(database, db::SNodeRecord()) {
    setAutomaticCulling(scene::ECT_NONE);
}

CRootSceneNode::~CRootSceneNode() {
    // The built nodes go first: they may still reach the registries.
    removeAll();
    // Skins still queued here were not attached; this gives up the references the queue held on
    // them.
    m_pendingSkins.clear();
    // Meshes held beyond the scene must not reach a root that is gone.
    for (CMorphingMesh* mesh : m_morphingMeshes)
        mesh->detachRoot();
    // The list holds plain pointers, so clearing it frees no mesh. The loop above walks the live
    // list, so detachRoot must not call removeMorphingMesh: the erase would invalidate the loop's
    // iterators.
    m_morphingMeshes.clear();
    m_lightLinks.clear();
    m_iflBindings.clear();
    m_lights.clear();
    m_images.clear();
    m_materials.clear();
    m_cameras.clear();
}

const c8* CRootSceneNode::getUID() const { return getDatabase().getFileName(); }

scene::E_SCENE_NODE_TYPE CRootSceneNode::getType() const { return asSceneNodeType(ECSNT_ROOT); }

void CRootSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    CSceneNode::serializeAttributes(out, options);
    if (out)
        out->addString("Source", getDatabase().getFileName(), false);
}

void CRootSceneNode::onAnimate(u32 timeMs) {
    CSceneNode::onAnimate(timeMs);
    // Stored after the base call, so code that runs inside that call still sees the time of the
    // previous pass.
    m_lastAnimationTime = timeMs;
}

// An index past the end gives null. A negative number passed in turns into a large u32 and ends
// the same way.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(u32 index) const {
    return index < m_materials.size() ? m_materials[index].material : boost::intrusive_ptr<video::CMaterial>();
}

u32 CRootSceneNode::getMaterialCount() const { return static_cast<u32>(m_materials.size()); }

// Searches in the order of adding and returns the first match, or null when the id is null or
// unknown. It does not build anything.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::hasMaterial(const char* id) const {
    for (const SMaterialInfo& info : m_materials)
        if (sameText(info.record.id(), id))
            return info.material;
    return boost::intrusive_ptr<video::CMaterial>();
}

// Builds and appends without looking for an existing entry; getMaterial does that check first.
// Adding the same record twice makes two entries, and hasMaterial then finds the earlier one. A
// failed build returns null and leaves the list, and so the indices of getMaterial(u32),
// unchanged.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(const db::SMaterialRecord& material,
                                                                   video::IVideoDriver* driver) {
    boost::intrusive_ptr<video::CMaterial> built = getDatabase().constructMaterial(driver, material, this);
    if (built) {
        SMaterialInfo info;
        info.record = material;
        info.material = built;
        m_materials.push_back(info);
    }
    return built;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(const char* id, video::IVideoDriver* driver) {
    u32 mask = CColladaDatabase::EFM_MATERIALS;
    db::SMaterialRecord record;
    // find answers with a general record, so just the base part of the typed record is assigned.
    // An unknown id leaves it empty, which the test below turns into null.
    static_cast<SRecord&>(record) = getDatabase().find(id, mask);
    return record ? addMaterial(record, driver) : boost::intrusive_ptr<video::CMaterial>();
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(const char* id, video::IVideoDriver* driver) {
    boost::intrusive_ptr<video::CMaterial> found = hasMaterial(id);
    // Without a driver this is a pure lookup: a material that was not built before gives null.
    return found || !driver ? found : addMaterial(id, driver);
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(const db::SMaterialRecord& material,
                                                                   video::IVideoDriver* driver) {
    if (!material)
        return boost::intrusive_ptr<video::CMaterial>();
    // The match is by id text and not by record, so two records with the same id share the
    // material that was built first.
    boost::intrusive_ptr<video::CMaterial> found = hasMaterial(material.id());
    return found || !driver ? found : addMaterial(material, driver);
}

// The returned pointer is borrowed: m_images holds the reference, so a caller that keeps the image
// beyond the root needs one of its own. A failed construction is not remembered, and the next
// request tries again.
CImage* CRootSceneNode::getImage(const char* id) {
    for (const boost::intrusive_ptr<CImage>& image : m_images)
        if (sameText(image->getName(), id))
            return image.get();
    CImage* made = getDatabase().constructImage(id);
    if (!made)
        return 0;
    // constructImage hands over its one reference.
    m_images.push_back(boost::intrusive_ptr<CImage>(made, false));
    return made;
}

CLightSceneNode* CRootSceneNode::getLight(const char* uid) const {
    for (CLightSceneNode* light : m_lights)
        if (sameText(light->getUID(), uid))
            return light;
    return 0;
}

void CRootSceneNode::attachCameras() {
    for (CCameraSceneNode* camera : m_cameras) {
        const char* url = camera->getCameraRecord().targetUrl();
        if (!url || !*url)
            continue;
        // The first character is skipped whatever it is, so "#box" looks for the node "box". The
        // test above for an empty url keeps url + 1 inside the string.
        camera->setTargetNode(getSceneNodeFromUID(url + 1));
    }
}

// Can be called at any stage of loading: before onPostLoad has finished the mesh is queued with a
// reference, afterwards it is attached at once. A null mesh is ignored.
void CRootSceneNode::attachSkin(CSkinnedMesh* mesh) {
    if (!mesh)
        return;
    if (m_postLoaded)
        mesh->attach(this);
    else
        m_pendingSkins.push_back(mesh);
}

void CRootSceneNode::attachSkin() {
    std::vector<boost::intrusive_ptr<CSkinnedMesh> > pending;
    // The queue is moved out before the loop, so an attach that queues another skin cannot disturb
    // the iteration.
    pending.swap(m_pendingSkins);
    for (const boost::intrusive_ptr<CSkinnedMesh>& mesh : pending)
        mesh->attach(this);
}

// Forgets the mesh without releasing it. A mesh that is not in the list is ignored.
void CRootSceneNode::removeMorphingMesh(CMorphingMesh* mesh) {
    const std::vector<CMorphingMesh*>::iterator found = std::find(m_morphingMeshes.begin(), m_morphingMeshes.end(), mesh);
    if (found != m_morphingMeshes.end())
        m_morphingMeshes.erase(found);
}

CMorphingMesh* CRootSceneNode::getMorphingMesh(const char* name) const {
    for (CMorphingMesh* mesh : m_morphingMeshes)
        if (name && std::strcmp(mesh->getObjectId(), name) == 0)
            return mesh;
    return 0;
}

// To be called once the node tree is built, since the attach steps look up nodes in it. Light
// links are not handled here; they wait for resolveURLs.
void CRootSceneNode::onPostLoad() {
    attachSkin();
    attachCameras();
    attachParticleSystems();
    updateAbsolutePosition(true);
    computeBoundingBox();
    m_postLoaded = true;
    // Needed for a scene without mesh nodes: computeBoundingBox stores a box, and so marks it
    // dirty, just when it found one.
    markBoxDirty();
}

void CRootSceneNode::attachParticleSystems() {
    // Attaching binds forces only; it never changes the list.
    for (std::size_t i = 0; i < m_particleSystems.size(); ++i)
        m_particleSystems[i]->attach(this);
}

// Ignores case, unlike the lookups of lights, images and materials: "Smoke" finds a system named
// "smoke".
IParticleSystemSceneNode* CRootSceneNode::getParticleSystem(const char* uid) const {
    if (!uid)
        return 0;
    for (IParticleSystemSceneNode* node : m_particleSystems)
        if (node->getUID() && strcasecmp(node->getUID(), uid) == 0)
            return node;
    return 0;
}

// Fills in the renderer and leaves the material unset; resolveURLs tells the two kinds of link
// apart by that. The url text is copied, with null stored as an empty string, so the caller's
// buffer may go away before the link is resolved.
void CRootSceneNode::addURLToResolve(video::CMaterialRenderer* renderer, u16 parameterId, u32 arrayIndex,
                                     const char* url) {
    SURLLink link;
    link.renderer = renderer;
    link.url = url ? url : "";
    link.parameterId = parameterId;
    link.arrayIndex = arrayIndex;
    m_lightLinks.push_back(link);
}

void CRootSceneNode::addURLToResolve(video::CMaterial* material, u16 parameterId, u32 arrayIndex, const char* url) {
    SURLLink link;
    link.material = material;
    link.url = url ? url : "";
    link.parameterId = parameterId;
    link.arrayIndex = arrayIndex;
    m_lightLinks.push_back(link);
}

void CRootSceneNode::resolveURLs() {
    const CColladaDatabase& database = getDatabase();
    for (const SURLLink& link : m_lightLinks) {
        const char* url = link.url.c_str();
        // "#sun" is first looked for as "sun" among this scene's lights. A url without the '#', or
        // a local name that is not found, goes to the database's external lookup with the full
        // url.
        const scene::ISceneNode* node = url[0] == '#' ? getLight(url + 1) : 0;
        if (!node && link.renderer)
            node = database.getExternalLightSceneNode(
                boost::intrusive_ptr<const video::CMaterialRenderer>(link.renderer), link.parameterId, link.arrayIndex,
                url);
        else if (!node)
            node = database.getExternalLightSceneNode(boost::intrusive_ptr<const video::CMaterial>(link.material),
                                                      link.parameterId, link.arrayIndex, url);
        const boost::intrusive_ptr<video::CLight>* light = lightOf(node);
        if (!light) {
            os::Printer::log("failed to resolve light parameter", url, ELL_ERROR);
            continue;
        }
        if (link.renderer)
            link.renderer->setParameter(link.parameterId, link.arrayIndex, *light);
        else
            link.material->setParameter(link.parameterId, link.arrayIndex, *light);
    }
    // Links that failed were logged and are dropped with the rest, so a later call does not try
    // them again.
    m_lightLinks.clear();
}

void CRootSceneNode::addIFLAnimation(const db::SAnimationRecord& animation,
                                     const boost::intrusive_ptr<video::CMaterial>& material, u16 parameterId) {
    if (!animation || !material)
        return;
    SMaterialParameter binding;
    binding.material = material;
    binding.parameterId = parameterId;
    // The key is the address of the animation's data, so copies of one record reach the same list.
    // One animation can thus drive several materials.
    m_iflBindings[animation.data].push_back(binding);
}

void CRootSceneNode::setIFLAnimationValue(const db::SAnimationRecord& animation, video::ITexture* texture) {
    const IFLBindings::const_iterator found = m_iflBindings.find(animation.data);
    if (found == m_iflBindings.end())
        return;
    // Holds the texture for the length of the loop. A null texture is passed on as a null value,
    // and an animation without bindings has already returned above.
    const boost::intrusive_ptr<video::ITexture> value(texture);
    for (const SMaterialParameter& binding : found->second)
        binding.material->setParameter(binding.parameterId, 0, value);
}

} // namespace collada
} // namespace quarn
