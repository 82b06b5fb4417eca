/*
 * Builds engine scene nodes, animation players, effects and a static batch for the game objects,
 * and wraps the nodes in the interfaces those objects hold. Install registers one instance with
 * CGameObject; calls that are handed an IGameObjectNode turn it back into its engine node through
 * SceneNodeOf. Creating a node does not hang it in the group: AttachToScene does, and
 * CompileStaticBatch takes only nodes that hang there. Driver and texture factory are looked up at
 * each call, so their setters affect later work and not nodes already built. Compiled animation
 * sets, logged files and failed texture names are remembered between calls.
 */
#include "Gamestates/Level/CGameObjectSceneHost.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Application/Settings/CDebugSettings.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gamestates/Level/CLevelModels.h"
#include "Gamestates/Level/CSceneAnimationPlayer.h"
#include "Gamestates/Level/CSceneObjectMaterials.h"
#include "Gamestates/Level/CSceneObjectNode.h"
#include "Quarn/CCustomColladaFactory.h"
#include "Quarn/CCustomResFactory.h"
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/SceneNodes/CBoxSceneNode.h"
#include "Quarn/SceneNodes/CCylinderSceneNode.h"
#include "Quarn/SceneNodes/CLaserSceneNode.h"
#include "Quarn/SceneNodes/CPlaneSceneNode.h"

#include "quarn/collada/CAnimationSet.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/IMesh.h"
#include "quarn/scene/IMeshSceneNode.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cctype>
#include <cstring>
#include <strings.h>

using quarn::scene::ISceneNode;

namespace {

// Only these Collada mesh types have their textures swapped; recolour passes over a node of
// another type but still visits its children.
bool isModelMesh(const ISceneNode& node) {
    const quarn::u32 type = quarn::u32(node.getType());
    return type == quarn::u32(quarn::collada::ECSNT_MESH) || type == quarn::u32(quarn::collada::ECSNT_SKINNED_MESH) ||
           type == quarn::u32(quarn::collada::ECSNT_MODULAR_SKINNED_MESH);
}

// The texture's name before any team colour: recoloured textures carry the
// colour's digit after the file's extension.
std::string sourceTextureName(const std::string& name) {
    const size_t dot = name.rfind('.');
    // Without a dot, or with nothing after the last one, there is no extension to examine: "hull."
    // has its dot at 4 and size 5, which is less than 6.
    if (dot == std::string::npos || name.size() < dot + 2)
        return name;
    const std::string extension = name.substr(dot + 1);
    // "body.tga3" has the four-character extension "tga3" ending in a digit, so it becomes
    // "body.tga"; "body.tga" has only three characters there and stays as it is. The cast keeps
    // isdigit defined for characters that are negative as plain char.
    if (extension.size() == 4 && std::isdigit((unsigned char)extension[3]))
        return name.substr(0, name.size() - 1);
    return name;
}

// Walks the subtree depth first, a node's own materials before its children, and swaps textures in
// place. Starting from the source name lets a node be recoloured again for another player:
// "body.tga1" is looked up as "body.tga", not as a name that already carries a colour.
void recolour(ISceneNode* node, int playerId, CCustomResFactory& factory, quarn::video::CTextureManager* textures) {
    const quarn::scene::IMeshSceneNode* meshNode =
        isModelMesh(*node) ? dynamic_cast<const quarn::scene::IMeshSceneNode*>(node) : nullptr;
    const boost::intrusive_ptr<quarn::scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
    // The mesh pointer is part of the loop condition, so a node without a mesh falls straight
    // through to its children. The renderer is tested the same way in the inner loop.
    for (quarn::u32 i = 0; mesh && i < mesh->getMeshBufferCount(); ++i) {
        const boost::intrusive_ptr<quarn::video::CMaterial> material = mesh->getMaterial(i);
        const quarn::video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
        for (quarn::u16 id = 0; renderer && id < renderer->getParameterCount(); ++id) {
            const quarn::video::SShaderParameterDef* def = material->getParameterDef(id);
            if (!def || def->valueType != quarn::video::ESPVT_SAMPLER2D)
                continue;
            boost::intrusive_ptr<quarn::video::ITexture> texture;
            // Only element 0 of a sampler parameter is read and replaced. An unset sampler is
            // skipped, because the lookup below needs the texture's name.
            if (!material->getParameter(id, 0, texture) || !texture)
                continue;
            const std::string source = sourceTextureName(texture->getName().c_str());
            // When the factory has no version for this player it returns null, and the material
            // keeps the texture it has.
            if (const boost::intrusive_ptr<quarn::video::ITexture> coloured =
                    factory.getMaskedTexture(textures, source.c_str(), playerId))
                material->setParameter(id, 0, coloured);
        }
    }
    for (ISceneNode* child : node->getChildren())
        recolour(child, playerId, factory, textures);
}

} // namespace

namespace {
namespace sceneHost {

// The objects' group: registered by the frame's walk, it queues the
// procedural bodies hanging under it, which never register themselves,
// then lets the walk go on into its children.
class CObjectGroupNode : public quarn::scene::CEmptySceneNode {
public:
    CObjectGroupNode() : CEmptySceneNode(-1) {}
    bool onRegisterSceneNode() override {
        // The bodies are queued before the base class carries on with the registration. Without a
        // scene manager there are no lists to fill, and only the base call is made.
        if (quarn::scene::CSceneManager* scene = getSceneManager())
            CLevelModels::QueueGeometry(*scene, *this);
        return CEmptySceneNode::onRegisterSceneNode();
    }
};

} // namespace sceneHost
} // namespace

// The host keeps the reference that comes with new until its destructor drops it, so the group
// survives being taken out of one scene and put into another.
CGameObjectSceneHost::CGameObjectSceneHost() : m_group(new sceneHost::CObjectGroupNode()) {}

CGameObjectSceneHost::~CGameObjectSceneHost() {
    // Only clears the registration when it still points here; a host set in the meantime stays
    // installed.
    if (CGameObject::GetHost() == this)
        CGameObject::SetHost(nullptr);
    // The batch hangs under the group, so it is released while the group still exists; the group
    // then leaves its parent before the host gives up its own reference.
    m_staticBatch.Release();
    if (m_group->getParent())
        m_group->remove();
    m_group->drop();
}

// The static is built on the first call and destroyed at program exit, where its destructor
// unregisters it. A later call also puts it back if another host was set in between.
CGameObjectSceneHost& CGameObjectSceneHost::Install() {
    static CGameObjectSceneHost s_host;
    if (CGameObject::GetHost() != &s_host)
        CGameObject::SetHost(&s_host);
    // The objects' effects hang under the engine nodes behind their nodes.
    CEffectComponent::SetNodeResolver(&CGameObjectSceneHost::SceneNodeOf);
    return s_host;
}

CGameObjectSceneHost* CGameObjectSceneHost::Installed() {
    return dynamic_cast<CGameObjectSceneHost*>(CGameObject::GetHost());
}

ISceneNode* CGameObjectSceneHost::SceneNodeOf(IGameObjectNode* node) { return CSceneObjectNodeFamily::SceneNodeOf(node); }

// Tries the driver that was set, then the scene manager's, then the application's. The result is
// not stored, so it can differ between calls, and it can be null: callers must check it or pass it
// to something that accepts null.
quarn::video::IVideoDriver* CGameObjectSceneHost::driver() const {
    if (m_driver)
        return m_driver;
    // The scene's driver: the models are drawn where the level's scene is.
    if (g_sceneManager && g_sceneManager->getVideoDriver())
        return g_sceneManager->getVideoDriver();
    const Application* app = Application::GetInstance();
    return app ? app->GetVideoDriver() : nullptr;
}

CCustomResFactory* CGameObjectSceneHost::factory() const { return m_factory ? m_factory : g_customResFactory; }

void CGameObjectSceneHost::refuse(const std::string& file, const char* what) {
    // insert reports true only for a new name, so the first failure of a file is logged and later
    // ones are silent, even if the reason differs. ClearCaches leaves this set alone.
    if (m_refused.insert(file).second)
        CGameLog::error("The model '%s' %s: its objects are drawn without it", file.c_str(), what);
}

bool CGameObjectSceneHost::IsMenuLevel() const { return CLevel::m_instance && CLevel::m_instance->IsMenuLevel(); }

uint32_t CGameObjectSceneHost::GetFrameTime() const {
    const Application* app = Application::GetInstance();
    // A time of zero or below gives 0; cast directly, a negative one would wrap to a huge unsigned
    // value.
    return app && app->GetLastTime() > 0 ? uint32_t(app->GetLastTime()) : 0u;
}

// Returns null for an empty name, a missing driver, an unreadable file or a file without a scene;
// only the last two are logged, through refuse. The new node is not in the scene until
// AttachToScene.
IGameObjectNode* CGameObjectSceneHost::CreateMeshNode(const std::string& file) {
    quarn::video::IVideoDriver* video = driver();
    if (file.empty() || !video)
        return nullptr;
    const quarn::collada::CColladaDatabase database(file.c_str(), &g_customColladaFactory);
    if (!database.isValid()) {
        refuse(file, "cannot be read");
        return nullptr;
    }
    // Its animations are the animation component's to play.
    quarn::collada::CRootSceneNode* root = database.constructScene(video, false);
    if (!root) {
        refuse(file, "gives no scene");
        return nullptr;
    }
    CSceneObjectNode* node = CSceneObjectNodeFamily::Create(root);
    // Gives up the reference constructScene returned. The wrapper must hold its own by now, as
    // nothing else here keeps the root alive; the box, plane, cylinder and laser nodes are handed
    // over in the same way.
    root->drop();
    return node;
}

IBoxNode* CGameObjectSceneHost::CreateBoxNode() {
    CBoxSceneNode* box = new CBoxSceneNode(-1);
    box->SetDriver(driver());
    IBoxNode* node = CSceneObjectNodeFamily::CreateBox(box);
    box->drop();
    return node;
}

IPlaneNode* CGameObjectSceneHost::CreatePlaneNode() {
    CPlaneSceneNode* plane = new CPlaneSceneNode(-1);
    plane->SetDriver(driver());
    IPlaneNode* node = CSceneObjectNodeFamily::CreatePlane(plane);
    plane->drop();
    return node;
}

ICylinderNode* CGameObjectSceneHost::CreateCylinderNode() {
    CCylinderSceneNode* cylinder = new CCylinderSceneNode(-1);
    cylinder->SetDriver(driver());
    ICylinderNode* node = CSceneObjectNodeFamily::CreateCylinder(cylinder);
    cylinder->drop();
    return node;
}

// The file is opened on each call, but its animation set is compiled only when m_sets holds none
// for that name, so players of one file share a set. Returns null when the name is empty, the node
// has no scene node, the file does not read or the player cannot be made.
IAnimationPlayer* CGameObjectSceneHost::CreateAnimationPlayer(const std::string& file, IGameObjectNode* node,
                                                              IAnimationEventSink* sink) {
    ISceneNode* scene = SceneNodeOf(node);
    if (file.empty() || !scene)
        return nullptr;
    // A file that does not read gives no player; the component says so.
    const quarn::collada::CColladaDatabase database(file.c_str(), &g_customColladaFactory);
    if (!database.isValid())
        return nullptr;
    // operator[] adds an empty entry for a new file, and the reference lets the compiled set be
    // stored straight into it. If no player comes of it, the entry must be erased again below.
    boost::intrusive_ptr<quarn::collada::CAnimationSet>& set = m_sets[file];
    if (!set)
        set = CSceneAnimationPlayer::CompileSet(database);
    CSceneAnimationPlayer* player = CSceneAnimationPlayer::Create(database, set, scene, sink);
    // A set no player uses any more goes, so that nothing of a level's files
    // outlives its objects.
    if (player)
        player->SetOnRelease([this, file] { releaseSet(file); });
    else if (!set || set->getReferenceCount() == 1)
        m_sets.erase(file);
    return player;
}

IGameObjectNode* CGameObjectSceneHost::CreateLaserNode() {
    // Without a driver the beam has no material and draws nothing, as its
    // node says; the object still gets a node to stretch.
    CLaserSceneNode* laser = new CLaserSceneNode(nullptr, driver());
    CSceneObjectNode* node = CSceneObjectNodeFamily::Create(laser);
    laser->drop();
    return node;
}

CLaserSceneNode* CGameObjectSceneHost::LaserOf(IGameObjectNode* node) {
    // SceneNodeOf may give null or another kind of node; the cast turns both into null.
    return dynamic_cast<CLaserSceneNode*>(SceneNodeOf(node));
}

boost::intrusive_ptr<quarn::video::ITexture> CGameObjectSceneHost::GetTexture(const char* name) {
    quarn::video::IVideoDriver* video = driver();
    quarn::video::CTextureManager* textures = video ? video->getTextureManager() : nullptr;
    // The null test has to come before the count, which builds a std::string from the name.
    if (!textures || !name || m_missingTextures.count(name))
        return boost::intrusive_ptr<quarn::video::ITexture>();
    boost::intrusive_ptr<quarn::video::ITexture> texture = textures->getTexture(name);
    // Remembering the miss spares the texture manager a repeated lookup. The name is tried again
    // only after ClearCaches.
    if (!texture)
        m_missingTextures.insert(name);
    return texture;
}

// Takes a holder from the pool, loads the effect into it while hidden, then links, places and
// restarts it. Each early exit after the holder is taken gives it back to the pool, so false means
// that no holder stays in use.
bool CGameObjectSceneHost::StartEffect(CLevel& level, CGameObject* object, const std::string& effect,
                                       const std::string& nodeName, const quarn::core::vector3df& position) {
    if (level.IsSkippingCinematic() || effect.empty())
        return false;
    if (object && object->HasLinkedEffect(effect.c_str()))
        return false;
    CGameObject* holder = level.GetElement(EFFECT_HOLDER_POOL);
    if (!holder)
        return false;
    // Hidden first, so that nothing shows while the component is given a new effect.
    holder->SetVisible(false);
    CEffectComponent* component = dynamic_cast<CEffectComponent*>(holder->GetComponent(ECT_BUILTIN_EFFECT));
    if (component) {
        component->SetEffectName(effect);
        // A pooled holder may have carried another effect before, so the loaded state is cleared
        // ahead of Init; the IsLoaded test below is then about this effect.
        component->ClearLoaded();
        component->Init();
    }
    if (!component || !component->IsLoaded()) {
        // The component has said why; the holder goes back unused.
        level.StopAndFreePoolObject(holder);
        return false;
    }
    // The flag is set on each start, to true or false, so a reused holder does not keep the value
    // from its last effect. The comparison ignores case.
    component->Set_USE_ROTATION_FOR_PS(strcasecmp(effect.c_str(), "Screamer_attack") == 0);
    // Shown: the holder, and its systems whatever its record's start
    // visibility made of them.
    holder->SetVisible(true);
    component->SetVisible(true);
    ISceneNode* objectNode = object ? SceneNodeOf(object->GetSceneNode()) : nullptr;
    if (objectNode) {
        // Linked in both directions, so each object knows of the other. HasLinkedEffect above
        // looks at the object for an effect it already has.
        object->AddLink(holder);
        holder->AddLink(object);
        // An empty name, or one not found in the subtree, falls back to the object's own node.
        ISceneNode* at = nodeName.empty() ? nullptr : objectNode->getSceneNodeFromName(nodeName.c_str());
        ISceneNode* parent = at ? at : objectNode;
        // The holder's node is moved under the parent when it has one; otherwise the component is
        // given the parent directly. No position is set on this path.
        if (ISceneNode* holderNode = SceneNodeOf(holder->GetSceneNode()))
            parent->addChild(holderNode);
        else
            component->SetParent(parent);
    } else {
        // The position argument counts only when there is no object; an object without a scene
        // node supplies its own position.
        component->SetPosition(object ? object->GetPosition() : position);
    }
    // Comes last, so the effect starts from its beginning with its parent or position already set.
    component->Restart();
    return true;
}

void CGameObjectSceneHost::StartEffect(CGameObject* object, const std::string& effect, const std::string& nodeName) {
    // Only a level with its pools shows effects; the animation component
    // does not look at the outcome.
    if (CLevel::m_instance)
        StartEffect(*CLevel::m_instance, object, effect, nodeName, quarn::core::vector3df(0, 0, 0));
}

IGameObjectMaterials* CGameObjectSceneHost::CollectMaterials(IGameObjectNode* node, IGameObjectNode* shadow) {
    return CSceneObjectMaterials::Collect(SceneNodeOf(node), SceneNodeOf(shadow), driver());
}

void CGameObjectSceneHost::SetTexturePlayer(int playerId) {
    if (CCustomResFactory* textures = factory())
        textures->SetPlayerId(playerId < 0 ? CCustomResFactory::NO_PLAYER : playerId);
}

void CGameObjectSceneHost::RecolourNode(IGameObjectNode* node, int playerId) {
    ISceneNode* scene = SceneNodeOf(node);
    CCustomResFactory* textures = factory();
    quarn::video::IVideoDriver* video = driver();
    if (!scene || !textures || !video || playerId < 1)
        return;
    recolour(scene, playerId, *textures, video->getTextureManager());
}

void CGameObjectSceneHost::AttachToScene(IGameObjectNode* node) {
    ISceneNode* scene = SceneNodeOf(node);
    // A node already under the group is left alone, so repeated calls do not add it twice.
    if (scene && scene->getParent() != m_group)
        m_group->addChild(scene);
}

void CGameObjectSceneHost::DetachFromScene(IGameObjectNode* node) {
    ISceneNode* scene = SceneNodeOf(node);
    // Removes the node from whatever parent it has, not only from the group, so it also works for
    // one hung under another node.
    if (scene && scene->getParent())
        scene->remove();
}

bool CGameObjectSceneHost::IsStaticBatchingEnabled() const {
    // A negative value defers to the debug settings, 0 forces batching off and a positive value
    // forces it on.
    if (m_batchingForced >= 0)
        return m_batchingForced != 0;
    const CDebugSettings* debug = CDebugSettings::instance();
    return debug && debug->STATIC_BATCHING;
}

// The result runs parallel to nodes. Entries that cannot be batched are passed as null instead of
// being left out, so index 2 of the sources still stands for nodes[2]. Without a scene manager
// each entry is false.
std::vector<bool> CGameObjectSceneHost::CompileStaticBatch(const std::vector<IGameObjectNode*>& nodes) {
    quarn::scene::CSceneManager* scene = m_scene ? m_scene : g_sceneManager;
    if (!scene)
        return std::vector<bool>(nodes.size(), false);
    std::vector<ISceneNode*> sources;
    sources.reserve(nodes.size());
    for (IGameObjectNode* node : nodes) {
        ISceneNode* source = SceneNodeOf(node);
        // Only what hangs in the group is the level's to batch.
        sources.push_back(source && source->getParent() == m_group ? source : nullptr);
    }
    return m_staticBatch.Compile(*scene, *m_group, sources);
}

void CGameObjectSceneHost::releaseSet(const std::string& file) {
    const auto found = m_sets.find(file);
    // Called as a player is released. The entry may already be gone after ClearCaches, or may hold
    // a newer set compiled for the same file; that one stays while its count is above 1.
    if (found != m_sets.end() && (!found->second || found->second->getReferenceCount() == 1))
        m_sets.erase(found);
}

// Also lets missing textures be asked for again. Releases from players that are still alive remain
// valid afterwards, as releaseSet accepts a name it does not find.
void CGameObjectSceneHost::ClearCaches() {
    m_sets.clear();
    m_missingTextures.clear();
}
