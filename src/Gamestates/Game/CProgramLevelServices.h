#pragma once

#include "Gameplay/Core/Level/ILevelServices.h"
#include "Gamestates/Game/CProgramEntitySounds.h"
#include "Gamestates/Level/CLevelPostEffect.h"
#include "Gamestates/Level/CWorldAnimations.h"
#include "Gamestates/Level/CWorldBeams.h"
#include "Gamestates/Level/CWorldMarkers.h"
#include "Gamestates/Level/CModelClipSource.h"
#include "Interface/Camera/CLevelCameraRig.h"
#include "Interface/Selection/CLevelSelection.h"

#include <cstdint>
#include <vector>

class Game;
struct LevelInfo;

// What every level of the program asks of it, the menus' background level
// and the match alike: the frame clock, the application's level catalogue,
// the level's string table, its saves, its computer players, and its
// controller and camera, the clip libraries of its animation descriptors,
// and the game-object host that draws its objects (installed with the
// services). The rest keeps the absent forms (no script, no sound of its
// own, no multiplayer).
class CProgramLevelServices : public ILevelServices {
public:
    // Installs the game-object host, and the selection side on the rig's
    // controller.
    CProgramLevelServices();

    float GetFrameTime() const override;
    // The settings' game speed (an achievement's toast slows it), 1
    // without settings.
    float GetGameSpeed() const override;
    // The running state's (the replay's playback speeds), 1 under any other.
    int GetUpdatesPerFrame() const override;
    const LevelInfo* GetLevelInfo(int levelId) const override;
    int GetLevelIdFromFilename(const std::string& fileName) const override;
    const void* GetStringTableData(unsigned int& size) const override;
    // The level's saves: the match writes the file; an in-game save (not a
    // checkpoint) goes to the front of the application's saved games.
    void SaveGame(const std::string& name, bool checkpoint) override;
    void AddToSavedGames(const std::string& fileName, int levelId) override;
    // The script's end-of-mission text, kept by the application for the
    // end-of-level or defeat screen.
    void SetMissionEndText(bool success, const char* text) override;

    // Computer players of the match being played (Game::s_game), and the
    // empty ones a saved game's records are read into.
    IAIExecutor* CreateAIExecutor(int playerId, int race, int kind, int first, int second) override;
    IAIExecutor* CreateAIExecutorForLoad(int playerId) override;
    // Once a level has loaded: on a skirmish every seat but the device's own
    // player is a skirmish computer player of the match's difficulty (a
    // mission's script seats its own). The number seated.
    int SeatComputerPlayers(Game& game, const LevelInfo* level);

    // The level's private copy of the string table (empty frees it).
    void SetStringTable(std::vector<uint8_t> bytes) { m_strings = std::move(bytes); }
    bool HasStringTable() const { return !m_strings.empty(); }

    // The level's controller and camera: the rig makes them and runs them
    // each frame.
    void CreatePlayerController(int index, int spawnId) override { m_cameras.CreatePlayerController(index, spawnId); }
    void CreateCamera(int libraryId, bool endingLevel) override { m_cameras.CreateCamera(libraryId, endingLevel); }
    // The rig's frame, then the selection markers under the game scene.
    void UpdateControllersAndCamera(float dt) override;
    const quarn::core::vector3df* GetCameraPosition() const override { return m_cameras.GetCameraPosition(); }
    void DestroyPlayersAndCamera() override {
        m_selection.DetachMarkers();
        m_worldMarkers.Forget();
        m_beams.Forget();
        m_animations.Forget();
        m_cameras.Destroy();
        m_entitySounds.Clear();
    }
    void SetLocalObjectEnded() override { m_cameras.SetLocalObjectEnded(); }
    void ResolveControllerPointers() override;
    bool IsPlayingCinematic() const override { return m_cameras.IsPlayingCinematic(); }
    void PlayAlertSound(int type) override { m_cameras.PlayAlertSound(type); }
    // Through the sound manager.
    void PlaySound(const char* label) override;
    // Through the local controller (its positioned command sounds and the
    // acknowledgements of its entities); a culled sound and, without a
    // controller, any but "Build" straight to the sound manager.
    void PlaySoundEvent(const char* label, const quarn::core::vector3df& at, bool cull) override;
    void PlayCommandSound(const char* kind, int entityId) override;
    IEntitySounds* GetEntitySounds() override { return &m_entitySounds; }
    // Every entity's attack sound, while the level pauses play.
    void PauseAttackSounds() override;
    void ResumeAttackSounds() override;
    const CProgramEntitySounds& EntitySounds() const { return m_entitySounds; }
    // The unit icons the match's cursor holds go with the match; the
    // interface and dialog sheets stay for the HUD and the screens after it.
    void UnloadSprite(const char* name) override;
    void SaveControllers(RTSStream& out) const override { m_cameras.SaveControllers(out); }
    bool LoadControllers(RTSStream& in) override { return m_cameras.LoadControllers(in); }
    void SaveScriptedCameras(RTSStream& out) const override { m_cameras.SaveScriptedCameras(out); }
    bool LoadScriptedCameras(RTSStream& in) override { return m_cameras.LoadScriptedCameras(in); }
    void SaveCamera(RTSStream& out) const override { m_cameras.SaveCamera(out); }
    bool LoadCamera(RTSStream& in) override { return m_cameras.LoadCamera(in); }
    CLevelCameraRig& Cameras() { return m_cameras; }
    const CLevelCameraRig& Cameras() const { return m_cameras; }
    // The load options' clip source: the models' own clip libraries.
    IAnimClipSource& ClipSource() { return m_clips; }

    // The local player's picking and selection; the match's selection
    // manager is made for it, and its block goes into the level's section.
    ISelectionManager* CreateSelectionManager() override;
    void SaveSelection(RTSStream& out) const override;
    bool LoadSelection(RTSStream& in) override;
    CLevelSelection& Selection() { return m_selection; }
    // The tick's selection markers go to the selection side, which draws
    // them each frame.
    void BeginSelectionMarkers() override { m_selection.BeginTickMarkers(); }
    void AddSelectionMarker(const ManagedPtr<Entity>& entity, CGameObject* object) override;
    // The mission scripts' reach into the selection manager's groups.
    int GetSelectionGroupCount() const override;
    EntityList* GetSelectionGroup(int group) override;
    void StampGroupSelection() override;
    int TakeLastSelectionKind(bool clear) override;
    // The local controller's camera lens.
    void SetCameraFov(int degrees) override;
    // The command cursor's mode as the index of its cursor record.
    int GetCursorTypeIndex() const override;

    // The match's command cursor (the match owns it): its sounds through the
    // sound manager, its alerts and camera target through the local
    // controller; its tick, its frame (the ghost follows the camera) and
    // the placement grid it feeds.
    IRTSCursor* CreateCursor() override;
    void UpdateCursorLogic() override;
    bool IsCursorInDefaultMode() const override;
    void UpdateCursor(float dt) override;

    // The level's markers in the world (tap, patrol, area, rally, flow,
    // repair), its special animations and its post effect, each frame
    // after the level's pools.
    void UpdateFrameEffects(float dt) override;
    // A hit's effect in the current level, until its clip ends.
    void StartShootEffect(int attackerId, int targetId) override;
    CWorldMarkers& WorldMarkers() { return m_worldMarkers; }

    // The shots' and fences' beams, the mega units' jumps and the
    // time-freeze spheres in the current level.
    void UpdateProjectileBeams(const Projectile* flying) override;
    void ReleaseProjectileBeams(int projectileId) override;
    void AddFenceBeam(int index) override;
    void RemoveFenceBeam(int index) override;
    void ShowFenceBeam(int index, const quarn::core::vector3df& a, const quarn::core::vector3df& b) override;
    void HideFenceBeam(int index) override;
    CGameObject* DrawMegaUnitAnim(int kind, int playerId, const quarn::core::vector3df& at, int remaining) override;
    void ShowEffect(CGameObject* instance, bool shown) override;
    void FreeEffect(CGameObject* instance) override;
    void AddChronosphereAnims(const quarn::core::vector3df& at, int duration) override;
    CWorldBeams& Beams() { return m_beams; }
    CWorldAnimations& Animations() { return m_animations; }
    CLevelPostEffect& PostEffect() { return m_postEffect; }

private:
    CLevelCameraRig m_cameras;
    CProgramEntitySounds m_entitySounds;
    CWorldMarkers m_worldMarkers;
    CWorldBeams m_beams;
    CWorldAnimations m_animations;
    CLevelPostEffect m_postEffect;
    CLevelSelection m_selection;
    CModelClipSource m_clips;
    // Where the camera target stood at the cursor's last frame.
    quarn::core::vector3df m_lastTarget;
    std::vector<uint8_t> m_strings;
};
