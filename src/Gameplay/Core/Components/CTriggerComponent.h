#pragma once

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IComponent.h"

#include <memory>
#include <string>
#include <vector>

class CComponentTemplate;
class ITriggerHost;

// The area of a trigger.
class CTriggerShape {
public:
    virtual ~CTriggerShape() {}
    virtual CGameObject::AABB GetBoundingBox() const = 0;
};

// A box fixed in world space when it is made: the box record's size around
// the owner's position, scaled by the owner's scale (the owner's rotation is
// not applied).
class CTriggerShapeAABB : public CTriggerShape {
public:
    CTriggerShapeAABB(const CComponentTemplate& box, const CGameObject& owner);
    CGameObject::AABB GetBoundingBox() const override { return m_box; }

private:
    CGameObject::AABB m_box;
};

// A vertical cylinder. It reports the box from (-1, -1, -1) to (1, 1, 1),
// not its extent, as the data expects.
class CTriggerShapeCylinder : public CTriggerShape {
public:
    CTriggerShapeCylinder(const CComponentTemplate& cylinder, const CGameObject& owner);
    CGameObject::AABB GetBoundingBox() const override;

private:
    CGameObject::vector3df m_centre;
    float m_radius;
    CGameObject::vector3df m_top;
};

// A mission area: the owner's box or cylinder component gives its extent,
// its record's script chunk the callbacks "Obj<id>_OnEnter", "_OnExit",
// "_WhileIn" and "_WhileOut". The level updates it once per logic tick; it
// tests the local camera (no watched-entity expression) or the watched
// entities against the area and starts the callbacks of the transitions.
class CTriggerComponent : public IComponent {
public:
    enum E_CALLBACK { ECB_WHILE_IN = 0, ECB_WHILE_OUT = 1, ECB_ON_EXIT = 2, ECB_ON_ENTER = 3, ECB_COUNT = 4 };
    enum E_CAMERA_STATE { ECS_UNTESTED = 0, ECS_INSIDE = 1, ECS_OUTSIDE = 2 };

    CTriggerComponent(CGameObject* owner, const CComponentTemplate* record);
    ~CTriggerComponent() override;

    // The host every trigger asks (the level sets it for its lifetime).
    static void SetHost(ITriggerHost* host) { s_host = host; }
    static ITriggerHost* GetHost() { return s_host; }

    // With a stream, reads a private record (false, logged, when it runs
    // out). Then runs the record's script chunk and looks up the four
    // callbacks; a name the level's script does not have is logged and
    // never called.
    bool Load(CMemoryStream* stream) override;
    // Activation and kind from the record, the watched entities, the shape.
    void Init() override;
    void Update(int dt) override;
    int GetType() const override;
    // On or off; switching off restarts the delay when it is switched on.
    void SetEnabled(bool active);
    // The area's box; (-1, -1, -1) to (1, 1, 1) without a shape.
    CGameObject::AABB GetBoundingBox() const;
    // Starts one callback with the entity id (-1 for none).
    void DoAction(int kind, int entityId);

    const CComponentTemplate* GetTemplate() const { return m_template; }
    bool IsActive() const { return m_active; }
    int GetKind() const { return m_kind; }
    int GetPerEntityMode() const { return m_perEntity; }
    bool IsFireOnce() const { return m_fireOnce; }
    int GetCameraState() const { return m_cameraState; }
    int GetDelay() const { return m_delay; }
    int GetActivationTime() const { return m_activationTime; }
    const std::vector<int>& GetWatched() const { return m_watched; }
    const std::vector<int>& GetInside() const { return m_inside; }
    const std::string& GetExpression() const;

    // What a saved game keeps of a trigger: everything the tick changes.
    // The callbacks, the shape and the record come from the level file.
    struct SSavedState {
        int cameraState = ECS_UNTESTED;
        bool enabled = true;
        std::vector<int> watched;
        int kind = 0;
        bool active = true;
        bool fireOnce = false;
        int perEntity = 0;
        int delay = -1;
        int activationTime = -1;
        std::vector<int> inside;
    };
    SSavedState GetSavedState() const;
    void RestoreSavedState(const SSavedState& state);
    bool HasShape() const { return m_shape != nullptr; }
    int GetCallback(int kind) const { return m_callbacks[kind]; }

private:
    void ParseWatched();
    // The callbacks (kind, entity) the test selects, in firing order.
    // False when there is no camera to test.
    bool CameraTest(std::vector<std::pair<int, int>>& fired, bool& inside);
    void EntityTest(std::vector<std::pair<int, int>>& fired);

    static ITriggerHost* s_host;

    const CComponentTemplate* m_template;
    std::unique_ptr<CComponentTemplate> m_private;
    std::vector<int> m_watched;
    int m_kind = 0;
    bool m_active = true;
    int m_perEntity = 0;
    bool m_fireOnce = false;
    int m_cameraState = ECS_UNTESTED;
    std::vector<int> m_inside;
    int m_delay = -1;
    int m_activationTime = -1;
    std::unique_ptr<CTriggerShape> m_shape;
    int m_callbacks[ECB_COUNT] = {-1, -1, -1, -1};
};
