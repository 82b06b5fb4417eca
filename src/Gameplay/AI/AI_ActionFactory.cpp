// The computer players' action factory: the one place that knows every
// kind of their actions, so that the base and its kinds never include one
// another. New builds a type with its constructor's values; a saved record
// is rebuilt from its type, then reads its own fields.
#include "Gameplay/AI/AI_Action.h"

#include "Gameplay/AI/AI_ActionBalanceMineralsEnergy.h"
#include "Gameplay/AI/AI_ActionBuildBasePattern.h"
#include "Gameplay/AI/AI_ActionBuildBuilding.h"
#include "Gameplay/AI/AI_ActionBuildBuildingAtPosition.h"
#include "Gameplay/AI/AI_ActionBuildUnit.h"
#include "Gameplay/AI/AI_ActionBuildUnitPattern.h"
#include "Gameplay/AI/AI_ActionCheckMinesFull.h"
#include "Gameplay/AI/AI_ActionDefendArea.h"
#include "Gameplay/AI/AI_ActionFixedBaseSetup.h"
#include "Gameplay/AI/AI_ActionFixedUnitsSetup.h"
#include "Gameplay/AI/AI_ActionRandomAttack.h"
#include "Gameplay/AI/AI_ActionRandomUnitBuilder.h"
#include "Gameplay/AI/AI_ChangeEnemy.h"
#include "Gameplay/AI/AI_CombatMasterMind.h"
#include "Gameplay/AI/AI_EconomyUpgrades.h"
#include "Gameplay/AI/AI_EschatonFireAbility.h"
#include "Gameplay/AI/AI_FindRandomTarget.h"
#include "Gameplay/AI/AI_MasterMind.h"
#include "Gameplay/AI/AI_MoveMegamite.h"
#include "Gameplay/AI/AI_RepairBase.h"
#include "Gameplay/AI/AI_ScoutBase.h"
#include "Gameplay/AI/AI_TokenDecider.h"
#include "Gameplay/AI/AI_UpgradePopCap.h"
#include "Gameplay/AI/AI_UpgradeUnitTier.h"
#include "Gameplay/AI/AI_UseSpecialAbilities.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

// Returns a new action that the caller owns, or null for a type without a case. The action has no
// executor yet, so Init has to follow before it is used.
AI_Action* AI_Action::New(int type) {
    switch (type) {
    case AI_ACTION_BUILD_UNIT:
        // The 0 lasts only until read_from_stream puts the saved template in its place.
        return new AI_ActionBuildUnit(0);
    case AI_ACTION_BUILD_BUILDING:
        return new AI_ActionBuildBuilding(0);
    case AI_ACTION_BUILD_BUILDING_AT_POSITION:
        return new AI_ActionBuildBuildingAtPosition(0, quarn::core::vector3df(0.f, 0.f, 0.f));
    case AI_ACTION_CHECK_MINES_FULL:
        // Saves nothing beyond the base fields, so the base reader handles its whole record.
        return new AI_ActionCheckMinesFull;
    case AI_ACTION_BALANCE_MINERALS_ENERGY:
        // With a ratio of 0, one energy building and any minerals above 0 would already call for
        // another; the saved ratio replaces it.
        return new AI_ActionBalanceMineralsEnergy(0);
    case AI_ACTION_BUILD_BASE_PATTERN:
        return new AI_ActionBuildBasePattern;
    case AI_ACTION_FIXED_BASE_SETUP:
        // ReadAIAction does not call Start, so the layout comes from the record and not from the
        // buildings standing at that moment.
        return new AI_ActionFixedBaseSetup;
    case AI_ACTION_FIXED_UNITS_SETUP:
        return new AI_ActionFixedUnitsSetup;
    case AI_ACTION_RANDOM_UNIT_BUILDER:
        // The same argument the unit pattern passes when it hands over to random production.
        return new AI_ActionRandomUnitBuilder(-1);
    case AI_ACTION_BUILD_UNIT_PATTERN:
        // Its record has to fill it: an empty pattern hands over on its first run.
        return new AI_ActionBuildUnitPattern;
    case AI_ACTION_REPAIR_BASE:
        return new AI_RepairBase;
    case AI_ACTION_MOVE_MEGAMITE:
        return new AI_MoveMegamite;
    case AI_ACTION_ECONOMY_UPGRADES:
        return new AI_EconomyUpgrades;
    case AI_ACTION_UPGRADE_POP_CAP:
        return new AI_UpgradePopCap;
    case AI_ACTION_UPGRADE_UNIT_TIER:
        return new AI_UpgradeUnitTier;
    case AI_ACTION_RANDOM_ATTACK:
        return new AI_ActionRandomAttack;
    case AI_ACTION_DEFEND_AREA:
        return new AI_ActionDefendArea;
    case AI_ACTION_SCOUT_BASE:
        return new AI_ScoutBase(0, 0);
    case AI_ACTION_COMBAT_MASTER_MIND:
        return new AI_CombatMasterMind;
    case AI_ACTION_USE_SPECIAL_ABILITIES:
        return new AI_UseSpecialAbilities;
    case AI_ACTION_CHANGE_ENEMY:
        return new AI_ChangeEnemy;
    case AI_ACTION_ESCHATON_FIRE_ABILITY:
        return new AI_EschatonFireAbility;
    case AI_ACTION_FIND_RANDOM_TARGET:
        return new AI_FindRandomTarget;
    case AI_ACTION_TOKEN_DECIDER:
        return new AI_TokenDecider;
    case AI_ACTION_MASTER_MIND:
        return new AI_MasterMind;
    default:
        return nullptr;
    }
}

// Reads a type code and then that type's own fields. Null alone does not mean failure: with the
// stream intact it stands for a saved "no action", with the error set the read failed, so a caller
// has to look at the stream too. An action returned belongs to the caller.
AI_Action* ReadAIAction(RTSStream& stream, AI_Executor& reader) {
    quarn::u32 type = 0;
    stream >> type;
    if (stream.HasError() || type == AI_ACTION_NONE)
        return nullptr;
    AI_Action* action = AI_Action::New(int(type));
    if (!action) {
        // Its record's length is unknown: nothing after it can be read.
        CGameLog::error("Computer player: saved action type %u is unknown", type);
        stream.SetError();
        return nullptr;
    }
    // Set before the fields are read, so the executor is already there while they load.
    action->Init(&reader);
    if (!action->read_from_stream(stream)) {
        // The partly read action is dropped, and the error is set even if the reader merely
        // returned false; otherwise this null would pass for an empty record.
        delete action;
        stream.SetError();
        return nullptr;
    }
    return action;
}
