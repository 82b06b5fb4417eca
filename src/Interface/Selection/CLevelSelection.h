#pragma once

#include "Interface/Camera/IControllerSelection.h"
#include "Interface/Selection/CSelectionPicker.h"
#include "Interface/Selection/InterfaceEventManager.h"

#include "quarn/core/vector3d.h"

#include <functional>
#include <map>
#include <vector>

class CGameObject;
class CPlayerController;
class CSelectionSceneNode;
class IGameObjectNode;

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace video {
class IVideoDriver;
}
} // namespace quarn
class Entity;
class Game;
class SelectionManager;

// The local player's picking and tap resolution over the match: a tap's
// rays against the boxes of the visible entities, the selection manager's
// verdict, and the commands the tap then issues through the commander (the
// interface events of the selected units under the tap's key, or the
// cursor's repair and rally orders). A rectangle selects the visible own
// entities projected inside it; a double tap every on-screen unit of the
// tapped type. Selecting changes nothing the match hashes; the commands
// reach the match as the player's input. Main thread.
class CLevelSelection : public IControllerSelection {
public:
    // The command cursor's modes as far as a tap cares.
    enum E_CURSOR { CURSOR_DEFAULT, CURSOR_REPAIR, CURSOR_RALLY_POINT, CURSOR_TARGET_AREA, CURSOR_PLACE_BUILDING };

    // A world point on the screen; false when it cannot be projected.
    typedef std::function<bool(const quarn::core::vector3df& point, int& x, int& y)> TProject;
    // The ground under a ray (the terrain node's exact intersection);
    // false on a miss.
    typedef std::function<bool(const quarn::core::line3df& ray, quarn::core::vector3df& out)> TGroundPick;

    CLevelSelection();
    ~CLevelSelection() override;
    CLevelSelection(const CLevelSelection&) = delete;
    CLevelSelection& operator=(const CLevelSelection&) = delete;

    // The program's pieces; unset, rectangles select nothing and the ground
    // is the match terrain's plane.
    void SetProjection(TProject project) { m_project = std::move(project); }
    void SetGroundPick(TGroundPick pick) { m_groundPick = std::move(pick); }
    void SetTouch(const CSelectionPicker::STouch& touch) { m_touch = touch; }
    // The engine node behind a game object's node (null when there is
    // none); unset, every entity is picked by its world box.
    typedef std::function<quarn::scene::ISceneNode*(IGameObjectNode* node)> TSceneNodeOf;
    void SetSceneNodeOf(TSceneNodeOf sceneNodeOf) { m_sceneNodeOf = std::move(sceneNodeOf); }
    // Without a source the mode is the one last set here; the program's
    // command cursor is the source of the running match.
    typedef std::function<E_CURSOR()> TCursorSource;
    void SetCursorSource(TCursorSource source) { m_cursorSource = std::move(source); }
    void SetCursorMode(E_CURSOR mode) { m_cursor = mode; }
    E_CURSOR GetCursorMode() const { return m_cursorSource ? m_cursorSource() : m_cursor; }
    // A selection manager for the match being created, wired to this side.
    SelectionManager* CreateSelectionManager(Game& game);

    // IControllerSelection.
    bool IsSelectTargetAreaCursor() const override;
    bool IsBuildingPlacementCursor() const override { return GetCursorMode() == CURSOR_PLACE_BUILDING; }
    E_FOLLOW_BUTTON GetFollowButton() const override { return EFB_NONE; }
    bool HasSelection() const override;
    void FocusRectangle(const quarn::core::rect<int>& rectangle, bool finished) override;
    void ResolveTap(CPlayerController& controller, const quarn::core::line3df& ray,
                    const quarn::core::position2di& point, unsigned int flags) override;

    // The level's picking: the mode word's touch kind picks one object
    // (0x100) or selects by type (0x200); the selection manager's result.
    int FocusNodeForSelection(CPlayerController& controller, const quarn::core::line3df& ray,
                              const quarn::core::position2di& point, unsigned int mode);
    int FocusNodeForSelection(const std::vector<quarn::core::line3df>& rays);
    int FocusNodeForTypeSelection(CPlayerController& controller, const quarn::core::line3df& ray,
                                  const quarn::core::position2di& point);
    void FocusNodeForSelection(const quarn::core::rect<int>& rectangle, int typeFilter);
    // The candidates a tap may pick this frame: those whose game object
    // has a scene node by the nodes below it, or below its "sel_box" node
    // (hidden ones included) when it has one; the others by their box.
    std::vector<CSelectionPicker::SCandidate> Candidates() const;
    // The ground under the ray: the ground pick when set, else the plane of
    // the terrain's lowest height (highest with the flag) over its bounds.
    bool GetTerrainPosition(const quarn::core::line3df& ray, quarn::core::vector3df& out, bool highest) const;

    // The command events the selection offers (rebuilt before each lookup,
    // as the command panel does when the selection changes).
    void RebuildEvents();
    InterfaceEventManager& Events() { return m_events; }
    // The commands the last tap sent, by name (for the acknowledgement and
    // the click marker).
    const std::vector<const char*>& LastCommands() const { return m_lastCommands; }

    static SelectionManager* Manager();

    // Told where a ground tap sent the local player's units (type 0 after a
    // move order, 1 after any other), so that the level's tap marker can
    // confirm it.
    typedef std::function<void(const quarn::core::vector3df& point, int type)> TClickMarker;
    void SetClickMarker(TClickMarker marker) { m_clickMarker = std::move(marker); }

    // The entities the match's last tick marked (the level's hooks): a
    // tick empties the list as it starts, then adds each selected entity
    // and each highlighted target of a selected unit that the level shows.
    void BeginTickMarkers() { m_tickMarks.clear(); }
    void MarkEntity(int entityId);
    // The selection markers of this frame: the marker node (made with the
    // marker texture on the first call, kept under parent) holds one item
    // per entity the last tick marked, green for the local player's, red
    // for an enemy's, cyan otherwise. A selected entity's marker blinks
    // from the frame it was selected in or from the entity's own blink
    // start, whichever is later, and goes as soon as it is let go of; a
    // target's blinks from the entity's own blink start.
    void UpdateMarkers(quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver, int nowMs);
    // Takes the marker node out of the scene (the level ends).
    void DetachMarkers();
    CSelectionSceneNode* GetMarkers() const { return m_markers; }
    // "Selections_white.tga": the rings' texture, 512 pixels a side;
    // "Selections.bsprite": the ring modules over it.
    static const char* const MarkerTexture;
    static const char* const MarkerSheet;
    enum { MARKER_TEXTURE_SIDE = 512 };

private:
    void dispatchEvents(CPlayerController& controller, int result);
    void resolveRepair(int result);
    void resolveRally(int result);
    static quarn::core::aabbox3df entityBox(const Entity& e);
    void fillRoot(CGameObject& object, CSelectionPicker::SCandidate& candidate) const;
    static void addMarkerRings(CSelectionSceneNode& node);
    void addMarker(const Game& game, const Entity& e, int blinkStart);

    InterfaceEventManager m_events;
    CSelectionPicker::STouch m_touch;
    E_CURSOR m_cursor = CURSOR_DEFAULT;
    TCursorSource m_cursorSource;
    TProject m_project;
    TGroundPick m_groundPick;
    TSceneNodeOf m_sceneNodeOf;
    TClickMarker m_clickMarker;
    std::vector<const char*> m_lastCommands;
    // The selection before the last tap (the rally order gives it back).
    EntityList m_previous;
    CSelectionSceneNode* m_markers = nullptr;
    quarn::video::IVideoDriver* m_markersDriver = nullptr;
    // Entity id -> the frame time it was first seen selected.
    std::map<int, int> m_blinkStarts;
    struct STickMark {
        int entityId;
        // In the selection at the tick (else a selected unit's target).
        bool selected;
    };
    std::vector<STickMark> m_tickMarks;
};
