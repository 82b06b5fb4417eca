#pragma once

#include "Quarn/SceneManager/IMenuDisplay.h"

#include "quarn/core/vector3d.h"

#include <vector>

class CGameObject;

namespace quarn {
namespace scene {
class CSceneManager;
}
} // namespace quarn

// The front end's model carousel (the campaign and faction choices): the
// menu level's models stand on a horizontal circle round a centre node that
// turns, eased, until the selected model faces the menu camera and follows
// the player's swipe; the selected model spins on its "Rotate" node while
// the others keep their facing, and the model nearest the front steps out
// of the circle by up to 35 % of its radius. The game scene manager updates
// and draws it from one of its display slots with its menu camera; the
// centre is visible only then, so the level's own frame never draws the
// models. The display does not own the game objects: it enables them while
// they stand on the circle and hands their nodes back to the game-object
// host (disabled) when it is cleared. Main thread.
class CMenuScene : public IMenuDisplay {
public:
    // The spin of a model with a "Rotate" node, radians per 66 ms.
    static constexpr float SPIN_SPEED = 0.031415928f;
    static constexpr float ROTATION_EASING = 0.4f;
    static constexpr float STEP_OUT_ZONE = 0.5235988f;
    static constexpr float STEP_OUT_SHARE = 0.35f;
    static constexpr float STEP_OUT_EASING = 0.8f;
    static constexpr int SPIN_TIME_BASE = 66;
    // Where the menus put the circle, and its radius.
    static const quarn::core::vector3df MENU_CENTRE;
    static constexpr float MENU_RADIUS = 500.f;

    // scene: where a centre of the display's own is made (its root).
    explicit CMenuScene(quarn::scene::CSceneManager* scene);
    CMenuScene(const CMenuScene&) = delete;
    CMenuScene& operator=(const CMenuScene&) = delete;
    ~CMenuScene() override;

    // Clear, then each object in order (a null first one: a centre of the
    // display's own; a null one elsewhere is left out), the centre, the
    // circle; the display is active after.
    void Init(CGameObject* const* objects, int count, const quarn::core::vector3df& centre, float radius);
    void AddObject(CGameObject* object);
    // Places the models on the circle (with two or more of them), model 0
    // on the camera's side of the centre, under the centre node.
    void SetupRadialPositions(float radius);
    // Stores the centre and moves the centre node there.
    void SetPosition(const quarn::core::vector3df& centre);
    // The spin speed of every model (model -1) or of one.
    void SetSpeed(float speed, int model);
    // Recolours every model into the team colour of the player.
    void ChangeColor(int playerId);

    void SetActive(bool active) { m_active = active; }
    // Written by the menu screen every frame.
    void SetSelectedModel(int model) { m_selected = model; }
    // The swipe's horizontal offset over the swipe area's width; 0 when
    // the player is not dragging.
    void SetDragFraction(float fraction) { m_dragFraction = fraction; }

    int GetModelCount() const { return m_entries.empty() ? 0 : int(m_entries.size()) - 1; }
    int GetSelectedModel() const { return m_selected; }
    // The model's place on the circle, degrees (0 for a model not there).
    float GetAngle(int model) const;
    // The selected model's extra turn, radians (0 for the others).
    float GetSpin(int model) const;
    bool OwnsCentre() const { return m_ownsCentre; }

    // Clears every display there is: before the level whose models they
    // show goes, while the models still exist.
    static void ClearAll();

    bool IsActive() const override { return m_active; }
    quarn::scene::ISceneNode* GetNode() const override;
    void Update(int timeMs) override;
    void Clear() override;

private:
    struct SMenuNode {
        // What the display turns: the model's "Rotate" node, else its
        // "Facing" node, else none; the centre node for entry 0.
        quarn::scene::ISceneNode* node = nullptr;
        CGameObject* object = nullptr;
        float angle = 0.f;
        float spare = 0.f;
        float spin = 0.f;
        float spinSpeed = 0.f;
    };

    // The centre's turn about the vertical, radians in 0 … 2π.
    float centreTurn() const;
    void stepOut(const SMenuNode& entry, float centre) const;

    quarn::scene::CSceneManager* m_scene;
    float m_radius = 0.f;
    std::vector<SMenuNode> m_entries;
    bool m_ownsCentre = false;
    bool m_active = false;
    int m_selected = 0;
    quarn::core::vector3df m_centre;
    float m_dragFraction = 0.f;

    static std::vector<CMenuScene*> s_displays;
};
