// The level's cache of entity scene objects. Building one loads meshes,
// animations and team-coloured textures, so the objects of entities that
// died or were removed wait in m_objectCache under their unit template's
// index and are handed out again, first freed first out. The cache and the
// object list may both hold an object that was freed without leaving the
// list (FreeGfx with removeFromObjects clear, so that a caller walking the
// list keeps a valid iterator); attaching never lists it twice, and the
// level deletes each object once.
//
// Everything drawn goes through the game objects' host (team colours, the
// scene's root, animation components); headless there is none, and the
// objects are still built, cached and bound, only without nodes.

#include "Gameplay/Core/Level/CLevel.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CComponentFactory.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"

#include <algorithm>

namespace {

// The shadow draws in its own layer, after the ground it falls on.
const int SHADOW_RENDER_LAYER = 100;
// A building keeps its finest level of detail this far out.
const int BUILDING_LOD_DISTANCE = 5500;
const int NO_PLAYER = -1;

const char* GlobalString(const CGameDatabase& database, uint32_t id) {
    if (id == 0)
        return "";
    const char* text = database.GetGlobalString(id);
    return text ? text : "";
}

// Erases the first cache entry of the object under its template index.
void TakeFromCache(std::multimap<int, CGameObject*>& cache, CGameObject* object) {
    auto range = cache.equal_range(object->GetTemplateIndex());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == object) {
            cache.erase(it);
            return;
        }
    }
}

void PlayIdle(IAnimationComponent& animation) {
    animation.PlayClip(animation.FindClip(g_animBasics[ANIM_IDLE]));
    if (SAnimationController* controller = animation.GetController())
        controller->loop = true;
}

void ShowInScene(CGameObject* object, int playerId) {
    IGameObjectHost* host = CGameObject::GetHost();
    IGameObjectNode* node = object->GetSceneNode();
    if (!host || !node)
        return;
    host->AttachToScene(node);
    if (playerId > 0)
        host->RecolourNode(node, playerId);
}

} // namespace

CGameObject* CLevel::SpawnGfxObject(CTemplateNONE& objectTemplate, bool forceNew) {
    using namespace ComponentField;
    const Game* game = Game::s_game;
    const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
    const UnitProps* props = database ? database->FindTeplateByUniqId(objectTemplate.uniqueId) : nullptr;
    if (!props) {
        CGameLog::error("Scene object asked for unique id %d, which names no unit template", objectTemplate.uniqueId);
        return nullptr;
    }

    if (!forceNew) {
        auto free = m_objectCache.find(props->typeId);
        if (free != m_objectCache.end()) {
            free->second->ResetObject(&objectTemplate.base);
            return free->second;
        }
    }

    const std::string model = GlobalString(*database, props->modelName);
    if (model.empty())
        return nullptr;

    CGameObject* object = new CGameObject(-1);
    object->SetTemplateIndex(props->typeId);
    AddInterpolatedObject(object);

    objectTemplate.animated.SetString(ANIMATED_FILE, GlobalString(*database, uint32_t(props->animKey)));
    objectTemplate.animated.SetFloat(ANIMATED_SPEED, 1.0f);
    objectTemplate.animated.SetBool(ANIMATED_LOOP, true);
    objectTemplate.animated.SetBool(ANIMATED_FLAG_1, false);
    objectTemplate.animated.SetBool(ANIMATED_FLAG_2, false);
    objectTemplate.mesh.SetString(MESH_FILE, model);

    IGameObjectHost* host = CGameObject::GetHost();
    // Textures loaded while building come out in the player's colours.
    if (host)
        host->SetTexturePlayer(objectTemplate.GetPlayerId());
    // The component takes what it needs of the caller's record while it loads.
    IComponent* animation = CComponentFactory::CreateComponent(ECT_ANIMATED, object, &objectTemplate.animated);
    object->InitComponentBase(&objectTemplate.base, false);
    // The template is the caller's: keep nothing of it.
    object->ClearBaseTemplate();
    object->InitComponentMesh(&objectTemplate.mesh);
    if (animation) {
        animation->Load(nullptr);
        object->AddComponent(animation);
    }

    if (IGameObjectNode* shadow = object->SaveNamedNode(CGameObject::NAMED_NODE_NAMES[CGameObject::ESNN_SHADOW],
                                                        CGameObject::ESNN_SHADOW))
        shadow->SetRenderLayer(SHADOW_RENDER_LAYER);
    if (CGameDatabase::Unit.flag && props->typeId == CGameDatabase::Unit[UNIT_AEGIS])
        object->SaveNamedNode(CGameObject::NAMED_NODE_NAMES[CGameObject::ESNN_SHIELD], CGameObject::ESNN_SHIELD);

    object->CollectNodesWithLOD(nullptr);
    if (CCommandTables::IsInCategory(*props, CATEGORY_BUILDING)) {
        object->SetLODStart(0);
        object->SetLODDistance(0, BUILDING_LOD_DISTANCE);
    }
    object->UpdateLOD(nullptr);

    if (host)
        host->SetTexturePlayer(NO_PLAYER);
    // The descriptors come from the data when the templates load, never
    // from this component; an object of a pair that has one starts idle.
    if (object->GetAnimation() && game->m_entityManager &&
        game->m_entityManager->GetAnimDescriptors().Find(props->animKey, int(props->modelName)))
        PlayIdle(*object->GetAnimation());
    // Its template puts it in the cache, free.
    AddObject(object, true);
    return object;
}

void CLevel::AttachGfxToEntity(CGameObject* object, const ManagedPtr<Entity>& entity) {
    const Entity* e = entity.get();
    if (!object || !e)
        return;
    TakeFromCache(m_objectCache, object);
    if (std::find(m_objects.begin(), m_objects.end(), object) == m_objects.end())
        m_objects.push_back(object);
    // Hidden until the entity tick decides what the local player sees.
    object->SetOnScreen(0);
    m_boundObjects[e->m_id] = object;
    object->SetID(e->m_id);
    object->SetVisible(true);
    ShowInScene(object, e->m_playerId);
}

void CLevel::UseGfxIndependent(CGameObject* object, int playerId) {
    if (!object)
        return;
    TakeFromCache(m_objectCache, object);
    if (std::find(m_objects.begin(), m_objects.end(), object) == m_objects.end())
        m_objects.push_back(object);
    object->SetID(0);
    object->SetVisible(true);
    object->SetOnScreen(CGameObject::ON_SCREEN_UNDECIDED);
    ShowInScene(object, playerId);
}

void CLevel::FreeGfx(CGameObject* object, bool force, bool removeFromObjects) {
    if (!object || (object->GetID() == 0 && !force))
        return;
    m_boundObjects.erase(object->GetID());
    object->SetID(0);
    // A remembered image stays in the scene until the fog uncovers it.
    if (object->IsFrozen()) {
        object->SetFreeWhenUnfrozen(true);
        return;
    }
    object->ReleaseAllLinkedObjects();
    if (IGameObjectHost* host = CGameObject::GetHost()) {
        if (IGameObjectNode* node = object->GetSceneNode())
            host->DetachFromScene(node);
    }
    object->ResetObject();
    object->SetVisible(false);
    if (!object->HasTemplate())
        return;
    m_objectCache.insert(std::make_pair(object->GetTemplateIndex(), object));
    if (removeFromObjects)
        m_objects.remove(object);
}
