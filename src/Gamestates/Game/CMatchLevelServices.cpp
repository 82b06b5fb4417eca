/*
 * Connects the level and its scripts to the program around them: the HUD, cameras, cursor, sound,
 * settings, multiplayer session and replay. Most calls forward to one of these and do nothing, or
 * give a neutral answer, when it is absent. A change of screen is not carried out here: it is
 * stored in m_request and m_screen until TakeRequest hands it over. CreateInterface must have made
 * the HUD before StartMatchInterface or UpdateInterface can have an effect. Reset clears what
 * belongs to one match but leaves the script host, which has its own create and destroy calls.
 */
#include "Gamestates/Game/CMatchLevelServices.h"
#include "Gamestates/Game/CMatchHudButtons.h"

#include "Interface/Orders/RTSCursor.h"

#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Game/MatchScreenKit.h"
#include "Gamestates/Level/CLevelRenderFrame.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLevelScripts.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "Gameplay/Script/CScriptSaveState.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Interface/Camera/CCustomGameCamera.h"
#include "Interface/Camera/CGameCamera.h"
#include "Application/Settings/CDesignSettings.h"
#include "Interface/Camera/CScriptedCameraList.h"
#include "Interface/Camera/CPlayerController.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Controls/CommandButtonsManager.h"
#include "Interface/Hud/CLevelHud.h"
#include "Interface/Widgets/CButton.h"
#include "Multiplayer/CGameLockstepMatch.h"
#include "Multiplayer/RTSMpManager.h"
#include "Multiplayer/RTSReplay.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Sound/CorvaSoundManager.h"
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Quarn/SceneUtils.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>

namespace {

// The match's player colours.
const int SESSION_COLOURS = 8;

// The screens a level asks for, by E_LEVEL_STATE.
const char* const s_screenNames[] = {
    "GS_MultiplayerMenuStatistics", // E_STATE_STATISTICS
    "GS_EndLevel",                  // E_STATE_END_LEVEL
    "GS_MenuLoading",               // E_STATE_MENU_LOADING
    "GS_Loading",                   // E_STATE_LOADING
};
// The names are indexed by the enum's value. The assertion catches a missing or surplus name but
// not two swapped ones, so the order here must follow E_LEVEL_STATE.
static_assert(sizeof(s_screenNames) / sizeof(s_screenNames[0]) == ILevelServices::E_STATE_COUNT,
              "a name for every level state");

} // namespace

CMatchLevelServices& CMatchLevelServices::Instance() {
    static CMatchLevelServices s_services;
    return s_services;
}

// A state outside the table gives "?" and not a read past its end.
const char* CMatchLevelServices::ScreenName(E_LEVEL_STATE state) {
    return state >= 0 && state < E_STATE_COUNT ? s_screenNames[state] : "?";
}

// The pointer leads to the member m_match, so the caller must not free it. Each call has FillMatch
// write to that same object again, which an earlier caller sees through its own pointer.
SLoadingParameters* CMatchLevelServices::GetLoadingParameters() {
    GS_LoadingParam::GetInstance()->FillMatch(m_match);
    return &m_match;
}

// The mask keeps the low 15 bits, so the result lies in 0 to 32767 and is never negative: a draw
// of 0x12345 gives 0x2345, which is 9029. The draw leaves the match's own generator, m_seed,
// alone.
int CMatchLevelServices::DrawPresentationRandom() { return CPresentationRandom::getRand() & 0x7FFF; }

// Only one request is held: a second one made before TakeRequest replaces the first.
void CMatchLevelServices::PushState(E_LEVEL_STATE state, int) {
    m_request = REQUEST_SCREEN;
    m_screen = ScreenName(state);
}

// Loading asks for the match to be loaded again; every other state leads to the menus, whichever
// one was named. No screen name is stored here, as m_screen belongs to REQUEST_SCREEN alone.
void CMatchLevelServices::ReplaceStateStack(E_LEVEL_STATE state, const std::string&) {
    if (state == E_STATE_LOADING) {
        // A restart drew its random races again in the match's view.
        GS_LoadingParam::GetInstance()->TakeRaces(m_match);
        m_request = REQUEST_RELOAD;
    } else {
        m_request = REQUEST_MENUS;
    }
}

// Hands a request out once. Both members are cleared, so a second call gives REQUEST_NONE and an
// empty name, and the caller has to act on the answer it got.
CMatchLevelServices::E_REQUEST CMatchLevelServices::TakeRequest(std::string& screen) {
    const E_REQUEST request = m_request;
    screen = m_screen;
    m_request = REQUEST_NONE;
    m_screen.clear();
    return request;
}

// Makes the HUD of the current level and ties it to the program. The callbacks set below look up
// the level, the match, the cursor and the camera each time they run, so they hold no pointer to
// one that has since been replaced.
void CMatchLevelServices::CreateInterface() {
    CLevel* level = CLevel::m_instance;
    if (!level)
        return;
    // The HUD's buttons take their places and frames from the interface
    // sheet, so it is loaded before they are made.
    matchscreen::LoadSheet(matchscreen::INTERFACE_SHEET, matchscreen::INTERFACE_TEXTURE);
    CLevelHud::SSetup hud = CLevelHud::FromProgram(*level);
    // The zoom goes into the setup before the HUD is constructed, because the constructor is what
    // receives it. Without design settings the value from FromProgram stands.
    if (const CDesignSettings* design = CDesignSettings::instance())
        hud.control.defaultZoom = design->CAMERA_DEFAULT_ZOOM;
    // The new HUD is constructed before reset destroys an earlier one, so for a moment both exist.
    m_hud.reset(new CLevelHud(hud));
    m_hudSpeed = 1.f;
    CSprite* sheet = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(matchscreen::INTERFACE_SHEET)
                                               : nullptr;
    // CreateCommandButtons may have run while the sheet was not yet loaded and given the panel a
    // null one, so the panel is handed the sheet here. Any other implementation of the buttons is
    // passed over.
    if (CommandButtonsManager* panel = Game::s_game ? dynamic_cast<CommandButtonsManager*>(Game::s_game->m_commandButtons) : nullptr)
        panel->SetSheet(sheet);
    // The pings play their animations from the interface sheet.
    m_hud->GetPings().SetSheet(sheet);
    Application* app = Application::GetInstance();
    m_hud->CreateInterface(app ? app->GetVideoDriver() : nullptr, g_FileSystem.get());
    // The pings find the level's way points, and its objects or live
    // entities, which they follow (an alert's ping follows its entity).
    m_hud->GetPings().SetLookups(
        [](int id, quarn::core::vector3df& at) {
            // For an unknown id the lookup returns false and leaves the position as it was.
            const CWayPointObject* point = CLevel::m_instance ? CLevel::m_instance->GetWayPoint(id) : nullptr;
            if (point)
                at.set(point->m_position[0], point->m_position[1], point->m_position[2]);
            return point != nullptr;
        },
        [](int id, quarn::core::vector3df& at) {
            // The level's objects are asked first and the live entities after them, so an id found
            // in both resolves to the object. The position is written only when something was
            // found.
            if (const CGameObject* object = CLevel::m_instance ? CLevel::m_instance->FindObject(id) : nullptr) {
                at = object->GetPosition();
                return true;
            }
            const Game* game = Game::s_game;
            const ManagedPtr<Entity> entity =
                game && game->m_entityManager ? game->m_entityManager->FindEntity(id) : ManagedPtr<Entity>();
            if (entity)
                at = entity->m_position;
            return bool(entity);
        });
    m_hud->SetCursorDrawer([](int alpha) {
        if (RTSCursor* cursor = RTSCursor::Current())
            cursor->Draw(alpha);
    });
    m_hud->SetCameraZoom([this]() -> float* {
        // The HUD gets a pointer to the camera's own zoom, so what it writes there takes effect
        // directly. It is fetched anew on each call and is null without a camera.
        CGameCamera* camera = Cameras().GetCamera();
        return camera ? &camera->m_zoom : nullptr;
    });
    m_hud->SetCursorButtonsUpdater([]() {
        if (RTSCursor* cursor = RTSCursor::Current())
            cursor->UpdateButtons();
    });
}

void CMatchLevelServices::AddMinimapPing(int followedId, const quarn::core::vector3df& at, int kind, int interval,
                                         int delay, int repeat) {
    if (m_hud)
        m_hud->GetPings().AddMinimapPing(followedId, at, kind, interval, delay, repeat);
}

// The base class makes the cursor, and the hooks are added only when it is an RTSCursor; any other
// kind is returned untouched. The hooks test m_hud on every call, so the cursor may be made before
// the HUD and may outlive it.
IRTSCursor* CMatchLevelServices::CreateCursor() {
    IRTSCursor* made = CProgramLevelServices::CreateCursor();
    RTSCursor* cursor = dynamic_cast<RTSCursor*>(made);
    if (!cursor)
        return made;
    RTSCursor::SHooks& hooks = cursor->EditHooks();
    // The follow button is not among the widgets the state reports: it is
    // kept from the mask, or a panel would take it away for good.
    hooks.interfaceState = [this] {
        if (!m_hud)
            return 0;
        const CLevelInterfaceControl& control = m_hud->GetControl();
        // Only the follow bit is carried over from the mask, at its present value; all other bits
        // come from the reported state.
        return control.GetInterfaceState() | (control.GetMask() & (1 << CLevelInterfaceControl::BIT_FOLLOW));
    };
    hooks.enableInterface = [this](bool on) {
        if (m_hud)
            m_hud->GetControl().EnableInterface(on);
    };
    hooks.enablePartialInterface = [this](bool on, int bits) {
        if (m_hud)
            m_hud->GetControl().EnablePartialInterface(on, bits);
    };
    hooks.enableControls = [](bool on) {
        if (CLevel::m_instance)
            CLevel::m_instance->EnableControls(on);
    };
    return made;
}

// Every call makes a new object and this class keeps no pointer to it, so it belongs to the
// caller. A match has to exist, since the manager is built on a reference to it. The sheet may
// still be null here; CreateInterface sets it later.
ICommandButtonsManager* CMatchLevelServices::CreateCommandButtons() {
    if (!Game::s_game)
        return nullptr;
    CommandButtonsManager::SSetup setup;
    setup.screenWidth = SCR_W;
    setup.screenHeight = SCR_H;
    CSprite* sheet = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(matchscreen::INTERFACE_SHEET) : nullptr;
    return new CommandButtonsManager(*Game::s_game, sheet, setup);
}

// One interface step: the HUD is told whether a cinematic plays, then updated, then the toast's
// speed is applied and the buttons are acted on. The cinematic flag comes first so that the update
// works with this step's state, and the buttons come last because they read what the update left.
void CMatchLevelServices::UpdateInterface(float dt) {
    if (!m_hud)
        return;
    CLevel* level = CLevel::m_instance;
    const bool paused = level && level->IsPaused();
    m_hud->GetControl().SetInCinematic(IsInCinematic());
    CGameSettings* settings = CGameSettings::instance();
    const CAchievementToast& toast = m_hud->GetToast();
    // Sampled before the update, which may open or close the toast. Open here and closed
    // afterwards marks the one step in which full speed is given back. The toast is held by
    // reference, so the later reads see its new state.
    const bool toastWasOpen = toast.IsToastOpen();
    m_hudSpeed = m_hud->UpdateInterface(dt, paused, GetGameSpeed());
    // The toast's slow motion is the settings' game speed, which the
    // level's frame time follows; when the toast ends, play is back at full
    // speed. A multiplayer match is never slowed.
    if (settings && !(level && level->IsMultiplayerGame())) {
        // A toast at speed 0.25 writes 0.25 to the setting on every step while it is open. At a
        // speed of 1 or more the setting is not touched.
        if (toast.IsToastOpen() && toast.GetGameSpeed() < 1.f)
            settings->m_timeFactor = toast.GetGameSpeed();
        else if (toastWasOpen && !toast.IsToastOpen())
            matchscreen::ResetGameSpeed();
    }
    // The button handler is built anew for each step; it holds only references and carries nothing
    // from one step to the next.
    if (level && !m_hud->GetToast().IsToastOpen())
        CMatchHudButtons(*this, *m_hud, *level).Update(paused);
}

bool CMatchLevelServices::IsInCinematic() const { return Cameras().IsPlayingCinematic(); }

bool CMatchLevelServices::IsAchievementNoticeShowing() const { return m_hud && m_hud->IsAchievementNoticeShowing(); }

void CMatchLevelServices::DisableInterface() {
    if (m_hud)
        m_hud->GetControl().EnableInterface(false);
}

// When the answer comes from the menu key, asking uses the key up, so the caller must act on a
// true answer and not ask again.
bool CMatchLevelServices::TakePauseRequest() {
    CLevel* level = CLevel::m_instance;
    return m_hud && level && CMatchHudButtons(*this, *m_hud, *level).TakeMenuRequest();
}

void CMatchLevelServices::OpenInGameMenu(int startingTab, bool) {
    // An open achievement toast is cut short: play is at full speed under
    // the menu and after it.
    if (m_hud && m_hud->GetToast().IsToastOpen()) {
        // Cutting the toast short does not pass through the check in UpdateInterface that restores
        // the speed, so both the HUD's speed and the setting are put back here.
        m_hud->GetToast().CutShort();
        m_hudSpeed = 1.f;
        matchscreen::ResetGameSpeed();
    }
    // The menu opens on the tab asked for; -1 keeps the player's last one.
    if (CGameSettings* settings = CGameSettings::instance(); settings && startingTab >= 0)
        settings->m_lastMenuTab = startingTab;
    const CLevel* level = CLevel::m_instance;
    // Sounds are paused for a single-player match only; a multiplayer match keeps sounding under
    // the menu.
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance(); sound && !(level && level->IsMultiplayerGame()))
        sound->PauseAllSounds(CorvaSoundManager::ALL_GROUPS);
    // Played after the pause, which covers all groups and could otherwise catch the menu's own
    // opening sound.
    CButton::PlaySound(EBS_OPEN);
    m_request = REQUEST_SCREEN;
    m_screen = "GS_InGameMenu";
}

bool CMatchLevelServices::TakeObjectivesRequest() {
    CLevel* level = CLevel::m_instance;
    return m_hud && level && CMatchHudButtons(*this, *m_hud, *level).TakeObjectivesRequest();
}

void CMatchLevelServices::SetObjectivesButtonFrames(int normal, int pressed) {
    if (m_hud)
        m_hud->SetObjectivesButtonFrames(normal, pressed);
}

void CMatchLevelServices::RestartNewAlertIndicator(int ms) {
    if (m_hud)
        m_hud->RestartNewAlertIndicator(ms);
}

void CMatchLevelServices::ReleaseHud() { m_hud.reset(); }

CMatchLevelServices::CMatchLevelServices() = default;
// The session holds a plain pointer to the lockstep match, so it is detached before the member
// that owns the match is destroyed.
CMatchLevelServices::~CMatchLevelServices() { EndLockstep(); }

// Null stands for "not a multiplayer match", and the methods below rely on that: they test the
// pointer and not the session's state.
IRTSMpManager* CMatchLevelServices::GetMultiplayerManager() const {
    RTSMpManager& session = RTSMpManager::Singleton();
    return session.IsMultiplayerGame() ? &session : nullptr;
}

bool CMatchLevelServices::IsMultiplayerFastForward() const {
    const IRTSMpManager* session = GetMultiplayerManager();
    return session && session->IsFastForward();
}

int CMatchLevelServices::GetLocalMultiplayerPlayerId() const {
    const IRTSMpManager* session = GetMultiplayerManager();
    return session ? session->GetLocalPlayerId() : 0;
}

// Gives the index-th player of the session in the order of player ids. If the records hold player
// 3, a free place and player 1, index 0 is player 1, index 1 is player 3 and index 2 is an
// untouched default slot. Player 3, with no valid colour choice, gets colour (3 - 1) % 8 = 2.
SMultiplayerSlot CMatchLevelServices::GetMultiplayerSlot(int index) const {
    SMultiplayerSlot slot;
    if (!GetMultiplayerManager() || index < 0)
        return slot;
    // Every peer holds the same records, not always in the same order: by
    // player id, every peer's match seats them alike.
    const RTSMpManager& session = RTSMpManager::Singleton();
    std::vector<const mpmsg::SPlayerRecord*> records;
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
        const mpmsg::SPlayerRecord& record = session.GetPlayer(i).record;
        // Free places and records that have no player id yet are left out, so they take up no
        // index.
        if (record.state != mpmsg::SPlayerRecord::STATE_FREE && record.playerId != mpmsg::NO_PLAYER)
            records.push_back(&record);
    }
    std::sort(records.begin(), records.end(),
              [](const mpmsg::SPlayerRecord* a, const mpmsg::SPlayerRecord* b) { return a->playerId < b->playerId; });
    if (size_t(index) >= records.size())
        return slot;
    const mpmsg::SPlayerRecord& record = *records[size_t(index)];
    // Free records were filtered out above, so whatever is not present counts as a player who has
    // left.
    slot.state = record.state == mpmsg::SPlayerRecord::STATE_PRESENT ? SMultiplayerSlot::E_STATE_IN_USE
                                                                       : SMultiplayerSlot::E_STATE_LEFT;
    slot.id = record.playerId;
    // The race as the host drew it, without the mark of a random draw.
    const int race = record.choices[0] & ~GS_LoadingParam::RANDOM_RACE;
    // A race number beyond the known races falls back to 0, so the slot holds a valid index
    // whatever the record says.
    slot.raceMinusOne = race < GS_LoadingParam::RACE_COUNT ? race : 0;
    // A colour nobody chose is the player's own, the same on every peer.
    slot.colour = record.choices[1] < SESSION_COLOURS ? record.choices[1] : (record.playerId - 1) % SESSION_COLOURS;
    slot.team = record.choices[2];
    return slot;
}

// An earlier lockstep is ended first. Otherwise the session would still point at the old match
// while reset destroys it.
void CMatchLevelServices::StartLockstep(Game& game) {
    EndLockstep();
    m_lockstep.reset(new CGameLockstepMatch(game));
    RTSMpManager& session = RTSMpManager::Singleton();
    // A match out of sync leaves its state beside the saved games.
    std::string file;
    // The five characters cut off are "sync" and the separator before it: "saves/sync" has ten
    // characters, and the first five, "saves", are kept. The number must change with the name.
    if (Application::GetSavePath("sync", file))
        session.SetDumpFolder(file.substr(0, file.size() - 5));
    session.SetMatch(m_lockstep.get());
}

void CMatchLevelServices::EndLockstep() {
    if (!m_lockstep)
        return;
    // The session lets go of the pointer before the match behind it is destroyed.
    RTSMpManager::Singleton().SetMatch(nullptr);
    m_lockstep.reset();
}

// CLevelScripts is built on a reference to the host, so it is destroyed before the host and made
// after it. The separate resets also make sure that the old host is gone before the new one is
// constructed.
void CMatchLevelServices::CreateScriptHost() {
    m_scripts.reset();
    m_scriptHost.reset();
    m_scriptHost.reset(new CLuaScriptManager());
    m_scripts.reset(new CLevelScripts(*m_scriptHost));
    // A new level hears with the sound manager's own distances.
    SetScriptSoundDistances(1.f, 1.f);
}

void CMatchLevelServices::DestroyScriptHost() {
    // The scripts go first, because they refer to the host.
    m_scripts.reset();
    m_scriptHost.reset();
}

void CMatchLevelServices::CreateScriptTable(const char* name, const SScriptConstant* entries, size_t count) {
    if (!m_scriptHost)
        return;
    std::vector<CLuaScriptManager::TableEntry> fields;
    for (size_t i = 0; i < count; ++i)
        fields.push_back({entries[i].name, entries[i].value});
    m_scriptHost->CreateTable(name, fields);
}

void CMatchLevelServices::InitScript() {
    // The host is made new with each level, so no thread of another level
    // is left to stop; the threads running now are the ones the level's
    // loading started (its objective function), which the mission needs.
}

// A mission reports its end through the script global bGameEnded. Without a host the game counts
// as not ended.
bool CMatchLevelServices::IsScriptGameEnded() const {
    return m_scriptHost && m_scriptHost->GetGlobalBool("bGameEnded");
}

// The output is emptied first, so after a failure it holds nothing from an earlier read. The bytes
// are copied by range and not as C text, so zero bytes in the file survive.
bool CMatchLevelServices::ReadScriptFile(const std::string& name, std::string& bytes) {
    bytes.clear();
    std::vector<uint8_t> data;
    if (!g_FileSystem || !g_FileSystem->existFile(name.c_str()) ||
        !CFileLevelCatalogueSource::ReadFile(*g_FileSystem, name, data))
        return false;
    bytes.assign(data.begin(), data.end());
    return true;
}

bool CMatchLevelServices::IsScriptFunctionDefined(const std::string& name) {
    return m_scripts && m_scripts->IsDefined(name);
}

bool CMatchLevelServices::LoadScriptChunk(const std::string& chunk, const char* chunkName) {
    return m_scripts && m_scripts->LoadChunk(chunk, chunkName);
}

// The number is the reference that StartScriptFunction takes. Without scripts it is -1.
int CMatchLevelServices::GetScriptFunction(const std::string& name) {
    return m_scripts ? m_scripts->GetFunction(name) : -1;
}

void CMatchLevelServices::StartScriptFunction(int reference) {
    if (m_scripts)
        m_scripts->StartFunction(reference);
}

void CMatchLevelServices::StartScriptFunction(int reference, int argument, bool singleInstance) {
    if (m_scripts)
        m_scripts->StartFunction(reference, argument, singleInstance);
}

void CMatchLevelServices::UpdateScript(unsigned int dt) {
    if (m_scriptHost)
        m_scriptHost->Update(int(dt));
}

// Without a host nothing is written and the call still succeeds; LoadScriptState mirrors this.
// Saving and loading must therefore agree on whether there is a host, or whatever follows in the
// stream is read from the wrong place.
bool CMatchLevelServices::SaveScriptState(RTSStream& out) const {
    return !m_scriptHost || CScriptSaveState::Write(out, *m_scriptHost);
}

bool CMatchLevelServices::LoadScriptState(RTSStream& in) {
    return !m_scriptHost || CScriptSaveState::Read(in, *m_scriptHost);
}

// The strings go into the slot kept for levels, from the pack for the program's current language.
// A level without a base name loads none.
void CMatchLevelServices::LoadLevelStrings(const LevelInfo& level) {
    Application* app = Application::GetInstance();
    if (!app || !g_FileSystem || level.baseName.empty())
        return;
    CFileLevelCatalogueSource::LoadStringPack(*g_FileSystem, app->GetStrings(),
                                              CFileLevelCatalogueSource::LEVEL_STRING_SLOT, level.baseName,
                                              Application::GetStringSuffix(app->GetLanguage()));
}

// Gives -1 when there is no application or the name is null.
int CMatchLevelServices::GetStringIdFromName(const char* name) const {
    Application* app = Application::GetInstance();
    return app && name ? app->GetStrings().GetStringIdFromName(name) : -1;
}

const char* CMatchLevelServices::GetString(int textId) const {
    Application* app = Application::GetInstance();
    return app ? app->GetStrings().GetString(textId) : "";
}

// Main objectives form group 1 and the others group 0. Duplicates are not checked: a text id added
// twice makes two entries, and ChangeObjective and RemoveObjective then act on both.
void CMatchLevelServices::AddObjective(int textId, bool main) {
    CObjectivesDisplay::SObjective objective;
    objective.textId = textId;
    objective.group = main ? 1 : 0;
    m_objectives.push_back(objective);
}

// Goes on after the first match so that duplicates change together. The result tells whether there
// was any entry with this text.
bool CMatchLevelServices::ChangeObjective(int textId, int state) {
    bool found = false;
    for (CObjectivesDisplay::SObjective& objective : m_objectives)
        if (objective.textId == textId) {
            objective.state = state;
            found = true;
        }
    return found;
}

void CMatchLevelServices::RemoveObjective(int textId) {
    // remove_if moves the kept objectives forward in their old order, and erase cuts off the rest.
    // An unknown text id removes nothing.
    m_objectives.erase(std::remove_if(m_objectives.begin(), m_objectives.end(),
                                      [textId](const CObjectivesDisplay::SObjective& objective) {
                                          return objective.textId == textId;
                                      }),
                       m_objectives.end());
}

void CMatchLevelServices::ShowLevelMessage(const std::vector<int>& textIds, int holdMs, int portrait) {
    if (!m_hud) {
        CGameLog::error("level message: no interface to show %zu pages on", textIds.size());
        return;
    }
    m_hud->GetLevelMessage().Init(textIds, holdMs, portrait);
}

void CMatchLevelServices::EndLevelMessage() {
    if (m_hud)
        m_hud->GetLevelMessage().Reset();
}

bool CMatchLevelServices::IsLevelMessageShown() const { return m_hud && m_hud->GetLevelMessage().IsEnabled(); }

void CMatchLevelServices::PlayScriptSound(const std::string& label) {
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->Play(label.c_str(), CorvaSoundManager::LOOP_FROM_PACK, 0);
}

void CMatchLevelServices::StopScriptSound(const std::string& label) {
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->Stop(label.c_str(), 0);
}

void CMatchLevelServices::StartMatchInterface(bool restore, bool controlsEnabled, int savedMask) {
    CLevel* level = CLevel::m_instance;
    if (!level || !m_hud)
        return;
    CLevelInterfaceControl& control = m_hud->GetControl();
    // Everything is switched on first, and the cinematic buttons go on and off again, so that the
    // HUD ends in its match form whatever it showed before. A new match stops there.
    level->EnableControls(true);
    control.EnableInterface(true);
    control.UpdateCinematicButtons(true);
    control.UpdateCinematicButtons(false);
    if (!restore)
        return;
    // The saved values are applied last, since the calls above switch controls and interface on
    // regardless of them. The mask is written into the level before the control is asked to apply
    // the interface again.
    level->EnableControls(controlsEnabled);
    level->InterfaceMask() = savedMask;
    control.EnablePartialInterface(true, 0);
}

// The skip button shows only while the controller plays the cinematic.
void CMatchLevelServices::UpdateCinematicButtons(bool cinematic) {
    if (!m_hud)
        return;
    // The flag is set before the buttons change on the way in and cleared after they change on the
    // way out, so the control updates its buttons with the flag set in both directions.
    CLevelInterfaceControl& control = m_hud->GetControl();
    if (cinematic)
        control.SetInCinematic(true);
    control.UpdateCinematicButtons(cinematic);
    if (!cinematic)
        control.SetInCinematic(false);
}

// The controller's cinematic switches the HUD to its cinematic buttons
// and back at its end.
void CMatchLevelServices::StartScriptCinematic() {
    if (CPlayerController* controller = Cameras().GetController())
        controller->StartCinematic(quarn::core::vector3df(0.f, 0.f, 0.f), -1.f);
}

void CMatchLevelServices::EndScriptCinematic() {
    if (CPlayerController* controller = Cameras().GetController())
        controller->EndCinematic();
    // The bars leave with the cinematic.
    SetMovieBars(false, 0);
}

void CMatchLevelServices::MoveCameraTo(const quarn::core::vector3df& position) {
    CPlayerController* controller = Cameras().GetController();
    if (!controller)
        return;
    // A scripted camera that is still active would keep the view, so it is switched off before the
    // controller is moved and the game camera is aimed at it.
    Cameras().ScriptedCameras().SetActive(CScriptedCameraList::NO_CAMERA);
    controller->SetPosition(position);
    if (CGameCamera* camera = Cameras().GetCamera())
        camera->setCameraTarget(controller, 100);
}

void CMatchLevelServices::FollowWaypoints(const CWayPointObject& first, int durationMs) {
    if (CPlayerController* controller = Cameras().GetController())
        controller->StartFollowWaypoint(&first, durationMs);
}

bool CMatchLevelServices::IsFollowingWaypoints() const {
    // The const_cast only reaches the non-const Cameras(); the controller is read and not changed.
    // The same holds for the other queries below that use it.
    const CPlayerController* controller = const_cast<CMatchLevelServices*>(this)->Cameras().GetController();
    return controller && controller->GetWaypointDuration() > 0;
}

int CMatchLevelServices::StartScriptedCamera(CCameraWayPointObject& first, bool listenAtTarget, bool makeActive) {
    CScriptedCameraList& cameras = Cameras().ScriptedCameras();
    // Taken before the camera is added, because the camera is constructed with its own index: with
    // two cameras in the list the new one becomes number 2. Scripts pass the returned number to
    // SetActiveScriptedCamera.
    const int index = int(cameras.Count());
    cameras.Add(std::unique_ptr<CCustomGameCamera>(
                    new CCustomGameCamera(index, &first, listenAtTarget, Cameras().GetController())),
                makeActive);
    return index;
}

void CMatchLevelServices::SetActiveScriptedCamera(int index) { Cameras().ScriptedCameras().SetActive(index); }

// True while any scripted camera runs, whether or not it is the active one. Empty places in the
// list are skipped.
bool CMatchLevelServices::IsScriptedCameraRunning() const {
    const CScriptedCameraList& cameras = const_cast<CMatchLevelServices*>(this)->Cameras().ScriptedCameras();
    for (const auto& camera : cameras.Cameras())
        if (camera && camera->IsRunning())
            return true;
    return false;
}

bool CMatchLevelServices::SetControllerPosition(const quarn::core::vector3df& position) {
    CPlayerController* controller = Cameras().GetController();
    if (controller)
        controller->SetPosition(position);
    return controller != nullptr;
}

bool CMatchLevelServices::StartScriptSelectionRectangle(const quarn::core::vector3df& a, const quarn::core::vector3df& b,
                                                        int durationMs, const std::string& hintSprite, int hintFrame,
                                                        int mode) {
    CPlayerController* controller = Cameras().GetController();
    if (!controller)
        return false;
    // The corners where the active camera shows the two points now.
    const CLevelRenderFrame::SContext context = CLevelRenderFrame::FromProgram();
    // The corners start at -1 so that the controller is never given indeterminate values. They are
    // projected once, so the rectangle keeps these screen positions even if the camera moves while
    // it is shown.
    int ax = -1, ay = -1, bx = -1, by = -1;
    CLevelRenderFrame::GetScreenCoordinatesFrom3DPosition(context.scene, context.driver, a, ax, ay);
    CLevelRenderFrame::GetScreenCoordinatesFrom3DPosition(context.scene, context.driver, b, bx, by);
    controller->StartFakeRectSelection(quarn::core::vector2df(float(ax), float(ay)),
                                       quarn::core::vector2df(float(bx), float(by)), durationMs, hintSprite.c_str(),
                                       hintFrame, mode);
    return true;
}

bool CMatchLevelServices::IsScriptSelectionRectangleShown() const {
    const CPlayerController* controller = const_cast<CMatchLevelServices*>(this)->Cameras().GetController();
    // A duration of 0 still counts as shown; only a negative one means that there is no rectangle.
    // IsFollowingWaypoints differs here, as it counts 0 as over.
    return controller && controller->GetFakeRectDuration() >= 0;
}

int CMatchLevelServices::GetCameraMovement() const {
    const CGameCamera* camera = const_cast<CMatchLevelServices*>(this)->Cameras().GetCamera();
    return camera ? camera->m_movementMode : 0;
}

void CMatchLevelServices::SetCameraMovement(int code) {
    if (CGameCamera* camera = Cameras().GetCamera())
        camera->m_movementMode = code;
}

void CMatchLevelServices::PlayCameraAnimation(const std::string& clip, bool loop) {
    if (CGameCamera* camera = Cameras().GetCamera())
        camera->PlayCameraAnimation(camera->GetCameraAnimation(clip.c_str()), loop);
}

// Without a camera the animation counts as finished, so that a script waiting for its end is not
// held up.
bool CMatchLevelServices::IsCameraAnimationFinished() const {
    const CGameCamera* camera = const_cast<CMatchLevelServices*>(this)->Cameras().GetCamera();
    return !camera || camera->IsCurrentAnimFinished();
}

// Following starts only for an entity that is found. An id of 0 or less, or one that no longer
// exists, ends any following under way.
void CMatchLevelServices::FollowEntity(int entityId) {
    CPlayerController* controller = Cameras().GetController();
    if (!controller)
        return;
    Game* game = Game::s_game;
    ManagedPtr<Entity> entity;
    if (entityId > 0 && game && game->m_entityManager)
        entity = game->m_entityManager->FindEntity(entityId);
    if (entity)
        controller->StartFollowEntity(entity, true);
    else
        controller->StopFollowEntity();
}

void CMatchLevelServices::EnableScriptInterface(bool enabled) {
    if (m_hud)
        m_hud->GetControl().EnableInterface(enabled);
}

void CMatchLevelServices::EnableScriptPartialInterface(bool enabled, int mask) {
    if (m_hud)
        m_hud->GetControl().EnablePartialInterface(enabled, mask);
}

void CMatchLevelServices::EnableScriptControls(bool enabled) {
    // Recorded even when there is no HUD to apply it to, and kept until the next call or Reset.
    m_controlsLocked = !enabled;
    if (m_hud)
        m_hud->GetInterface().EnableControls(enabled);
}

// The position passed on is a mere zero vector: the ping gets its place from the id, through the
// lookups set in CreateInterface. The result is the slot for StopScriptMinimapPing, or -1 without
// a HUD.
int CMatchLevelServices::AddScriptMinimapPing(int id, int type, int intervalMs, int delayMs, int repeats) {
    if (!m_hud)
        return -1;
    return m_hud->GetPings().AddMinimapPing(id, quarn::core::vector3df(), type, intervalMs, delayMs, repeats);
}

// Returns the scheme in force before the call, so a script can put it back later. Only 1 and 2
// switch; any other index merely asks for the current scheme.
int CMatchLevelServices::SwitchControlScheme(int index) {
    if (!m_hud)
        return 0;
    const int stored = m_hud->GetControl().GetControlSchemeIndex();
    if (index == 1 || index == 2)
        m_hud->GetControl().SetControlSchemeByIndex(index);
    return stored;
}

void CMatchLevelServices::StopScriptMinimapPing(int slot) {
    if (m_hud)
        m_hud->GetPings().StopMinimapPing(slot);
}

// True only when a level's state was really changed. An unknown base name, or a level already in
// the wanted state, gives false and saves nothing.
bool CMatchLevelServices::SetLevelUnlocked(const std::string& baseName, bool unlocked) {
    Application* app = Application::GetInstance();
    CGameSettings* settings = app ? app->GetSettings() : nullptr;
    if (!settings)
        return false;
    const CLevelCatalogue& catalogue = app->GetLevelCatalogue();
    for (size_t i = 0; i < catalogue.GetCount(); ++i) {
        const LevelInfo* level = catalogue.GetLevelInfo(int(i));
        if (!level || level->baseName != baseName)
            continue;
        std::vector<bool>& bits = settings->m_unlocked;
        // A level the settings hold no bit for is as its catalogue opens it.
        const bool current = i < bits.size() ? bool(bits[i]) : level->unlockedAtStart;
        if (current == unlocked)
            continue;
        if (bits.size() < i + 1)
            bits.resize(i + 1, false);
        bits[i] = unlocked;
        // A failed save is logged, but the change stays in memory and the call still returns true.
        if (!settings->Save())
            CGameLog::error("the settings could not be saved after the level %s was %s", baseName.c_str(),
                            unlocked ? "unlocked" : "locked");
        return true;
    }
    return false;
}

void CMatchLevelServices::MarkLevelCompleted(int levelId, bool unlockNext) {
    Application* app = Application::GetInstance();
    CGameSettings* settings = CGameSettings::instance();
    // An id outside the catalogue (a replay's, say) marks nothing.
    if (!settings || !app || levelId < 0 || size_t(levelId) >= app->GetLevelCatalogue().GetCount())
        return;
    const size_t id = size_t(levelId);
    std::vector<bool>& completed = settings->m_completed;
    // Grown only as far as this level, with the levels in between marked as not completed.
    if (completed.size() < id + 1)
        completed.resize(id + 1, false);
    completed[id] = true;
    // The next level is unlocked only if the settings already hold a bit for it. With five bits,
    // completing level 3 opens level 4, while completing level 4 opens nothing.
    if (unlockNext && id + 1 < settings->m_unlocked.size())
        settings->m_unlocked[id + 1] = true;
    if (!settings->Save())
        CGameLog::error("the settings could not be saved after level %d was completed", levelId);
}

// Kind 5 has no label on purpose of the table: like a kind outside it, it gives null, which
// StartCutsceneMusic takes as a wish for the level's own music.
const char* CMatchLevelServices::CutsceneMusicLabel(int kind) {
    static const char* const labels[] = {
        "cutscene_neutral_loop01",   "cutscene_neutral_loop02", "cutscene_neutral_loop03",
        "cutscene_dramatic_loop01",  "cutscene_dramatic_loop02", nullptr,
        "cutscene_calm_victory",     "cutscene_glorious_victory", "cutscene_end_credits",
    };
    return kind >= 0 && kind < int(sizeof labels / sizeof labels[0]) ? labels[kind] : nullptr;
}

void CMatchLevelServices::StartCutsceneMusic(int kind, int state) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound)
        return;
    const CorvaSoundManager::E_MUSIC_STATE musicState =
        state ? CorvaSoundManager::MUSIC_STATE_BUSY : CorvaSoundManager::MUSIC_STATE_CALM;
    const char* label = CutsceneMusicLabel(kind);
    if (!label) {
        // The level's own music, in the state asked for.
        StopCutsceneMusic();
        // Set after StopCutsceneMusic, which restarts the level's music in the calm state and
        // would otherwise undo the state asked for.
        sound->SetMusicState(musicState);
        return;
    }
    // Remembered for the first cutscene track only. When a second track follows the first, the
    // current music is already a cutscene's, and storing it would lose the level's own.
    if (m_levelMusic < 0)
        m_levelMusic = sound->GetCurrentMusic();
    sound->PlayMusic(label, true, false, 0, musicState);
}

// Returns to the remembered level music and forgets it, so a second call does nothing. A negative
// m_levelMusic means that there is nothing to return to.
void CMatchLevelServices::StopCutsceneMusic() {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound || m_levelMusic < 0)
        return;
    sound->PlayMusic(m_levelMusic, true, false, 0, CorvaSoundManager::MUSIC_STATE_CALM);
    m_levelMusic = -1;
}

void CMatchLevelServices::StopLevelMusic(int fadeMs) {
    // Forgotten as well as stopped; otherwise a later StopCutsceneMusic would start the level's
    // music again.
    m_levelMusic = -1;
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopMusic(fadeMs);
}

IRTSReplay* CMatchLevelServices::CreateReplay() {
    // The save folder without its closing separator.
    std::string folder = Application::SAVE_DIR;
    // Strips any number of closing separators, so "saves//" becomes "saves". The size test leaves
    // a lone "/" as it is and keeps the text from running empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return new RTSReplay(folder);
}

// Gives 0 when there is no match, no replay, or a replay of another class.
int CMatchLevelServices::NextReplayFrameTime() {
    RTSReplay* replay = Game::s_game ? dynamic_cast<RTSReplay*>(Game::s_game->m_replay) : nullptr;
    return replay ? replay->NextFrameTime() : 0;
}

// The lockstep is ended first, while the session still points at it. The script host and its
// scripts are not touched here.
void CMatchLevelServices::Reset() {
    EndLockstep();
    m_hud.reset();
    m_objectives.clear();
    m_levelMusic = -1;
    m_request = REQUEST_NONE;
    m_screen.clear();
    m_localEnded = false;
    m_controlsLocked = false;
}

// ---- The mission scripts' messages, signs, looks and cinematics.

int CMatchLevelServices::GetScreenWidth() const { return SCR_W; }

int CMatchLevelServices::GetScreenHeight() const { return SCR_H; }

int CMatchLevelServices::GetInterfaceLanguage() const {
    const Application* app = Application::GetInstance();
    return app ? app->GetLanguage() : 0;
}

void CMatchLevelServices::ShowScriptMessage(const SScriptMessage& message) {
    if (m_hud)
        m_hud->GetScriptOverlays().ShowMessage(message);
}

void CMatchLevelServices::EndScriptMessage() {
    if (m_hud)
        m_hud->GetScriptOverlays().EndMessage();
}

int CMatchLevelServices::GetScriptMessageRemaining() const {
    return m_hud ? m_hud->GetScriptOverlays().GetMessageRemaining() : 0;
}

void CMatchLevelServices::ShowPanelObjective(int textId, int x, int y, int ms) {
    if (m_hud)
        m_hud->GetScriptOverlays().ShowPanelText(textId, x, y, ms);
}

bool CMatchLevelServices::IsPanelObjectiveOver() const {
    // Without a HUD the text counts as over, so a script that waits for it can go on.
    return !m_hud || m_hud->GetScriptOverlays().IsPanelOver();
}

void CMatchLevelServices::ShowEventText(int textId, int ms) {
    if (m_hud)
        m_hud->GetScriptOverlays().ShowEventText(textId, ms);
}

// Races 1 to 3 pick the names in order: a victory of race 2 gives "m_success_myriad", a defeat
// "m_fail_myriad". Any other number gives an empty label, which PlayOutcomeMusic takes as nothing
// to play.
std::string CMatchLevelServices::OutcomeMusicLabel(bool victory, int race) {
    static const char* const races[] = {"consortium", "myriad", "wardens"};
    if (race < 1 || race > 3)
        return std::string();
    return std::string(victory ? "m_success_" : "m_fail_") + races[race - 1];
}

void CMatchLevelServices::PlayOutcomeMusic(bool victory) {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    const Game* game = Game::s_game;
    const GamePlayer* player = game ? game->GetPlayerById(game->m_mainPlayerId, true) : nullptr;
    // A race drawn at random carries a mark beside its number.
    const int randomMark = 0x40;
    // The mark is masked off before the lookup: a stored race of 0x42 becomes 2. Left in, it would
    // put the number outside 1 to 3 and no music would play.
    const std::string label = player ? OutcomeMusicLabel(victory, player->race & ~randomMark) : std::string();
    if (!sound || label.empty())
        return;
    sound->PlayMusic(label.c_str(), false, false, 0, CorvaSoundManager::MUSIC_STATE_CALM);
}

void CMatchLevelServices::ShowScriptAnimation(const std::string& sheet, int animation, int x, int y, int flags,
                                              int count) {
    if (m_hud)
        m_hud->GetScriptOverlays().ShowAnimation(sheet, animation, x, y, flags, count);
}

void CMatchLevelServices::ShowScriptFrame(const std::string& sheet, int frame, int x, int y, int ms, int flags) {
    if (m_hud)
        m_hud->GetScriptOverlays().ShowFrame(sheet, frame, x, y, ms, flags);
}

bool CMatchLevelServices::ProjectToScreen(const quarn::core::vector3df& point, int& x, int& y) const {
    const CGameCamera* camera = Cameras().GetCamera();
    // Set before the camera is tested, so that without a camera the caller gets false and -1 for
    // both coordinates, not stale values.
    x = y = -1;
    return camera && CLevelRenderFrame::ProjectToScreen(camera->GetCameraNode(),
                                                        quarn::core::rect<int>(0, 0, SCR_W, SCR_H), point, x, y);
}

void CMatchLevelServices::PlayScriptSoundAt(const std::string& label, const quarn::core::vector3df& at) {
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->PlayEvent(label.c_str(), at, false, -1.f, -1.f);
}

void CMatchLevelServices::SetScriptSoundDistances(float minimum, float maximum) {
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->SetDistanceOverride(minimum, maximum);
}

void CMatchLevelServices::RecolourObject(CGameObject& object, int colour) {
    if (CGameObjectSceneHost* host = CGameObjectSceneHost::Installed())
        host->RecolourNode(object.GetSceneNode(), colour);
}

void CMatchLevelServices::StartScriptEffect(CGameObject* object, const std::string& effect) {
    if (CLevel::m_instance)
        CGameObjectSceneHost::StartEffect(*CLevel::m_instance, object, effect, std::string(),
                                          quarn::core::vector3df(0.f, 0.f, 0.f));
}

void CMatchLevelServices::SetSceneMaterialParameter(const std::string& pattern, const std::string& name,
                                                    const std::string& value) {
    quarn::scene::CSceneManager* scene = g_sceneManager;
    if (!scene)
        return;
    quarn::video::IVideoDriver* driver = scene->getVideoDriver();
    quarn::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    SetNodeMaterialParameter(scene->getRootSceneNode(), pattern.c_str(), name.c_str(), value.c_str(), textures);
    // The game objects' group hangs in the scene only while a frame draws.
    CGameObjectSceneHost* host = CGameObjectSceneHost::Installed();
    // The group is walked separately only while it has no parent. When it hangs in the scene, the
    // walk from the root has already reached it.
    if (host && host->GetGroup() && !host->GetGroup()->getParent())
        SetNodeMaterialParameter(host->GetGroup(), pattern.c_str(), name.c_str(), value.c_str(), textures);
}

void CMatchLevelServices::SetMovieBars(bool shown, int barMs) {
    if (m_hud)
        m_hud->GetScriptOverlays().SetMovieBars(shown, barMs);
}

void CMatchLevelServices::StartScriptCredits() {
    if (m_hud)
        m_hud->GetScriptOverlays().StartCredits();
}

// Without a HUD no credits can roll, so they count as over and a script waiting for their end is
// released.
bool CMatchLevelServices::AreScriptCreditsOver() const {
    return !m_hud || !m_hud->GetScriptOverlays().AreCreditsRolling();
}
