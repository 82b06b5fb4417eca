/*
 * Turns a named library effect into live particle system nodes and steers them as one group. Load
 * settles the record and the name, Init fetches the library stream, and Deserialize builds the
 * nodes under the parent chosen by parentNode. The later calls pass their request on to the nodes
 * in m_nodes. The scene and the resolver are statics read while building, so they have to be
 * installed before Init for the nodes to get a parent.
 */
#include "Quarn/Particles/CEffectComponent.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Quarn/Io/CMemoryStream.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"

#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CSceneManager.h"

using namespace quarn;

scene::CSceneManager* CEffectComponent::s_scene = nullptr;
CEffectComponent::NodeResolver CEffectComponent::s_resolver = nullptr;

namespace {

// Field positions in the template record. Init compares each with GetFieldCount before reading, so
// a shorter record means no link and a hidden effect.
enum { LINK_ID = 1, VISIBLE_AT_START = 2 };

IEffectComponent* makeEffect(CGameObject* owner, const CComponentTemplate* record) {
    return new CEffectComponent(owner, record);
}

} // namespace

CEffectComponent::CEffectComponent(CGameObject* owner, const CComponentTemplate* record)
    : IEffectComponent(owner, record) {}

// The particle nodes go first, while their parent still exists. A root borrowed from the resolver
// is left alone.
CEffectComponent::~CEffectComponent() {
    clearNodes();
    if (m_root && m_ownRoot) {
        m_root->remove();
        m_root->drop();
    }
}

void CEffectComponent::Install(scene::CSceneManager* scene) {
    s_scene = scene;
    IEffectComponent::SetMaker(scene ? &makeEffect : nullptr);
}

// A record read by Load wins over m_record. The result may be null, so callers test it.
const CComponentTemplate* CEffectComponent::templateInUse() const {
    if (m_private)
        return m_private.get();
    return dynamic_cast<const CComponentTemplate*>(m_record);
}

bool CEffectComponent::Load(CMemoryStream* stream) {
    if (stream) {
        std::unique_ptr<CComponentTemplate> record = CComponentTemplate::Generate(ECT_BUILTIN_EFFECT, *stream);
        // Reads past the end yield zeros rather than stop, so a record alone does not prove that
        // its bytes were there. On failure the earlier m_private stays.
        if (!record || stream->HasError()) {
            CGameLog::error("Effect component record runs past the end of its stream");
            return false;
        }
        m_private = std::move(record);
    }
    const CComponentTemplate* record = templateInUse();
    m_name = record && record->GetFieldCount() > 0 ? record->GetString(ComponentField::EFFECT_NAME) : std::string();
    return true;
}

void CEffectComponent::clearNodes() {
    for (CFpsParticleSystemSceneNode* node : m_nodes) {
        node->remove();
        node->drop();
    }
    m_nodes.clear();
}

// Settles the parent once and keeps it in m_root; a null result is not kept, so a later call tries
// again. m_ownRoot decides whether the destructor frees the root and whether Update moves it.
scene::ISceneNode* CEffectComponent::parentNode() {
    if (m_root)
        return m_root;
    if (m_owner && s_resolver)
        if (scene::ISceneNode* node = s_resolver(m_owner->GetSceneNode())) {
            m_root = node;
            m_ownRoot = false;
            return m_root;
        }
    if (!s_scene)
        return nullptr;
    // A node of the component's own, at the owner's place.
    scene::CEmptySceneNode* root = new scene::CEmptySceneNode(m_owner ? m_owner->GetID() : -1);
    s_scene->getRootSceneNode()->addChild(root);
    if (m_owner) {
        root->setPosition(m_owner->GetInterpolatedPosition());
        root->setScale(m_owner->GetScale());
        root->setRotation(m_owner->GetRotationQuaternion());
    }
    m_root = root;
    m_ownRoot = true;
    return m_root;
}

bool CEffectComponent::Deserialize(CMemoryStream& in) {
    // Read only to step over the stored name; the component goes by m_name.
    core::stringc ignored;
    in.ReadString(ignored);
    const int count = in.ReadInt();
    // Bounds count by the bytes present before the vector is sized with it.
    if (in.HasError() || count < 0 || count > in.GetRemaining() / SFpsParticleSystemRecord::MIN_BYTES) {
        CGameLog::error("Effect '%s' refused: %d particle systems do not fit in its data", m_name.c_str(), count);
        return false;
    }
    std::vector<SFpsParticleSystemRecord> records;
    records.resize(size_t(count));
    for (SFpsParticleSystemRecord& record : records)
        if (!record.Read(in)) {
            CGameLog::error("Effect '%s' refused: a particle system record is damaged", m_name.c_str());
            return false;
        }
    // The old nodes go only now that the records have been read; clearing earlier would leave a
    // refused effect with nothing to show.
    clearNodes();
    scene::ISceneNode* parent = parentNode();
    for (const SFpsParticleSystemRecord& record : records) {
        CFpsParticleSystemSceneNode* node = new CFpsParticleSystemSceneNode(
            true, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(1, 1, 1));
        if (parent)
            parent->addChild(node);
        // The order matters: Init makes the buffers and a default material, Apply may replace that
        // material and sets the UV rectangle, and reallocateBuffers writes the rectangle into the
        // buffers.
        node->Init();
        node->Apply(record);
        node->reallocateBuffers(true, true);
        node->setVisible(true);
        m_nodes.push_back(node);
    }
    return true;
}

void CEffectComponent::Init() {
    const CComponentTemplate* record = templateInUse();
    // A loaded component keeps its nodes and only has its visibility set again; ClearLoaded makes
    // the next Init rebuild them.
    if (!m_initialised) {
        CMemoryStream* stream = CEffectsManager::Singleton ? CEffectsManager::Singleton->GetEffectStream(m_name.c_str())
                                                            : nullptr;
        if (!stream || !Deserialize(*stream)) {
            CGameLog::error("CEffectComponent cannot load effect '%s'!!!", m_name.c_str());
            m_initialised = false;
            return;
        }
        const int link = record && record->GetFieldCount() > LINK_ID ? record->GetInt(LINK_ID) : 0;
        CGameObject* target = link > 0 && CLevel::m_instance ? CLevel::m_instance->FindObject(link) : nullptr;
        scene::ISceneNode* targetNode = target && s_resolver ? s_resolver(target->GetSceneNode()) : nullptr;
        // Only a borrowed root is moved under the target, since Update keeps an own root at the
        // owner's position.
        if (targetNode && m_root && !m_ownRoot)
            targetNode->addChild(m_root);
        else if (!target && link > 0)
            CGameLog::warning("Object id %d, EffectComponent cannot link to node", m_owner ? m_owner->GetID() : -1);
    }
    const bool visible = record && record->GetFieldCount() > VISIBLE_AT_START && record->GetBool(VISIBLE_AT_START);
    if (visible) {
        SetVisible(true);
        Restart();
    } else {
        SetVisible(false);
    }
    m_initialised = true;
}

void CEffectComponent::Update(int) {
    // Only the position follows the owner; scale and rotation stay as copied when the root was
    // made.
    if (m_root && m_ownRoot && m_owner)
        m_root->setPosition(m_owner->GetInterpolatedPosition());
    // An effect without nodes is not alive either, so a pooled owner whose effect failed to load
    // makes the request too.
    if (IsAlive() || !m_owner)
        return;
    if (CPoolComponent* pool = dynamic_cast<CPoolComponent*>(m_owner->GetComponent(ECT_POOL)))
        if (pool->IsValid())
            pool->ReqInvalidate();
}

bool CEffectComponent::IsAlive() const {
    for (const CFpsParticleSystemSceneNode* node : m_nodes)
        if (!node->IsEnded())
            return true;
    return false;
}

void CEffectComponent::SetVisible(bool visible) {
    for (CFpsParticleSystemSceneNode* node : m_nodes)
        node->setVisible(visible);
}

void CEffectComponent::Restart() {
    // False keeps the particles in flight; emitter and timers start again.
    for (CFpsParticleSystemSceneNode* node : m_nodes)
        node->Restart(false);
}

void CEffectComponent::Pause(bool paused) {
    for (CFpsParticleSystemSceneNode* node : m_nodes)
        node->Pause(paused);
}

void CEffectComponent::SetPosition(const core::vector3df& position) {
    for (CFpsParticleSystemSceneNode* node : m_nodes)
        node->setPosition(position);
}

// m_root is not changed, so nodes built by a later Deserialize hang under the old root again.
void CEffectComponent::SetParent(scene::ISceneNode* parent) {
    if (parent)
        for (CFpsParticleSystemSceneNode* node : m_nodes)
            parent->addChild(node);
}

void CEffectComponent::Set_USE_ROTATION_FOR_PS(bool on) {
    for (CFpsParticleSystemSceneNode* node : m_nodes)
        node->setUseRotation(on);
}

// Without an emitter no new particles appear, but those in flight live out their time, so IsAlive
// can stay true for a while.
void CEffectComponent::Stop() {
    for (CFpsParticleSystemSceneNode* node : m_nodes)
        if (!node->IsEnded()) {
            node->setParticlesAreGlobal(false);
            node->setEmitter(nullptr);
        }
}
