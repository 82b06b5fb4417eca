#pragma once

#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"

#include "quarn/core/line3d.h"
#include "quarn/core/vector3d.h"

#include <functional>
#include <vector>

class Entity;
class Game;
class RTSStream;
struct SelectionCapabilityProps;

// What a tap or a drag rectangle does to the local player's selection, the
// three numbered groups, and the record of what the last tap hit, which
// the player controller turns into commands. The current selection is the
// local player's own list (the match points it here); entities are held by
// id or handle only. Selecting is presentation: nothing here enters the
// match's state, only the commands issued from the record do. Main thread.
class SelectionManager : public ISelectionManager {
public:
    // Interaction flags: the touch kind the level sets, and what the tap hit.
    enum E_FLAG : unsigned int {
        FLAG_SINGLE_TAP = 0x100,
        FLAG_DOUBLE_TAP = 0x200,
        FLAG_GROUND = 0x1000,
        FLAG_OBJECT = 0x2000,
        FLAG_RESOURCE = 0x10000,
        FLAG_ENEMY = 0x20000,
        FLAG_OWN = 0x40000,
        FLAG_OTHER = 0x80000,
        FLAG_OBJECTIVE = 0x100000,
        FLAG_ATTACKABLE_PROP = 0x200000,
        FLAG_TOUCH_CONTROLS = 0x1000000
    };
    // What ApplySelection did.
    enum E_RESULT {
        RESULT_NOTHING = 0,
        RESULT_SELECTED = 1,
        RESULT_REMOVED = 2,
        RESULT_GROUND = 3,
        RESULT_TARGET = 4
    };
    enum E_CLICK { CLICK_NONE = 0, CLICK_OBJECT = 1, CLICK_GROUND = 2 };
    enum E_KIND { KIND_NONE = 0, KIND_SINGLE = 1, KIND_TYPE = 2, KIND_ADDITIVE = 3 };
    enum { GROUP_COUNT = 3 };

    // The ground point under a ray (the level's geometry pick); false and
    // the output untouched on a miss.
    typedef std::function<bool(const quarn::core::line3df& ray, quarn::core::vector3df& out)> TGroundPick;
    // Whether the command cursor is in its "Repair" mode.
    typedef std::function<bool()> TRepairCursor;

    explicit SelectionManager(Game& game);

    void SetGroundPick(TGroundPick pick) { m_groundPick = std::move(pick); }
    void SetRepairCursor(TRepairCursor repair) { m_repairCursor = std::move(repair); }

    // ISelectionManager: points at the list and empties the groups.
    void SetCurrentSelection(EntityList* list) override;
    EntityList* GetCurrentSelection() const override { return m_current; }

    // n from 1 to 3: the current selection for the active group, else group n.
    EntityList* GetSelectionGroup(int n);
    void ClearSelection();
    // Forgets the last tap; 0.
    int ClearLastSelection();
    void ResetTimeLastGroup();

    // The first capability record of the entity's template, in bit order,
    // whose mask shares a bit with mask; null when none.
    const SelectionCapabilityProps* HasSelectionCapability(unsigned int mask, const Entity& e) const;
    // A named capability (E_SELECTION_CAPABILITY).
    bool Has(int capability, const Entity& e) const;
    int GetSelectionPriority(const Entity& e) const;
    void SelectObject(const ManagedPtr<Entity>& e, bool add);
    // The ground under the ray becomes the click (null ray: forgets it).
    int ReturnPositionClicked(const quarn::core::line3df* ray);
    // One picked entity (at its object's position) against the selection;
    // a null entity is a ground tap. typeFilter -1: any type.
    int ApplySelection(const ManagedPtr<Entity>& entity, const quarn::core::vector3df& objectPosition,
                       const quarn::core::line3df* ray, bool additive, int typeFilter);
    // -1 stores the current selection in the active group and leaves it;
    // 0 to 2 recall (or, empty, fill) that group.
    void SetCurrentSelectionGroup(int g);
    void PostLoadResolvePointers();

    // The tap record.
    unsigned int GetFlags() const { return m_flags; }
    void SetFlags(unsigned int flags) { m_flags = flags; }
    int GetClickKind() const { return m_clickKind; }
    const ManagedPtr<Entity>& GetClickedEntity() const { return m_clickedEntity; }
    const quarn::core::vector3df& GetClickPosition() const { return m_clickPosition; }
    int GetActiveGroup() const { return m_activeGroup; }
    int GetTimeLastGroup() const { return m_timeLastGroup; }
    int GetLastSelectionKind() const { return m_lastSelectionKind; }
    void SetLastSelectionKind(int kind) { m_lastSelectionKind = kind; }
    // Group position 0 to 2 as stored (the current selection is not looked at).
    const EntityList& StoredGroup(int position) const { return m_groups[size_t(position)]; }
    EntityList& StoredGroup(int position) { return m_groups[size_t(position)]; }

    // The save block: u32 flags, i32 active group, u8 last kind, u8 click
    // kind, three f32 click position, i32 clicked entity id (0 none), then
    // the three groups in the entity list's save form. Reading refuses
    // (false, logged, nothing changed) a block cut short.
    void Write(RTSStream& out) const;
    bool Read(RTSStream& in);

private:
    bool isOwn(const Entity& e) const;
    bool isEnemy(const Entity& e) const;
    void validate(EntityList& list) const;
    // Step 12 of a rectangle pick: false when a stronger selection stays.
    bool applyPriority(const Entity& e);
    ManagedPtr<Entity> find(int id) const;

    Game& m_game;
    unsigned int m_flags = 0;
    int m_clickKind = CLICK_NONE;
    ManagedPtr<Entity> m_clickedEntity;
    int m_clickedId = 0; // read from a save until the entities are back
    quarn::core::vector3df m_clickPosition;
    EntityList* m_current = nullptr;
    int m_activeGroup = -1;
    int m_timeLastGroup = 0;
    int m_lastSelectionKind = KIND_NONE;
    std::vector<EntityList> m_groups;
    TGroundPick m_groundPick;
    TRepairCursor m_repairCursor;
};
