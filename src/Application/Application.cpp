// The application's frame and life cycle.
//
// A frame: the post-resume step (input dropped, then the level asked for its
// in-game menu), the frame time from the device timer's real time, the
// updatables in registration order, the top state's update, and the draw,
// which is skipped when the top state changed during its update so that a
// state that was just deleted or replaced is never rendered.
//
// Frame times above one second are not handed to the game: a stall or a
// suspension counts as 66 ms, and the clock's mark is put 66 ms before now,
// so the frame after such a gap is 66 ms longer than the real interval.
//
// Subsystems that may be missing (multiplayer, online, sound, the running
// level, the menus) are reached through IApplicationServices, whose base does
// nothing; the part of the frame that needs one of them is then skipped.
#include "Application/Application.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Application/AppPlaybook.h"
#include "Application/GS_Logo.h"
#include "Application/IApplicationServices.h"
#include "Application/Input/EventManager.h"
#include "Application/Input/TouchScreenIPhone.h"
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Data/CSavedGameHeader.h"
#include "Application/Data/PlayerFileRecord.h"
#include "Application/Log/CGameLog.h"
#include "Application/PlatformServices.h"
#include "Application/Settings/CDebugSettings.h"
#include "Application/Settings/CDesignSettings.h"
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "Interface/CBufferContainerQuads.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Quarn/SceneUtils.h"
#include "Sound/CorvaSoundManager.h"
#include "quarn/core/IDevice.h"
#include "quarn/core/ITimer.h"
#include "quarn/core/Timer.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "platform/keycodes.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/IVideoDriver.h"

using quarn::video::SColor;
using quarn::s32;
using quarn::u8;
using quarn::core::rect;

bool IGM_Enabled = true;
bool g_forceDisconnect = false;

namespace {

IApplicationServices s_absentServices;

} // namespace

Application* Application::GetInstance() {
    // Never destroyed: Quit releases what it holds in the order it needs.
    static Application* s_instance = new Application();
    return s_instance;
}

Application::Application() : m_services(&s_absentServices), m_settings(new CGameSettings()) {}

Application::~Application() {
    Quit();
}

void Application::SetServices(IApplicationServices* services) {
    m_services = services ? services : &s_absentServices;
}

quarn::video::IVideoDriver* Application::GetVideoDriver() const {
    return m_device ? m_device->getVideoDriver() : nullptr;
}

quarn::u32 Application::realTime() const {
    // A device without a timer (one that never started the engine) reads the
    // engine clock itself, which is what the device timer forwards to.
    quarn::ITimer* timer = m_device ? m_device->getTimer() : nullptr;
    return timer ? timer->getRealTime() : quarn::os::Timer::getRealTime();
}

void Application::Init(quarn::IDevice* device) {
    // A second Init would leave the first one's objects registered.
    QUARN_ASSERT(!m_touch && !m_events);
    m_device = device;
    if (!m_settings)
        m_settings.reset(new CGameSettings());
    if (!m_achievements)
        m_achievements.reset(new CAchievementsManager());
    m_designSettings.reset(new CDesignSettings(device));
    m_debugSettings.reset(new CDebugSettings(device));
    m_debugSettings->setMaterialParameterSetter(
        [this](const char* pattern, const char* name, const char* value) { applyMaterialParameter(pattern, name, value); });
    m_touch.reset(new TouchScreenIPhone(rect<short>(0, 0, static_cast<short>(SCR_W), static_cast<short>(SCR_H))));
    TouchScreenBase::SetReceiverSource([this] { return CurrentTouchReceivers(); });
    m_topIndex = -1;
    m_spriteManager.reset(new CSpriteManager(GetVideoDriver(), g_FileSystem.get()));
    m_lastTime = static_cast<int>(realTime());
    RegisterForUpdate(m_touch.get());
    m_events.reset(new EventManager());
    RegisterForUpdate(m_events.get());
    m_services->CreateManagers();
    CSprite::SetClip(0, 0, SCR_W, SCR_H);
    m_targetFps = 30;
    m_framePeriod = 1000 / m_targetFps;
    if (!OpenPackages(SCR_W))
        return;
    PushState(new GS_Logo());
    if (m_settings)
        m_settings->Load();
    m_achievements->Load();
}

const char* Application::GetSpritePackageName(int screenWidth) {
    if (screenWidth >= 1024)
        return "sprites_1024.gla";
    if (screenWidth >= 960)
        return "sprites_high_res.gla";
    if (screenWidth >= 854)
        return "sprites_854.gla";
    if (screenWidth >= 800)
        return "sprites_800.gla";
    return "sprites.gla";
}

bool Application::OpenPackages(int screenWidth) {
    if (!g_FileSystem->addCustomPakArchive(GetSpritePackageName(screenWidth), true, true)) {
        std::printf("could not find sprites pack!\n");
        std::fflush(stdout);
        return false;
    }
    if (!g_FileSystem->addCustomPakArchive("strings.gla", true, true)) {
        std::printf("could not find strings pack!\n");
        std::fflush(stdout);
        return false;
    }
    // The built-in material effects live here; a missing package shows as
    // the effects' own missing-file line when the first material is made.
    g_FileSystem->addCustomPakArchive("effects.gla", true, true);
    return true;
}

const char* const Application::s_languages[kLanguageCount] = {"en", "fr", "de", "es", "it",
                                                               "ja", "pt", "ko", "zh"};

namespace {

const char* const s_stringSuffixes[Application::kLanguageCount] = {"_EN", "_FR", "_DE", "_SP", "_IT",
                                                                  "_JP", "_BR", "_KR", "_CH"};

// The language packs the second start-up stage loads, with their slots.
const struct {
    const char* name;
    int slot;
} s_startUpPacks[] = {{"MAIN", 2}, {"Achievements", 3}, {"Interface", 4}, {"Help", 5}};

// The sound-effect groups and the music groups of the sound manager.
const int s_effectGroups = 0x7F8;
const int s_musicGroups = 6;

std::unique_ptr<CEffectsManager> s_effects;

// Drops an opened file when it goes out of scope.
struct SFileRef {
    quarn::io::IReadFile* file;
    explicit SFileRef(quarn::io::IReadFile* opened) : file(opened) {}
    ~SFileRef() {
        if (file)
            file->drop();
    }
    SFileRef(const SFileRef&) = delete;
    SFileRef& operator=(const SFileRef&) = delete;
};

} // namespace

int Application::LanguageFromCode(const char* code) {
    if (!code)
        return -1;
    for (int i = 0; i < kLanguageCount; ++i) {
        if (std::strcmp(code, s_languages[i]) == 0)
            return i;
    }
    return -1;
}

const char* Application::GetStringSuffix(int language) {
    return (language >= 0 && language < kLanguageCount) ? s_stringSuffixes[language] : s_stringSuffixes[0];
}

void Application::InitLanguage(const char* deviceCode) {
    if (m_language == -1)
        m_language = LanguageFromCode(deviceCode);
}

namespace {

bool stringFileExists(const std::string& name) { return SFileRef(g_FileSystem->createAndOpenFile(name.c_str())).file; }

bool hasStringTexts(const std::string& stem) { return stringFileExists(stem + ".bin") && stringFileExists(stem + ".off"); }

// Loads the texts of pack stem into pack; false (with one line) when a file
// is missing or damaged.
bool loadStringTexts(const std::string& stem, CStrings* pack) {
    const std::string textName = stem + ".bin";
    SFileRef texts(g_FileSystem->createAndOpenFile(textName.c_str()));
    if (!texts.file) {
        std::printf(" File not found '%s'!\n", textName.c_str());
        return false;
    }
    const std::string offsetName = stem + ".off";
    SFileRef offsets(g_FileSystem->createAndOpenFile(offsetName.c_str()));
    if (!offsets.file) {
        std::printf(" File not found '%s'!\n", offsetName.c_str());
        return false;
    }
    if (!pack || pack->LoadStringPack(texts.file, offsets.file) != 0) {
        std::printf("error loading strings!\n");
        return false;
    }
    return true;
}

} // namespace

// A language pack may translate only part of its pack: the rest, and a
// language whose pack is missing, shows the English texts, said once per
// pack.
bool Application::LoadStrings(const char* name, int slot) {
    const std::string stem = name ? name : "";
    const std::string language = GetStringSuffix(m_language), english = GetStringSuffix(0);
    std::string chosen = stem + language;
    if (language != english && !hasStringTexts(chosen) && hasStringTexts(stem + english)) {
        CGameLog::log("strings %s: no %s texts, shown in English", stem.c_str(), language.c_str() + 1);
        chosen = stem + english;
    }
    if (!hasStringTexts(chosen))
        return loadStringTexts(chosen, nullptr);
    CStrings* pack = m_strings.CreateStringPack(slot);
    if (!loadStringTexts(chosen, pack))
        return false;
    CStrings fallback;
    if (chosen != stem + english && hasStringTexts(stem + english) && loadStringTexts(stem + english, &fallback)) {
        const int taken = pack->FillFrom(fallback);
        if (taken > 0)
            CGameLog::log("strings %s: %d of %d texts shown in English", chosen.c_str(), taken,
                          pack->GetStringCount());
    }
    // One name map serves every language.
    const std::string mapName = stem + "_map.bin";
    SFileRef map(g_FileSystem->createAndOpenFile(mapName.c_str()));
    if (!map.file) {
        std::printf(" File not found '%s'!\n", mapName.c_str());
        return true;
    }
    if (pack->LoadStringMap(map.file) != 0)
        std::printf("error loading string names '%s'!\n", mapName.c_str());
    return true;
}

void Application::ChangeMenuLanguagePack() {
    for (const auto& pack : s_startUpPacks)
        LoadStrings(pack.name, pack.slot);
    // Before the catalogue is built (the first start-up) the menu pack
    // follows it.
    if (m_catalogue.GetCount() != 0)
        loadMenuPack();
}

void Application::LoadIngameFonts() {
    CSpriteManager* sprites = m_spriteManager.get();
    if (!sprites)
        return;
    CSpriteManager::SetLanguage(m_language);
    // Per language: its two fonts (large, medium) with their textures.
    static const struct {
        int language;
        const char* large[2];
        const char* medium[2];
        const char* largeMissing;
        const char* mediumMissing;
    } s_fonts[] = {
        {CSpriteManager::LANGUAGE_JAPANESE, {"font_jp_large.bsprite", "font_jp_large.pvr"},
         {"font_jp_medium.bsprite", "font_jp_medium.pvr"}, "font_jp_large", "font_jp_medium"},
        {CSpriteManager::LANGUAGE_KOREAN, {"font_kr_large.bsprite", "font_kr_large.pvr"},
         {"font_kr_medium.bsprite", "font_kr_medium.pvr"}, "font_kr_large", "font_kr_large"},
        {CSpriteManager::LANGUAGE_CHINESE, {"font_ch_large.bsprite", "font_ch_large.pvr"},
         {"font_ch_medium.bsprite", "font_ch_medium.tga"}, "font_ch_large", "font_ch_medium"},
    };
    for (const auto& fonts : s_fonts) {
        if (fonts.language == m_language)
            continue;
        sprites->UnloadSprite(fonts.large[0]);
        sprites->UnloadSprite(fonts.medium[0]);
    }
    for (const auto& fonts : s_fonts) {
        if (fonts.language != m_language)
            continue;
        if (sprites->LoadSprite(fonts.large[0], std::vector<std::string>{fonts.large[1]}, true) !=
            CSpriteManager::ER_LOADED) {
            std::printf("Can not load font %s\n", fonts.largeMissing);
            return;
        }
        if (sprites->LoadSprite(fonts.medium[0], std::vector<std::string>{fonts.medium[1]}, true) !=
            CSpriteManager::ER_LOADED)
            std::printf("Can not load font %s\n", fonts.mediumMissing);
    }
}

void Application::InitFromLogo() {
    CGameLog::debug(IsNetworkEnable() ? "Wireless Netork is ON" : "Wireless Netork is OFF");
    if (!CorvaSoundManager::GetInstance())
        CorvaSoundManager::CreateInstance();
    // No particle system reads its package yet and the content may lack
    // it; the other two are needed, so their absence is reported.
    if (SFileRef(g_FileSystem->createAndOpenFile("particlesystems.gla")).file)
        g_FileSystem->addCustomPakArchive("particlesystems.gla", true, true);
    for (const char* package : {"entities.gla", "gamedb.gla"})
        g_FileSystem->addCustomPakArchive(package, true, true);
    loadEffects();
    InitLanguage();
    ChangeMenuLanguagePack();
    loadVolumes();
    InitLevelInfo();
    unlockLevels();
    loadMenuPack();
    BuildSavedGameList();
}

// The effect library, and the effect components of game objects built in
// the device's scene from now on.
void Application::loadEffects() {
    if (!s_effects)
        s_effects.reset(new CEffectsManager());
    s_effects->Deserialize(*g_FileSystem, "effects.bin");
    CEffectComponent::Install(m_device ? m_device->getSceneManager() : nullptr);
}

void Application::loadVolumes() {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (sound && m_settings) {
        sound->SetMasterVolume(m_settings->m_masterVolume);
        sound->SetSoundVolume(s_effectGroups, m_settings->m_soundVolume);
        sound->SetSoundVolume(s_musicGroups, m_settings->m_musicVolume * CorvaSoundManager::s_musicVolumeAdjust);
    }
}

bool Application::InitLevelInfo() {
    CFileLevelCatalogueSource source(*g_FileSystem, m_strings, GetStringSuffix(m_language), SCR_W > 719 || SCR_H > 719);
    return m_catalogue.InitLevelInfo(source);
}

void Application::ChangeCampaignNames() {
    m_catalogue.Clear();
    InitLevelInfo();
}

// Levels new to the settings take their catalogue's availability; the
// settings' own bits stay unless the catalogue opens a level.
void Application::unlockLevels() {
    if (!m_settings)
        return;
    std::vector<bool>& unlocked = m_settings->m_unlocked;
    std::vector<bool>& completed = m_settings->m_completed;
    for (size_t i = 0; i < m_catalogue.GetCount(); ++i) {
        const LevelInfo* level = m_catalogue.GetLevelInfo(int(i));
        if (unlocked.size() < i + 1) {
            unlocked.resize(i + 1, false);
            unlocked[i] = level->unlockedAtStart;
            if (completed.size() < i + 1)
                completed.resize(i + 1, false);
        } else if (level->unlockedAtStart) {
            unlocked[i] = true;
        }
    }
}

// The menu texts come with the menu level's package, mounted while they load.
void Application::loadMenuPack() {
    const LevelInfo* menu = m_catalogue.GetLevelInfo(m_catalogue.GetMenuLevelId());
    if (!menu) {
        std::printf("no menu level in the catalogue: the menu texts stay empty\n");
        return;
    }
    const bool mounted = CFileLevelCatalogueSource::MountPackage(*g_FileSystem, menu->package);
    LoadStrings("menu", 1);
    if (mounted)
        g_FileSystem->removeFileArchive(menu->package.c_str());
}

void Application::SetMenuLevel(CLevel* level) {
    if (m_menuLevel && m_menuLevel != level && CLevel::m_instance == m_menuLevel)
        delete m_menuLevel;
    m_menuLevel = level;
}

CLevel* Application::GetMenuLevel() const {
    return (m_menuLevel && CLevel::m_instance == m_menuLevel) ? m_menuLevel : nullptr;
}

const char* const Application::SAVE_DIR = "data/";

namespace {

const char* const kSetAsideSuffix = ".bak";

bool endsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Only files are saves: a folder or a device named like one is not listed.
bool isSaveFolderFile(const dirent& entry) {
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat status;
    return stat((std::string(Application::SAVE_DIR) + entry.d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

std::vector<std::string> Application::GetSaveFiles(const char* pattern) {
    std::vector<std::string> names;
    std::string wanted = pattern ? pattern : "";
    // A file put aside (NAME.bak) holds the extension too, but is never
    // listed again: it would be judged and refused at every start.
    const bool extension = wanted == "*.svd" || wanted == "*.rpl";
    if (extension)
        wanted.erase(0, 1);
    dirent** entries = nullptr;
    const int count = scandir(SAVE_DIR, &entries, nullptr, alphasort);
    if (count < 0)
        return names;
    for (int i = 0; i < count; ++i) {
        const std::string name = entries[i]->d_name;
        if (name.find(wanted) != std::string::npos && !(extension && endsWith(name, kSetAsideSuffix)) &&
            isSaveFolderFile(*entries[i]))
            names.push_back(name);
        std::free(entries[i]);
    }
    std::free(entries);
    return names;
}

bool Application::GetSavePath(const std::string& name, std::string& path) {
    // Lexical resolution: "sub/../a.svd" is a.svd of the folder; anything
    // that ends above the folder, or starts at the file system's root, is
    // refused before a file is opened or removed. Names are Linux names:
    // only '/' separates, a backslash is a character like any other.
    std::vector<std::string> parts;
    bool escapes = name.empty() || name[0] == '/';
    size_t from = 0;
    while (!escapes && from <= name.size()) {
        size_t to = name.find('/', from);
        if (to == std::string::npos)
            to = name.size();
        const std::string part = name.substr(from, to - from);
        if (part == "..") {
            if (parts.empty())
                escapes = true;
            else
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = to + 1;
    }
    if (escapes || parts.empty()) {
        CGameLog::error("save folder: '%s' is not a file of the save folder", name.c_str());
        return false;
    }
    path = SAVE_DIR;
    for (size_t i = 0; i < parts.size(); ++i)
        path += (i ? "/" : "") + parts[i];
    return true;
}

bool Application::RetireSaveFile(const std::string& name) {
    std::string path;
    if (!GetSavePath(name, path) || endsWith(path, kSetAsideSuffix))
        return false;
    const std::string aside = path + kSetAsideSuffix;
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        CGameLog::error("save folder: '%s' cannot be used and could not be put aside as '%s.bak': %s", name.c_str(),
                        name.c_str(), std::strerror(errno));
        return false;
    }
    CGameLog::warning("save folder: '%s' cannot be used, kept as '%s.bak'", name.c_str(), name.c_str());
    return true;
}

int Application::CheckSavedGame(const std::string& name, int& levelId) {
    levelId = -1;
    std::string path;
    if (!GetSavePath(name, path))
        return CSavedGameHeader::ER_BAD_NAME;
    // The stream takes names relative to the save folder.
    CSavedGameHeader header;
    const CSavedGameHeader::E_RESULT result = header.ReadFile(
        path.substr(std::strlen(SAVE_DIR)), [this](const std::string& level) { return GetLevelIdFromFilename(level.c_str()); });
    if (result == CSavedGameHeader::ER_OK)
        levelId = header.m_levelId;
    return result;
}

void Application::BuildSavedGameList() {
    m_savedGames.clear();
    for (const std::string& name : GetSaveFiles("*.svd")) {
        savedLevelStruct record;
        record.fileName = name;
        int level = -1;
        const int result = CheckSavedGame(name, level);
        record.damaged = result != CSavedGameHeader::ER_OK;
        record.levelId = record.damaged ? 0 : level;
        if (record.damaged)
            CGameLog::warning("saved game '%s': %s", name.c_str(),
                              CSavedGameHeader::Describe(CSavedGameHeader::E_RESULT(result)));
        m_savedGames.push_back(record);
    }
    std::sort(m_savedGames.begin(), m_savedGames.end(), NewestUpP);
}

bool Application::NewestUpP(const savedLevelStruct& a, const savedLevelStruct& b) {
    return std::strcmp(a.fileName.c_str(), b.fileName.c_str()) > 0;
}

std::string Application::GetDateOfSave() {
    char text[80] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    std::strftime(text, sizeof(text), "%Y_%m_%d__%X", &local);
    std::string date;
    for (const char* c = text; *c; ++c)
        if (*c != ':')
            date += *c;
    return date;
}

void Application::GameEnterForeground() {
    if (!m_interrupted)
        return;
    char path[256];
    std::snprintf(path, sizeof(path), "%s/%s", "data/", "interrupt.state");
    unlink(path);
}

bool Application::LoadInterfaceData() {
    SFileRef file(g_FileSystem->createAndOpenFile("interface.dat"));
    if (!file.file)
        return false;
    const int result = m_services->LoadInterface(file.file);
    if (result == 0) {
        // Set aside rather than deleted: the player's file is never lost.
        CGameLog::warning("interface layout refused: moved aside to interface.dat.bak");
        KeepPlayerFileAside("interface.dat", "interface layout");
    }
    return result == 1;
}

bool Application::DeleteInterfaceSave() {
    return unlink((std::string(SAVE_DIR) + "interface.dat").c_str()) == 0;
}

void Application::UpdateMultiplayerStates() {
    m_services->UpdateMultiplayerStates();
}

void Application::RegisterForUpdate(IUpdatable* object) {
    if (object)
        m_updatables.push_back(object);
}

void Application::UnRegisterForUpdate(IUpdatable* object) {
    for (std::vector<IUpdatable*>::iterator it = m_updatables.begin(); it != m_updatables.end(); ++it) {
        if (*it == object) {
            m_updatables.erase(it);
            return;
        }
    }
}

bool Application::isMatchOnTop() {
    return IsInActionPhase();
}

bool Application::IsInIGM() {
    gxGameState* top = CurrentState();
    return top && top->isKindOf(ESK_INGAME_MENU);
}

bool Application::IsInActionPhase() {
    gxGameState* top = CurrentState();
    return top && top->isKindOf(ESK_MATCH);
}

bool Application::IsConnectedState() {
    // Without a multiplayer manager no game type is recorded.
    gxGameState* top = CurrentState();
    return top && top->m_needsConnection;
}

void Application::Update() {
    m_stateChanged = false;
    if (m_resumeStep != 0)
        runResumeStep();

    const quarn::u32 now = realTime();
    // Unsigned difference: the real clock wraps after 49 days.
    int frameTime = static_cast<int>(now - static_cast<quarn::u32>(m_lastTime));
    m_currentTime = static_cast<int>(now);
    if (frameTime > kMaxFrameMs) {
        frameTime = kGapFrameMs;
        m_lastTime = static_cast<int>(now - kGapFrameMs);
    } else {
        m_lastTime = static_cast<int>(now);
    }
    m_frameTime = frameTime;
    ++m_frameCounter;

    _Update(m_frameTime);
    runPendingOnlineStart();

    if (IsConnectedState() && (!IsNetworkEnable() || g_forceDisconnect)) {
        if (gxGameState* lost = m_services->CreateConnectionLostState())
            PushState(lost);
    }

    gxGameState* updated = CurrentState();
    if (updated)
        updated->Update();
    ClearKeyFlags();
    if (CurrentState() != updated) {
        m_stateChanged = true;
        return;
    }
    _Draw();
}

void Application::runPendingOnlineStart() {
    if (m_pendingOnlineStart.state != ONLINE_START_REQUESTED)
        return;
    // The screens that must not be left midway: the pause menu's pages, the
    // loading, a cinematic, the saved-game and intro screens, the logo.
    static const int kBusyKinds[] = {13, 6, 21, 19, 24, 1};
    gxGameState* top = CurrentState();
    for (int kind : kBusyKinds)
        if (top && top->isKindOf(kind))
            return;
    if (!IsNetworkEnable()) {
        m_pendingOnlineStart.state = ONLINE_START_NONE;
        return;
    }
    if (top && IsStateActive(ESK_MATCH)) {
        // The menus come back first; their load then goes online.
        gxGameState* menus = m_services->CreateMenuLoadingState();
        ClearStateStack();
        if (menus)
            PushState(menus);
        m_goOnline = true;
        m_pendingOnlineStart.state = ONLINE_START_NONE;
        return;
    }
    m_services->GoOnline(true);
}

void Application::runResumeStep() {
    if (m_resumeStep == 1) {
        m_lastTime = static_cast<int>(realTime());
        if (m_events)
            m_events->clearEvents();
        ResetTouch();
        ClearKeyFlags();
        if (gxGameState* top = CurrentState())
            top->ResetControls();
        // Outside a match there is nothing for step 2 to do.
        if (!isMatchOnTop())
            ++m_resumeStep;
        resumeSoundAfterStep();
    } else if (m_resumeStep == 2) {
        if (isMatchOnTop()) {
            applyLevelKind();
            if (!m_services->IsOpeningInGameMenu()) {
                if (IGM_Enabled)
                    m_services->OpenInGameMenu();
                IGM_Enabled = true;
            }
        }
    } else if (m_resumeStep == kLastResumeStep) {
        m_resumeStep = 0;
        return;
    }
    ++m_resumeStep;
}

void Application::applyLevelKind() {
    // The level's catalogue record decides it; without a level catalogue the
    // settings keep their value.
}

void Application::_Update(int ms) {
    // By index: an updatable may register another during its update.
    for (size_t i = 0; i < m_updatables.size(); ++i)
        m_updatables[i]->update(static_cast<float>(ms));
    if (m_debugSettings && m_debugSettings->DEBUG_INFO)
        buildStatistics();
}

void Application::applyMaterialParameter(const char* pattern, const char* name, const char* value) {
    quarn::scene::CSceneManager* scene = m_device ? m_device->getSceneManager() : nullptr;
    if (!scene) {
        CGameLog::warning("Debug Settings: no scene to apply the material parameter to");
        return;
    }
    quarn::video::IVideoDriver* driver = GetVideoDriver();
    SetNodeMaterialParameter(scene->getRootSceneNode(), pattern, name, value,
                             driver ? driver->getTextureManager() : nullptr);
}

void Application::buildStatistics() {
    quarn::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver)
        return;
    int culled = 0;
    int calls = 0;
    quarn::scene::CSceneManager* scene = m_device ? m_device->getSceneManager() : nullptr;
    if (quarn::io::IAttributes* counters = scene ? scene->getParameters() : nullptr) {
        culled = counters->getInt("culled");
        calls = counters->getInt("calls");
    }
    // Without a running level there is no game camera: pitch, yaw, height
    // and field of view show as 0.
    char text[256];
    std::snprintf(text, sizeof(text), "FPS:%d C:%d/%d T:%u B:%u D:%u/%u pitch %d FOV %g height %g yaw %d",
                  static_cast<int>(driver->getFPS()), culled, calls, driver->getPrimitiveCountDrawn(0),
                  driver->getTextureBindingCount(), driver->getDrawCallCount(), driver->getDrawCall2DCount(), 0,
                  0.0, 0.0, 0);
    m_statistics = text;
}

void Application::_Draw() {
    quarn::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver)
        return;
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->beginScene();
    driver->clearBuffers(3);
    if (gxGameState* top = CurrentState())
        top->Render();
    // The statistics overlay needs the level's font; no level runs here.
    if (m_debugSettings && m_debugSettings->SHOW_TOUCH_RECTS)
        drawTouchRects();
    driver->beginScene2D();
    FillRectangle(SColor(128, 128, 128, 12), rect<s32>(0, 0, SCR_W, SCR_H));
    driver->endScene2D();
    driver->endScene();
    driver->swapBuffers(0);
}

void Application::drawTouchRects() {
    std::vector<TouchScreenBase*>* receivers = CurrentTouchReceivers();
    if (!receivers || receivers->empty())
        return;
    quarn::video::IVideoDriver* driver = GetVideoDriver();
    driver->beginScene2D();
    for (TouchScreenBase* receiver : *receivers) {
        const rect<short>& area = receiver->m_rect;
        FillRectangle(SColor(128, 128, 128, 128),
                      rect<s32>(area.UpperLeftCorner.X, area.UpperLeftCorner.Y, area.LowerRightCorner.X,
                                area.LowerRightCorner.Y));
    }
    driver->endScene2D();
}

void Application::Suspend() {
    std::printf("suspend\n");
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance()) {
        m_musicAtSuspend = sound->IsMusicPlaying();
        sound->PauseAllSounds(CorvaSoundManager::ALL_GROUPS);
    }
    if (m_resumeStep == 0)
        m_resumeStep = 1;
}

void Application::Resume() {
    std::printf("Resume\n");
    GameEnterForeground();
    m_lastTime = static_cast<int>(realTime());
    resumeSound();
    ResetInput();
    if (!isMatchOnTop())
        return;
    applyLevelKind();
    if (m_services->IsOpeningInGameMenu()) {
        IGM_Enabled = true;
        return;
    }
    std::printf("--------------------- IGM_Enabled = %d ---------------------\n", IGM_Enabled ? 1 : 0);
    if (IGM_Enabled)
        m_services->OpenInGameMenu();
}

// No multiplayer manager exists yet, so no match is a multiplayer one: a
// running match keeps its sounds paused until its own menu resumes them.
void Application::resumeSound() {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    gxGameState* top = CurrentState();
    if (!sound || (top && (top->isKindOf(ESK_INGAME_MENU) || top->isKindOf(ESK_SAVED_GAMES) ||
                           top->isKindOf(ESK_CONFIRMATION_ACTION))))
        return;
    if (!isMatchOnTop())
        sound->ResumeAllSounds(CorvaSoundManager::ALL_GROUPS);
}

void Application::resumeSoundAfterStep() {
    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    if (!sound || !m_musicAtSuspend)
        return;
    gxGameState* top = CurrentState();
    if (IsInIGM() || (top && top->isKindOf(ESK_CONFIRMATION)))
        return; // resumed there only in a multiplayer match
    sound->ResumeAllSounds(CorvaSoundManager::ALL_GROUPS);
}

void Application::ResetInput() {
    if (m_events)
        m_events->clearEvents();
    ResetTouch();
    ClearKeyFlags();
    if (gxGameState* top = CurrentState())
        top->ResetControls();
}

namespace {

// The keyboard of a desktop stands in for the device's keys. Escape is the
// back key, which also opens the in-game menu; Return skips and closes what
// waits for a tap; Space is the replay bar's shortcut. Letters match either
// case.
struct SKeyFlagOfKey {
    int symbol;
    int flag;
};
const SKeyFlagOfKey s_keyFlagsOfKeys[] = {
    {KEYCODE_ESCAPE, Application::KEY_MENU},
    {KEYCODE_ESCAPE, Application::KEY_BACK},
    {KEYCODE_RETURN, Application::KEY_SKIP},
    {KEYCODE_RETURN, Application::KEY_CLOSE_TOAST},
    {' ', Application::KEY_REPLAY_SHORTCUT},
    {KEYCODE_TAB, Application::KEY_OBJECTIVES},
    {'a', Application::KEY_SELECT_ON_SCREEN},
    {'d', Application::KEY_DESELECT},
    {'n', Application::KEY_NEXT_EVENT},
};

} // namespace

bool Application::GetKeyFlag(int flag) const {
    return flag >= 0 && flag < KEY_FLAG_COUNT && m_keyFlags[flag] != 0;
}

void Application::SetKeyFlag(int flag, bool on) {
    if (flag >= 0 && flag < KEY_FLAG_COUNT)
        m_keyFlags[flag] = on ? 1 : 0;
}

void Application::ClearKeyFlags() {
    std::memset(m_keyFlags, 0, sizeof(m_keyFlags));
}

int Application::KeyFlagsOf(int keySym, int (&flags)[kMaxFlagsOfKey]) {
    if (keySym >= 'A' && keySym <= 'Z')
        keySym += 'a' - 'A';
    int count = 0;
    for (const SKeyFlagOfKey& row : s_keyFlagsOfKeys)
        if (row.symbol == keySym && count < kMaxFlagsOfKey)
            flags[count++] = row.flag;
    return count;
}

void Application::OnKeyDown(int keySym) {
    int flags[kMaxFlagsOfKey];
    const int count = KeyFlagsOf(keySym, flags);
    for (int i = 0; i < count; ++i)
        SetKeyFlag(flags[i], true);
}

bool Application::SetOrientation(int orientation, bool force, bool store) {
    m_orientation = orientation;
    if (!force && (!m_settings || !m_settings->m_freeOrientation || isMatchOnTop()))
        return false;
    if (store && m_settings)
        m_settings->m_orientation = orientation;
    quarn::video::IVideoDriver* driver = GetVideoDriver();
    if (driver && orientation >= 0 && orientation < quarn::video::EO_COUNT)
        driver->setOrientation(static_cast<quarn::video::E_ORIENTATION>(orientation));
    gxGameState* top = CurrentState();
    if (top && top->isKindOf(ESK_REORIENTING)) {
        top->Pause();
        top->Resume();
    }
    return true;
}

void Application::ResetOrientation() {
    if (!m_settings)
        return;
    if (m_settings->m_freeOrientation) {
        SetOrientation(m_orientation, false, true);
        return;
    }
    const int kept = m_orientation;
    SetOrientation(m_settings->m_orientation, true, false);
    m_orientation = kept;
}

void Application::SetTextMissionSuccess(const char* text) {
    m_missionSuccessText = text ? text : "";
}

void Application::SetTextMissionFail(const char* text) {
    m_missionFailText = text ? text : "";
}

void Application::CleanQuarn() {
    if (quarn::video::IVideoDriver* driver = GetVideoDriver())
        driver->removeUnused();
}

void Application::PlayTitleMusic() {
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->PlayMusic(TITLE_MUSIC, true, false, 0, CorvaSoundManager::MUSIC_STATE_CALM);
}

void Application::Quit() {
    // No loading-screen object is made in this build.
    m_quadBatcher.reset();
    if (m_device)
        m_device->setEventReceiver(nullptr);
    m_services->EndCommunication();
    ClearStateStack();
    delete TakePreviousState();
    SetMenuLevel(nullptr);
    m_catalogue.Clear();
    m_savedGames.clear();
    m_replays.clear();
    m_replayFileNames.clear();
    m_settings.reset();
    m_achievements.reset();
    m_designSettings.reset();
    m_debugSettings.reset();
    m_services->FreeMenus();
    CEffectComponent::Install(nullptr);
    s_effects.reset();
    // Whatever the states queued on their way out is delivered once more.
    if (m_events)
        m_events->update(0.f);
    CorvaSoundManager::DeleteInstance(); // stops the audio engine's threads
    UnRegisterForUpdate(m_touch.get());
    TouchScreenBase::SetReceiverSource(nullptr);
    m_touch.reset();
    m_spriteManager.reset();
    UnRegisterForUpdate(m_events.get());
    m_events.reset();
    m_services->DestroyManagers();
    m_missionFailText.clear();
    m_missionSuccessText.clear();
    if (quarn::video::IVideoDriver* driver = GetVideoDriver()) {
        quarn::video::C2DDriver::freeTextures(driver);
        CleanQuarn();
    }
    if (m_device) {
        if (quarn::scene::CSceneManager* scene = m_device->getSceneManager())
            scene->clear();
        m_device->closeDevice();
        m_device->drop();
        m_device = nullptr;
    }
}
