#pragma once

#include "Multiplayer/Messages/SessionMessages.h"

#include "Application/Input/CTouchSubscription.h"
#include "Application/Input/IEventRecv.h"
#include "Application/gxGameState.h"

#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CFrameButton;
class CLevel;
class Game;
class CMatchLevelServices;
class CSprite;
class GS_RunGame;

// The start of every match: the level named by GS_LoadingParam is built one
// step per frame behind a loading screen with a progress bar, a saved state
// is restored when asked, and after the player's tap the running state takes
// this one's place. The phases, one or more per frame:
//   free the menus (frame 1); make the level and its copies of the string
//   table and game database, the match and its initialisation, the players,
//   and the loader's start, then its first step (frame 2); one loader step a
//   frame; finish (tech trees, the level's end of load, the running state,
//   the saved state read back, the computer players); wait for the tap;
//   start: the running state replaces this one, which is deleted then and
//   is never touched afterwards.
// A replay plays back through the same phases: the match takes its seed,
// players and recorded commands from the file, and nothing is recorded.
// A level that cannot be read, a saved game refused by the match and a
// replay that does not start go back to the menus with a log line, never
// into a half-built match. Main thread.
class GS_Loading : public gxGameState, public IEventRecv {
public:
    enum {
        KIND = 6,
        // What to restore once the level has loaded.
        LOAD_NEW = 0,
        LOAD_CHECKPOINT = 1,
        LOAD_SAVED_GAME = 2,
        LOAD_INTERRUPTION = 3,
        // The loading sheet's frames.
        BAR_FRAME = 0,
        SEGMENT_FRAME = 1,
        LAST_SEGMENT_FRAME = 2,
        OVERLAY_FRAME = 3,
        RACE_ICON_FRAME = 5,
        RANDOM_RACE_ICON_FRAME = 8,
        ROW_FRAME = 13,
        // The framed caption of a campaign level's own picture.
        CAPTION_FRAME = 97,
        PROMPT_TEXT = 1026,
        HINT_TEXT = 2182,
        PLAYER_TEXT = 1333,
        OPPONENT_TEXT = 1334,
        // A new match's second seat, the computer player's.
        OPPONENT_ID = 2
    };
    // The phases of Update, in order.
    enum E_PHASE {
        PHASE_FREE_MENUS = 0,
        PHASE_CREATE_LEVEL,
        PHASE_STEPS,
        PHASE_WAIT,
        PHASE_COUNT
    };
    static constexpr const char* LOADING_SHEET = "loading_objects.bsprite";
    static constexpr const char* INTERRUPT_FILE = "interrupt.state";

    // For the level of GS_LoadingParam's m_levelId; the menu background
    // level goes now.
    GS_Loading();
    ~GS_Loading() override;

    // A saved game of the application's list (its position), checked by the
    // match first: the header's level and player table go to GS_LoadingParam.
    // Null, logged, when the header is refused or the position is outside
    // the list.
    static GS_Loading* ForSavedGame(int savedGameIndex);
    // The same for the level's checkpoint and for the interruption state.
    static GS_Loading* ForCheckpoint(int levelId);
    static GS_Loading* ForInterruption();
    // A replay of the application's list (its position) for playback: its
    // level becomes GS_LoadingParam's. Null, logged, when the file does not
    // read as a replay or its level is not in the catalogue; the file stays.
    static GS_Loading* ForReplay(int replayIndex);
    // The version and the level file of a replay file's header (-1 and ""
    // when it has none), for the main menu's list.
    static int ReplayVersionOf(const std::string& path);
    static std::string ReplayLevelOf(const std::string& path);
    // Checks a saved game's header with the match and takes its table into
    // GS_LoadingParam: the header's code (0 accepted).
    static int PrepareSavedGame(const char* fileName);
    // Clears the stack and pushes the state (the menus start matches so).
    static void Start(gxGameState* loading);

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    void SetLoadKind(int kind, int savedGameIndex) {
        m_loadKind = kind;
        m_savedGameIndex = savedGameIndex;
    }
    int GetLoadKind() const { return m_loadKind; }
    E_PHASE GetPhase() const { return m_phase; }
    float GetProgress() const { return m_progress; }
    float GetProgressTotal() const { return m_progressTotal; }
    bool IsLoaded() const { return m_loaded; }
    bool IsReplay() const { return m_isReplay; }
    const std::string& GetReplayFile() const { return m_replayFile; }
    int GetLoadingHint() const { return m_loadingHint; }
    bool HasStartButton() const { return m_startButton != nullptr; }
    // Whether the match records a replay: new matches only, on levels that
    // allow it, and never while one plays back.
    static bool RecordsReplay(int loadKind, bool isReplay);
    // A recorded player's race (counted from 1, 0x40 when drawn at random)
    // as the loading parameters hold races.
    static int RecordedRace(int race);
    // Percent of the bar filled, capped at 100.
    static float BarPercent(float progress, float total);
    // Segments of the bar for a percentage.
    static int SegmentCount(float percent, int barWidth, int segmentWidth);
    // The prompt blinks: shown in the first half of every second.
    static bool PromptShownAt(int milliseconds) { return milliseconds % 1000 < 500; }
    // The file a load kind restores, "" for a new match or a kind outside
    // the list.
    static std::string SaveFileOf(int loadKind, int levelId, int savedGameIndex);
    // Wall-clock milliseconds from the time point to now.
    static int MillisecondsSince(std::chrono::steady_clock::time_point since);
    // Starts the level's music (its catalogue entry's).
    static void StartLevelMusic(const CLevel& level);
    // The seed every peer of a session loads its match with: made from what
    // they all hold before the load (the level and the session's player
    // records, taken by player id), so that what the load draws is the
    // same everywhere. Every peer starts its match from it too.
    static uint32_t SessionLoadSeed(int levelId, const mpmsg::SPlayerRecord* records, int count);

private:
    void freeMenus();
    void createLevel();
    // False when the level cannot be loaded (back to the menus then).
    bool beginLoad();
    void addSavedPlayers();
    // False when the replay does not start.
    bool seatReplayPlayers(Game& game);
    // False when this state has left (the saved game was refused).
    bool finishLoading();
    // False while the player has not tapped.
    bool waitOrStart();
    // A session's load: the players keep in step with the host until it
    // starts the match on every peer.
    bool waitForSession();
    void startMatch();
    // The new match's replay starts recording.
    void startRecording(Game& game);
    // Back to the menus with the reason logged; this state is deleted on return.
    void fail(const char* reason);
    // A client's host went before the start: the menus, then the
    // connection-lost screen over them.
    void leaveForConnectionLost();
    void drawLoadingBar();
    void drawPlayerRows();
    void drawHint();

    CMatchLevelServices& m_services;
    E_PHASE m_phase = PHASE_FREE_MENUS;
    CLevel* m_level = nullptr;
    std::string m_levelFile;
    float m_progressTotal = 0.f;
    float m_progress = 0.f;
    float m_progressStep = 10.f;
    bool m_stepsDone = false;
    bool m_isReplay = false;
    // The replay's path in the save folder.
    std::string m_replayFile;
    // The match's seed when its load began.
    uint32_t m_loadSeed = 0;
    int m_loadKind = LOAD_NEW;
    int m_savedGameIndex = -1;
    boost::intrusive_ptr<quarn::video::ITexture> m_loadingTexture;
    int m_loadingHint = 0;
    CSprite* m_loadingSprite = nullptr;
    CSprite* m_levelPreview = nullptr;
    std::string m_previewName;
    GS_RunGame* m_runState = nullptr;
    // The stack has the running state (and the level with it).
    bool m_runStateHandedOver = false;
    CFrameButton* m_startButton = nullptr;
    bool m_restoreInterface = false;
    bool m_loaded = false;
    bool m_tapped = false;
    bool m_controlsEnabled = true;
    int m_interfaceState = 0;
    CTouchSubscription m_touches;
    bool m_skirmish = false;
    // A new match of the program's multiplayer session: its records seat the
    // players and the match is played in lockstep.
    bool m_session = false;
    // When the choice that made this state was taken, and when the level
    // had loaded (the player's tap follows).
    std::chrono::steady_clock::time_point m_startedAt;
    std::chrono::steady_clock::time_point m_loadedAt;
    std::vector<uint8_t> m_levelBytes;
    std::vector<uint8_t> m_database;
};
