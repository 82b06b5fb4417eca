#include "Gamestates/Game/CProgramLevelServices.h"

#include "Application/Application.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/AI/AI_Executor.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Application/AppPlaybook.h"
#include "Application/Data/RTSStream.h"
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Selection/SelectionManager.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"

// The level's game objects get their models from the program's host.
CProgramLevelServices::CProgramLevelServices() {
    CGameObjectSceneHost::Install();
    m_cameras.SetSelection(&m_selection);
    // Points go on the screen through the level's camera.
    m_selection.SetProjection([this](const quarn::core::vector3df& point, int& x, int& y) {
        const CGameCamera* camera = m_cameras.GetCamera();
        const CLevelCameraRig::SFrame frame = CLevelCameraRig::FromProgram();
        return camera && CLevelRenderFrame::ProjectToScreen(
                             camera->GetCameraNode(), quarn::core::rect<int>(0, 0, frame.screenWidth, frame.screenHeight),
                             point, x, y);
    });
}

ISelectionManager* CProgramLevelServices::CreateSelectionManager() {
    if (!Game::s_game)
        return nullptr;
    const CLevelCameraRig::SFrame frame = CLevelCameraRig::FromProgram();
    CSelectionPicker::STouch touch;
    touch.screenWidth = frame.screenWidth;
    touch.screenHeight = frame.screenHeight;
    m_selection.SetTouch(touch);
    return m_selection.CreateSelectionManager(*Game::s_game);
}

void CProgramLevelServices::SaveSelection(RTSStream& out) const {
    const SelectionManager* manager = CLevelSelection::Manager();
    out << quarn::u8(manager ? 1 : 0);
    if (manager)
        manager->Write(out);
}

bool CProgramLevelServices::LoadSelection(RTSStream& in) {
    // Without a selection manager the absent form reads past the block.
    SelectionManager* manager = CLevelSelection::Manager();
    if (!manager)
        return ILevelServices::LoadSelection(in);
    quarn::u8 present = 0;
    in >> present;
    if (present == 0 && !in.HasError())
        return true;
    if (present == 1 && !in.HasError())
        return manager->Read(in);
    CGameLog::error("saved game refused: the level: the selection is damaged or cut short");
    return false;
}

void CProgramLevelServices::UpdateControllersAndCamera(float dt) {
    m_cameras.Update(dt);
    // The markers hang under the game scene's permanent root, as the
    // level's other nodes do.
    CHaldenSceneManager* scene = dynamic_cast<CHaldenSceneManager*>(g_sceneManager);
    if (scene && m_cameras.GetController())
        m_selection.UpdateMarkers(scene->GetGlobalRoot(), scene->getVideoDriver(),
                                  Application::GetInstance()->GetCurrentTime());
}

void CProgramLevelServices::ResolveControllerPointers() {
    m_cameras.ResolvePointers();
    if (SelectionManager* manager = CLevelSelection::Manager())
        manager->PostLoadResolvePointers();
}

float CProgramLevelServices::GetFrameTime() const { return float(Application::GetInstance()->GetFrameTime()); }

const LevelInfo* CProgramLevelServices::GetLevelInfo(int levelId) const {
    return Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(levelId);
}

int CProgramLevelServices::GetLevelIdFromFilename(const std::string& fileName) const {
    return Application::GetInstance()->GetLevelIdFromFilename(fileName.c_str());
}

const void* CProgramLevelServices::GetStringTableData(unsigned int& size) const {
    size = unsigned(m_strings.size());
    return m_strings.empty() ? nullptr : m_strings.data();
}

void CProgramLevelServices::SaveGame(const std::string& name, bool checkpoint) {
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
    if (!level || !level->skirmishMap)
        return 0;
    int seated = 0;
    for (const GamePlayer* player : game.m_players) {
        if (!player || player->id == game.m_mainPlayerId || player->id < 0 || player->id >= Game::AI_SLOTS)
            continue;
        if (game.m_aiExecutors[player->id])
            continue;
        if (AI_Executor::SeatSkirmishPlayer(game, player->id, -1))
            ++seated;
    }
    if (seated > 0)
        CGameLog::log("%s: %d computer players seated", level->baseName.c_str(), seated);
    return seated;
}
