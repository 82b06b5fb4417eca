#pragma once

#include "support/sim/RecordingAIExecutor.h"
#include "support/sim/RecordingCommandButtons.h"
#include "support/sim/RecordingCommander.h"
#include "support/sim/RecordingCursor.h"
#include "support/sim/RecordingMpManager.h"
#include "support/sim/RecordingReplay.h"
#include "support/sim/RecordingSelectionManager.h"
#include "support/sim/RecordingStateStack.h"
#include "support/sim/SimEventLog.h"

#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

// The level and application side of a match, for tests: its answers are
// plain public fields, the objects it makes are recording doubles that log
// into the same event log, and each creation can be made to fail.
class RecordingMatchHost : public IMatchHost {
public:
    int NextMatchSerial() override {
        m_log.Add("serial");
        return ++matchCounter;
    }
    const SLoadingParameters& GetLoadingParameters() const override { return loading; }

    bool IsMenuLevel() const override { return menuLevel; }
    bool IsCampaignLevel() const override { return campaignLevel; }
    bool IsSkirmishMap() const override { return skirmishMap; }

    bool IsMultiplayerGame() const override { return multiplayer; }
    SMultiplayerSlot GetMultiplayerSlot(int index) const override { return slots[index]; }
    int GetLocalMultiplayerPlayerId() const override { return localMultiplayerId; }

    const void* GetStringTableData(unsigned int& size) const override {
        size = (unsigned int)stringTable.size();
        return stringTable.empty() ? nullptr : stringTable.data();
    }

    // The recording double, or with realCommander the match's own commander
    // on the recording multiplayer manager (null with noMultiplayer).
    ICommander* CreateCommander() override {
        m_log.Add("create commander");
        if (failCommander)
            return commander = nullptr;
        if (realCommander) {
            scheduler = new Commander(*Game::s_game, noMultiplayer ? nullptr : &multiplayerManager);
            return scheduler;
        }
        commander = new RecordingCommander(m_log);
        return commander;
    }
    IRTSCursor* CreateCursor() override {
        m_log.Add("create cursor");
        return failCursor ? nullptr : new RecordingCursor(m_log);
    }
    ICommandButtonsManager* CreateCommandButtons() override {
        m_log.Add("create command buttons");
        return new RecordingCommandButtons(m_log);
    }
    ISelectionManager* CreateSelectionManager() override {
        m_log.Add("create selection");
        selection = new RecordingSelectionManager(m_log);
        return selection;
    }
    IRTSReplay* CreateReplay() override {
        m_log.Add("create replay");
        replay = new RecordingReplay(m_log, replayPlayingBack, replayMode);
        return replay;
    }

    void ClearCommandMap() override { m_log.Add("clear command map"); }
    void UnloadSprite(const char* name) override { m_log.Add(std::string("unload ") + name); }

    bool IsDebugFogEnabled() const override { return debugFog; }
    bool IsEntityObjectFrozen(int entityId) const override {
        return std::find(frozenEntities.begin(), frozenEntities.end(), entityId) != frozenEntities.end();
    }
    // Logs the unit and the path's points, and hands out a running order of type 10.
    Action* CreateNoCollisionMove(const ManagedPtr<Entity>& unit, PathPoint* path) override {
        if (realActions)
            return new ActionNoCollisionMove(path);
        std::string line = "no-collision move " + std::to_string(unit ? unit->m_id : 0);
        for (const PathPoint::SNode* node = path->GetHead(); node; node = node->next)
            line += " (" + std::to_string(int(node->x)) + ", " + std::to_string(int(node->y)) + ")";
        delete path;
        m_log.Add(line);
        return new ScriptedAction(10, Action::E_RESULT_RUNNING, nullptr, &movesStarted);
    }

    // Unless told to fail (then nothing is logged), logs the request
    // ("action <type> <entity> <value> <factor>") and hands
    // out a running action of its type; a production behaviour takes the
    // requested job mask, a go-to its point.
    Action* CreateAction(const SActionRequest& request) override {
        if (failActions)
            return nullptr;
        if (realActions)
            return Action::Create(request);
        m_log.Add("action " + std::to_string(request.type) + " " +
                  std::to_string(request.entity ? request.entity->m_id : 0) + " " + std::to_string(request.value) +
                  " " + std::to_string(request.factor));
        ScriptedAction* action = new ScriptedAction(request.type, Action::E_RESULT_RUNNING, nullptr, &actionsStarted);
        if (request.type == 17)
            action->jobMask = request.value;
        if (request.type == 1) {
            action->hasTarget = true;
            action->target = quarn::core::vector2df(request.x, request.y);
        }
        return action;
    }
    bool FindWayPoint(int id, SWayPoint& out) const override {
        for (const SWayPoint& point : wayPoints)
            if (point.id == id) {
                out = point;
                return true;
            }
        return false;
    }
    void UpdateSelectionButtons() override { m_log.Add("selection buttons"); }
    void PlayCommandSound(const char* name, int) override { m_log.Add(std::string("command sound ") + name); }
    void PlaceEntityObject(int entityId, const quarn::core::vector3df& position,
                           const quarn::core::vector3df&) override {
        m_log.Add("place object " + std::to_string(entityId) + " " + std::to_string(int(position.X)) + " " +
                  std::to_string(int(position.Y)));
    }
    void StartShootEffect(int attackerId, int targetId) override {
        m_log.Add("shoot effect " + std::to_string(attackerId) + " " + std::to_string(targetId));
    }
    void ActivateAchievement(int id) override {
        achievements.push_back(id);
        m_log.Add("achievement " + std::to_string(id));
    }
    void CheckResearchAchievement(int research) override {
        m_log.Add("research achievement " + std::to_string(research));
    }

    // The match tick's services: switches are fields, the rest is logged.
    bool IsGameUpdateEnabled() const override { return gameUpdate; }
    bool IsDebugAIEnabled() const override { return debugAI; }
    bool IsGodMode() const override { return godMode; }
    // Logs "create ai <player> <race> <kind> <first> <second>" and hands
    // out a recording computer player for the player id.
    IAIExecutor* CreateAIExecutor(int playerId, int race, int kind, int first, int second) override {
        m_log.Add("create ai " + std::to_string(playerId) + " " + std::to_string(race) + " " +
                  std::to_string(kind) + " " + std::to_string(first) + " " + std::to_string(second));
        return new RecordingAIExecutor(m_log, playerId);
    }
    // Saved games name the level saveLevelFile, which is catalogue entry 0.
    std::string GetSaveLevelFileName() const override { return saveLevelFile; }
    int GetLevelIdFromFilename(const std::string& levelFile) const override {
        return levelFile == saveLevelFile ? 0 : -1;
    }
    // Logs "create ai for load <player>"; none while noLoadAI is set.
    IAIExecutor* CreateAIExecutorForLoad(int playerId) override {
        m_log.Add("create ai for load " + std::to_string(playerId));
        return noLoadAI ? nullptr : new RecordingAIExecutor(m_log, playerId);
    }
    IRTSMpManager* GetMultiplayerManager() override { return noMultiplayer ? nullptr : &multiplayerManager; }
    IGameStateStack* GetStateStack() override { return &stateStack; }
    void BeginUpdateSelectionObjects() override { m_log.Add("begin selection objects"); }
    void EndUpdateSelectionObjects() override { m_log.Add("end selection objects"); }
    void UpdateFrozenObjectsVisibility() override { m_log.Add("frozen objects"); }
    void ShowFenceEffect(int index, const quarn::core::vector3df&, const quarn::core::vector3df&) override {
        m_log.Add("fence effect " + std::to_string(index) + " on");
    }
    void HideFenceEffect(int index) override { m_log.Add("fence effect " + std::to_string(index) + " off"); }
    void PlaySoundEvent(const char* name, const quarn::core::vector3df& at, bool) override {
        m_log.Add(std::string("sound ") + name + " " + std::to_string(int(at.X)) + " " + std::to_string(int(at.Y)));
    }
    void PlaySound(const char* name) override { m_log.Add(std::string("pack sound ") + name); }
    void AddMinimapPing(int followedId, const quarn::core::vector3df& at, int kind, int interval, int delay,
                        int repeat) override {
        m_log.Add("minimap ping " + std::to_string(followedId) + " " + std::to_string(int(at.X)) + " " +
                  std::to_string(int(at.Y)) + " kind " + std::to_string(kind) + " every " + std::to_string(interval) +
                  " after " + std::to_string(delay) + " x" + std::to_string(repeat));
    }
    void UpdateProjectileGraphicObjects(const Projectile*, quarn::u32) override { m_log.Add("projectile objects"); }
    // The alert history's presentation: switches are fields, the rest is logged.
    bool AreAlertsDisabled() const override { return alertsDisabled; }
    void RestartNewAlertIndicator(int ms) override { m_log.Add("alert indicator " + std::to_string(ms)); }
    bool IsPlayingCinematic() const override { return cinematic; }
    void PlayAlertSound(int type) override { m_log.Add("alert sound " + std::to_string(type)); }
    void DisplayEventString(int textId, int ms) override {
        m_log.Add("event text " + std::to_string(textId) + " for " + std::to_string(ms));
    }

    // ---- Special abilities: every effect is logged; with poolEffects set the
    // effects are objects of the host's own, named by the order they were
    // made in ("#0", "#1" ...).
    CGameObject* DrawStunEffect(const quarn::core::vector3df& at) override {
        CGameObject* effect = NewEffect();
        m_log.Add("stun effect " + EffectName(effect) + " " + std::to_string(int(at.Z)));
        return effect;
    }
    CGameObject* DrawEffectAtPos(int effectId, const quarn::core::vector3df&, CGameObject* instance) override {
        CGameObject* effect = instance ? instance : NewEffect();
        m_log.Add("effect " + std::to_string(effectId) + " " + EffectName(effect));
        return effect;
    }
    CGameObject* DrawMegaUnitAnim(int kind, int playerId, const quarn::core::vector3df&, int& time) override {
        CGameObject* effect = NewEffect();
        m_log.Add("mega anim " + std::to_string(kind) + " " + std::to_string(playerId) + " " + std::to_string(time));
        if (time == -1 && megaAnimLength > 0)
            time = megaAnimLength;
        return effect;
    }
    void ShowEffect(CGameObject* instance, bool shown) override {
        m_log.Add("show effect " + EffectName(instance) + (shown ? " on" : " off"));
    }
    void FreeEffect(CGameObject* instance) override { m_log.Add("free effect " + EffectName(instance)); }
    void AddChronosphereAnims(const quarn::core::vector3df& at, int duration) override {
        m_log.Add("chronosphere " + std::to_string(int(at.X)) + " " + std::to_string(int(at.Y)) + " " +
                  std::to_string(duration));
    }
    void EnableEntityAnimation(int entityId, bool enabled) override {
        m_log.Add("animation " + std::to_string(entityId) + (enabled ? " on" : " off"));
    }
    void StartEntityPulse(int entityId) override { m_log.Add("pulse " + std::to_string(entityId)); }
    void RevealEntityObject(int entityId) override { m_log.Add("reveal " + std::to_string(entityId)); }
    CGameObject* NewEffect() {
        if (!poolEffects)
            return nullptr;
        effects.emplace_back(new CGameObject(-1));
        return effects.back().get();
    }
    std::string EffectName(const CGameObject* effect) const {
        for (size_t i = 0; i < effects.size(); ++i)
            if (effects[i].get() == effect)
                return "#" + std::to_string(i);
        return "none";
    }
    bool poolEffects = false;
    // The length the mega-unit animation reports, 0 to leave the time alone.
    int megaAnimLength = 0;
    std::vector<std::unique_ptr<CGameObject>> effects;
    // ---- End of special abilities.

    SimEventLog& Log() { return m_log; }

    bool gameUpdate = true;
    bool alertsDisabled = false;
    bool cinematic = false;
    bool debugAI = false;
    bool godMode = false;
    bool noLoadAI = false;
    std::string saveLevelFile = "recorded.lvc";

    int matchCounter = 0;
    SLoadingParameters loading;
    bool menuLevel = false;
    bool campaignLevel = false;
    bool skirmishMap = false;
    bool multiplayer = false;
    SMultiplayerSlot slots[MULTIPLAYER_SLOTS];
    int localMultiplayerId = 0;
    std::vector<unsigned char> stringTable;
    bool failCommander = false;
    bool failCursor = false;
    bool debugFog = true;
    std::vector<int> frozenEntities;
    int movesStarted = 0;
    // Ids of the achievements activated, in order.
    std::vector<int> achievements;
    int actionsStarted = 0;
    bool failActions = false;
    bool replayPlayingBack = false;
    int replayMode = 0;

    // The match's own orders (Action::Create, the real no-collision move)
    // in place of the scripted ones; nothing is logged for them.
    bool realActions = false;
    // The level's way points FindWayPoint answers from.
    std::vector<SWayPoint> wayPoints;

    bool realCommander = false;
    bool noMultiplayer = false;
    RecordingMpManager multiplayerManager;

    // The latest objects handed out (owned by the match, valid while it keeps them).
    RecordingCommander* commander = nullptr;
    Commander* scheduler = nullptr;
    RecordingReplay* replay = nullptr;
    RecordingSelectionManager* selection = nullptr;

private:
    SimEventLog m_log;

public:
    RecordingStateStack stateStack{m_log};
};
