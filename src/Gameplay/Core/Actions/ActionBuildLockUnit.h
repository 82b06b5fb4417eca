#pragma once

#include "Gameplay/Core/Actions/Action.h"

class CGameObject;
class CTemplateNONE;
struct UnitProps;

// A worker's order to put up a building of a template at a site (the base
// point). Start pays the whole cost, shows the local player a translucent
// placeholder at the site and sends the worker on its way; on arrival the
// order checks the footprint, spawns the building in its construction state
// with the self-construction behaviour and locks the worker into it: the
// worker's health goes into the building's stored worker list (CancelBuild
// gives a worker back from it) and the worker leaves the game.
//
// The cost stays paid exactly while the order is live (FLAG_OVER clear):
// every way out that gives the building up (a blocked site, CancelBuildStart,
// Hold, the worker's death) goes through DestroyTargetBuilding, which refunds
// minerals and energy once and ends the order; an order that never paid (an
// unreachable site, a refused payment) starts out over. The building counts
// against its owner's limits while the order is live, and as itself once it
// stands. The placeholder belongs to the order until the building is spawned
// or the order is abandoned, and goes back to the level with the order
// whichever way it is deleted.
class ActionBuildLockUnit : public Action {
public:
    enum E_FLAG {
        // The order is over: its next run ends it.
        FLAG_OVER = 1u << 0,
        // The local player's CancelBuildStart for this order has been issued.
        FLAG_CANCEL_REQUESTED = 1u << 1
    };
    // Gathering buildings go to the last mineral field closer to the site
    // than this (world units).
    enum { FIELD_REACH = 300 };
    // Footprint tiles to the half size of the site's rectangle.
    enum { FOOTPRINT_TO_HALF_SIZE = 100 };
    // The placeholder's tint: white at this alpha.
    enum { PLACEHOLDER_ALPHA = 100 };

    ActionBuildLockUnit();
    ActionBuildLockUnit(const quarn::core::vector2df& site, int templateId);
    // Gives a placeholder still held back to the level.
    ~ActionBuildLockUnit() override;

    int GetType() const override { return ACTION_BUILD; }
    bool IsInterruptible() const override { return false; }
    // Pays, shows the placeholder and starts the walk; the caller has pushed
    // the order on the worker.
    void Start() override;
    int Run(quarn::u32 dt) override;
    // Clears the computer player's claims on the worker; finished.
    int End(quarn::u32 dt) override;
    // The building, while the order is live.
    void AppendTemplatesToMake(std::vector<int>& templates) const override;

    // Gives the building up: the placeholder goes, minerals and energy come
    // back (the supply does not), and the order ends on its next run. Once
    // the order is over it does nothing, so that a cost is refunded once.
    void DestroyTargetBuilding();
    // Gives the placeholder back to the level, restored to its materials.
    void ReleaseTargetGameObject();
    // The object template of the building at the site, for the player.
    void PopulateTargetTemplate(CTemplateNONE& objectTemplate, int playerId) const;

    int GetTemplateId() const { return m_templateId; }
    quarn::u32 GetFlags() const { return m_flags; }
    CGameObject* GetPlaceholder() const { return m_placeholder; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    // A saved placeholder is shown again for its player.
    bool read_from_stream(RTSStream& stream) override;

    // The order of the worker's stack, or null when it carries none.
    static ActionBuildLockUnit* Of(const Entity& worker);

private:
    const UnitProps* Template() const;
    // Where the worker walks for the building (Start's choice of point).
    quarn::core::vector2df WalkTarget(Game& game, const UnitProps& building) const;
    void ShowPlaceholder(Game& game, int playerId);
    // Whether the footprint at the site is free and buildable for the
    // template (useFog: as far as the owner sees).
    bool IsSiteFree(Game& game, const UnitProps& building, bool useFog) const;
    // The walking check: false when the order must end now.
    bool CheckSiteWhileWalking(Game& game, const UnitProps& building);
    // Spawns the building and locks the worker into it; the run's result.
    int HandOver(Game& game, const UnitProps& building, quarn::u32 dt);

    int m_templateId;
    quarn::u32 m_flags;
    // Owned while not null; the local player's view only.
    CGameObject* m_placeholder;
};
