#pragma once

#include "Gameplay/Core/Components/IEffectComponent.h"

#include "quarn/core/vector3d.h"

#include <memory>
#include <string>
#include <vector>

class CComponentTemplate;
class CFpsParticleSystemSceneNode;
class CMemoryStream;
class IGameObjectNode;

namespace quarn {
namespace scene {
class CSceneManager;
class ISceneNode;
} // namespace scene
} // namespace quarn

// The effect of a game object: one particle system node per record of the
// named effect of the library, hung under the object's scene node (or under
// a node of its own that follows the object when the object's node is not
// an engine node this side can reach).
class CEffectComponent : public IEffectComponent {
public:
    CEffectComponent(CGameObject* owner, const CComponentTemplate* record);
    ~CEffectComponent() override;

    // The scene the components build in, and the maker the component
    // factory calls (none installed with a null scene).
    static void Install(quarn::scene::CSceneManager* scene);
    // Maps a game object's node to the engine node behind it; null when the
    // presentation gives none.
    using NodeResolver = quarn::scene::ISceneNode* (*)(IGameObjectNode* node);
    static void SetNodeResolver(NodeResolver resolver) { s_resolver = resolver; }

    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ResetComponent() override { SetVisible(true); }
    void Update(int dt) override;
    void Stop() override;
    void Pause(bool paused) override;
    const std::string& GetEffectName() const override { return m_name; }

    // Replaces the nodes by the effect stream's records, taken only when the
    // stream holds them all; false (logged) keeps the old nodes.
    bool Deserialize(CMemoryStream& in);
    bool IsAlive() const;
    void SetVisible(bool visible);
    void Restart();
    void SetPosition(const quarn::core::vector3df& position);
    void SetParent(quarn::scene::ISceneNode* parent);
    void Set_USE_ROTATION_FOR_PS(bool on);
    void SetEffectName(const std::string& name) { m_name = name; }
    bool IsLoaded() const { return m_initialised; }
    void ClearLoaded() { m_initialised = false; }

    const std::vector<CFpsParticleSystemSceneNode*>& GetNodes() const { return m_nodes; }
    quarn::scene::ISceneNode* GetRoot() const { return m_root; }

private:
    const CComponentTemplate* templateInUse() const;
    quarn::scene::ISceneNode* parentNode();
    void clearNodes();

    static quarn::scene::CSceneManager* s_scene;
    static NodeResolver s_resolver;

    std::unique_ptr<CComponentTemplate> m_private;
    std::vector<CFpsParticleSystemSceneNode*> m_nodes;
    std::string m_name;
    // The node the particle systems hang under; owned (one reference) when
    // m_ownRoot.
    quarn::scene::ISceneNode* m_root = nullptr;
    bool m_ownRoot = false;
};
