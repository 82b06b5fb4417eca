/*
 * Runs and draws a multiplayer waiting room in which players pick race and team, mark themselves
 * ready, invite, kick or befriend others and start the match. The constructor fixes the numbers of
 * rows and teams from the chosen match type, and Create builds the buttons that the other methods
 * then use without creating them. m_subState says which panel is open. SetState changes it and
 * switches the panel's buttons to match, updatePanel and UpdateRoom turn presses into calls of the
 * room's hooks, and Render draws from the same state. Players' names, teams and ready marks are
 * asked for again each frame through GetPlayerName and its siblings, so the rows follow what the
 * room reports.
 */
#include "Gamestates/Menu/GS_LobbyScreenBase.h"

// Every room runs the same frame: the back button, a time-out while the
// local player has no name in the room (not admitted yet, or dropped by the
// host), then the rows' buttons, the open panel's buttons and the start
// button. A room's own update calls UpdateRoom first and stops at once when
// it reports 0: the state may already be deleted then. In two-row rooms
// every player's team is its row plus one, which the screen keeps asking
// for until the room reports it.

#include "Gamestates/Menu/GS_MsgPanel.h"
#include "Gamestates/Menu/MenuText.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const quarn::u32 SMALL_FONT = 0;
const int FRENCH = 1;
const int CONFIRM_SOUND = 2;
const int BACK_SOUND = 3;

// A missing sprite measures 0, so the layout code can compute positions without testing the sheet
// first.
int frameWidth(CSprite* sprite, int frame) { return sprite ? sprite->GetFrameWidth(frame) : 0; }
int frameHeight(CSprite* sprite, int frame) { return sprite ? sprite->GetFrameHeight(frame) : 0; }

CSprite* roomSheet() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return nullptr;
    // The sheet is loaded on first need and the manager asked again afterwards, so the result is
    // whatever the manager holds once loading was tried.
    if (!sprites->GetSprite(GS_BaseMenu::IN_GAME_SHEET))
        sprites->LoadSprite(GS_BaseMenu::IN_GAME_SHEET, false);
    return sprites->GetSprite(GS_BaseMenu::IN_GAME_SHEET);
}

// Can be null when the catalogue has no entry for the selected level; both callers test for it.
const LevelInfo* currentLevel() {
    return Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(GS_LoadingParam::GetInstance()->m_levelId);
}

// The text wrapped to the width with the font (unchanged without one).
std::string split(const char* text, quarn::u32 fontCode, int width) {
    CFont* font = menu::Font(fontCode);
    if (!text || !font)
        return text ? text : "";
    // The buffer has room for the text and its terminator only, so this relies on SplitText never
    // making the text longer, as when it breaks lines at the spaces.
    std::vector<char> out(std::strlen(text) + 1);
    font->SplitText(text, out.data(), width, ' ');
    return out.data();
}

// Centres the text on the button's current rectangle, so it follows the layout. Null or empty text
// draws nothing, which lets callers pass a label that may not exist.
void drawIn(CButtonSpr* button, const char* text) {
    if (!button || !text || !*text)
        return;
    const quarn::core::rect<short>& r = button->GetRect();
    menu::DrawText(text, SMALL_FONT, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                   (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2, 17, 255);
}

int buttonWidth(CButtonSpr* button) {
    return button ? button->GetRect().LowerRightCorner.X - button->GetRect().UpperLeftCorner.X : 0;
}

bool smallScreen() { return SCR_W < 720 && SCR_H < 720; }

// The string pack's text with its one placeholder replaced. The packs are
// data: their texts never reach printf as a format.
std::string fillIn(const char* format, const char* placeholder, const std::string& value) {
    std::string text = format ? format : "";
    // Only the first placeholder is replaced, and a text without one comes back unchanged. With "a
    // %d b" and "2" the result is "a 2 b". The inserted value is not searched again, so a player
    // name containing "%s" stays as typed.
    const size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, std::strlen(placeholder), value);
    return text;
}

} // namespace

GS_LobbyScreenBase::GS_LobbyScreenBase() : GS_BaseMenu(false), TouchScreenBase(2) {
    m_needsConnection = true;
    const LevelInfo* level = currentLevel();
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    int gameType = param->m_matchType;
    // A level that is not found counts as 0 players, which makes type 6 a two-row room. The
    // resulting type is written back to the shared parameters, so code reading them later sees 4
    // or 5 instead of 6.
    RoomShape(param->m_matchType, level ? level->playerCount : 0, m_rowCount, m_teamCount, gameType);
    param->m_matchType = gameType;
}

GS_LobbyScreenBase::~GS_LobbyScreenBase() {
    // Event registration ends before the buttons are deleted, so no event reaches a screen whose
    // buttons are gone.
    if (m_registered)
        UnRegisterForEvents(this);
    deleteButtons();
}

// Works from its arguments alone and fills three results. gameTypeAfter equals gameType except for
// type 6, which is resolved into 4 or 5 by the size of the map.
void GS_LobbyScreenBase::RoomShape(int gameType, int levelPlayers, int& rows, int& teams, int& gameTypeAfter) {
    gameTypeAfter = gameType;
    switch (gameType) {
    case 1:
    case 4:
        rows = teams = 2;
        break;
    case 3:
        rows = 2;
        teams = 1;
        break;
    case 6:
        // The catalogue knows the level's players, not its teams: every
        // player of the map may be a team of its own.
        rows = teams = levelPlayers > 3 ? 4 : 2;
        // A map for 4 players gives four rows and type 5; one for 2 or 3 players gives two rows
        // and type 4.
        gameTypeAfter = levelPlayers > 3 ? 5 : 4;
        break;
    default:
        rows = teams = MAX_ROWS;
        break;
    }
}

void GS_LobbyScreenBase::deleteButtons() {
    std::vector<CButtonSpr*> all = {m_backButton, m_startButton, m_confirmButton, m_cancelButton, m_blockingButton};
    // One loop serves the row buttons and the choice buttons, so MAX_ROWS and CHOICES have to stay
    // equal.
    for (int i = 0; i < MAX_ROWS; ++i) {
        all.push_back(m_playerButtons[i]);
        all.push_back(m_raceButtons[i]);
        all.push_back(m_teamButtons[i]);
        all.push_back(m_readyButtons[i]);
        all.push_back(m_choiceButtons[i]);
        m_playerButtons[i] = m_raceButtons[i] = m_teamButtons[i] = m_readyButtons[i] = m_choiceButtons[i] = nullptr;
    }
    // Buttons that were never created are null here, and deleting null does nothing. The pointers
    // are cleared as well, so a second call finds nothing left to delete.
    for (CButtonSpr* button : all)
        delete button;
    m_backButton = m_startButton = m_confirmButton = m_cancelButton = m_blockingButton = nullptr;
}

int GS_LobbyScreenBase::Create() {
    GS_BaseMenu::Create();
    m_blockingButton = new CButtonSpr(0, 0, pNewButtonsSpr, 0, 0, -1, 0, 17, 0, 0);
    // Covers the whole screen and stays disabled until SetState opens a panel. It shares priority
    // 6 with the back button, while the choice, confirm and cancel buttons get 7.
    m_blockingButton->SetRect(quarn::core::rect<short>(0, 0, short(SCR_W), short(SCR_H)));
    m_blockingButton->m_priority = 6;
    m_blockingButton->m_blockBackgroundMove = true;
    m_blockingButton->SetEnabled(false);
    m_backButton = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    m_backButton->m_priority = 6;
    m_roomSprite = roomSheet();
    m_startButton = new CButtonSpr(0, 0, m_roomSprite, START_FRAME, START_FRAME + 1, -1, 1, 17, 0, 0);
    m_startButton->m_priority = BUTTON_PRIORITY;
    InitMapData();
    m_waitTimeout = WAIT_TIMEOUT_MS;
    // Buttons are made for MAX_ROWS rows even in a two-row room, because UpdateRoom and layoutRows
    // walk all of them. The surplus rows stay disabled, since updateRowButtons stops at
    // m_rowCount, and Render leaves them out.
    for (int i = 0; i < MAX_ROWS; ++i) {
        m_playerButtons[i] = new CButtonSpr(0, 0, m_roomSprite, PLAYER_FRAME, PLAYER_FRAME + 1, -1, 1, 17, 0, 0);
        m_raceButtons[i] = new CButtonSpr(0, 0, m_roomSprite, PLAYER_FRAME, PLAYER_FRAME + 1, -1, 1, 17, 0, 0);
        // Without a team column these pointers stay null, so code that touches m_teamButtons has
        // to test them.
        if (DrawTeam())
            m_teamButtons[i] = new CButtonSpr(0, 0, m_roomSprite, TEAM_FRAME, TEAM_FRAME + 1, -1, 1, 17, 0, 0);
        m_readyButtons[i] = new CButtonSpr(0, 0, m_roomSprite, READY_FRAME, READY_FRAME + 1, -1, 1, 17, 0, 0);
        for (CButtonSpr* button : {m_playerButtons[i], m_raceButtons[i], m_teamButtons[i], m_readyButtons[i]}) {
            if (!button)
                continue;
            button->m_priority = BUTTON_PRIORITY;
            // Row buttons start disabled; updateRowButtons enables the right ones once the local
            // player has a name in the room.
            button->SetEnabled(false);
        }
    }
    // Needs the buttons and m_roomSprite from the steps above, as it measures the one and moves
    // the other.
    layoutRows();
    for (int k = 0; k < CHOICES; ++k) {
        m_choiceButtons[k] = new CButtonSpr(0, 0, m_roomSprite, PLAYER_FRAME, PLAYER_FRAME + 1, -1, 1, 17, 0, 0);
        m_choiceButtons[k]->m_priority = 7;
        m_choiceButtons[k]->SetEnabled(false);
    }
    layoutChoices();
    const int confirmH = frameHeight(pNewButtonsSpr, 94);
    m_confirmButton = new CButtonSpr(0, 0, pNewButtonsSpr, 94, 95, 1082, 1, 17, 0, 0);
    m_cancelButton = new CButtonSpr(0, 0, pNewButtonsSpr, 94, 95, 1083, 1, 17, 0, 0);
    const int confirmW = frameWidth(pNewButtonsSpr, 94);
    m_confirmButton->SetPos((SCR_W - confirmW) / 2, SCR_H / 2);
    m_cancelButton->SetPos((SCR_W - confirmW) / 2, SCR_H / 2 + confirmH);
    m_cancelButton->SetPressSound(BACK_SOUND);
    for (CButtonSpr* button : {m_confirmButton, m_cancelButton}) {
        button->SetCaptionFont(CButtonSpr::CAPTION_FONT);
        button->m_priority = 7;
        button->SetEnabled(false);
    }
    m_shown = false;
    // Has to come after the buttons are made: it puts the panel buttons and the blocking button
    // into their closed state.
    SetState(STATE_NONE);
    m_priority = 5;
    // The flag keeps the screen registered once, and the destructor uses it to know whether there
    // is anything to undo.
    if (!m_registered) {
        RegisterForEvents(this);
        m_registered = true;
    }
    return 1;
}

// Four columns share the width with five equal gaps; rows are a row height
// and an eighth apart, centred between the title's foot and the info
// panel's top (lower with two rows, lower still without the panel).
void GS_LobbyScreenBase::layoutRows() {
    const int w = frameWidth(m_roomSprite, PLAYER_FRAME), h = frameHeight(m_roomSprite, PLAYER_FRAME);
    // With a width of 960 and buttons 200 wide the gap is (960 - 800) / 5 = 32, and the columns
    // start at 32, 264, 496 and 728.
    const int gap = (SCR_W - 4 * w) / 5;
    const int step = h + h / 8;
    const int titleBottom = pNewButtonsSpr ? frameHeight(pNewButtonsSpr, 71) : 0;
    const int panelTop = SCR_H - frameHeight(m_roomSprite, INFO_PANEL_FRAME);
    // The last row has no gap below it, hence the h / 8 taken off. With h = 40, a title foot at 60
    // and the panel's top at 460, the step is 45, four rows take 175, and the first starts at 60 +
    // 225 / 2 = 172.
    int top = titleBottom + (panelTop - titleBottom - (4 * step - h / 8)) / 2;
    // Two rows move down by one step, which puts them on the middle two of the four places; in the
    // same example they start at 217. Without the lower panel they take the last two places, from
    // 262.
    if (m_rowCount == 2)
        top += DrawLowerPanel() ? step : 2 * step;
    for (int i = 0; i < MAX_ROWS; ++i) {
        const int y = top + i * step;
        CButtonSpr* columns[4] = {m_playerButtons[i], m_raceButtons[i], m_teamButtons[i], m_readyButtons[i]};
        for (int c = 0; c < 4; ++c)
            if (columns[c])
                columns[c]->SetPos(gap + c * (w + gap), y);
    }
}

void GS_LobbyScreenBase::layoutChoices() {
    const int pw = frameWidth(m_roomSprite, CHOICE_PANEL_FRAME), ph = frameHeight(m_roomSprite, CHOICE_PANEL_FRAME);
    const int w = frameWidth(m_roomSprite, PLAYER_FRAME), h = frameHeight(m_roomSprite, PLAYER_FRAME);
    const int left = (SCR_W - pw) / 2, top = (SCR_H - ph) / 2;
    // A third of the spare height goes above the buttons and the rest below: a panel 220 high with
    // 160 of buttons leaves 20 above and 40 below.
    const int first = top + (ph - CHOICES * h) / 3;
    for (int k = 0; k < CHOICES; ++k)
        m_choiceButtons[k]->SetPos(left + (pw - w) / 2, first + k * h);
}

void GS_LobbyScreenBase::Release() { GS_BaseMenu::Release(); }

void GS_LobbyScreenBase::Resume() {
    // The rows stay hidden until UpdateRoom again finds a name for the local player, and a panel
    // left open is closed.
    m_shown = false;
    SetState(STATE_NONE);
    GS_BaseMenu::Resume();
}

void GS_LobbyScreenBase::InitMapData() {
    const LevelInfo* level = currentLevel();
    CSpriteManager* sprites = CSpriteManager::Singleton;
    // The preview is only looked up, not loaded. If the manager does not hold it, the pointer is
    // null and Render leaves the picture out.
    m_mapPreview = level && sprites ? sprites->GetSprite(level->menuBackground.c_str()) : nullptr;
}

int GS_LobbyScreenBase::OnBack() {
    Application::GetInstance()->PopState();
    return 0;
}

// True when the local player is not in a row below the first, all named players are ready and have
// a team, and at least two different teams are present. Teams 1 and 2 pass; teams 1 and 1, or one
// player alone, do not.
bool GS_LobbyScreenBase::CanStart() {
    if (GetCurrentPlayerRow() > 0)
        return false;
    int firstTeam = -1;
    bool twoTeams = false;
    // Walks all MAX_ROWS rows, not just m_rowCount, so a name reported beyond the visible rows
    // would count too.
    for (int row = 0; row < MAX_ROWS; ++row) {
        if (!GetPlayerName(row))
            continue;
        const int team = GetPlayerTeam(row);
        if (!IsPlayerReady(row) || team < 1)
            return false;
        if (firstTeam < 0)
            firstTeam = team;
        else if (team != firstTeam)
            twoTeams = true;
    }
    return twoTeams;
}

// One button does the next thing still missing: pick a team, then get ready, then start. Only
// OnStart can give a result other than 1, and UpdateRoom passes that result on.
int GS_LobbyScreenBase::UpdateStartPressed() {
    const int row = GetCurrentPlayerRow();
    if (GetPlayerTeam(row) < 1)
        SetState(STATE_CHOOSE_TEAM);
    else if (!IsPlayerReady(row))
        OnPlayerReady(true);
    else if (CanStart())
        return OnStart();
    return 1;
}

void GS_LobbyScreenBase::SetState(int state) {
    m_subState = state;
    m_rect = state != STATE_NONE ? quarn::core::rect<short>(0, 0, short(SCR_W), short(SCR_H))
                                 : quarn::core::rect<short>(0, 0, 0, 0);
    // All panel buttons go off before the state's own go on, so any state can follow any other
    // without cleaning up after it.
    for (CButtonSpr* button : m_choiceButtons)
        EnableButtonOption(button, false);
    EnableButtonOption(m_confirmButton, false);
    EnableButtonOption(m_cancelButton, false);
    EnableButtonOption(m_blockingButton, true);
    bool enabled[CHOICES] = {};
    int lastSound = BACK_SOUND;
    switch (state) {
    case STATE_CHOOSE_RACE:
    case STATE_CHOOSE_TEAM:
        // Choosing withdraws the ready mark.
        OnPlayerReady(false);
        // Races use all the choices, teams only the first m_teamCount: with two teams, buttons 0
        // and 1.
        for (int k = 0; k < CHOICES; ++k)
            enabled[k] = state == STATE_CHOOSE_RACE || k < m_teamCount;
        // The last button is a real choice here but the way out in the other panels, so its sound
        // is set again each time a choice panel opens.
        lastSound = CONFIRM_SOUND;
        break;
    case STATE_PLAYER_OPTIONS:
        enabled[0] = enabled[3] = true;
        // In a local room there is no friend to add, so that entry stays off.
        enabled[1] = !IsLocal();
        break;
    case STATE_PLAYER_INFO:
        enabled[0] = enabled[3] = true;
        break;
    case STATE_EMPTY_SLOT:
        enabled[1] = enabled[3] = true;
        break;
    case STATE_CONFIRM_KICK:
    case STATE_CONFIRM_ADD_FRIEND:
    case STATE_CONFIRM_CANCEL_INVITE:
        EnableButtonOption(m_confirmButton, true);
        EnableButtonOption(m_cancelButton, true);
        // Leaves before the choice buttons are set, so they stay off while the question shows only
        // confirm and cancel.
        return;
    default:
        EnableButtonOption(m_blockingButton, false);
        return;
    }
    for (int k = 0; k < CHOICES; ++k)
        EnableButtonOption(m_choiceButtons[k], enabled[k]);
    if (m_choiceButtons[3])
        m_choiceButtons[3]->SetPressSound(lastSound);
}

void GS_LobbyScreenBase::EnableButtonOption(CButtonSpr* button, bool enabled) {
    // Touches the button only when its state really changes, as callers repeat the same request
    // every frame.
    if (button && button->IsEnabled() != enabled)
        button->SetEnabled(enabled);
}

static void setLook(CButtonSpr* button, bool enabled, int frame, int disabledFrame) {
    if (!button)
        return;
    // The pressed picture is the frame after the normal one, while a disabled button uses one
    // frame for both. Comparing the current frame first avoids setting the same pictures again
    // each frame.
    const int want = enabled ? frame : disabledFrame;
    if (button->GetFrame() != want)
        button->SetFrame(want, enabled ? frame + 1 : disabledFrame);
    if (button->IsEnabled() != enabled)
        button->SetEnabled(enabled);
}

void GS_LobbyScreenBase::EnableButtonPlayer(CButtonSpr* button, bool enabled) {
    setLook(button, enabled, PLAYER_FRAME, PLAYER_DISABLED_FRAME);
}

void GS_LobbyScreenBase::EnableButtonTeam(CButtonSpr* button, bool enabled) {
    setLook(button, enabled, TEAM_FRAME, TEAM_DISABLED_FRAME);
}

void GS_LobbyScreenBase::EnableButtonReady(CButtonSpr* button, bool enabled) {
    setLook(button, enabled, READY_FRAME, READY_DISABLED_FRAME);
}

void GS_LobbyScreenBase::EnableButtonStart(bool enabled) { EnableButtonOption(m_startButton, enabled); }

void GS_LobbyScreenBase::updateRowButtons(int row) {
    const int local = GetCurrentPlayerRow();
    for (int i = 0; i < m_rowCount; ++i) {
        const bool named = GetPlayerName(i) != nullptr;
        // The local player's own name button is inactive. On another row it opens the player's
        // panel, except in a local room where that player cannot be kicked; on an empty row it
        // works only if an invitation is possible.
        const bool player = i != local && (named ? (!IsLocal() || CanKick(i)) : CanInvite(i));
        EnableButtonPlayer(m_playerButtons[i], player);
        EnableButtonPlayer(m_raceButtons[i], i == local);
        // With two rows the team follows from the row, so there is nothing to choose.
        EnableButtonTeam(m_teamButtons[i], i == local && m_rowCount != 2);
        EnableButtonReady(m_readyButtons[i], i == local);
    }
    (void)row;
}

int GS_LobbyScreenBase::UpdateRoom() {
    Application* app = Application::GetInstance();
    const int row = GetCurrentPlayerRow();
    GS_BaseMenu::Update();
    // Handled before the name test, so the player can leave while still waiting to be admitted.
    m_backButton->Update();
    if (m_backButton->Pressed())
        return OnBack();
    if (!GetPlayerName(row)) {
        // The time is set in Create and not refilled here, so separate spells without a name add
        // up. With 30 ms left, a frame of 33 ms gives -3 and leaves the room; exactly 0 still
        // waits one more frame.
        m_waitTimeout -= app->GetFrameTime();
        return m_waitTimeout < 0 ? OnBack() : 1;
    }
    // Until the local player is ready, the button serves to choose a team or get ready. Afterwards
    // it is enabled only when the match can start, and Render hides it otherwise.
    EnableButtonStart(!IsPlayerReady(row) || CanStart());
    m_startButton->Update();
    m_confirmButton->Update();
    m_cancelButton->Update();
    m_shown = true;
    // Enabled states are settled before the row buttons update below, so they react by this
    // frame's rules.
    updateRowButtons(row);
    if (m_rowCount == 2 && GetPlayerTeam(row) != row + 1)
        OnChooseTeam(row + 1);
    for (int i = 0; i < MAX_ROWS; ++i)
        for (CButtonSpr* button : {m_playerButtons[i], m_raceButtons[i], m_teamButtons[i], m_readyButtons[i]})
            if (button)
                button->Update();
    for (CButtonSpr* button : m_choiceButtons)
        button->Update();

    for (int j = 0; j < MAX_ROWS; ++j) {
        if (!m_playerButtons[j]->Pressed())
            continue;
        m_selectedRow = j;
        const char* name = GetPlayerName(j);
        if (name) {
            // The name is copied because the confirm step comes in a later frame, when the row may
            // be empty or hold somebody else.
            m_selectedName = name;
            SetState(CanKick(j) ? STATE_PLAYER_OPTIONS : STATE_PLAYER_INFO);
        } else {
            SetState(IsFriendInvited() ? STATE_CONFIRM_CANCEL_INVITE : STATE_EMPTY_SLOT);
        }
    }
    // The row is checked against the array before each use, since the room may report a row
    // outside it.
    if (row >= 0 && row < MAX_ROWS && m_readyButtons[row]->Pressed()) {
        if (GetPlayerTeam(row) < 1)
            SetState(STATE_CHOOSE_TEAM);
        else
            OnPlayerReady(!IsPlayerReady(row));
        // Ends the frame here, so a press on a panel or on the start button is not handled
        // together with this one.
        return 1;
    }
    if (row >= 0 && row < MAX_ROWS && m_raceButtons[row]->Pressed())
        SetState(STATE_CHOOSE_RACE);
    if (row >= 0 && row < MAX_ROWS && m_teamButtons[row] && m_teamButtons[row]->Pressed())
        SetState(STATE_CHOOSE_TEAM);
    bool stop = false;
    const int panelResult = updatePanel(stop);
    // Set when a message screen was pushed over this one; the remaining presses are then dropped.
    if (stop)
        return panelResult;
    // Cancel is handled before confirm. If both are pressed in one frame, the state is already
    // STATE_NONE and confirm does nothing.
    if (m_cancelButton->Pressed())
        SetState(STATE_NONE);
    if (m_confirmButton->Pressed()) {
        if (m_subState == STATE_CONFIRM_ADD_FRIEND)
            OnAddFriend(m_selectedName.c_str());
        else if (m_subState == STATE_CONFIRM_CANCEL_INVITE)
            OnCancelInvite();
        else if (m_subState == STATE_CONFIRM_KICK)
            OnKick(m_selectedName.c_str());
        // Must follow the calls above, as they are picked by m_subState.
        SetState(STATE_NONE);
    }
    if (m_startButton->Pressed())
        return UpdateStartPressed();
    return 1;
}

int GS_LobbyScreenBase::updatePanel(bool& stop) {
    // The state is tested again on each turn, so once a choice has closed the panel no further
    // button is looked at.
    for (int k = 0; k < CHOICES && m_subState != STATE_NONE; ++k) {
        if (!m_choiceButtons[k]->Pressed())
            continue;
        switch (m_subState) {
        case STATE_CHOOSE_RACE:
            OnChooseRace(k);
            SetState(STATE_NONE);
            break;
        case STATE_CHOOSE_TEAM:
            // Teams count from 1, with 0 meaning none, so button 0 stands for team 1.
            OnChooseTeam(k + 1);
            SetState(STATE_NONE);
            break;
        case STATE_PLAYER_OPTIONS:
        case STATE_PLAYER_INFO:
            // The same index differs by panel: 0 is kick in the options and add friend in the
            // info, where 1 is disabled. These indices have to match SetState and choiceLabel.
            if (k == 0 && m_subState == STATE_PLAYER_OPTIONS) {
                SetState(STATE_CONFIRM_KICK);
            } else if (k == 0 || k == 1) {
                if (CanAddFriend(m_selectedRow)) {
                    SetState(STATE_CONFIRM_ADD_FRIEND);
                } else {
                    // The panel is closed before the message goes up, and stop makes UpdateRoom
                    // return at once.
                    SetState(STATE_NONE);
                    Application::GetInstance()->PushState(new GS_MsgPanel(FRIEND_REFUSED_TEXT, false));
                    stop = true;
                    return 1;
                }
            } else if (k == 3) {
                SetState(STATE_NONE);
                return 1;
            }
            break;
        case STATE_EMPTY_SLOT:
            if (k == 1) {
                OnInvite(m_selectedRow);
            } else if (k == 3) {
                SetState(STATE_NONE);
                return 1;
            }
            break;
        default:
            break;
        }
    }
    return 1;
}

const char* GS_LobbyScreenBase::FormatTeam(int team) {
    // Shared by all calls, so a numbered team's text is valid only until the next one is
    // formatted. Longer texts are cut to 127 characters.
    static char s_buffer[128];
    if (team < 0)
        return nullptr;
    if (team == 0)
        return menu::Text(NO_TEAM_TEXT);
    std::snprintf(s_buffer, sizeof s_buffer, "%s", fillIn(menu::Text(TEAM_TEXT), "%d", std::to_string(team)).c_str());
    return s_buffer;
}

const char* GS_LobbyScreenBase::format_race(int race) {
    if (race < 0)
        return nullptr;
    // Races 0 to 2 take consecutive text numbers from RACE_TEXT on; 3 and above mean random.
    return menu::Text(race >= 3 ? RANDOM_RACE_TEXT : RACE_TEXT + race);
}

const char* GS_LobbyScreenBase::FormatLimitString(const char* text, CFont* font, int maxWidth) {
    if (!font)
        return text;
    return FormatLimitString(
        text,
        [font](const char* t, int length) {
            quarn::s32 w = 0, h = 0;
            font->GetStringSize(t, &w, &h, 0, quarn::u32(length), nullptr, nullptr);
            return int(w);
        },
        maxWidth);
}

// Returns the text itself if it fits, otherwise a shortened copy in a static buffer that the next
// shortening overwrites. At 10 per character and a limit of 80, ten letters are too wide; the dots
// leave 50, the sixth letter passes that, and five letters plus "..." remain.
const char* GS_LobbyScreenBase::FormatLimitString(const char* text, const Measure& measure, int maxWidth) {
    // Room for 252 characters and the dots.
    static char s_buffer[256];
    if (!text)
        return text;
    const int length = int(std::strlen(text));
    if (measure(text, length) <= maxWidth)
        return text;
    const int available = maxWidth - measure("...", 3);
    for (int n = 1; n < length; ++n) {
        if (measure(text, n) <= available)
            continue;
        const int kept = std::min(n - 1, int(sizeof s_buffer) - 4);
        std::memcpy(s_buffer, text, size_t(kept));
        std::memcpy(s_buffer + kept, "...", 4);
        return s_buffer;
    }
    return text;
}

void GS_LobbyScreenBase::RenderBackButton() {
    if (m_backButton)
        m_backButton->Draw(255);
}

std::string GS_LobbyScreenBase::SummaryText() {
    const GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    const char* mode = "";
    // Other match types leave the mode empty, though its label still appears.
    if (param->m_matchType == 4)
        mode = menu::Text(ONE_AGAINST_ONE_TEXT);
    else if (param->m_matchType == 5)
        mode = menu::Text(m_teamCount == 2 ? TWO_AGAINST_TWO_TEXT : FREE_FOR_ALL_TEXT);
    // French puts a space before the colon. These formats are literals and the pack's texts go in
    // as arguments.
    const char* format = Application::GetInstance()->GetLanguage() == FRENCH ? "%s : %s\n%s : %d\n%s : %s"
                                                                             : "%s: %s\n%s: %d\n%s: %s";
    char text[512];
    // The player line shows the number of rows, not how many players are present. Output beyond
    // 511 characters is cut.
    std::snprintf(text, sizeof text, format, menu::Text(MAP_TEXT), GetLevelName(param->m_levelId),
                  menu::Text(PLAYERS_TEXT), m_rowCount, menu::Text(MODE_TEXT), mode);
    return text;
}

const char* GS_LobbyScreenBase::choiceLabel(int k) const {
    switch (m_subState) {
    case STATE_CHOOSE_RACE:
        return format_race(k);
    case STATE_CHOOSE_TEAM:
        return FormatTeam(k + 1);
    case STATE_PLAYER_OPTIONS: {
        // -1 marks a place without a button. The positions have to agree with the flags in
        // SetState and the indices in updatePanel.
        static const int texts[CHOICES] = {KICK_TEXT, ADD_FRIEND_TEXT, -1, CANCEL_TEXT};
        return texts[k] < 0 ? nullptr : menu::Text(texts[k]);
    }
    case STATE_PLAYER_INFO: {
        static const int texts[CHOICES] = {ADD_FRIEND_TEXT, -1, -1, CANCEL_TEXT};
        return texts[k] < 0 ? nullptr : menu::Text(texts[k]);
    }
    case STATE_EMPTY_SLOT: {
        static const int texts[CHOICES] = {-1, INVITE_TEXT, -1, CANCEL_TEXT};
        return texts[k] < 0 ? nullptr : menu::Text(texts[k]);
    }
    default:
        return nullptr;
    }
}

void GS_LobbyScreenBase::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    CFont* font = menu::Font(SMALL_FONT);
    if (m_shown) {
        for (int i = 0; i < m_rowCount; ++i) {
            for (CButtonSpr* button : {m_playerButtons[i], m_raceButtons[i], m_teamButtons[i], m_readyButtons[i]})
                if (button)
                    button->Draw(255);
            const char* name = GetPlayerName(i);
            if (name) {
                drawIn(m_playerButtons[i], FormatLimitString(name, font, buttonWidth(m_playerButtons[i]) * 5 / 6));
                drawIn(m_raceButtons[i], format_race(GetPlayerRace(i)));
                if (m_teamButtons[i]) {
                    // With two rows the team is shown from the row itself, so it is right even
                    // before the room has reported it.
                    const char* team = FormatTeam(m_rowCount == 2 ? i + 1 : GetPlayerTeam(i));
                    drawIn(m_teamButtons[i], split(team, SMALL_FONT, buttonWidth(m_teamButtons[i])).c_str());
                }
                if (IsPlayerReady(i) && m_roomSprite)
                    m_roomSprite->PaintFrame(READY_MARK_FRAME, m_readyButtons[i]->GetPosX(),
                                             m_readyButtons[i]->GetPosY(), 0, 0, 0, 255);
            } else if (CanInvite(i)) {
                const char* invite = menu::Text(IsFriendInvited() ? INVITED_ROW_TEXT : INVITE_ROW_TEXT);
                drawIn(m_playerButtons[i],
                       split(invite, SMALL_FONT, buttonWidth(m_playerButtons[i]) * 5 / 6).c_str());
            }
        }
    }
    if (m_shown && DrawLowerPanel() && m_roomSprite) {
        m_roomSprite->PaintFrame(INFO_PANEL_FRAME, 0, 0, 0, 0, 0, 255);
        const int panelW = m_roomSprite->GetFrameWidth(INFO_PANEL_FRAME);
        const int panelH = m_roomSprite->GetFrameHeight(INFO_PANEL_FRAME);
        const int panelTop = SCR_H - panelH;
        if (m_mapPreview && m_mapPreview->GetFrameHeight(0) > 0) {
            // The picture is fitted to the panel's height divided by 1.2. With a panel 120 high
            // and a picture of 200 by 200 the scale is 0.5, giving 100 by 100, centred in a 120
            // square at the panel's left end.
            const float scale = float(panelH) / 1.2f / float(m_mapPreview->GetFrameHeight(0));
            const int w = int(float(m_mapPreview->GetFrameWidth(0)) * scale);
            const int h = int(float(m_mapPreview->GetFrameHeight(0)) * scale);
            m_mapPreview->SetScale(scale);
            m_mapPreview->PaintFrame(0, (panelH - w) / 2, panelTop + (panelH - h) / 2, 0, 0, 0, 255);
            // The sprite belongs to the manager and may be drawn elsewhere, so its scale goes back
            // to 1.
            m_mapPreview->SetScale(1.f);
        }
        const int margin = smallScreen() ? 10 : 20;
        // The text starts right of the picture's square, so that width and the margin are taken
        // off the panel's.
        const std::string summary = split(SummaryText().c_str(), SMALL_FONT, panelW - margin - panelH);
        menu::DrawText(summary.c_str(), SMALL_FONT, panelH, panelTop + panelH / 2, 16, 255);
    }
    if (m_shown && m_startButton->IsEnabled())
        m_startButton->Draw(255);
    if (m_subState != STATE_NONE) {
        // Darkens everything drawn so far; what follows, including the back button, stays bright
        // above it.
        Application::GetInstance()->FillRectangle(quarn::video::SColor(0, 0, 0, 210),
                                                  quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
        // Relies on the three confirm states being numbered from STATE_CONFIRM_KICK upwards and
        // the choice panels below it.
        if (m_subState >= STATE_CONFIRM_KICK) {
            const std::string text =
                m_subState == STATE_CONFIRM_CANCEL_INVITE
                    ? std::string(menu::Text(CONFIRM_CANCEL_INVITE_TEXT))
                    : fillIn(menu::Text(m_subState == STATE_CONFIRM_KICK ? CONFIRM_KICK_TEXT : CONFIRM_FRIEND_TEXT),
                             "%s", m_selectedName);
            menu::DrawText(split(text.c_str(), SMALL_FONT, 3 * SCR_W / 4).c_str(), SMALL_FONT, SCR_W / 2, SCR_H / 2, 33,
                           255);
        } else if (m_roomSprite) {
            m_roomSprite->PaintFrame(CHOICE_PANEL_FRAME, (SCR_W - m_roomSprite->GetFrameWidth(CHOICE_PANEL_FRAME)) / 2,
                                     (SCR_H - m_roomSprite->GetFrameHeight(CHOICE_PANEL_FRAME)) / 2, 0, 0, 0, 255);
            for (int k = 0; k < CHOICES; ++k) {
                const char* label = choiceLabel(k);
                // A label alone is not enough: with two teams, index 2 still has a team text but
                // its button is disabled.
                if (!label || !m_choiceButtons[k]->IsEnabled())
                    continue;
                m_choiceButtons[k]->Draw(255);
                drawIn(m_choiceButtons[k], split(label, SMALL_FONT, smallScreen() ? 130 : 260).c_str());
            }
        }
    }
    if (m_confirmButton->IsEnabled())
        m_confirmButton->Draw(255);
    if (m_cancelButton->IsEnabled())
        m_cancelButton->Draw(255);
    RenderBackButton();
    DrawMenuTitle(TITLE_TEXT);
    driver->endScene2D();
}
