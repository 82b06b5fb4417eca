// The action family's factory: the one place that knows every kind of
// action, so that the base and its kinds never include one another. New
// builds a type with its default values (what a saved frame reads into),
// Create builds it from a request's arguments, and the size table lets a
// saved game refuse frames another build wrote.
#include "Gameplay/Core/Actions/Action.h"

#include "Gameplay/Core/Actions/ActionAggressive.h"
#include "Gameplay/Core/Actions/ActionAggressiveFollow.h"
#include "Gameplay/Core/Actions/ActionAttack.h"
#include "Gameplay/Core/Actions/ActionBehaviorTurret.h"
#include "Gameplay/Core/Actions/ActionBlockAnim.h"
#include "Gameplay/Core/Actions/ActionBuff.h"
#include "Gameplay/Core/Actions/ActionBuildLockUnit.h"
#include "Gameplay/Core/Actions/ActionChangeAltitude.h"
#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Actions/ActionDisgorge.h"
#include "Gameplay/Core/Actions/ActionDrawEffectOnUnit.h"
#include "Gameplay/Core/Actions/ActionDropDown.h"
#include "Gameplay/Core/Actions/ActionEarthshakerRaze.h"
#include "Gameplay/Core/Actions/ActionFollow.h"
#include "Gameplay/Core/Actions/ActionFollowAttack.h"
#include "Gameplay/Core/Actions/ActionFollowAttackArea.h"
#include "Gameplay/Core/Actions/ActionGoMine.h"
#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Actions/ActionIdle.h"
#include "Gameplay/Core/Actions/ActionJumpOnTarget.h"
#include "Gameplay/Core/Actions/ActionLaserArray.h"
#include "Gameplay/Core/Actions/ActionNaturalStealth.h"
#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Actions/ActionPlaceBomb.h"
#include "Gameplay/Core/Actions/ActionRepair.h"
#include "Gameplay/Core/Actions/ActionScriptBrainDead.h"
#include "Gameplay/Core/Actions/ActionSelfConstruct.h"
#include "Gameplay/Core/Actions/ActionSelfdestruct.h"
#include "Gameplay/Core/Actions/ActionStartDive.h"
#include "Gameplay/Core/Actions/ActionStealth.h"
#include "Gameplay/Core/Actions/ActionStealthDetector.h"
#include "Gameplay/Core/Actions/ActionStun.h"
#include "Gameplay/Core/Actions/ActionTimedBomb.h"
#include "Gameplay/Core/Actions/ActionToggleStealth.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Actions/ActionTransform.h"
#include "Gameplay/Core/Actions/ActionTransformFindPos.h"
#include "Gameplay/Core/Actions/ActionWaitAnim.h"
#include "Gameplay/Core/Actions/AttackArea.h"

#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"

#include "Application/Log/CGameLog.h"

namespace {

// Class names by type, for the log line of a type this build cannot make.
const char* const kActionFactoryNames[ACTION_TYPE_COUNT] = {
    "none",                   // 0
    "ActionGoTo",             // ACTION_GO_TO
    "AttackArea",             // ACTION_ATTACK_AREA
    "ActionAttack",           // ACTION_ATTACK
    "ActionScriptBrainDead",  // ACTION_SCRIPT_BRAIN_DEAD
    "ActionIdle",             // ACTION_IDLE
    "ActionDeath",            // ACTION_DEATH
    "ActionSelfdestruct",     // ACTION_SELFDESTRUCT
    "ActionBuildLockUnit",    // ACTION_BUILD
    "ActionRepair",           // ACTION_REPAIR
    "ActionNoCollisionMove",  // ACTION_NO_COLLISION_MOVE
    "ActionFollow",           // ACTION_FOLLOW
    "ActionAggressive",       // ACTION_AGGRESSIVE
    "ActionFollowAttack",     // ACTION_FOLLOW_ATTACK
    "ActionAggressiveFollow", // ACTION_AGGRESSIVE_FOLLOW
    "ActionJumpOnTarget",     // ACTION_JUMP_ON_TARGET
    "ActionPatrol",           // ACTION_PATROL
    "ActionTrainingResearch", // ACTION_TRAINING_RESEARCH
    "ActionGoMine",           // ACTION_GO_MINE
    "ActionPlaceBomb",        // ACTION_PLACE_BOMB
    "ActionEarthshakerRaze",  // ACTION_EARTHSHAKER_RAZE
    "ActionDisgorge",         // ACTION_DISGORGE
    "ActionStartDive",        // ACTION_START_DIVE
    "ActionWaitAnim",         // ACTION_WAIT_ANIM
    "ActionBlockAnim",        // ACTION_BLOCK_ANIM
    "ActionStun",             // ACTION_STUN
    "ActionFollowAttackArea", // ACTION_FOLLOW_ATTACK_AREA
    "ActionBehaviorTurret",   // ACTION_BEHAVIOR_TURRET
    "ActionChangeAltitude",   // ACTION_CHANGE_ALTITUDE
    "ActionSelfConstruct",    // ACTION_SELF_CONSTRUCT
    "ActionLaserArray",       // ACTION_LASER_ARRAY
    "ActionBuff",             // ACTION_BUFF
    "ActionStealthDetector",  // ACTION_STEALTH_DETECTOR
    "ActionNaturalStealth",   // ACTION_NATURAL_STEALTH
    "ActionStealth",          // ACTION_STEALTH
    "ActionToggleStealth",    // ACTION_TOGGLE_STEALTH
    "ActionTimedBomb",        // ACTION_TIMED_BOMB
    "ActionTransform",        // ACTION_TRANSFORM
    "ActionTransformFindPos", // ACTION_TRANSFORM_FIND_POS
    "ActionDropDown",         // ACTION_DROP_DOWN
    "ActionDrawEffectOnUnit", // ACTION_DRAW_EFFECT_ON_UNIT
};
static_assert(sizeof(kActionFactoryNames) / sizeof(kActionFactoryNames[0]) == ACTION_TYPE_COUNT, "one name per action type");

// Storage sizes by type; 0 where this build has no class yet.
const quarn::u32 kActionFactorySizes[ACTION_TYPE_COUNT] = {
    0,                                     // 0
    sizeof(ActionGoTo),                    // ACTION_GO_TO
    sizeof(AttackArea),                    // ACTION_ATTACK_AREA
    sizeof(ActionAttack),                  // ACTION_ATTACK
    sizeof(ActionScriptBrainDead),         // ACTION_SCRIPT_BRAIN_DEAD
    sizeof(ActionIdle),                    // ACTION_IDLE
    sizeof(ActionDeath),                   // ACTION_DEATH
    sizeof(ActionSelfdestruct),            // ACTION_SELFDESTRUCT
    sizeof(ActionBuildLockUnit),           // ACTION_BUILD
    sizeof(ActionRepair),                  // ACTION_REPAIR
    sizeof(ActionNoCollisionMove),         // ACTION_NO_COLLISION_MOVE
    sizeof(ActionFollow),                  // ACTION_FOLLOW
    sizeof(ActionAggressive),              // ACTION_AGGRESSIVE
    sizeof(ActionFollowAttack),            // ACTION_FOLLOW_ATTACK
    sizeof(ActionAggressiveFollow),        // ACTION_AGGRESSIVE_FOLLOW
    sizeof(ActionJumpOnTarget),            // ACTION_JUMP_ON_TARGET
    sizeof(ActionPatrol),                  // ACTION_PATROL
    sizeof(ActionTrainingResearch),        // ACTION_TRAINING_RESEARCH
    sizeof(ActionGoMine),                  // ACTION_GO_MINE
    sizeof(ActionPlaceBomb),               // ACTION_PLACE_BOMB
    sizeof(ActionEarthshakerRaze),         // ACTION_EARTHSHAKER_RAZE
    sizeof(ActionDisgorge),                // ACTION_DISGORGE
    sizeof(ActionStartDive),               // ACTION_START_DIVE
    sizeof(ActionWaitAnim),                // ACTION_WAIT_ANIM
    sizeof(ActionBlockAnim),               // ACTION_BLOCK_ANIM
    sizeof(ActionStun),                    // ACTION_STUN
    sizeof(ActionFollowAttackArea),        // ACTION_FOLLOW_ATTACK_AREA
    sizeof(ActionBehaviorTurret),          // ACTION_BEHAVIOR_TURRET
    sizeof(ActionChangeAltitude),          // ACTION_CHANGE_ALTITUDE
    sizeof(ActionSelfConstruct),           // ACTION_SELF_CONSTRUCT
    sizeof(ActionLaserArray),              // ACTION_LASER_ARRAY
    sizeof(ActionBuff),                    // ACTION_BUFF
    sizeof(ActionStealthDetector),         // ACTION_STEALTH_DETECTOR
    sizeof(ActionNaturalStealth),          // ACTION_NATURAL_STEALTH
    sizeof(ActionStealth),                 // ACTION_STEALTH
    sizeof(ActionToggleStealth),           // ACTION_TOGGLE_STEALTH
    sizeof(ActionTimedBomb),               // ACTION_TIMED_BOMB
    sizeof(ActionTransform),               // ACTION_TRANSFORM
    sizeof(ActionTransformFindPos),        // ACTION_TRANSFORM_FIND_POS
    sizeof(ActionDropDown),                // ACTION_DROP_DOWN
    sizeof(ActionDrawEffectOnUnit),        // ACTION_DRAW_EFFECT_ON_UNIT
};
static_assert(sizeof(kActionFactorySizes) / sizeof(kActionFactorySizes[0]) == ACTION_TYPE_COUNT, "one size per action type");

// The match's entity a request names by id; none for 0, an unknown id or no
// match (requests are made inside the match's tick).
ManagedPtr<Entity> ActionFactoryEntity(int id) {
    const Game* game = Game::s_game;
    if (!game || !game->m_entityManager || id == 0)
        return ManagedPtr<Entity>();
    return game->m_entityManager->FindEntity(id);
}

} // namespace

bool Action::IsBuilt(int type) {
    return type > ACTION_NONE && type < ACTION_TYPE_COUNT && kActionFactorySizes[type] != 0;
}

Action* Action::New(int type) {
    if (type <= ACTION_NONE || type >= ACTION_TYPE_COUNT) {
        CGameLog::error("Action::New: unknown action type %d", type);
        return nullptr;
    }
    switch (type) {
    case ACTION_GO_TO:
        return new ActionGoTo;
    case ACTION_ATTACK_AREA:
        return new AttackArea;
    // A loaded attack order waits out of range: whether it was to end there
    // is not saved.
    case ACTION_ATTACK:
        return new ActionAttack(false);
    case ACTION_AGGRESSIVE:
        return new ActionAggressive;
    case ACTION_FOLLOW_ATTACK:
        return new ActionFollowAttack;
    case ACTION_AGGRESSIVE_FOLLOW:
        return new ActionAggressiveFollow;
    case ACTION_IDLE:
        return new ActionIdle;
    case ACTION_NO_COLLISION_MOVE:
        return new ActionNoCollisionMove;
    case ACTION_FOLLOW:
        return new ActionFollow;
    case ACTION_PATROL:
        return new ActionPatrol;
    case ACTION_JUMP_ON_TARGET:
        return new ActionJumpOnTarget;
    case ACTION_GO_MINE:
        return new ActionGoMine;
    case ACTION_BEHAVIOR_TURRET:
        return new ActionBehaviorTurret;
    case ACTION_CHANGE_ALTITUDE:
        return new ActionChangeAltitude;
    case ACTION_DROP_DOWN:
        return new ActionDropDown;
    // Production: a saved queue reads its kinds with its jobs.
    case ACTION_TRAINING_RESEARCH:
        return new ActionTrainingResearch;
    // Construction: a saved build order reads its site, template and flags.
    case ACTION_BUILD:
        return new ActionBuildLockUnit;
    case ACTION_REPAIR:
        return new ActionRepair;
    case ACTION_SELF_CONSTRUCT:
        return new ActionSelfConstruct;
    case ACTION_DEATH:
        return new ActionDeath;
    case ACTION_SELFDESTRUCT:
        return new ActionSelfdestruct;
    case ACTION_TIMED_BOMB:
        return new ActionTimedBomb;
    case ACTION_TRANSFORM:
        return new ActionTransform;
    case ACTION_TRANSFORM_FIND_POS:
        return new ActionTransformFindPos;
    // Stealth and the laser array.
    case ACTION_LASER_ARRAY:
        return new ActionLaserArray;
    case ACTION_STEALTH_DETECTOR:
        return new ActionStealthDetector;
    case ACTION_NATURAL_STEALTH:
        return new ActionNaturalStealth;
    case ACTION_STEALTH:
        return new ActionStealth;
    case ACTION_TOGGLE_STEALTH:
        return new ActionToggleStealth;
    // Timed states and unit abilities.
    case ACTION_SCRIPT_BRAIN_DEAD:
        return new ActionScriptBrainDead;
    case ACTION_PLACE_BOMB:
        return new ActionPlaceBomb;
    case ACTION_EARTHSHAKER_RAZE:
        return new ActionEarthshakerRaze;
    case ACTION_DISGORGE:
        return new ActionDisgorge;
    case ACTION_START_DIVE:
        return new ActionStartDive;
    case ACTION_WAIT_ANIM:
        return new ActionWaitAnim;
    case ACTION_BLOCK_ANIM:
        return new ActionBlockAnim;
    case ACTION_STUN:
        return new ActionStun;
    case ACTION_FOLLOW_ATTACK_AREA:
        return new ActionFollowAttackArea;
    case ACTION_BUFF:
        return new ActionBuff;
    case ACTION_DRAW_EFFECT_ON_UNIT:
        return new ActionDrawEffectOnUnit;
    default:
        CGameLog::warning("Action::New: action type %d (%s) is not built yet", type, kActionFactoryNames[type]);
        return nullptr;
    }
}

Action* Action::Create(const SActionRequest& request) {
    // Kinds whose request carries their constructor's arguments.
    switch (request.type) {
    // A follow order names its entity by id.
    case ACTION_FOLLOW:
        return new ActionFollow(request.value);
    case ACTION_BEHAVIOR_TURRET:
        return new ActionBehaviorTurret(quarn::u32(request.value));
    case ACTION_DROP_DOWN:
        return new ActionDropDown(request.factor);
    // Production: the request's value is the job mask.
    case ACTION_TRAINING_RESEARCH:
        return new ActionTrainingResearch(request.value);
    // Death: value 1 plays it where the entity stands.
    case ACTION_DEATH:
        return new ActionDeath(request.value == 1);
    // Self-destruct: the radius in tiles and the damage.
    case ACTION_SELFDESTRUCT:
        return new ActionSelfdestruct(request.values[0], request.values[1]);
    // Timed bomb: the countdown, the damage and the bomber's player.
    case ACTION_TIMED_BOMB:
        return new ActionTimedBomb(request.values[0], request.values[1], request.values[2]);
    // Transformations: the value is the target template.
    case ACTION_TRANSFORM:
        return new ActionTransform(request.value);
    case ACTION_TRANSFORM_FIND_POS:
        return new ActionTransformFindPos(request.value);
    // Stealth detector: radius, first timer, period, reveal time.
    case ACTION_STEALTH_DETECTOR:
        return new ActionStealthDetector(request.values[0], request.values[1], request.values[2], request.values[3]);
    // A destination rather than a given path: Start searches it.
    case ACTION_NO_COLLISION_MOVE:
        return new ActionNoCollisionMove(request.x, request.y);
    // Buff: the value is its time (0 permanent), then the healing percent
    // and period (both 0 for none) and the speed bonus.
    case ACTION_BUFF: {
        ActionBuff* buff = new ActionBuff(request.value == 0, request.value);
        if (request.values[0] != 0 || request.values[1] != 0)
            buff->RegenBuff(request.values[0], request.values[1]);
        buff->SetSpeedBonus(request.values[2]);
        return buff;
    }
    // Stun and blocking animation: the value is the time.
    case ACTION_STUN:
        return new ActionStun(request.value);
    case ACTION_BLOCK_ANIM:
        return new ActionBlockAnim(request.value);
    // Effect on a unit: its time, and the effect id.
    case ACTION_DRAW_EFFECT_ON_UNIT: {
        ActionDrawEffectOnUnit* effect = new ActionDrawEffectOnUnit(request.value);
        effect->SetEffectId(request.values[0]);
        return effect;
    }
    // Mega-unit arrival: the template, and the building's position (x, y).
    case ACTION_WAIT_ANIM: {
        ActionWaitAnim* wait = new ActionWaitAnim(request.value);
        wait->SetStartPosition(quarn::core::vector3df(request.x, request.y, 0.f));
        return wait;
    }
    // The attack-follow names its entity by id.
    case ACTION_FOLLOW_ATTACK_AREA:
        return new ActionFollowAttackArea(ActionFactoryEntity(request.value));
    case ACTION_PATROL: {
        ActionPatrol* patrol = new ActionPatrol(quarn::core::vector2df(request.x, request.y));
        patrol->SetMode(request.value);
        return patrol;
    }
    default:
        break;
    }
    // The others start from their default values, some given a field.
    Action* action = New(request.type);
    if (!action)
        return nullptr;
    switch (request.type) {
    case ACTION_GO_TO:
    case ACTION_ATTACK_AREA:
    case ACTION_GO_MINE:
        action->m_point = quarn::core::vector2df(request.x, request.y);
        break;
    case ACTION_IDLE:
        static_cast<ActionIdle*>(action)->SetStartTick(quarn::u32(request.value));
        break;
    // A leap names its target by id.
    case ACTION_JUMP_ON_TARGET:
        action->m_target = ActionFactoryEntity(request.value);
        break;
    default:
        break;
    }
    return action;
}

const quarn::u32* Action::GetSizes() { return kActionFactorySizes; }
