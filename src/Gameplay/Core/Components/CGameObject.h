#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/quaternion.h"
#include "quarn/core/vector3d.h"

#include <cstdint>
#include <memory>
#include <vector>

class CComponentTemplate;
class IAnimationComponent;
class IComponent;
class IEffectComponent;
class IGameObjectHost;
class IGameObjectMaterials;
class IGameObjectNode;

// The scene-side body of a unit, building, prop, marker or effect: its
// logical transform, the copy of the previous tick's transform that the
// frame interpolates from, the run-time components that animate and drive
// it, its levels of detail, the freeze flags of a building remembered under
// the fog of war and the effect objects linked to it.
//
// The node and everything drawn go through game-side interfaces
// (IGameObjectNode, IGameObjectHost, the animation and effect components);
// headless there is no node and no host, and every operation that forwards
// to them does nothing.
class CGameObject {
public:
    typedef quarn::core::vector3df vector3df;
    typedef quarn::core::quaternion quaternion;

    struct AABB {
        vector3df minimum;
        vector3df maximum;
    };

    // Slots of the cached named child nodes.
    enum E_SPECIAL_NAMED_NODES {
        ESNN_SHADOW = 0,
        ESNN_SHIELD = 1,
        ESNN_SEL_BOX = 2,
        ESNN_BODY_CTRL = 3,
        ESNN_TURRET_CTRL = 4,
        E_SPECIAL_NAMED_NODES_COUNT
    };
    // The node names the callers look the slots up by, indexed by slot.
    static const char* const NAMED_NODE_NAMES[E_SPECIAL_NAMED_NODES_COUNT];

    enum { LOD_LEVELS = 3 };
    enum { ON_SCREEN_UNDECIDED = -1 };
    // The template index of an object that draws no unit template.
    enum { NO_TEMPLATE = -1 };

    // The argument is not used (the object library passes one).
    explicit CGameObject(int unused = 0);
    virtual ~CGameObject();
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    // The level, application and presentation services every object uses;
    // null (the default) for a headless match. Not owned.
    static void SetHost(IGameObjectHost* host);
    static IGameObjectHost* GetHost();

    // --- Set-up

    // Takes id, position, Euler rotation, scale and visible flag from a base
    // record (type 0), keeps it (deleting it with the object when own), and
    // saves the state so that the object does not glide in.
    void InitComponentBase(const CComponentTemplate* base, bool own);
    // Builds the node as the scene of the mesh record's file (type 1).
    void InitComponentMesh(const CComponentTemplate* mesh);
    // A "Laser" custom node (type 15) makes a laser beam; any other kind keeps
    // the node there is.
    void InitComponentCustomNode(const CComponentTemplate* customNode);
    // Takes a reference on the node (which must not be null) and its box.
    void SetSceneNode(IGameObjectNode* node);
    IGameObjectNode* GetSceneNode() const { return m_node; }

    // Takes ownership; an animation component becomes the animation.
    void AddComponent(IComponent* component);
    // Gives ownership back (the component is not deleted).
    void RemoveComponent(IComponent* component);
    // The first component of the E_COMPONENT_TYPE, null when none.
    IComponent* GetComponent(int type) const;
    IAnimationComponent* GetAnimation() const { return m_animation; }

    // Keeps a component record the object's components work from (a level
    // object's own copy, read with its level record) until the object goes.
    void KeepRecord(std::unique_ptr<CComponentTemplate> record);

    const CComponentTemplate* GetBaseTemplate() const { return m_baseTemplate; }
    // Forgets the base record (deleting it when owned).
    void ClearBaseTemplate();

    virtual void Init();
    virtual void ReInit();
    virtual void ResetObject();
    // ResetObject, then the transform and visibility of the record, saved as
    // the previous tick's state.
    virtual void ResetObject(const CComponentTemplate* base);
    virtual void Draw() {}

    // --- Transform

    virtual void SetID(int id) { m_id = id; }
    int GetID() const { return m_id; }
    virtual void SetPosition(const vector3df& position);
    const vector3df& GetPosition() const { return m_position; }
    const vector3df& GetPreviousPosition() const { return m_previousPosition; }
    // Euler angles in degrees: the matrix, the quaternion, the box and the
    // node follow; the Euler fields themselves keep the record's values.
    virtual void SetRotation(const vector3df& degrees);
    const vector3df& GetEulerRotation() const { return m_eulerRotation; }
    virtual void SetRotationQuaternion(const quaternion& rotation);
    const quaternion& GetRotationQuaternion() const { return m_rotation; }
    // The node's rotation when there is a node, else the object's.
    void GetQuaternionRotation(quaternion& out) const;
    // Row by row.
    const float* GetRotationMatrix() const { return m_rotationMatrix; }
    // Passed to the node only; the scale field keeps the record's value.
    virtual void SetScale(const vector3df& scale);
    const vector3df& GetScale() const { return m_scale; }
    // The matrix's Y row is the forward direction.
    virtual void SetOrientation(const vector3df& forward, const vector3df& up);
    // Add to the quaternion's x, y or z without normalising.
    virtual void RotateYaw(float value);
    virtual void RotatePitch(float value);
    virtual void RotateRoll(float value);
    virtual void UpdateAbsoluteAABB();
    virtual void SetRelativeAABB(const AABB& box);
    const AABB& GetRelativeAABB() const { return m_relativeBox; }
    const AABB& GetAbsoluteAABB() const { return m_absoluteBox; }

    // --- State between logic ticks

    // The transform the next frames interpolate from.
    void SaveState();
    // t in [0, 1], the elapsed fraction of the tick: places the node between
    // the saved and the current transform.
    void InterpolateState(float t);
    const vector3df& GetSavedPosition() const { return m_savedPosition; }
    const quaternion& GetSavedRotation() const { return m_savedRotation; }
    const vector3df& GetInterpolatedPosition() const { return m_interpolatedPosition; }

    // --- Visibility and enabling

    virtual void SetVisible(bool visible);
    // The object's own visible flag (that of its base record), which
    // Init hands to the node.
    void SetBaseVisible(bool visible) { m_visible = visible ? 1 : 0; }
    // The node's flag; false without a node.
    virtual bool IsVisible() const;
    void Enable(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // --- Freeze flags

    virtual void SetFrozen(bool frozen) { m_frozen = frozen; }
    virtual void SetFreezable(bool freezable) { m_freezable = freezable; }
    virtual void SetFreeWhenUnfrozen(bool free) { m_freeWhenUnfrozen = free; }
    virtual void EnableFreeze(bool enabled) { m_freezeEnabled = enabled; }
    virtual bool IsFreezable() const { return m_freezable != 0; }
    virtual bool IsFreezeEnabled() const { return m_freezeEnabled != 0; }
    // Frozen only counts while the object is freezable and freezing is on.
    virtual bool IsFrozen() const { return m_freezable && m_freezeEnabled && m_frozen; }
    bool IsFreeWhenUnfrozen() const { return m_freeWhenUnfrozen != 0; }
    // The frozen flag as set, whatever the other two say (saved games).
    bool GetFrozenFlag() const { return m_frozen != 0; }

    // --- Level of detail

    // Fills the level lists from the children of the node (the object's own
    // when null).
    void CollectNodesWithLOD(IGameObjectNode* node = nullptr);
    // Chooses and shows a level by the distance to the eye; without an eye,
    // level 0 (or the start level), shown again in every case.
    void UpdateLOD(const vector3df* eye);
    void SetLODStart(int level);
    void SetLODDistance(int level, int distance);
    int GetLODCount() const { return m_lodCount; }
    int GetLOD() const { return m_lod; }
    int GetLODStart() const { return m_lodStart; }
    int GetLODDistance(int level) const;
    const std::vector<IGameObjectNode*>& GetLODNodes(int level) const;

    // --- Named nodes, fade and pulse

    // The cached node of the slot, else the node (or a descendant) of the
    // name, cached when found; null when none.
    IGameObjectNode* SaveNamedNode(const char* name, E_SPECIAL_NAMED_NODES slot);
    IGameObjectNode* GetNamedNode(E_SPECIAL_NAMED_NODES slot) const;
    // Fades to 0 or 1 over duration ms (at once with 0); returns the fade.
    float SetTransition(float target, int duration);
    void UpdateTransition(int dt);
    float GetFade() const { return m_fade; }
    float GetFadeStep() const { return m_fadeStep; }
    void StartPulse();
    // sin of the phase in the period (ms) since StartPulse.
    float GetSinPulse(unsigned int period);

    // --- Animation shortcuts (nothing without an animation component)

    void PlayAnimation(const char* name);
    void PlayAnimation(const char* name, bool loop, bool reverse);
    // Stops the linked effects and restarts the clip (clip 0 when the name
    // is unknown), even when it is playing.
    void PlayAnimationForce(const char* name);
    void SetCurrentAnimationLoop(bool loop);
    void SetCurrentAnimationSpeed(float speed);
    bool IsCurrentAnimFinished() const;
    void SetAnimTime(int ms);

    // --- Update

    // One frame step of dt ms; true when the object has finished and its
    // owner is to release it.
    virtual bool Update(int dt);

    // --- Material sets (set 0 the meshes' own; the presentation holds the
    // materials, so headless only the bookkeeping runs)

    // Collects the mesh nodes' materials once; there is one set after.
    void CollectNodesWithMaterial();
    // Gives every node the set's materials; sets that do not exist are
    // ignored.
    void SwitchMaterials(int set);
    // Overlays the colour (nothing when the same colour is on already; the
    // pulse starts when it was off).
    void EnableMaterialTransparency(quarn::video::SColor colour, int layer, bool forceBlend, bool additive);
    void DisableMaterialTransparency();
    // Adds a set from the file's material; its index, -1 when the file or
    // material is missing or cannot be loaded, or, with two sets already,
    // nothing added and the number of sets.
    int AddMaterialToAllNodes(const char* file, const char* material, int layer, bool clone);
    int GetMaterialSet() const { return m_materialSet; }
    int GetMaterialSetCount() const { return m_materialSetCount; }
    bool IsTransparent() const { return m_transparent; }
    quarn::video::SColor GetTransparencyColour() const { return m_transparencyColour; }

    // --- Linked objects (effects attached to this one; not owned)

    void AddLink(CGameObject* object);
    // Removes every entry of the object.
    void ReleaseLink(CGameObject* object);
    // Stops, hides and unlinks every linked effect; other links stay.
    void StopLinkedEffects();
    // StopLinkedEffects, then unlinks every remaining object both ways.
    void ReleaseAllLinkedObjects();
    void PauseLinkedEffects(bool paused);
    // Whether a linked effect of the name (any, for null) is there.
    bool HasLinkedEffect(const char* name) const;
    const std::vector<CGameObject*>& GetLinks() const { return m_links; }

    // --- Fields others keep on the object

    // The unit template whose entities the object draws; NO_TEMPLATE for
    // the level's own objects (template 0 is a unit template like any other).
    int GetTemplateIndex() const { return m_templateIndex; }
    bool HasTemplate() const { return m_templateIndex != NO_TEMPLATE; }
    void SetTemplateIndex(int index) { m_templateIndex = index; }
    int GetRecordType() const { return m_recordType; }
    void SetRecordType(int type) { m_recordType = type; }
    bool IsUpdatedByLevel() const { return m_updateByLevel != 0; }
    void SetUpdatedByLevel(bool updated) { m_updateByLevel = updated; }
    // ON_SCREEN_UNDECIDED, 0 hidden, other values shown.
    int8_t GetOnScreen() const { return m_onScreen; }
    void SetOnScreen(int8_t state) { m_onScreen = state; }
    int GetDebugId() const { return m_debugId; }
    float GetShadowScale() const { return m_shadowScale; }
    void SetShadowScale(float scale) { m_shadowScale = scale; }
    void SetBlink(int count, int period, int timer) {
        m_blinkCount = count;
        m_blinkPeriod = period;
        m_blinkTimer = timer;
    }
    int GetBlinkCount() const { return m_blinkCount; }
    int GetBlinkPeriod() const { return m_blinkPeriod; }
    int GetBlinkTimer() const { return m_blinkTimer; }

private:
    void SetRotationMatrix(const float rows[9]);
    void SetMatrixFromQuaternion();
    void SetNodeTransform();
    void ShowLOD();
    void UnlinkFrom(CGameObject* object);
    IEffectComponent* FindEffectComponent() const;

    static int s_debugIdCounter;

    // Before the components, so that they go first.
    std::vector<std::unique_ptr<CComponentTemplate>> m_keptRecords;
    // What the frame's update reads of every object, side by side: the
    // level updates hundreds of objects a frame, and each field standing on
    // a line of its own cost a cache miss an object.
    std::vector<std::unique_ptr<IComponent>> m_components;
    IGameObjectNode* m_node = nullptr;
    float m_fade = 0.0f;
    float m_fadeStep = 0.0f;
    bool m_enabled = true;
    uint8_t m_freezable = 0;
    uint8_t m_freezeEnabled = 0;
    uint8_t m_frozen = 0;
    uint8_t m_freeWhenUnfrozen = 0;
    uint8_t m_frozenApplied = 0;

    // The base record's fields, which the object takes over.
    int m_id = -1;
    vector3df m_position;
    vector3df m_eulerRotation;
    vector3df m_scale{1.0f, 1.0f, 1.0f};
    uint8_t m_visible = 1;

    int m_templateIndex = NO_TEMPLATE;
    int m_recordType = 0;
    uint8_t m_updateByLevel = 0;
    int8_t m_onScreen = ON_SCREEN_UNDECIDED;
    int m_debugId = 0;
    std::vector<CGameObject*> m_links;
    IGameObjectNode* m_namedNodes[E_SPECIAL_NAMED_NODES_COUNT] = {};
    float m_rotationMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    vector3df m_previousPosition;
    IAnimationComponent* m_animation = nullptr;
    const CComponentTemplate* m_baseTemplate = nullptr;
    bool m_ownsBaseTemplate = false;
    float m_shadowScale = 0.0f;
    uint32_t m_pulseStart = 0;
    int m_lodCount = 0;
    int m_lod = 0;
    int m_lodStart = 0;
    int m_lodDistance[LOD_LEVELS] = {5000, 6000, 7000};
    std::vector<IGameObjectNode*> m_lodNodes[LOD_LEVELS];
    vector3df m_savedPosition;
    quaternion m_savedRotation;
    vector3df m_interpolatedPosition;
    quaternion m_rotation;
    AABB m_absoluteBox;
    AABB m_relativeBox;
    int m_blinkCount = 0;
    int m_blinkPeriod = 0;
    int m_blinkTimer = 0;
    bool m_materialsCollected = false;
    int m_materialSetCount = 0;
    int m_materialSet = 0;
    bool m_transparent = false;
    quarn::video::SColor m_transparencyColour;
    std::unique_ptr<IGameObjectMaterials> m_materials;
};
