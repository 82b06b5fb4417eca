#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include "Application/Input/TouchScreenBase.h"

#include <functional>
#include <string>

class CButtonSpr;
class CFont;
class CSprite;

// The screen every game room shares: up to four player rows (name, race,
// team, ready mark), the chosen map's preview and summary, the start button
// and the modal choice panels and confirmations. It knows nothing of the
// network: a room answers its questions about who sits where through the
// queries below and carries out the player's choices through the actions.
// The touch receiver of this class only swallows touches while a panel is
// open. The start button walks the player through team choice, then ready,
// then start (UpdateStartPressed). Main thread.
class GS_LobbyScreenBase : public GS_BaseMenu, public TouchScreenBase {
public:
    enum { KIND = 41, MAX_ROWS = 4, CHOICES = 4, WAIT_TIMEOUT_MS = 8000 };
    // The modal panels.
    enum STATE {
        STATE_NONE = 0,
        STATE_CHOOSE_RACE = 1,
        STATE_CHOOSE_TEAM = 2,
        STATE_PLAYER_OPTIONS = 3,
        STATE_PLAYER_INFO = 4,
        STATE_EMPTY_SLOT = 5,
        STATE_CONFIRM_KICK = 6,
        STATE_CONFIRM_ADD_FRIEND = 7,
        STATE_CONFIRM_CANCEL_INVITE = 8
    };
    // Frames of the room sheet ("rts_menu_in_game.bsprite").
    enum {
        START_FRAME = 50,
        PLAYER_FRAME = 85,
        PLAYER_DISABLED_FRAME = 89,
        TEAM_FRAME = 90,
        TEAM_DISABLED_FRAME = 92,
        READY_FRAME = 93,
        READY_DISABLED_FRAME = 95,
        READY_MARK_FRAME = 96,
        INFO_PANEL_FRAME = 97,
        CHOICE_PANEL_FRAME = 98
    };
    // Texts.
    enum {
        RACE_TEXT = 1063,
        RANDOM_RACE_TEXT = 1066,
        NO_TEAM_TEXT = 1398,
        TEAM_TEXT = 1375,
        KICK_TEXT = 1224,
        ADD_FRIEND_TEXT = 1225,
        CANCEL_TEXT = 1226,
        INVITE_TEXT = 1215,
        INVITE_ROW_TEXT = 1211,
        INVITED_ROW_TEXT = 1212,
        FRIEND_REFUSED_TEXT = 1213,
        CONFIRM_KICK_TEXT = 1406,
        CONFIRM_FRIEND_TEXT = 1407,
        CONFIRM_CANCEL_INVITE_TEXT = 1409,
        MAP_TEXT = 1173,
        PLAYERS_TEXT = 1382,
        MODE_TEXT = 1383,
        ONE_AGAINST_ONE_TEXT = 1376,
        TWO_AGAINST_TWO_TEXT = 1377,
        FREE_FOR_ALL_TEXT = 1378,
        TITLE_TEXT = 1374
    };

    GS_LobbyScreenBase();
    ~GS_LobbyScreenBase() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    // The frame's step: the state's result, 0 when the state ended (the
    // room then stops at once).
    virtual int UpdateRoom();
    void Update() override { UpdateRoom(); }
    void Render() override;
    void Resume() override;

    // --- What a room answers.
    // The row's name, null for an empty row.
    virtual const char* GetPlayerName(int row) = 0;
    // 0 to 2 a race, 3 and more random, negative none.
    virtual int GetPlayerRace(int row) = 0;
    // From 1; below 1 no team chosen.
    virtual int GetPlayerTeam(int row) = 0;
    virtual bool IsPlayerReady(int row) = 0;
    virtual int GetCurrentPlayerRow() = 0;
    virtual bool CanKick(int row) = 0;
    virtual bool CanInvite(int row) = 0;
    virtual bool CanAddFriend(int row) = 0;
    virtual bool IsLocal() = 0;
    // Only the player in row 0 starts, once every named row is ready with a
    // team and at least two teams are seen.
    virtual bool CanStart();
    virtual bool IsFriendInvited() { return false; }
    // The current level's preview and strings.
    virtual void InitMapData();
    // --- What a room does.
    // Result 0: the state ended.
    virtual int OnBack();
    virtual int OnStart() { return 1; }
    virtual void OnPlayerReady(bool ready) = 0;
    virtual void OnChooseRace(int race) = 0;
    virtual void OnChooseTeam(int team) = 0;
    virtual void OnKick(const char* name) = 0;
    virtual void OnInvite(int row) = 0;
    virtual void OnAddFriend(const char* name) = 0;
    virtual void OnCancelInvite() = 0;
    virtual bool DrawLowerPanel() { return true; }
    virtual bool DrawTeam() { return true; }

    // The touch receiver swallows touches while a panel is open.
    void touchBegan(const quarn::core::position2d<short>&, quarn::s32) override {}
    void touchMoved(const quarn::core::position2d<short>&, quarn::s32) override {}
    void touchEnded(const quarn::core::position2d<short>&, quarn::s32) override {}
    void touchCancelled(const quarn::core::position2d<short>&, quarn::s32) override {}

    void SetState(int state);
    // The start button: team choice first, then ready, then the start.
    int UpdateStartPressed();

    // Team caption: null for a negative team, "no team" for 0. The text
    // lives in a buffer the next call overwrites.
    static const char* FormatTeam(int team);
    // Race caption: null for a negative race, random from 3 on.
    static const char* format_race(int race);
    // The text cut to the width with "..." (into a buffer the next call
    // overwrites), or the text itself when it fits.
    static const char* FormatLimitString(const char* text, CFont* font, int maxWidth);
    // The same with the width of a text's first n characters given.
    typedef std::function<int(const char* text, int length)> Measure;
    static const char* FormatLimitString(const char* text, const Measure& measure, int maxWidth);

    int GetState() const { return m_subState; }
    int GetRowCount() const { return m_rowCount; }
    int GetTeamCount() const { return m_teamCount; }
    bool IsShown() const { return m_shown; }
    int GetWaitTimeout() const { return m_waitTimeout; }
    const std::string& GetSelectedName() const { return m_selectedName; }
    CButtonSpr* GetStartButton() { return m_startButton; }
    CButtonSpr* GetBackButton() { return m_backButton; }
    CButtonSpr* GetPlayerButton(int row) { return m_playerButtons[row]; }
    CButtonSpr* GetRaceButton(int row) { return m_raceButtons[row]; }
    CButtonSpr* GetTeamButton(int row) { return m_teamButtons[row]; }
    CButtonSpr* GetReadyButton(int row) { return m_readyButtons[row]; }
    CButtonSpr* GetChoiceButton(int k) { return m_choiceButtons[k]; }
    CButtonSpr* GetConfirmButton() { return m_confirmButton; }
    CButtonSpr* GetCancelButton() { return m_cancelButton; }

    // Row count and team count of a game type (6: decided by the level's
    // player count), and the game type the room keeps.
    static void RoomShape(int gameType, int levelPlayers, int& rows, int& teams, int& gameTypeAfter);

protected:
    void RenderBackButton();
    void EnableButtonPlayer(CButtonSpr* button, bool enabled);
    void EnableButtonTeam(CButtonSpr* button, bool enabled);
    void EnableButtonReady(CButtonSpr* button, bool enabled);
    void EnableButtonOption(CButtonSpr* button, bool enabled);
    void EnableButtonStart(bool enabled);
    // The map summary's text.
    std::string SummaryText();

    std::string m_selectedName;
    int m_selectedRow = -1;
    bool m_shown = false;
    CSprite* m_mapPreview = nullptr;
    CButtonSpr* m_backButton = nullptr;
    CButtonSpr* m_startButton = nullptr;
    CSprite* m_roomSprite = nullptr;
    int m_rowCount = MAX_ROWS;
    int m_teamCount = MAX_ROWS;
    CButtonSpr* m_playerButtons[MAX_ROWS] = {};
    CButtonSpr* m_raceButtons[MAX_ROWS] = {};
    CButtonSpr* m_teamButtons[MAX_ROWS] = {};
    CButtonSpr* m_readyButtons[MAX_ROWS] = {};
    CButtonSpr* m_choiceButtons[CHOICES] = {};
    CButtonSpr* m_confirmButton = nullptr;
    CButtonSpr* m_cancelButton = nullptr;
    CButtonSpr* m_blockingButton = nullptr;
    int m_subState = STATE_NONE;
    int m_waitTimeout = WAIT_TIMEOUT_MS;

private:
    void deleteButtons();
    void layoutRows();
    void layoutChoices();
    void updateRowButtons(int row);
    // Steps 10 to 12 of the frame: the open panel's buttons; 1, or the
    // result of a step that left.
    int updatePanel(bool& stop);
    const char* choiceLabel(int k) const;
    bool m_registered = false;
};
