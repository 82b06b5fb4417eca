/*
 * Answers a level's requests by passing them to the camera rig, the selection side, the world
 * effects, the command cursor, the sound manager and the application. The constructor hands out
 * callbacks that look up the current level, match or cursor when they run, because these come and
 * go independently of the services. Many calls do nothing, or return a neutral value, when the
 * level, match, controller or manager they need is absent. Each frame the rig and selection
 * markers, the cursor and the world effects are updated through separate calls, while saving and
 * loading the selection share one small block format.
 */
#include "Gamestates/Game/CProgramLevelServices.h"
#include "Gamestates/Game/GS_RunGame.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Settings/CDesignSettings.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Application/AppPlaybook.h"
#include "Application/Data/RTSStream.h"
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Gamestates/Level/CLevelSceneHooks.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Selection/SelectionManager.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/Camera/CPlayerController.h"
#include "Gamestates/Level/CLevelGround.h"
#include "Sound/CorvaSoundManager.h"
#include "Interface/CFont.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include <cstring>

namespace {
const quarn::u32 BOTTOM_STRING_FONT = 0x5000000;
}

// The level's game objects get their models from the program's host.
CProgramLevelServices::CProgramLevelServices() {
    CGameObjectSceneHost::Install();
    m_cameras.SetSelection(&m_selection);
    // Taps pick the game objects by the boxes of their models' nodes.
    m_selection.SetSceneNodeOf([](IGameObjectNode* node) { return CGameObjectSceneHost::SceneNodeOf(node); });
    // The frame draws the rally lines of the current level's services.
    CLevelSceneHooks::SetRallyLineSource([]() -> const std::vector<quarn::core::line3df>* {
        // This hook is set on the class and captures nothing, so it finds the services through the
        // level current at the call. With no level, or a level whose services are of another type,
        // the cast gives null and the frame gets no list.
        CProgramLevelServices* services =
            CLevel::m_instance ? dynamic_cast<CProgramLevelServices*>(&CLevel::m_instance->Services()) : nullptr;
        return services ? &services->WorldMarkers().GetRallyLines() : nullptr;
    });
    // A ground order of the local player's units gets its tap marker.
    m_selection.SetClickMarker([this](const quarn::core::vector3df& point, int type) {
        // Both are passed on by reference, so a tap without a level or without a match leaves no
        // marker.
        if (CLevel::m_instance && Game::s_game)
            m_worldMarkers.RestartClickTarget(*CLevel::m_instance, *Game::s_game, point, type);
    });
    // Points go on the screen through the level's camera.
    m_selection.SetProjection([this](const quarn::core::vector3df& point, int& x, int& y) {
        // The camera and the screen size are read anew for each point. Without a camera the answer
        // is false and x and y are not written, so the caller must check the result before using
        // them.
        const CGameCamera* camera = m_cameras.GetCamera();
        const CLevelCameraRig::SFrame frame = CLevelCameraRig::FromProgram();
        return camera && CLevelRenderFrame::ProjectToScreen(
                             camera->GetCameraNode(), quarn::core::rect<int>(0, 0, frame.screenWidth, frame.screenHeight),
                             point, x, y);
    });
    // A tap asks the command cursor which input it waits for.
    m_selection.SetCursorSource([]() {
        const RTSCursor* cursor = RTSCursor::Current();
        // No cursor counts as the default mode. Modes without a case of their own also fall to the
        // default branch, so a new mode that waits for a tap needs a case here as well.
        switch (cursor ? cursor->GetMode() : int(RTSCursor::MODE_DEFAULT)) {
        case RTSCursor::MODE_REPAIR:
            return CLevelSelection::CURSOR_REPAIR;
        case RTSCursor::MODE_RALLY_POINT:
            return CLevelSelection::CURSOR_RALLY_POINT;
        case RTSCursor::MODE_SELECT_TARGET_AREA:
            return CLevelSelection::CURSOR_TARGET_AREA;
        case RTSCursor::MODE_PLACE_BUILDING:
            return CLevelSelection::CURSOR_PLACE_BUILDING;
        default:
            return CLevelSelection::CURSOR_DEFAULT;
        }
    });
    // The placement grid shows the footprint of the building being placed.
    CLevelGround::SetPlacementSource([](SGroundView::SPlacement& placement) {
        const RTSCursor* cursor = RTSCursor::Current();
        // The early return below leaves the rectangle, collisions and ghost height as they were,
        // so they describe a building only while placing is true.
        placement.hasCursor = cursor != nullptr;
        placement.placing = cursor && cursor->ShowsFootprint();
        if (!placement.placing)
            return;
        cursor->GetRect(placement.rect[0], placement.rect[1], placement.rect[2], placement.rect[3]);
        const std::vector<int>& table = cursor->GetCollisionTable();
        // The list takes the size of the cursor's table and each cell becomes a plain flag: a
        // table of 0, 3, 0, 1 gives 0, 1, 0, 1. Assigning anew also drops the cells of a larger
        // footprint shown before.
        placement.collisions.assign(table.size(), 0);
        for (size_t i = 0; i < table.size(); ++i)
            placement.collisions[i] = table[i] != 0 ? 1 : 0;
        placement.ghostZ = cursor->GetGhost().Z;
    });
}

IRTSCursor* CProgramLevelServices::CreateCursor() {
    // The command cursor holds on to a match by reference, so without one the base class decides
    // what to return.
    if (!Game::s_game)
        return ILevelServices::CreateCursor();
    RTSCursor::SHooks hooks;
    hooks.playSound = [](const char* label) {
        if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
            sound->Play(label, CorvaSoundManager::LOOP_FROM_PACK, 0);
    };
    hooks.playAlert = [this](int alert) {
        if (CPlayerController* controller = m_cameras.GetController())
            controller->PlayErrorSound(alert);
    };
    hooks.cameraTarget = [this](quarn::core::vector3df& target) {
        const CPlayerController* controller = m_cameras.GetController();
        // Without a controller the target is left untouched and the false result tells the cursor
        // so.
        if (controller)
            target = controller->GetPosition();
        return controller != nullptr;
    };
    // The hint of the pointing modes, at the lower middle of the screen.
    hooks.drawBottomString = [](int textId) {
        // A negative id stands for no text, and then nothing is drawn.
        const char* text = textId >= 0 ? CWidgetContext::GetString(textId) : nullptr;
        CFont* font = FontHelper::GetFont(BOTTOM_STRING_FONT, true);
        if (!text || !font)
            return;
        const std::string cut = CWidgetContext::Fit(text, 511);
        // SplitText is passed no buffer size, so the buffer is made from the cut text itself: its
        // length plus one for the terminator, all zeros. Cutting first keeps both bounded, and
        // copying into a vector leaves the string table's text unchanged.
        std::vector<char> wrapped(cut.size() + 1, 0);
        font->SplitText(cut.c_str(), wrapped.data(), SCR_W / 2, ' ');
        // Centred on half the width and placed three quarters of the way down: a height of 320
        // gives 160 + 80 = 240. The text was wrapped to half the screen's width just above.
        font->DrawString(wrapped.data(), SCR_W / 2, SCR_H / 2 + SCR_H / 4, 1, 255);
    };
    // The confirm and cancel buttons follow the ghost on the screen.
    hooks.project = [this](const quarn::core::vector3df& point, int& x, int& y) {
        const CGameCamera* camera = m_cameras.GetCamera();
        const CLevelCameraRig::SFrame frame = CLevelCameraRig::FromProgram();
        return camera && CLevelRenderFrame::ProjectToScreen(
                             camera->GetCameraNode(), quarn::core::rect<int>(0, 0, frame.screenWidth, frame.screenHeight),
                             point, x, y);
    };
    // The hooks are moved into the cursor, so all of them must be set before this line. Several
    // capture this, so the services must outlive the cursor. The caller takes over the new object.
    RTSCursor* cursor = new RTSCursor(*Game::s_game, std::move(hooks));
    if (Application* app = Application::GetInstance())
        cursor->SetVideoDriver(app->GetVideoDriver());
    cursor->Reload();
    return cursor;
}

void CProgramLevelServices::PlaySound(const char* label) {
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->Play(label, CorvaSoundManager::LOOP_FROM_PACK, 0);
}

void CProgramLevelServices::PlaySoundEvent(const char* label, const quarn::core::vector3df& at, bool cull) {
    CPlayerController* controller = m_cameras.GetController();
    // The controller takes only sounds that are not culled. A culled one goes to the sound manager
    // even when there is a controller, since the culling is passed to the manager's PlayEvent.
    if (controller && !cull) {
        controller->PlayCustomCommandSound(label, at);
        return;
    }
    // The building-place sound is the local player's race's.
    if (!label || (!cull && std::strcmp(label, "Build") == 0))
        return;
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->PlayEvent(label, at, cull, -1.f, -1.f);
}

void CProgramLevelServices::PlayCommandSound(const char* kind, int entityId) {
    CPlayerController* controller = m_cameras.GetController();
    Game* game = Game::s_game;
    if (!controller || !game || !game->m_entityManager)
        return;
    // A negative id means no particular entity: -1 passes an empty pointer and the controller
    // speaks for the selection. From 0 on the id is looked up, and a failed lookup must not end up
    // as that same empty pointer, hence the check that follows.
    ManagedPtr<Entity> entity = entityId >= 0 ? game->m_entityManager->FindEntity(entityId) : ManagedPtr<Entity>();
    // An entity already gone says nothing rather than the selection's voice.
    if (entityId >= 0 && !entity)
        return;
    controller->PlayCommandSound(kind, entity);
}

void CProgramLevelServices::PauseAttackSounds() {
    // Goes over every entity of the match, whoever owns it, and skips empty entries.
    // ResumeAttackSounds walks the list in the same way, so a sound paused here can be resumed
    // there.
    if (Game* game = Game::s_game; game && game->m_entityManager)
        for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities())
            if (entity)
                entity->PauseAttackSound(*game->m_entityManager);
}

void CProgramLevelServices::ResumeAttackSounds() {
    if (Game* game = Game::s_game; game && game->m_entityManager)
        for (const ManagedPtr<Entity>& entity : game->m_entityManager->GetEntities())
            if (entity)
                entity->ResumeAttackSound(*game->m_entityManager);
}

void CProgramLevelServices::UnloadSprite(const char* name) {
    RTSCursor* cursor = RTSCursor::Current();
    // The name only decides whether the request concerns the cursor's unit icons; for other names
    // nothing is unloaded.
    if (cursor && cursor->HoldsUnitIcons(name))
        cursor->UnloadUnitIcons();
}

void CProgramLevelServices::UpdateCursorLogic() {
    if (RTSCursor* cursor = RTSCursor::Current())
        cursor->UpdateGameLogic();
}

bool CProgramLevelServices::IsCursorInDefaultMode() const {
    const RTSCursor* cursor = RTSCursor::Current();
    // No cursor counts as the default mode too, so callers that wait for a pointing mode to end
    // are not held up when there is none.
    return !cursor || cursor->GetMode() == RTSCursor::MODE_DEFAULT || cursor->GetMode() == RTSCursor::MODE_NONE;
}

void CProgramLevelServices::UpdateCursor(float dt) {
    (void)dt;
    RTSCursor* cursor = RTSCursor::Current();
    if (!cursor)
        return;
    // The ghost follows the camera: a moved target marks it for recomputing.
    if (const CPlayerController* controller = m_cameras.GetController()) {
        const quarn::core::vector3df& target = controller->GetPosition();
        // The ghost is marked only when the target has changed since the last frame, so a still
        // camera costs no recomputing. The mark is set before Update2 so that the same frame can
        // use it.
        if (!target.equals(m_lastTarget)) {
            m_lastTarget = target;
            cursor->MarkDirty();
        }
    }
    cursor->Update2();
}

ISelectionManager* CProgramLevelServices::CreateSelectionManager() {
    // The selection manager is made for a match by reference, so without one there is none to
    // return.
    if (!Game::s_game)
        return nullptr;
    const CLevelCameraRig::SFrame frame = CLevelCameraRig::FromProgram();
    // Without design settings the three touch sizes keep the defaults of STouch; only the screen
    // size is always filled in.
    CSelectionPicker::STouch touch;
    touch.screenWidth = frame.screenWidth;
    touch.screenHeight = frame.screenHeight;
    // The tap's tolerance square is a design setting.
    if (const CDesignSettings* design = CDesignSettings::instance()) {
        touch.hiResBig = design->TOUCH_SIZE_HI_RES_BIG;
        touch.hiResSmall = design->TOUCH_SIZE_HI_RES_SMALL;
        touch.lowRes = design->TOUCH_SIZE_LOW_RES;
    }
    // The touch values are handed over before the manager is made, so picking has them from the
    // start.
    m_selection.SetTouch(touch);
    return m_selection.CreateSelectionManager(*Game::s_game);
}

int CProgramLevelServices::GetSelectionGroupCount() const {
    // Without a manager the count is 0, in step with GetSelectionGroup, which then returns null
    // for every group.
    return CLevelSelection::Manager() ? SelectionManager::GROUP_COUNT : 0;
}

EntityList* CProgramLevelServices::GetSelectionGroup(int group) {
    SelectionManager* manager = CLevelSelection::Manager();
    // Groups are numbered from 1 and the last number is GROUP_COUNT itself, so 0 and GROUP_COUNT +
    // 1 both give null. A loop over the groups must start at 1.
    return manager && group >= 1 && group <= SelectionManager::GROUP_COUNT ? manager->GetSelectionGroup(group) : nullptr;
}

void CProgramLevelServices::StampGroupSelection() {
    if (SelectionManager* manager = CLevelSelection::Manager())
        manager->ResetTimeLastGroup();
}

int CProgramLevelServices::TakeLastSelectionKind(bool clear) {
    SelectionManager* manager = CLevelSelection::Manager();
    if (!manager)
        return 0;
    // The kind is read before it is cleared, so the caller still gets it once and later calls see
    // 0 until a new one is set. 0 is also the answer without a manager.
    const int kind = manager->GetLastSelectionKind();
    if (clear)
        manager->SetLastSelectionKind(0);
    return kind;
}

void CProgramLevelServices::SetCameraFov(int degrees) {
    if (CGameCamera* camera = m_cameras.GetCamera())
        camera->SetFov(degrees);
}

int CProgramLevelServices::GetCursorTypeIndex() const {
    // The modes follow the cursor records' order, from the default one on.
    const RTSCursor* cursor = RTSCursor::Current();
    const int mode = cursor ? cursor->GetMode() : int(RTSCursor::MODE_DEFAULT);
    // Counts from the default mode: the mode two after it gives 2, while the default itself and
    // anything below it give 0. Reordering the modes therefore changes the index that callers see.
    return mode > RTSCursor::MODE_DEFAULT ? mode - RTSCursor::MODE_DEFAULT : 0;
}

void CProgramLevelServices::SaveSelection(RTSStream& out) const {
    const SelectionManager* manager = CLevelSelection::Manager();
    // The block starts with one byte, 1 when the manager's data follows and 0 when nothing does.
    // LoadSelection relies on this byte, so the two must change together.
    out << quarn::u8(manager ? 1 : 0);
    if (manager)
        manager->Write(out);
}

bool CProgramLevelServices::LoadSelection(RTSStream& in) {
    // Without a selection manager the absent form reads past the block.
    SelectionManager* manager = CLevelSelection::Manager();
    if (!manager)
        return ILevelServices::LoadSelection(in);
    // Starts at 0, the value for an absent block, so a failed read could look like a valid one;
    // both checks below therefore also ask the stream for errors.
    quarn::u8 present = 0;
    in >> present;
    // A save made without a selection manager is valid: loading succeeds and the present manager
    // is left as it is.
    if (present == 0 && !in.HasError())
        return true;
    if (present == 1 && !in.HasError())
        return manager->Read(in);
    // Reached when the stream failed or the byte is neither 0 nor 1, for example 2. Bad data
    // inside the block is reported by the result of the manager's Read instead.
    CGameLog::error("saved game refused: the level: the selection is damaged or cut short");
    return false;
}

void CProgramLevelServices::AddSelectionMarker(const ManagedPtr<Entity>& entity, CGameObject*) {
    // The mark is passed on by id rather than by pointer, and the game object is not used.
    // BeginSelectionMarkers opens the tick's set before these calls.
    if (entity)
        m_selection.MarkEntity(entity->GetId());
}

void CProgramLevelServices::UpdateControllersAndCamera(float dt) {
    // The rig runs first, so the markers are updated after this frame's camera and controller.
    m_cameras.Update(dt);
    // The markers hang under the game scene's permanent root, as the
    // level's other nodes do.
    CHaldenSceneManager* scene = dynamic_cast<CHaldenSceneManager*>(g_sceneManager);
    // The cast gives null when there is no scene manager or it is of another type. The markers are
    // then left alone this frame, as they are without a controller, while the rig has already been
    // updated.
    if (scene && m_cameras.GetController())
        m_selection.UpdateMarkers(scene->GetGlobalRoot(), scene->getVideoDriver(),
                                  Application::GetInstance()->GetCurrentTime());
}

void CProgramLevelServices::UpdateFrameEffects(float dt) {
    // The markers are updated even without a level or match and receive the null pointers, whereas
    // the animations need a level by reference and are skipped. The post effect depends on
    // neither. Animations and post effect take whole time steps, so 16.7 is passed as 16.
    m_worldMarkers.Update(CLevel::m_instance, Game::s_game, dt);
    if (CLevel::m_instance)
        m_animations.Update(*CLevel::m_instance, int(dt));
    m_postEffect.Update(int(dt));
}

// The beams belong to a level and take it by reference, so this call and the other beam calls
// below do nothing between levels.
void CProgramLevelServices::UpdateProjectileBeams(const Projectile* flying) {
    if (CLevel::m_instance)
        m_beams.UpdateProjectiles(*CLevel::m_instance, flying);
}

void CProgramLevelServices::ReleaseProjectileBeams(int projectileId) {
    if (CLevel::m_instance)
        m_beams.ReleaseProjectile(*CLevel::m_instance, projectileId);
}

void CProgramLevelServices::AddFenceBeam(int index) {
    if (CLevel::m_instance)
        m_beams.AddFence(*CLevel::m_instance, index);
}

void CProgramLevelServices::RemoveFenceBeam(int index) {
    if (CLevel::m_instance)
        m_beams.RemoveFence(*CLevel::m_instance, index);
}

void CProgramLevelServices::ShowFenceBeam(int index, const quarn::core::vector3df& a, const quarn::core::vector3df& b) {
    if (CLevel::m_instance)
        m_beams.ShowFence(*CLevel::m_instance, index, a, b);
}

void CProgramLevelServices::HideFenceBeam(int index) {
    if (CLevel::m_instance)
        m_beams.HideFence(*CLevel::m_instance, index);
}

CGameObject* CProgramLevelServices::DrawMegaUnitAnim(int kind, int playerId, const quarn::core::vector3df& at,
                                                     int remaining) {
    // Callers must accept null, which is the answer whenever there is no current level. An
    // instance they do get is shown and released through ShowEffect and FreeEffect, which reach
    // the same animations object.
    return CLevel::m_instance ? m_animations.DrawMegaUnitAnim(*CLevel::m_instance, kind, playerId, at, remaining)
                              : nullptr;
}

void CProgramLevelServices::ShowEffect(CGameObject* instance, bool shown) {
    if (CLevel::m_instance)
        m_animations.ShowJump(*CLevel::m_instance, instance, shown);
}

void CProgramLevelServices::FreeEffect(CGameObject* instance) {
    if (CLevel::m_instance)
        m_animations.FreeJump(*CLevel::m_instance, instance);
}

void CProgramLevelServices::AddChronosphereAnims(const quarn::core::vector3df& at, int duration) {
    if (CLevel::m_instance)
        m_animations.AddChronosphere(*CLevel::m_instance, at, duration);
}

void CProgramLevelServices::StartShootEffect(int attackerId, int targetId) {
    // The effect needs the level to appear in and the match that both ids belong to, so it is
    // dropped if either is gone.
    if (CLevel::m_instance && Game::s_game)
        CWorldMarkers::StartShootEffect(*CLevel::m_instance, *Game::s_game, attackerId, targetId, -1);
}

void CProgramLevelServices::ResolveControllerPointers() {
    // The rig's pointers are resolved whether or not there is a selection manager; the manager's
    // follow only if one exists.
    m_cameras.ResolvePointers();
    if (SelectionManager* manager = CLevelSelection::Manager())
        manager->PostLoadResolvePointers();
}

float CProgramLevelServices::GetFrameTime() const { return float(Application::GetInstance()->GetFrameTime()); }

float CProgramLevelServices::GetGameSpeed() const {
    const CGameSettings* settings = CGameSettings::instance();
    // Only a factor above 0 is used: 0.5 gives 0.5, while 0 or a negative value gives 1, so
    // callers can multiply or divide by the result without stopping time or dividing by zero.
    return settings && settings->m_timeFactor > 0.f ? settings->m_timeFactor : 1.f;
}

int CProgramLevelServices::GetUpdatesPerFrame() const {
    gxGameState* top = Application::GetInstance()->CurrentState();
    // The kind is checked first because other states may sit on top of the match; theirs is not
    // asked for, and an empty stack also gives 1.
    return top && top->isKindOf(GS_RunGame::KIND) ? top->GetUpdatesPerFrame() : 1;
}

const LevelInfo* CProgramLevelServices::GetLevelInfo(int levelId) const {
    return Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(levelId);
}

int CProgramLevelServices::GetLevelIdFromFilename(const std::string& fileName) const {
    return Application::GetInstance()->GetLevelIdFromFilename(fileName.c_str());
}

const void* CProgramLevelServices::GetStringTableData(unsigned int& size) const {
    // The size is written in both cases, 0 together with the null pointer for an empty table. The
    // pointer leads into the services' own copy, so it is valid only until SetStringTable replaces
    // the bytes.
    size = unsigned(m_strings.size());
    return m_strings.empty() ? nullptr : m_strings.data();
}

void CProgramLevelServices::SetMissionEndText(bool success, const char* text) {
    Application* app = Application::GetInstance();
    if (!app)
        return;
    if (success)
        app->SetTextMissionSuccess(text);
    else
        app->SetTextMissionFail(text);
}

void CProgramLevelServices::SaveGame(const std::string& name, bool checkpoint) {
    // Without a match nothing is written, and the caller gets no sign of it.
    if (Game::s_game)
        Game::s_game->SaveGame(name.c_str(), checkpoint);
}

void CProgramLevelServices::AddToSavedGames(const std::string& fileName, int levelId) {
    Application::savedLevelStruct entry;
    entry.fileName = fileName;
    entry.levelId = levelId;
    Application::GetInstance()->GetSavedGames().push_front(entry);
}

IAIExecutor* CProgramLevelServices::CreateAIExecutor(int playerId, int race, int kind, int first, int second) {
    return AI_Executor::Create(Game::s_game, playerId, race, kind, first, second);
}

IAIExecutor* CProgramLevelServices::CreateAIExecutorForLoad(int playerId) {
    return AI_Executor::CreateForLoad(Game::s_game, playerId);
}

int CProgramLevelServices::SeatComputerPlayers(Game& game, const LevelInfo* level) {
    // Leaves other maps, and a level without information, with no players added and a count of 0.
    if (!level || !level->skirmishMap)
        return 0;
    const int seated = AI_Executor::SeatSkirmishPlayers(game);
    // Only a real seating is logged; 0 is still returned to the caller.
    if (seated > 0)
        CGameLog::log("%s: %d computer players seated", level->baseName.c_str(), seated);
    return seated;
}
