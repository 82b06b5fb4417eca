// The loading state. A phase ends the frame where the player must see it
// (the menus freed, each loader step) and runs on where nothing is drawn
// between (the level made, then the match and the loader's start; the
// finish, then the wait). Every way out before the running state takes
// over (a level that cannot be read, a saved game the match refuses, a
// replay) goes through fail(), which logs the reason and brings the menus
// back: the level made so far is deleted with this state, so no half-built
// match is ever played. The state is deleted by the stack at its last
// step; each such call is the last thing its caller does.
#include "Gamestates/Game/GS_Loading.h"

#include "Gamestates/Game/CMatchLevelServices.h"
#include "Gamestates/Game/GS_LoadingParam.h"
#include "Gamestates/Game/GS_RunGame.h"
#include "Multiplayer/RTSMpManager.h"
#include "Multiplayer/RTSReplay.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/IApplicationServices.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Application/Input/EventManager.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IGameStateStack.h"
#include "Gamestates/Level/CMenuScene.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CFrameButton.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/core/IDevice.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/texture/CTextureManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char* const s_menuSheets[] = {"rts_menu.bsprite", "rts_menu_in_game.bsprite"};
const char* const INTERFACE_SHEET = "rts_interface.bsprite";
const quarn::u32 HINT_FONT = 0x5000000, PROMPT_FONT = 0x1000001, NAME_FONT = 0x97BF3FF, ROW_FONT = 0x1000000;
const quarn::u32 CENTRED_ABOVE = 33, CENTRED = 1, LEFT_MIDDLE = 16;

// The id is read from the shared loading parameters at each call, so it must be set before a
// loading state is built. Callers test the result for null.
const LevelInfo* currentLevel() {
    return Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(GS_LoadingParam::GetInstance()->m_levelId);
}

// An id without a string gives "" and not null, so the result can go straight to a "%s" or to
// drawText, which then draws nothing.
const char* text(int id) {
    const char* found = CWidgetContext::GetString(id);
    return found ? found : "";
}

void drawText(const char* what, quarn::u32 fontCode, int x, int y, quarn::u32 flags, int alpha) {
    CFont* font = FontHelper::GetFont(fontCode, true);
    if (font && what && *what)
        font->DrawString(what, x, y, flags, alpha);
}

int lineHeight(quarn::u32 fontCode) {
    const CFont* font = FontHelper::GetFont(fontCode, true);
    return font ? font->GetLineHeight() : 0;
}

// The sheet's texture: its name with ".tga" for ".bsprite".
std::string textureOf(const std::string& sheet) {
    // The part after the last dot is replaced: "rts_menu.bsprite" gives "rts_menu.tga". A name
    // without a dot is kept whole and gets ".tga" added.
    const size_t dot = sheet.rfind('.');
    return (dot == std::string::npos ? sheet : sheet.substr(0, dot)) + ".tga";
}

void clearScene() {
    quarn::IDevice* device = Application::GetInstance()->GetDevice();
    if (quarn::scene::CSceneManager* scene = device ? device->getSceneManager() : nullptr)
        scene->clear();
}

quarn::video::CTextureManager* textureManager() {
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    return driver ? driver->getTextureManager() : nullptr;
}

// Create() mounts the packages before the later phases read the level, the database and the
// library through the same file system.
void mountLevel(const LevelInfo& level) {
    CFileLevelCatalogueSource::MountPackage(*g_FileSystem, level.package);
    if (!level.environmentPackage.empty())
        CFileLevelCatalogueSource::MountPackage(*g_FileSystem, level.environmentPackage);
}

} // namespace

// The steady clock does not jump when the device's time is set, so the difference stays a true
// duration. Fractions of a millisecond are cut off.
int GS_Loading::MillisecondsSince(std::chrono::steady_clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Building the state already takes the menus' level away, so the For... functions make every check
// that can refuse before they call this. The start time is taken here, and the load time in the
// log counts from it.
GS_Loading::GS_Loading()
    : m_services(CMatchLevelServices::Instance()), m_startedAt(std::chrono::steady_clock::now()) {
    Application* app = Application::GetInstance();
    app->SetTextMissionSuccess(nullptr);
    app->SetTextMissionFail(nullptr);
    // The menus' background level goes before this level is made. The menu
    // screens' carousels (released only when the stack is cleared, after
    // this) hand its models back first, while they still exist.
    CMenuScene::ClearAll();
    app->SetMenuLevel(nullptr);
    if (const LevelInfo* level = currentLevel())
        m_levelFile = level->levelFile;
}

// Ownership is settled here for every way out. After a hand-over m_runState is still set, so both
// the running state and the level are left alone; otherwise both are deleted here.
GS_Loading::~GS_Loading() {
    m_touches.Detach();
    // Until the stack has the running state, the level is this state's.
    if (!m_runStateHandedOver)
        m_services.EndLockstep();
    if (m_runState && !m_runStateHandedOver) {
        // The level is taken from the running state before that is deleted. Clearing m_runState
        // then lets the next test pass, so the level is deleted once, by this state.
        m_runState->SetLevel(nullptr);
        delete m_runState;
        m_runState = nullptr;
    }
    // The level is deleted only while it is still the current instance; a pointer to one already
    // replaced or gone is left alone.
    if (!m_runState && m_level && CLevel::m_instance == m_level)
        delete m_level;
    // Release() deletes the button too but sets the pointer to null, so this second delete does
    // nothing after it.
    delete m_startButton;
}

// Returns null if the index is outside the list or the save is refused. The save is prepared first
// because it fills the loading parameters, from which the constructor takes its level.
GS_Loading* GS_Loading::ForSavedGame(int savedGameIndex) {
    std::deque<Application::savedLevelStruct>& saved = Application::GetInstance()->GetSavedGames();
    if (savedGameIndex < 0 || size_t(savedGameIndex) >= saved.size()) {
        CGameLog::error("saved game %d is not in the list of %d", savedGameIndex, int(saved.size()));
        return nullptr;
    }
    if (PrepareSavedGame(saved[size_t(savedGameIndex)].fileName.c_str()) != 0)
        return nullptr;
    GS_Loading* loading = new GS_Loading();
    loading->SetLoadKind(LOAD_SAVED_GAME, savedGameIndex);
    return loading;
}

// The file is found from the level id alone: level 7 gives "sav_checkpoint_7.gamesaved".
// finishLoading() builds the name again from the id of the level it made, so the two ids must
// agree.
GS_Loading* GS_Loading::ForCheckpoint(int levelId) {
    if (PrepareSavedGame(SaveFileOf(LOAD_CHECKPOINT, levelId, -1).c_str()) != 0)
        return nullptr;
    GS_Loading* loading = new GS_Loading();
    loading->SetLoadKind(LOAD_CHECKPOINT, -1);
    return loading;
}

GS_Loading* GS_Loading::ForInterruption() {
    if (PrepareSavedGame(INTERRUPT_FILE) != 0)
        return nullptr;
    GS_Loading* loading = new GS_Loading();
    loading->SetLoadKind(LOAD_INTERRUPTION, -1);
    return loading;
}

namespace {

// Both kinds of slash are accepted, as a recorded path may use either. "a/b.x" gives "b.x"; a path
// that ends in a slash gives an empty name.
std::string baseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The catalogue entry of a replay's level: its file name as recorded, or
// the entry whose file has that base name.
int levelIdOfReplay(const std::string& levelFile) {
    const CLevelCatalogue& catalogue = Application::GetInstance()->GetLevelCatalogue();
    const int exact = catalogue.GetLevelIdFromFilename(levelFile.c_str());
    // An empty name stops here; in the search below it would match an entry that has no level
    // file.
    if (exact >= 0 || levelFile.empty())
        return exact;
    // The recorded name is compared whole with each entry's base name, so a bare "a.lvl" finds
    // "levels/a.lvl", while a recorded path with a folder can match only in the exact search
    // above. The first of several equal names wins.
    for (size_t id = 0; id < catalogue.GetCount(); ++id) {
        const LevelInfo* info = catalogue.GetLevelInfo(int(id));
        if (info && baseNameOf(info->levelFile) == levelFile)
            return int(id);
    }
    return -1;
}

} // namespace

// The index, the save path, the file check and the level are tested in turn, and each failure is
// logged and gives null before any state is built.
GS_Loading* GS_Loading::ForReplay(int replayIndex) {
    std::deque<Application::savedLevelStruct>& replays = Application::GetInstance()->GetReplays();
    if (replayIndex < 0 || size_t(replayIndex) >= replays.size()) {
        CGameLog::error("replay %d is not in the list of %d", replayIndex, int(replays.size()));
        return nullptr;
    }
    const std::string& name = replays[size_t(replayIndex)].fileName;
    std::string path;
    if (!Application::GetSavePath(name, path) || !RTSReplay::CheckFile(path)) {
        CGameLog::error("replay '%s' cannot be played; it is left as it is", name.c_str());
        return nullptr;
    }
    const SReplayHeader* header = RTSReplay::ReadReplayInfo(path);
    const int levelId = header ? levelIdOfReplay(header->levelFile) : -1;
    if (levelId < 0) {
        CGameLog::error("replay '%s' was recorded on level '%s', which is not in the catalogue", name.c_str(),
                        header ? header->levelFile.c_str() : "");
        return nullptr;
    }
    // The id goes into the shared parameters before the constructor runs, because the constructor
    // and Create() look the level up through it.
    GS_LoadingParam::GetInstance()->m_levelId = levelId;
    GS_Loading* loading = new GS_Loading();
    loading->m_isReplay = true;
    loading->m_replayFile = path;
    return loading;
}

int GS_Loading::ReplayVersionOf(const std::string& path) {
    const SReplayHeader* header = RTSReplay::ReadReplayInfo(path);
    return header ? int(header->version) : -1;
}

// The answer is the catalogue's own file name, which may carry a folder that the recording lacks.
// An unreadable header or an unknown level gives an empty string.
std::string GS_Loading::ReplayLevelOf(const std::string& path) {
    const SReplayHeader* header = RTSReplay::ReadReplayInfo(path);
    const int levelId = header ? levelIdOfReplay(header->levelFile) : -1;
    const LevelInfo* info = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(levelId);
    return info ? info->levelFile : std::string();
}

// Zero means success, and other codes go back unchanged. The loading parameters are filled from
// the save only on success, so a refused one leaves them as they were.
int GS_Loading::PrepareSavedGame(const char* fileName) {
    const int code = Game::TryLoadGame(fileName);
    if (code == 0)
        GS_LoadingParam::GetInstance()->TakeSavedGame(Game::GetSavedGameLoading());
    return code;
}

// The new state is built before the stack is cleared, so its constructor has run while the old
// states were still there. A null from one of the For... functions must be caught before this
// call, since the stack is cleared first.
void GS_Loading::Start(gxGameState* loading) {
    Application* app = Application::GetInstance();
    app->ClearStateStack();
    app->PushState(loading);
}

// An empty string means there is no file: an index outside the list, or a kind that restores
// nothing. finishLoading() treats that as a failed load.
std::string GS_Loading::SaveFileOf(int loadKind, int levelId, int savedGameIndex) {
    switch (loadKind) {
    case LOAD_CHECKPOINT:
        return "sav_checkpoint_" + std::to_string(levelId) + ".gamesaved";
    case LOAD_SAVED_GAME: {
        std::deque<Application::savedLevelStruct>& saved = Application::GetInstance()->GetSavedGames();
        if (savedGameIndex < 0 || size_t(savedGameIndex) >= saved.size())
            return std::string();
        return saved[size_t(savedGameIndex)].fileName;
    }
    case LOAD_INTERRUPTION:
        return INTERRUPT_FILE;
    default:
        return std::string();
    }
}

// Only a match played from its beginning is recorded; a restored game and a replay are not.
bool GS_Loading::RecordsReplay(int loadKind, bool isReplay) { return !isReplay && loadKind == LOAD_NEW; }

// Recorded races are one higher than those of the loading parameters. The random flag is taken off
// before the subtraction and put back after it, so it survives: 2 gives 1, and 2 with the flag
// gives 1 with the flag.
int GS_Loading::RecordedRace(int race) {
    const int random = race & GS_LoadingParam::RANDOM_RACE;
    return ((race & ~GS_LoadingParam::RANDOM_RACE) - 1) | random;
}

// 30 of 120 gives 25. Progress can pass the total, as Update() adds a step on each frame, so the
// result is held at 100; a total of zero or less gives 0 and avoids the division.
float GS_Loading::BarPercent(float progress, float total) {
    if (total <= 0.f)
        return 0.f;
    return std::min(100.f, 100.f * progress / total);
}

// One segment's width is kept free, so a full bar does not run over its frame. With a bar of 200
// and segments of 10, 50 percent gives 9 (9.5 cut down) and 100 percent gives 19.
int GS_Loading::SegmentCount(float percent, int barWidth, int segmentWidth) {
    if (segmentWidth <= 0)
        return 0;
    return int(percent * float(barWidth - segmentWidth) / 100.f / float(segmentWidth));
}

// Every peer works this out for itself and must get the same number, so it uses only data they
// share. Null records leave a hash of the level id alone.
uint32_t GS_Loading::SessionLoadSeed(int levelId, const mpmsg::SPlayerRecord* records, int count) {
    // Peers may hold the players in different slots, so free slots are dropped and the rest are
    // sorted by player id. The order rests on the ids being distinct.
    std::vector<const mpmsg::SPlayerRecord*> present;
    for (int i = 0; records && i < count; ++i)
        if (records[i].state != mpmsg::SPlayerRecord::STATE_FREE && records[i].playerId != mpmsg::NO_PLAYER)
            present.push_back(&records[i]);
    std::sort(present.begin(), present.end(),
              [](const mpmsg::SPlayerRecord* a, const mpmsg::SPlayerRecord* b) { return a->playerId < b->playerId; });
    // FNV-1a over the level id, then each player's id, choices and name.
    uint32_t hash = 2166136261u;
    auto add = [&hash](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
    // The id is added byte by byte from the lowest, by shifting, so the machine's byte order does
    // not change the result.
    for (int shift = 0; shift < 32; shift += 8)
        add(uint8_t(uint32_t(levelId) >> shift));
    for (const mpmsg::SPlayerRecord* record : present) {
        add(record->playerId);
        for (uint8_t choice : record->choices)
            add(choice);
        // Stops at the terminating zero, so leftover bytes behind a short name cannot make the
        // peers differ. A name that fills its field has no zero and ends at the field's size.
        for (size_t i = 0; i < sizeof record->name && record->name[i]; ++i)
            add(uint8_t(record->name[i]));
    }
    return hash;
}

void GS_Loading::StartLevelMusic(const CLevel& level) {
    const LevelInfo* info = level.GetCurrentLevelInfo();
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (info && sound && !info->music.empty())
        sound->PlayMusic(info->music.c_str(), true, false, 0, CorvaSoundManager::MUSIC_STATE_CALM);
}

int GS_Loading::Create() {
    gxGameState::Create();
    m_progress = 0.f;
    m_stepsDone = false;
    m_progressStep = 10.f;
    // The services are a shared instance that outlives this state, so each load starts by
    // resetting them.
    m_services.Reset();
    Application* app = Application::GetInstance();
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopMusic(0);
    // The menus' sheets go before the loading sheet comes in, so the two are not held in memory
    // together.
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        for (const char* sheet : s_menuSheets)
            sprites->UnloadSprite(sheet);
        sprites->LoadSprite(LOADING_SHEET, textureOf(LOADING_SHEET).c_str(), false);
        m_loadingSprite = sprites->GetSprite(LOADING_SHEET);
    }
    const LevelInfo* level = currentLevel();
    if (level)
        mountLevel(*level);
    m_skirmish = level && level->skirmishMap;
    // The game kind alone does not prove a live session: the parameters are shared, and
    // seatReplayPlayers() writes a recorded match's kind into them. Replays and restored games are
    // therefore ruled out first, and the session itself is asked.
    m_session = m_loadKind == LOAD_NEW && !m_isReplay &&
                GS_LoadingParam::GetInstance()->m_gameKind == GS_LoadingParam::KIND_MULTIPLAYER &&
                RTSMpManager::Singleton().IsMultiplayerGame();
    m_loadingTexture = app->GetLoadingTexture(level, m_loadingHint);
    m_levelPreview = nullptr;
    // Touches can arrive from here on, but onEvent() drops them until m_loaded is set.
    m_touches.Attach(this);
    return 1;
}

void GS_Loading::freeMenus() {
    if (IApplicationServices* services = Application::GetInstance()->GetServices())
        services->FreeMenus();
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->UnloadAllSounds();
}

// Missing files are only logged here. beginLoad() finds the empty buffers afterwards and refuses,
// so there is one place that stops the load.
void GS_Loading::createLevel() {
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    m_level = CLevel::CreateLevel(&m_services);
    m_level->SetLevelFile(m_levelFile, param->m_levelId);
    if (!m_services.HasStringTable()) {
        std::vector<uint8_t> strings;
        if (!CFileLevelCatalogueSource::ReadFile(*g_FileSystem, "GlobalStringTable.gst", strings))
            CGameLog::error("GlobalStringTable.gst is missing");
        m_services.SetStringTable(std::move(strings));
    }
    if (!CFileLevelCatalogueSource::ReadFile(*g_FileSystem, "gamedb.gamedb", m_database))
        CGameLog::error("gamedb.gamedb is missing");
    std::vector<uint8_t> library;
    // The library is not required: if the file cannot be read, nothing is logged and the load goes
    // on, and if its content is refused, the error is logged and the load goes on too.
    if (CFileLevelCatalogueSource::ReadFile(*g_FileSystem, "gol.bin", library) &&
        !m_level->GetObjectManager().Load(library.data(), library.size()))
        CGameLog::error("gol.bin is refused: the level has no library objects");
    if (!m_levelFile.empty() && !CFileLevelCatalogueSource::ReadFile(*g_FileSystem, m_levelFile, m_levelBytes))
        m_levelBytes.clear();
}

// False means the match cannot be played; Update() then calls fail(). Nothing is undone here, as
// the destructor deletes the level.
bool GS_Loading::beginLoad() {
    Application* app = Application::GetInstance();
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    if (m_levelBytes.empty() || m_database.empty() || !m_services.HasStringTable())
        return false;
    m_level->SetLevelFile(m_levelFile, param->m_levelId);
    Game* game = Game::CreateGame(m_level);
    if (game->Init() != game)
        return false;
    if (m_isReplay && !seatReplayPlayers(*game))
        return false;
    // Read after a replay has been seated, since that can change the match's seed. finishLoading()
    // puts this value back for a new match.
    m_loadSeed = game->m_seed.GetSeed();
    const LevelInfo* level = currentLevel();
    if (m_skirmish && level && !level->menuBackground.empty()) {
        if (CSpriteManager* sprites = CSpriteManager::Singleton) {
            sprites->LoadSprite(level->menuBackground.c_str(), textureOf(level->menuBackground).c_str(), false);
            m_levelPreview = sprites->GetSprite(level->menuBackground.c_str());
            // The name is kept only when the sheet gave a sprite, and Release() unloads the sheet
            // by that name. The scale must equal the one drawPlayerRows() uses for its layout.
            if (m_levelPreview) {
                m_previewName = level->menuBackground;
                m_levelPreview->SetScale(0.6f);
            }
        }
    }
    clearScene();
    if (m_session) {
        // The match seats the session's players itself as the level loads.
        std::vector<mpmsg::SPlayerRecord> records;
        const RTSMpManager& session = RTSMpManager::Singleton();
        // Every slot is passed on, free ones too; SessionLoadSeed() sorts out which of them count.
        for (int i = 0; i < MpManager::MAX_PLAYERS; ++i)
            records.push_back(session.GetPlayer(i).record);
        m_loadSeed = SessionLoadSeed(param->m_levelId, records.data(), int(records.size()));
        // The seed the match made for itself is replaced by the shared one before the loader
        // starts, so what the load draws at random is the same on every peer.
        game->m_seed.SetSeed(m_loadSeed);
    } else if (!m_isReplay && m_loadKind == LOAD_NEW) {
        // This build runs no level script to seat the players: the catalogue's
        // seats are, the first the device's own and the second the opponent
        // of the loading parameters.
        const int seats = level ? std::max(2, std::min(level->playerCount, int(Game::AI_SLOTS) - 1)) : 2;
        game->SetMainPlayerId(1, false);
        game->SetAIPlayerId(OPPONENT_ID);
        for (int id = 1; id <= seats; ++id)
            game->AddPlayer(id, -1, -1);
    } else if (!m_isReplay) {
        addSavedPlayers();
    }
    CLevelLoader::SOptions options;
    options.clipSource = &m_services.ClipSource();
    // The saved-game argument relies on every restoring kind being numbered above LOAD_NEW. A
    // negative result means refusal; otherwise it is the total that the loading bar measures
    // progress against.
    const short total = m_level->InitLoading(m_levelFile, m_levelBytes.data(), m_levelBytes.size(), m_database.data(),
                                             m_database.size(), m_loadKind > LOAD_NEW, options);
    if (total < 0 || m_level->HasLoadFailed())
        return false;
    m_progressTotal = float(total);
    m_services.SetStringTable({});
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopAllButInterface();
    // Each Update() does one loader step, so a frame limit also limits the load: at 20 frames a
    // second, 100 steps would take at least 5 seconds. finishLoading() and Release() set 20 again.
    app->SetTargetFPS(1000);
    return true;
}

// The recorded players are seated as the recorded match seated them (the
// device's own first, the opponent second, each on the defaults the loading
// parameters give), so that the match's counters run the same; then the
// replay gives them their recorded races, colours and teams and the match
// its seed.
bool GS_Loading::seatReplayPlayers(Game& game) {
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    RTSReplay* replay = dynamic_cast<RTSReplay*>(game.m_replay);
    std::vector<RTSReplay::SPlayer> players;
    int mainId = 0;
    // This call also fills in the players and the id of the device's own one. A match without a
    // replay object of this type cannot play the file and is refused.
    if (!replay || !RTSReplay::CheckFile(m_replayFile, &players, &mainId))
        return false;
    // Only the main player and the opponent have a place in the loading parameters. They are
    // written before InitLoadSeated() seats the players, because the seats take their defaults
    // from them.
    for (const RTSReplay::SPlayer& player : players) {
        if (player.id == mainId) {
            param->m_playerColor = player.colour;
            param->m_playerRace = RecordedRace(player.race);
        } else if (player.id == OPPONENT_ID) {
            param->m_aiColor = player.colour;
            param->m_aiRace = RecordedRace(player.race);
        }
    }
    if (!replay->InitLoadSeated(m_replayFile, game, OPPONENT_ID))
        return false;
    // Read from the header after the file has been loaded, so that the match runs under the
    // recorded kind and difficulty and not under those last chosen in the menus.
    param->m_gameKind = replay->GetHeader().gameType;
    param->m_difficulty = replay->GetHeader().difficulty;
    return true;
}

void GS_Loading::addSavedPlayers() {
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    Game* game = Game::s_game;
    // The count comes from a save, so it is held between 0 and the size of the array that the loop
    // reads.
    const int count = std::max(0, std::min(param->m_playerCount, int(GS_LoadingParam::MAX_PLAYERS)));
    for (int i = 0; i < count; ++i) {
        const SLoadingPlayer& entry = param->m_players[i];
        game->AddPlayer(entry.id, entry.race, entry.color);
        if (GamePlayer* player = game->GetPlayerById(entry.id, true)) {
            player->race = entry.race;
            player->colour = entry.color;
            player->team = entry.team;
        }
        if (entry.id == param->m_localPlayerId) {
            param->m_playerColor = entry.color;
            // Saved races are one higher than the parameters' races, as in RecordedRace(): a saved
            // 3 becomes 2.
            param->m_playerRace = entry.race - 1;
        }
        if (entry.id == param->m_aiPlayerId) {
            param->m_aiColor = entry.color;
            param->m_aiRace = entry.race - 1;
        }
    }
    // The main player is switched only if the save really seated that id. An opponent id of zero
    // or less means there is none, and the match keeps what it has.
    if (game->GetPlayerById(param->m_localPlayerId, true))
        game->SetMainPlayerId(param->m_localPlayerId, false);
    if (param->m_aiPlayerId > 0)
        game->SetAIPlayerId(param->m_aiPlayerId);
}

// False means that fail() has run and this state is deleted, so the caller must return without
// touching a member.
bool GS_Loading::finishLoading() {
    Application* app = Application::GetInstance();
    Game* game = Game::s_game;
    if (m_level->HasLoadFailed() || !game) {
        fail("the level was refused while it loaded");
        return false;
    }
    // The sizes come from the match once the loader's steps are over. The tables must be ready
    // before a save is restored or a computer player is seated below.
    for (GamePlayer* player : game->m_players) {
        player->InitTechTree(game->m_researchCount, game->m_commandBitCount);
        player->InitCounters(game->m_templateCount);
    }
    if (quarn::video::CTextureManager* textures = textureManager()) {
        textures->clearPlaceHolders();
        textures->removeAll(false);
    }
    // A new match finishes its level here, a restored one only after LoadGame() has put its
    // content back, so each path does it once.
    if (m_loadKind == LOAD_NEW)
        m_level->FinishLoading();
    m_restoreInterface = false;
    m_interfaceState = 0;
    m_controlsEnabled = true;
    if (!m_runState) {
        m_runState = new GS_RunGame(m_services);
        m_runState->SetLevel(m_level);
        m_level->Init();
        if (m_loadKind != LOAD_NEW) {
            const std::string file = SaveFileOf(m_loadKind, m_level->GetLevelId(), m_savedGameIndex);
            // Without a file name the load is not tried, and 11 stands in as the error code. Any
            // code but 0 leads to the same refusal.
            const int code = file.empty() ? 11 : game->LoadGame(file.c_str());
            if (code != 0) {
                CGameLog::error("saved game '%s' could not be loaded (code %d)", file.c_str(), code);
                // The level is this state's again, and goes with it.
                m_runState->SetLevel(nullptr);
                delete m_runState;
                m_runState = nullptr;
                fail("the saved game was refused");
                return false;
            }
            CGameLog::log("saved game '%s' restored at game time %u", file.c_str(), unsigned(game->m_time));
            if (m_loadKind == LOAD_INTERRUPTION) {
                app->SetInterruptionFlag(true);
                app->GameEnterForeground();
            }
            m_level->FinishLoading();
            // Read after the restored level is finished, and kept until startMatch() gives both
            // values to the match interface.
            m_controlsEnabled = !m_level->AreControlsDisabled();
            m_interfaceState = m_level->GetInterfaceMask();
            m_restoreInterface = true;
        }
    }
    if (m_loadKind == LOAD_NEW) {
        // A new match starts from the seed its load began with: a replay
        // holds one seed, and gives it to its load and to its start, so the
        // units the load drew for (an air unit's hover) come out the same.
        // Every peer of a session loaded from the same seed and starts from
        // it too (the host's start message carries it), so that each one's
        // recording plays back as the match went.
        if (!m_isReplay)
            game->m_seed.SetSeed(m_loadSeed);
        // Recording starts, or the recorded seed is put back, before the
        // computer players draw from the seed.
        if (RecordsReplay(m_loadKind, m_isReplay))
            startRecording(*game);
        else if (RTSReplay* replay = m_isReplay ? dynamic_cast<RTSReplay*>(game->m_replay) : nullptr)
            replay->StartReplay(*game);
        // A replay takes the second branch even if it recorded a multiplayer match, because
        // m_session is false for every replay.
        if (m_session)
            m_services.StartLockstep(*game);
        else
            m_services.SeatComputerPlayers(*game, m_level->GetCurrentLevelInfo());
    }
    // InitLoading() was given pointers into both buffers, so they are held through all the steps
    // and freed only now.
    m_levelBytes.clear();
    m_database.clear();
    app->SetTargetFPS(20);
    CGameLog::debug("Time is %ld ", long(game->m_time));
    m_loadedAt = std::chrono::steady_clock::now();
    CGameLog::log("%s loaded in %d ms", m_levelFile.c_str(), MillisecondsSince(m_startedAt));
    m_runState->ResetControls();
    gxStateStack::ResetTouch();
    // Set after the controls and touches have been reset, so only a touch that ends from now on
    // can start the match.
    m_loaded = true;
    return true;
}

// True means the state has been left and deleted. A session does not wait for a tap but for the
// other peers.
bool GS_Loading::waitOrStart() {
    if (m_session)
        return waitForSession();
    if (!m_tapped)
        return false;
    startMatch();
    return true;
}

bool GS_Loading::waitForSession() {
    RTSMpManager& session = RTSMpManager::Singleton();
    Comms* comms = session.GetComms();
    if (!comms || !session.IsMultiplayerGame()) {
        fail("the multiplayer session ended while it loaded");
        return true;
    }
    comms->update();
    // False covers two cases: the peers are not all ready, so the next frame asks again, or the
    // host is lost and the state is left.
    if (!session.MP_SyncPlayers()) {
        if (session.HasLostTheHostBeforeStart())
            leaveForConnectionLost();
        // This state may already be deleted here, so the line may use only the session, which is a
        // singleton, and no member.
        return session.HasLostTheHostBeforeStart();
    }
    CGameLog::log("multiplayer match starts: player %d of a session with turn delay %d", session.GetLocalPlayerId(),
                  session.GetTurnDelay());
    startMatch();
    return true;
}

// A recording that cannot start does not stop the match: without a replay object nothing happens,
// and a refused one gives only a warning.
void GS_Loading::startRecording(Game& game) {
    RTSReplay* replay = dynamic_cast<RTSReplay*>(game.m_replay);
    if (!replay)
        return;
    RTSReplay::SRecordSettings settings;
    settings.levelFile = m_levelFile;
    settings.levelId = m_level->GetLevelId();
    settings.date = Application::GetDateOfSave();
    settings.gameType = GS_LoadingParam::GetInstance()->m_gameKind;
    // A skirmish's ticks carry their lengths; a multiplayer match's only
    // frame marks.
    if (!replay->InitSave(game, game.GetGameMode() != Game::E_GAME_MODE_MULTIPLAYER, settings))
        CGameLog::warning("this match (mode %d) is not recorded", game.GetGameMode());
}

void GS_Loading::startMatch() {
    Application* app = Application::GetInstance();
    Game* game = Game::s_game;
    // A new match begins at time 1 with empty counters. A restored one keeps the time and ticks
    // from its save.
    if (m_loadKind == LOAD_NEW && game) {
        game->m_time = 1;
        game->m_tickCount = 0;
        game->m_timeAccumulator = 0;
    }
    // Events still waiting, such as the tap that ended the wait, are thrown away so that the match
    // does not take them as orders.
    if (EventManager* events = EventManager::instance())
        events->clearEvents();
    m_touches.Detach();
    StartLevelMusic(*m_level);
    GS_RunGame* run = m_runState;
    run->SetStartTimes(m_startedAt, MillisecondsSince(m_loadedAt));
    // Must be set before ChangeState() deletes this state: the destructor reads it, and would
    // otherwise end the lockstep and delete the running state and its level.
    m_runStateHandedOver = true;
    // The reference is copied because m_services cannot be read once this state is gone, while the
    // services themselves live on.
    CMatchLevelServices& services = m_services;
    const bool restore = m_restoreInterface, controlsEnabled = m_controlsEnabled;
    const int interfaceState = m_interfaceState;
    // Deletes this state: only locals below.
    app->ChangeState(run, true);
    services.StartMatchInterface(restore, controlsEnabled, interfaceState);
}

// The menu state is made before the stack is cleared, while this state still exists. EndLockstep()
// is called here and again by the destructor, so it has to bear a second call.
void GS_Loading::leaveForConnectionLost() {
    Application* app = Application::GetInstance();
    CGameLog::error("level '%s' cannot be played: the host was lost before the match started", m_levelFile.c_str());
    m_services.EndLockstep();
    IApplicationServices* services = app->GetServices();
    gxGameState* menus = services ? services->CreateMenuLoadingStateAfterLostSession(IGameStateStack::CONNECTION_LOST_PEER)
                                   : nullptr;
    // Deletes this state and the level made so far.
    app->ClearStateStack();
    if (menus)
        app->PushState(menus);
}

// The log line comes first because it needs m_levelFile, which goes with this state. If no menu
// state can be made, the stack is left empty.
void GS_Loading::fail(const char* reason) {
    Application* app = Application::GetInstance();
    CGameLog::error("level '%s' cannot be played: %s; back to the menus", m_levelFile.c_str(), reason);
    // The other peers hear that this one has gone.
    if (m_session) {
        m_services.EndLockstep();
        RTSMpManager::Singleton().MP_QuitMultiplayerGame();
    }
    gxGameState* menus = app->GetServices() ? app->GetServices()->CreateMenuLoadingState() : nullptr;
    // Deletes this state and the level made so far.
    app->ClearStateStack();
    if (menus)
        app->PushState(menus);
}

// Creating the level runs on into the first loader step in the same frame, so progress goes from 2
// to 12 there with the starting step of 10. After that, each call does one step until the loader
// is done.
void GS_Loading::Update() {
    switch (m_phase) {
    case PHASE_FREE_MENUS:
        freeMenus();
        m_progress = 1.f;
        m_phase = PHASE_CREATE_LEVEL;
        return;
    case PHASE_CREATE_LEVEL:
        createLevel();
        m_progress = 2.f;
        if (!beginLoad()) {
            fail(m_isReplay ? "the replay cannot be played" : "its files cannot be read");
            return;
        }
        m_phase = PHASE_STEPS;
        break;
    default:
        break;
    }
    m_progress += m_progressStep;
    if (m_phase == PHASE_STEPS) {
        if (!m_stepsDone) {
            // Zero means the last step is done, but the finish waits for the next call, so that
            // the bar is drawn once more before that longer work.
            if (m_level->LoadStep(m_progressStep, int(m_progressTotal)) == 0)
                m_stepsDone = true;
            return;
        }
        if (!finishLoading())
            return;
        m_phase = PHASE_WAIT;
    }
    waitOrStart();
}

// The match starts when the finger is lifted, not when it comes down. In a session the tap still
// sets the flag and plays the sound, but waitForSession() does not look at it.
void GS_Loading::onEvent(const IEvent* event, const EventManager*) {
    if (!m_loaded || !event || event->GetId() != EvTouchScreenPress::ID)
        return;
    if (static_cast<const EvTouchScreenPress*>(event)->m_pressed)
        return;
    m_tapped = true;
    CWidgetContext::PlaySound("sfx_menu_confirm");
}

void GS_Loading::drawLoadingBar() {
    if (!m_loadingSprite)
        return;
    const int w0 = m_loadingSprite->GetFrameWidth(BAR_FRAME), h0 = m_loadingSprite->GetFrameHeight(BAR_FRAME);
    const int w1 = m_loadingSprite->GetFrameWidth(SEGMENT_FRAME);
    // The bar stands a fifth of its height above the lower edge: 50 high, its top is 60 above the
    // edge and 10 stay free below. drawPlayerRows() and drawHint() use the same formula to stay
    // above it.
    const int x = (SCR_W - w0) / 2, y = int(float(SCR_H) - 1.2f * float(h0));
    // The total is not known until beginLoad() has run; until then the frame is drawn empty.
    const int n = m_progressTotal > 0.f ? SegmentCount(BarPercent(m_progress, m_progressTotal), w0, w1) : 0;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        // The last segment has its own picture and is moved 2 pixels left onto the one before it:
        // three segments of 10 start at 0, 10 and 18. A single segment is not moved.
        const int sx = x + i * w1 - (last && n > 1 ? 2 : 0);
        m_loadingSprite->PaintFrame(last ? LAST_SEGMENT_FRAME : SEGMENT_FRAME, sx, y, 0, 0, 0, 255);
    }
    // Painted after the segments so that the frame's edge lies over them.
    m_loadingSprite->PaintFrame(BAR_FRAME, x, y, 0, 0, 0, 255);
}

// The level's name under its preview, then the two rows of a skirmish: the
// player and the opponent, their teams and race icons.
void GS_Loading::drawPlayerRows() {
    const int h0 = m_loadingSprite ? m_loadingSprite->GetFrameHeight(BAR_FRAME) : 0;
    const int a = int(float(SCR_H) - 1.2f * float(h0)) - lineHeight(NAME_FONT);
    if (m_levelPreview) {
        // The frame sizes are taken as unscaled and multiplied here to centre the preview: 400
        // wide counts as 240. A change must be made in beginLoad() too.
        const float scale = 0.6f;
        const int w = int(float(m_levelPreview->GetFrameWidth(0)) * scale);
        const int h = int(float(m_levelPreview->GetFrameHeight(0)) * scale);
        m_levelPreview->PaintFrame(0, (SCR_W - w) / 2, a - h, 0, 0, 0, 255);
    }
    if (const LevelInfo* level = currentLevel())
        drawText(level->name.c_str(), NAME_FONT, SCR_W / 2, a, CENTRED, 255);
    if (!m_loadingSprite)
        return;
    const GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    const int h = m_loadingSprite->GetFrameHeight(ROW_FRAME);
    int top = SCR_W / 12;
    // The rows stand a quarter of their height apart: at a height of 40, the second starts 50
    // below the first.
    for (int row = 1; row <= 2; ++row, top += h + h / 4) {
        const int race = row == 1 ? param->m_playerRace : param->m_aiRace;
        const int line = top + h / 2;
        m_loadingSprite->PaintFrame(ROW_FRAME, SCR_W / 2, top, 0, 0, 0, 255);
        drawText(text(row == 1 ? PLAYER_TEXT : OPPONENT_TEXT), ROW_FONT, 2 * SCR_W / 3, line, LEFT_MIDDLE, 255);
        drawText(std::to_string(row).c_str(), ROW_FONT, SCR_W / 16, line, LEFT_MIDDLE, 255);
        // A race chosen at random shows its own icon, so the screen does not give away what was
        // drawn. Otherwise the two lowest bits pick one of four icons in a row.
        const int icon = (race & GS_LoadingParam::RANDOM_RACE) ? int(RANDOM_RACE_ICON_FRAME)
                                                               : RACE_ICON_FRAME + (race & 3);
        m_loadingSprite->PaintFrame(icon, SCR_W / 3, line, 0, 0, 0, 255);
    }
}

// A campaign level: the hint of a generic picture, or the level's caption
// framed at the bottom of its own picture.
void GS_Loading::drawHint() {
    const int h0 = m_loadingSprite ? m_loadingSprite->GetFrameHeight(BAR_FRAME) : 0;
    if (m_loadingHint != -1) {
        char hint[1024];
        // The text before the hint is HINT_TEXT itself and hint 3 is HINT_TEXT + 3, so the string
        // ids must follow one another. Text beyond 1023 bytes is cut off.
        std::snprintf(hint, sizeof(hint), "%s %s", text(HINT_TEXT), text(HINT_TEXT + m_loadingHint));
        const int y = int(float(SCR_H) - 1.2f * float(h0)) - lineHeight(HINT_FONT) / 4;
        CFont* font = FontHelper::GetFont(HINT_FONT, true);
        if (!font)
            return;
        // Broken at spaces into lines of the screen's width, less twenty
        // character spacings.
        std::vector<char> lines(std::strlen(hint) + 1);
        // The buffer holds just the hint and its closing zero, so the split may put breaks in
        // place of spaces but must not make the text longer.
        font->SplitText(hint, lines.data(), SCR_W - 20 * font->GetCharSpacing(), ' ');
        font->DrawString(lines.data(), SCR_W / 2, y, CENTRED_ABOVE, 255);
        return;
    }
    const LevelInfo* level = currentLevel();
    if (!level || level->loadingText.empty())
        return;
    // The caption is built on the first call and drawn from the next one on, then kept until
    // Release().
    if (!m_startButton) {
        CSprite* sheet = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(INTERFACE_SHEET) : nullptr;
        m_startButton = new CFrameButton(level->loadingText.c_str(), 0, sheet, CAPTION_FRAME, 0);
        m_startButton->SetPos(SCR_W / 2, int(float(SCR_H) - 0.9f * float(h0)), CENTRED_ABOVE);
        return;
    }
    m_startButton->Draw(255);
}

void GS_Loading::Render() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 255), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    if (m_loadingTexture)
        app->RenderLoadingTexture(m_loadingTexture);
    if (m_skirmish && m_loadingSprite)
        m_loadingSprite->PaintFrame(OVERLAY_FRAME, 0, 0, 0, 0, 0, 128);
    // Names, rows and hints wait until a level exists; in the frames before that, only the picture
    // and the bar are shown.
    if (CLevel::m_instance) {
        if (m_skirmish)
            drawPlayerRows();
        else
            drawHint();
    }
    if (!m_loaded) {
        drawLoadingBar();
    } else if (PromptShownAt(app->GetCurrentTime())) {
        // The prompt moves up with the screen's height: at 600 it stands at 592, and in a skirmish
        // at 576.
        const int y = SCR_H - SCR_H / 75 - (m_skirmish ? SCR_H / 37 : 0);
        drawText(text(PROMPT_TEXT), PROMPT_FONT, SCR_W / 2, y, CENTRED_ABOVE, 255);
    }
    driver->endScene2D();
}

// Also runs when a load is broken off halfway, so each resource is tested before it is freed and
// the pointers are cleared after it.
void GS_Loading::Release() {
    if (m_loadingTexture) {
        // The manager gives the texture up while this state still holds it, so the pointer passed
        // is valid; the state's own hold is dropped after that.
        if (quarn::video::CTextureManager* textures = textureManager())
            textures->removeTexture(m_loadingTexture.get());
        m_loadingTexture.reset();
    }
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        if (!m_previewName.empty())
            sprites->UnloadSprite(m_previewName.c_str());
        sprites->UnloadSprite(LOADING_SHEET);
    }
    m_levelPreview = nullptr;
    m_loadingSprite = nullptr;
    Application* app = Application::GetInstance();
    app->CleanQuarn();
    delete m_startButton;
    m_startButton = nullptr;
    // A load that failed between beginLoad() and finishLoading() would otherwise leave the limit
    // at 1000 for the menus.
    app->SetTargetFPS(20);
    m_touches.Detach();
}
