#pragma once

#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gamestates/Level/CLevelStaticBatch.h"

#include "quarn/collada/CAnimationSet.h"
#include "quarn/core/vector3d.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarn {
namespace scene {
class CSceneManager;
class ISceneNode;
} // namespace scene
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video
} // namespace quarn

class CCustomResFactory;
class CLaserSceneNode;
class CLevel;

// The program's side of the game objects: their models are the scenes of
// their Collada databases (loaded through the resource file manager, built
// by the game's Collada factory, skinned where the file skins them), their
// animations animator sets over each file's compiled animation set, played
// at the instant the animation component's clock gives, their procedural
// bodies the game's box, cylinder and plane nodes, their team colours the
// game's texture factory's recoloured textures. Nodes put in the scene hang
// under the host's group, which the level's frame shows while it draws.
// The host only builds and shows: it never changes the match. Installed for
// the program's lifetime (Install); the players it makes must go before it.
// Main thread.
class CGameObjectSceneHost : public IGameObjectHost {
public:
    CGameObjectSceneHost();
    CGameObjectSceneHost(const CGameObjectSceneHost&) = delete;
    CGameObjectSceneHost& operator=(const CGameObjectSceneHost&) = delete;
    ~CGameObjectSceneHost() override;

    // The program's host, made and installed for the game objects on first
    // use (later calls return it again).
    static CGameObjectSceneHost& Install();
    // The host the game objects use, when it is one of these.
    static CGameObjectSceneHost* Installed();

    // The driver models are built for; null: the game scene manager's, else
    // the application's.
    void SetDriver(quarn::video::IVideoDriver* driver) { m_driver = driver; }
    // The recolouring factory; null: the program's.
    void SetTextureFactory(CCustomResFactory* factory) { m_factory = factory; }
    // The group the objects in the scene hang under.
    quarn::scene::ISceneNode* GetGroup() const { return m_group; }
    // The scene node behind a game object's node, or null.
    static quarn::scene::ISceneNode* SceneNodeOf(IGameObjectNode* node);

    bool IsMenuLevel() const override;
    uint32_t GetFrameTime() const override;
    bool IsOpenGL11() const override { return false; }
    IGameObjectNode* CreateMeshNode(const std::string& file) override;
    // A laser beam node (CLaserSceneNode) for the scene's driver.
    IGameObjectNode* CreateLaserNode() override;
    // The laser node behind a game object's node, or null.
    static CLaserSceneNode* LaserOf(IGameObjectNode* node);
    // A texture of the driver's texture manager by name; null without a
    // driver or when it does not load (then asked for no more: the
    // manager has said why once).
    boost::intrusive_ptr<quarn::video::ITexture> GetTexture(const char* name);
    IBoxNode* CreateBoxNode() override;
    IPlaneNode* CreatePlaneNode() override;
    ICylinderNode* CreateCylinderNode() override;
    IAnimationPlayer* CreateAnimationPlayer(const std::string& file, IGameObjectNode* node,
                                            IAnimationEventSink* sink) override;
    // The effect on the object through the current level's pools (nothing
    // without a level).
    void StartEffect(CGameObject* object, const std::string& effect, const std::string& nodeName) override;
    // A named effect of the effect library on an effect holder of the
    // level's holder pool: linked to the object and hung under its node of
    // the name (its own node when it has none of that name), or, for no
    // object or one without a node, placed at the object's or the given
    // position. False (the holder given back) while a cinematic is skipped,
    // when the object shows the effect already, the pool is empty, the holder
    // has no effect component or the effect does not load.
    static bool StartEffect(CLevel& level, CGameObject* object, const std::string& effect, const std::string& nodeName,
                            const quarn::core::vector3df& position);
    // The pool whose holders carry named effects.
    enum { EFFECT_HOLDER_POOL = 0 };
    IGameObjectMaterials* CollectMaterials(IGameObjectNode* node, IGameObjectNode* shadow) override;
    void SetTexturePlayer(int playerId) override;
    void RecolourNode(IGameObjectNode* node, int playerId) override;
    void AttachToScene(IGameObjectNode* node) override;
    void DetachFromScene(IGameObjectNode* node) override;

    // The level's static batch, compiled in the scene (the game scene
    // manager unless set) and hung under the group. The switch is the
    // debug settings' "STATIC_BATCHING" (off without them) unless forced.
    bool IsStaticBatchingEnabled() const override;
    void ForceStaticBatching(int on) { m_batchingForced = on; }
    void SetSceneManager(quarn::scene::CSceneManager* scene) { m_scene = scene; }
    std::vector<bool> CompileStaticBatch(const std::vector<IGameObjectNode*>& nodes) override;
    void ReleaseStaticBatch() override { m_staticBatch.Release(); }
    const CLevelStaticBatch& GetStaticBatch() const { return m_staticBatch; }

    // Lets go of the compiled animation sets (players keep theirs); each set
    // also goes with the last player that uses it.
    void ClearCaches();

private:
    quarn::video::IVideoDriver* driver() const;
    CCustomResFactory* factory() const;
    // Forgets the file's set once no player uses it.
    void releaseSet(const std::string& file);
    // Logs a file once.
    void refuse(const std::string& file, const char* what);

    quarn::scene::ISceneNode* m_group;
    quarn::video::IVideoDriver* m_driver = nullptr;
    quarn::scene::CSceneManager* m_scene = nullptr;
    // -1 follows the debug settings.
    int m_batchingForced = -1;
    CLevelStaticBatch m_staticBatch;
    CCustomResFactory* m_factory = nullptr;
    std::map<std::string, boost::intrusive_ptr<quarn::collada::CAnimationSet>> m_sets;
    std::set<std::string> m_refused;
    std::set<std::string> m_missingTextures;
};
