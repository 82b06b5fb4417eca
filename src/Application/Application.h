#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Application/Data/StringManager.h"
#include "Application/gxStateStack.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
class IDevice;
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video
} // namespace quarn

class CBufferContainerQuads;
class CDebugSettings;
class CLevel;
class CSpriteManager;
class CDesignSettings;
class CAchievementsManager;
class CGameSettings;
class EventManager;
class IApplicationServices;
class IUpdatable;
class TouchScreenIPhone;
struct LevelInfo;

// Resuming during a match opens the in-game menu.
extern bool IGM_Enabled;
// Treat the local network as lost.
extern bool g_forceDisconnect;

// The program's one application object: the state stack, the per-frame
// updatables and the managers it creates. Init runs once the engine device
// exists; then AppPlaybook calls Update once per main-loop pass, Suspend and
// Resume around pauses and Quit at exit. Main thread only.
class Application : public gxStateStack {
public:
    // The kinds of state the frame treats specially.
    enum E_STATE_KIND {
        ESK_MATCH = 2,
        ESK_INGAME_MENU = 3,
        ESK_CONFIRMATION = 9,
        ESK_CONFIRMATION_ACTION = 16, // the confirmation's quit-to-menus and do-nothing actions
        ESK_SAVED_GAMES = 38,
        ESK_REORIENTING = 40
    };
    // Post-resume sequence: the step that ends it.
    static const quarn::u8 kLastResumeStep = 20;
    // A frame longer than this (a stall, a suspension) counts as kGapFrameMs.
    static const int kMaxFrameMs = 1000;
    static const int kGapFrameMs = 66;

    // The process's instance, made on first use and never destroyed.
    static Application* GetInstance();

    // Own instances for tests; the program uses GetInstance.
    Application();
    ~Application() override;

    // First start-up stage on the device, whose reference the application
    // takes over (Quit drops it):
    // settings, touch input, the sprite manager and the event bus (touch and
    // events registered for updates in that order), the frame clock's start,
    // the sprite, string and effect packages, then the logo state and the
    // player's settings. A missing sprite or string package stops it before
    // the logo: the program then has no state.
    void Init(quarn::IDevice* device);
    // The sprite package for a screen width: "sprites_1024.gla" from 1024,
    // "sprites_high_res.gla" from 960, "sprites_854.gla" from 854,
    // "sprites_800.gla" from 800, else "sprites.gla".
    static const char* GetSpritePackageName(int screenWidth);
    // Mounts the sprite package of the width, "strings.gla" and
    // "effects.gla" in the game file system; false, with the start-up's
    // message, when the sprite or string package is missing.
    static bool OpenPackages(int screenWidth);
    void PostInit() {}
    // Second start-up stage, once, from the logo state's first update:
    // the network line, the sound manager (which opens "sounds.gla"), the
    // particle, entity and database packages, the language, the string
    // packs "MAIN" (slot 2), "Achievements" (3), "Interface" (4) and
    // "Help" (5), then the volumes from the settings.
    void InitFromLogo();

    // --- The level catalogue, the menu level and the save folder's lists.
    // Builds the catalogue from "levels.txt" and the levels' packages
    // (nothing when it holds entries already); false, logged, without a list.
    bool InitLevelInfo();
    CLevelCatalogue& GetLevelCatalogue() { return m_catalogue; }
    // The catalogue's menu level, -1 when it has none.
    int GetMenuLevelId() const { return m_catalogue.GetMenuLevelId(); }
    int GetLevelIdFromFilename(const char* file) const { return m_catalogue.GetLevelIdFromFilename(file); }
    // Empties the campaign names and the catalogue and builds it again.
    void ChangeCampaignNames();
    // The live background of the menus: the level the menu loading made.
    // The application owns it from here; a later level that replaces it
    // (CLevel has one instance) ends it, and GetMenuLevel then answers null.
    void SetMenuLevel(CLevel* level);
    CLevel* GetMenuLevel() const;
    // One saved game or replay: its file name and its level's catalogue id.
    // A saved game whose header was refused when the list was built is kept
    // in the list, marked damaged, with level 0, so that nothing needs to
    // open it again to know.
    struct savedLevelStruct {
        std::string fileName;
        int levelId = -1;
        bool damaged = false;
    };
    std::deque<savedLevelStruct>& GetSavedGames() { return m_savedGames; }
    std::deque<savedLevelStruct>& GetReplays() { return m_replays; }
    std::vector<std::string>& GetReplayFileNames() { return m_replayFileNames; }
    // The names of the save folder's files (never its folders) that contain
    // the pattern, in name order; none when the folder is missing. "*.svd"
    // and "*.rpl" stand for their extension, except in a file put aside
    // ("a.svd.bak" is not listed); any other pattern is looked for as it
    // stands ("interrupt.state").
    static std::vector<std::string> GetSaveFiles(const char* pattern);
    // The save folder, "data/" below the working directory.
    static const char* const SAVE_DIR;
    // The path of a save-folder file from a name found in a list: false,
    // with a log line, for a name that is empty, absolute or climbs out of
    // the folder. "." and ".." are resolved by the text alone; only '/'
    // separates ("a\b.svd" is one name).
    static bool GetSavePath(const std::string& name, std::string& path);
    // Moves a save-folder file the game cannot use aside to NAME.bak, so a
    // file of another build is never lost; a name that already ends in
    // ".bak" stays as it is. False when the name leaves the folder or
    // nothing was renamed (a failed rename is logged).
    static bool RetireSaveFile(const std::string& name);
    // The saved-game header check of one save-folder file: 0 when it can be
    // loaded (levelId then holds its level's catalogue id), else the
    // header's refusal code (CSavedGameHeader).
    int CheckSavedGame(const std::string& name, int& levelId);
    // The list of saved games from the save folder's "*.svd" files, every
    // file checked once, newest first. The last step of InitFromLogo.
    void BuildSavedGameList();
    // The order of both lists: names in descending byte order, which puts
    // the newest date first.
    static bool NewestUpP(const savedLevelStruct& a, const savedLevelStruct& b);
    // The local time as saved-game names begin: "%Y_%m_%d__%X" without the
    // colons, so 12:34:56 on 2 January 2013 is "2013_01_02__123456".
    static std::string GetDateOfSave();

    // Set by the intro state when no interrupted match was resumed: coming
    // back to the foreground then deletes the interruption file.
    void SetInterruptionFlag(bool on) { m_interrupted = on; }
    bool GetInterruptionFlag() const { return m_interrupted; }
    // The requests a menu load carries out at its end.
    void SetRebuildMultiplayerMenus(bool on) { m_rebuildMultiplayerMenus = on; }
    bool GetRebuildMultiplayerMenus() const { return m_rebuildMultiplayerMenus; }
    void SetGoOnlineRequest(bool on) { m_goOnline = on; }
    bool GetGoOnlineRequest() const { return m_goOnline; }
    // A start that goes online by itself (a platform launch inviting or
    // joining a friend): requested, it opens the online login once no
    // loading, cinematic or other busy screen is on top; the online
    // screens then carry it on while logging in. Nothing requests one yet.
    enum E_ONLINE_START { ONLINE_START_NONE = 0, ONLINE_START_REQUESTED = 1, ONLINE_START_LOGGING_IN = 2,
                          ONLINE_START_FAILED = 3 };
    enum E_ONLINE_START_KIND { ONLINE_START_INVITE = 1, ONLINE_START_JOIN = 2 };
    struct SPendingOnlineStart {
        int state = ONLINE_START_NONE;
        int kind = 0;
        std::string friendName;
        int step = 0;
    };
    SPendingOnlineStart& GetPendingOnlineStart() { return m_pendingOnlineStart; }
    void SetTargetFPS(int fps) {
        m_targetFps = fps;
        m_framePeriod = fps > 0 ? 1000 / fps : 0;
    }
    int GetTargetFPS() const { return m_targetFps; }
    // The engine clock's time when the menus finished loading.
    void SetMenuLoadedTime(quarn::u32 time) { m_menuLoadedTime = time; }
    const std::string& GetTextMissionSuccess() const { return m_missionSuccessText; }
    const std::string& GetTextMissionFail() const { return m_missionFailText; }

    // Back in the foreground: deletes "data/interrupt.state" when the flag is set.
    void GameEnterForeground();
    // Hands "interface.dat" to whoever reads the interface layout; a file
    // that reader refuses is moved aside to "interface.dat.bak" (logged) so that the next start does
    // not try it again. False when there is no file, no reader, or it was refused.
    bool LoadInterfaceData();
    // Deletes "data/interface.dat"; true when a file was deleted.
    bool DeleteInterfaceSave();
    // Rebuilds the multiplayer menus after a multiplayer match; nothing
    // while no multiplayer manager records a game type.
    void UpdateMultiplayerStates();

    // --- Languages and strings.
    static const int kLanguageCount = 9;
    // Two-letter device codes by language index.
    static const char* const s_languages[kLanguageCount];
    // The index of a device code, or -1 when no language has it.
    static int LanguageFromCode(const char* code);
    // The string files' suffix of a language; index 0's ("_EN") for -1 or
    // an index out of range.
    static const char* GetStringSuffix(int language);
    // While no language is chosen, takes the device code's (this platform
    // reports none, so the language stays -1).
    void InitLanguage(const char* deviceCode = "");
    void SetLanguage(int language) { m_language = language; }
    int GetLanguage() const { return m_language; }
    // Loads name + suffix + ".bin" / ".off" into the slot's pack and
    // name + "_map.bin" as its names. False with a logged line when a text
    // or offset file is missing (the slot is left as it was) or the pack
    // does not load; a missing name map leaves the pack without names.
    bool LoadStrings(const char* name, int slot);
    StringManager& GetStrings() { return m_strings; }
    // Reloads "MAIN", "Achievements", "Interface" and "Help" in the current
    // language.
    void ChangeMenuLanguagePack();
    // The fonts of the languages with their own glyphs (Japanese, Korean,
    // Chinese) loaded, the other languages' unloaded; every font unloaded
    // for any other language. Nothing without a sprite manager.
    void LoadIngameFonts();

    // One frame: post-resume step, frame time, updatables, top state, draw.
    void Update();
    // Null is ignored; registering twice updates twice per frame.
    void RegisterForUpdate(IUpdatable* object);
    // Removes the first registration; null or unknown does nothing.
    void UnRegisterForUpdate(IUpdatable* object);

    void Suspend();
    void Resume();
    // Drops queued events, pending touches and key flags and resets the
    // top's controls.
    void ResetInput();

    // --- Key flags: one byte per flag, raised by the platform's keys for
    // the frame after the key went down. The state that acts on a flag
    // clears it; what no state took is dropped after the top state's update,
    // so a key pressed on one screen never fires a button of the next.
    enum E_KEY_FLAG {
        KEY_SKIP = 5,             // a cinematic's skip button
        KEY_REPLAY_SHORTCUT = 6,  // the replay bar's shortcut button (Play)
        KEY_OBJECTIVES = 10,      // the level's objectives or replay-fog button
        KEY_SELECT_ON_SCREEN = 11,
        KEY_DESELECT = 12,
        KEY_NEXT_EVENT = 13,
        KEY_MENU = 14,            // the in-game menu
        KEY_CLOSE_TOAST = 15,     // the achievement toast
        KEY_BACK = 31,            // the back key (closes the connection-lost screen)
        KEY_FLAG_COUNT = 32
    };
    // Out of range reads as clear and sets nothing.
    bool GetKeyFlag(int flag) const;
    void SetKeyFlag(int flag, bool on);
    void ClearKeyFlags();
    // A key of the platform's keyboard (a platform/keycodes.h symbol) raises
    // the flags it stands for; a key that stands for none does nothing.
    void OnKeyDown(int keySym);
    // The flags of a key, at most kMaxFlagsOfKey; their count.
    static const int kMaxFlagsOfKey = 2;
    static int KeyFlagsOf(int keySym, int (&flags)[kMaxFlagsOfKey]);

    // False, and nothing changes, unless forced or the settings allow free
    // orientation and no match is on top.
    bool SetOrientation(int orientation, bool force, bool store);
    void ResetOrientation();
    int GetOrientation() const { return m_orientation; }

    bool IsInIGM();
    bool IsInActionPhase();
    bool IsConnectedState();

    // Shut-down: everything Init and the constructor made, in order, then
    // the device. Safe to call once; the object can be initialised again.
    void Quit();
    // Frees the driver's unused resources.
    void CleanQuarn();
    // Starts the title music, looping (nothing without a sound manager, or
    // when it already plays).
    static void PlayTitleMusic();
    static constexpr const char* TITLE_MUSIC = "m_menu_title_loop";

    void SetTextMissionSuccess(const char* text);
    void SetTextMissionFail(const char* text);

    // --- 2D drawing: rectangles and texture changes go to the quad batcher
    // while one is held, else straight to the driver.
    // Colours: upper-left, lower-left, lower-right, upper-right.
    void draw2DRectangle(quarn::video::IVideoDriver* driver, const quarn::core::rect<quarn::s32>& destination,
                         const quarn::core::rect<quarn::s32>& source, const quarn::video::SColor* colors,
                         const quarn::core::rect<quarn::s32>* clip);
    void set2DTexture(quarn::video::IVideoDriver* driver, const boost::intrusive_ptr<quarn::video::ITexture>& texture,
                      bool alpha);
    void FillRectangle(quarn::video::SColor color, const quarn::core::rect<quarn::s32>& rectangle);
    // The same into a driver of the caller's (nothing for null).
    static void FillRectangle(quarn::video::IVideoDriver* driver, quarn::video::SColor color,
                              const quarn::core::rect<quarn::s32>& rectangle);
    void FillRectangleWithColors(const quarn::video::SColor* colors, const quarn::core::rect<quarn::s32>& rectangle);
    void DrawRectangle(quarn::video::SColor color, const quarn::core::rect<quarn::s32>& rectangle);
    // Cuts rectangle to clipRect, moving the texture rectangle and the
    // colours (when given) with the cut edges. False, nothing changed, when
    // the rectangle lies wholly outside; touching edges count as inside.
    static bool clip(quarn::core::rect<quarn::s32>& rectangle, quarn::core::rect<quarn::f32>& texture,
                     const quarn::core::rect<quarn::s32>& clipRect, quarn::video::SColor* colors);
    // The quad batcher takes the application's 2D rectangles until it is
    // replaced or the application quits; its holder draws it (render). Null
    // draws straight through the driver again.
    void SetQuadBatcher(std::unique_ptr<CBufferContainerQuads> batcher);
    CBufferContainerQuads* GetQuadBatcher() const { return m_quadBatcher.get(); }
    // The loading image of the level being loaded (null: none is), else one
    // of the generic ones; number gets -1 for the level's own, else 1 to 3.
    boost::intrusive_ptr<quarn::video::ITexture> GetLoadingTexture(const LevelInfo* level, int& number);
    void RenderLoadingTexture(const boost::intrusive_ptr<quarn::video::ITexture>& texture);

    // The subsystems beside the application; null restores the absent form.
    void SetServices(IApplicationServices* services);
    IApplicationServices* GetServices() const { return m_services; }
    // Made by Init over the device's driver and the game file system.
    CSpriteManager* GetSpriteManager() const { return m_spriteManager.get(); }

    quarn::IDevice* GetDevice() const { return m_device; }
    quarn::video::IVideoDriver* GetVideoDriver() const;
    CGameSettings* GetSettings() const { return m_settings.get(); }
    // The player's achievements, loaded from their file when the program starts.
    CAchievementsManager* GetAchievements() const { return m_achievements.get(); }
    int GetFrameCounter() const { return m_frameCounter; }
    int GetCurrentTime() const { return m_currentTime; }
    int GetFrameTime() const { return m_frameTime; }
    int GetLastTime() const { return m_lastTime; }
    quarn::u8 GetResumeStep() const { return m_resumeStep; }
    bool HasStateChanged() const { return m_stateChanged; }
    // The debug statistics line, rebuilt each frame while DEBUG_INFO is on.
    const std::string& GetStatisticsText() const { return m_statistics; }

protected:
    void _Update(int ms);
    void _Draw();

private:
    quarn::u32 realTime() const;
    bool isMatchOnTop();
    // The sounds paused at Suspend, resumed by Resume or by the resume step.
    void resumeSound();
    void resumeSoundAfterStep();
    void runResumeStep();
    void runPendingOnlineStart();
    void applyLevelKind();
    void loadVolumes();
    void loadEffects();
    void unlockLevels();
    void loadMenuPack();
    void buildStatistics();
    // The debug settings' material hook: the parameter on every matching
    // material of the scene manager's tree.
    void applyMaterialParameter(const char* pattern, const char* name, const char* value);
    void drawTouchRects();

    quarn::IDevice* m_device = nullptr;
    IApplicationServices* m_services;
    StringManager m_strings;
    int m_language = -1;
    std::vector<IUpdatable*> m_updatables;
    int m_targetFps = 0;
    int m_framePeriod = 0;
    quarn::u8 m_resumeStep = 0;
    bool m_musicAtSuspend = false;
    bool m_musicWasPlaying = false;
    int m_orientation = 0;
    std::string m_missionSuccessText;
    std::string m_missionFailText;
    int m_frameCounter = 0;
    int m_currentTime = 0;
    int m_frameTime = 0;
    int m_lastTime = 0;
    bool m_stateChanged = false;
    std::string m_statistics;
    quarn::u8 m_keyFlags[KEY_FLAG_COUNT] = {};

    std::unique_ptr<CGameSettings> m_settings;
    std::unique_ptr<CAchievementsManager> m_achievements;
    std::unique_ptr<CDesignSettings> m_designSettings;
    std::unique_ptr<CDebugSettings> m_debugSettings;
    std::unique_ptr<TouchScreenIPhone> m_touch;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<CSpriteManager> m_spriteManager;
    std::unique_ptr<CBufferContainerQuads> m_quadBatcher;

    CLevelCatalogue m_catalogue;
    CLevel* m_menuLevel = nullptr;
    std::deque<savedLevelStruct> m_savedGames;
    std::deque<savedLevelStruct> m_replays;
    std::vector<std::string> m_replayFileNames;
    bool m_interrupted = false;
    bool m_rebuildMultiplayerMenus = false;
    bool m_goOnline = false;
    SPendingOnlineStart m_pendingOnlineStart;
    quarn::u32 m_menuLoadedTime = 0;
};
