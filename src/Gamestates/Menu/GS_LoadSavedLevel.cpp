/*
 * Lists saved games or replays, shows the selected entry's level picture, and loads or deletes
 * that entry. The rows stand in the same order as the application's own list, so m_selection
 * serves as index into both, and a change to one has to be made to the other. Update takes the
 * table's selection over into m_selection and moves the picture and the delete button along with
 * it. Deleting only opens a question here; DeleteCurrentFile does the work, and once the last
 * entry is gone the next Update closes the screen.
 */
#include "Gamestates/Menu/GS_LoadSavedLevel.h"

#include "Gamestates/Menu/GS_Confirm.h"
#include "Gamestates/Menu/MenuText.h"
#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Data/StringUtils.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Loads the sheet on first need. The result can be null, without a sprite manager or after a
// failed load, so callers have to allow for that.
CSprite* savedListSheet() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return nullptr;
    if (!sprites->GetSprite(GS_BaseMenu::IN_GAME_SHEET))
        sprites->LoadSprite(GS_BaseMenu::IN_GAME_SHEET, "rts_menu_in_game.tga", false);
    return sprites->GetSprite(GS_BaseMenu::IN_GAME_SHEET);
}

// A missing sheet counts as size 0, so the layout sums still work without one.
int savedFrameWidth(const CSprite* sprite, int frame) { return sprite ? sprite->GetFrameWidth(frame) : 0; }
int savedFrameHeight(const CSprite* sprite, int frame) { return sprite ? sprite->GetFrameHeight(frame) : 0; }

// Reads a decimal number of at least one digit at text; false without one.
bool readSaveNumber(const char*& text, int& value) {
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        // Further digits are skipped once the value reaches 100000, which keeps it from
        // overflowing: 12345678 is read as 123456, yet text still ends up behind the whole number.
        if (v < 100000)
            v = v * 10 + (*text - '0');
        ++text;
    }
    value = int(v);
    return true;
}

// Gives -1 unless both characters are digits, so "07" is 7 and "7_" is -1. At the end of the
// string the first test fails and the second character is not read.
int saveTwoDigits(const char* text) {
    if (!std::isdigit(static_cast<unsigned char>(text[0])) || !std::isdigit(static_cast<unsigned char>(text[1])))
        return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

} // namespace

GS_LoadSavedLevel::GS_LoadSavedLevel(bool fromFrontEnd, bool showReplays)
    : GS_BaseMenu(!fromFrontEnd), m_fromFrontEnd(fromFrontEnd), m_showReplays(showReplays) {}

GS_LoadSavedLevel::~GS_LoadSavedLevel() { releaseWidgets(); }

// Hands out the application's own list, not a copy: what is erased through it is gone for the
// other screens as well.
std::deque<Application::savedLevelStruct>& GS_LoadSavedLevel::GetLevelList() {
    Application* app = Application::GetInstance();
    return m_showReplays ? app->GetReplays() : app->GetSavedGames();
}

// Splits a file name into the save's name and its formatted time; a name of another shape gives no
// rows. For example 2011_3_7__142530__mission.sav yields "mission" and the time 14:25:30 on 7
// March 2011.
std::vector<std::string> GS_LoadSavedLevel::GetRows(const std::string& fileName, int language) {
    std::vector<std::string> rows;
    const char* text = fileName.c_str();
    int year = 0, month = 0, day = 0;
    if (!readSaveNumber(text, year) || *text++ != '_' || !readSaveNumber(text, month) || *text++ != '_' ||
        !readSaveNumber(text, day))
        return rows;
    const char* time = std::strstr(text, "__");
    // Two underscores and six digits make 8 characters, so the fixed offsets below stay inside the
    // string.
    if (!time || std::strlen(time) < 8)
        return rows;
    time += 2;
    const int hour = saveTwoDigits(time), minute = saveTwoDigits(time + 2), second = saveTwoDigits(time + 4);
    if (hour < 0 || hour >= 24 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return rows;
    const char* name = std::strstr(time + 6, "__");
    if (!name)
        return rows;
    name += 2;
    // The name ends at its first dot, so "a.b.sav" gives "a"; without a dot the whole rest is
    // used.
    const char* dot = std::strchr(name, '.');
    rows.emplace_back(name, dot ? size_t(dot - name) : std::strlen(name));
    rows.emplace_back(format_time(language, year, month, day, hour, minute, second));
    return rows;
}

// Finds the picture of the level an entry belongs to. With load false it returns only a picture
// already in memory, which lets Render call it each frame without reading files. The result is
// null for an index outside the list, an unknown level or a level without a picture.
CSprite* GS_LoadSavedLevel::previewOf(int index, bool load) {
    std::deque<Application::savedLevelStruct>& list = GetLevelList();
    if (index < 0 || size_t(index) >= list.size())
        return nullptr;
    const LevelInfo* level = Application::GetInstance()->GetLevelCatalogue().GetLevelInfo(list[size_t(index)].levelId);
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!level || level->menuBackground.empty() || !sprites)
        return nullptr;
    const char* name = level->menuBackground.c_str();
    if (!sprites->GetSprite(name) && load)
        sprites->LoadSprite(name, false);
    return sprites->GetSprite(name);
}

// Scales the picture to the width of the delete button and puts the button below it. A button 200
// wide and a picture of 400 by 300 give a scale of 0.5; at a screen height of 640 the button's y
// is 1 + 115.2 + 200, cut to 316. The longer side counts, so a tall picture is not covered.
// Without a picture the scale is 1 and its size 0.
void GS_LoadSavedLevel::placeDelete(CSprite* preview) {
    CSprite* sheet = savedListSheet();
    const int previewWidth = savedFrameWidth(preview, 0), previewHeight = savedFrameHeight(preview, 0);
    m_previewScale = previewWidth > 0 ? float(savedFrameWidth(sheet, DELETE_FRAME)) / float(previewWidth) : 1.f;
    if (!m_delete)
        return;
    m_delete->SetPosX(SCR_W / 12);
    m_delete->SetPosY(int(1 + 0.18f * float(SCR_H) + m_previewScale * float(std::max(previewWidth, previewHeight))));
}

int GS_LoadSavedLevel::Create() {
    GS_BaseMenu::Create();
    CSprite* sheet = savedListSheet();
    std::deque<Application::savedLevelStruct>& list = GetLevelList();
    const int language = Application::GetInstance()->GetLanguage();

    m_table = new CTable(1, sheet, -1, -1);
    m_table->SetFrameSelected(ROW_FRAME, 0);
    m_table->SetFonts(CTable::TITLE_FONT, ROW_FONT);
    // The texts end that far in from the row's right edge.
    m_table->SetCellTextFlags(CFont::FLAG_RIGHT | CFont::FLAG_MIDDLE);
    m_table->SetCellTextOffset(-(SCR_W / 22), 0);
    const int rowW = savedFrameWidth(sheet, ROW_FRAME), rowH = savedFrameHeight(sheet, ROW_FRAME);
    // Centres a window of three rows: a height of 640 and rows of 100 give a top of 170, and the
    // rectangle below then runs from 150 to 460.
    const int top = (SCR_H - 3 * rowH) / 2;
    CSprite::TRect16 upArea(0, 0, short(SCR_W), 0);
    if (sheet)
        sheet->GetFrameRect(upArea, UP_FRAME, 0, 0, 0, 0, 0);
    // The table ends 10 short of the up arrow's right edge, or of the screen's when there is no
    // sheet.
    const int x2 = upArea.LowerRightCorner.X;
    m_table->setRect(quarn::core::rect<short>(short(x2 - rowW - 10), short(top - rowH / 5), short(x2 - 10),
                                              short(SCR_H - rowH / 10 - top)));
    m_table->SetColumn(0, "", rowW, false);
    m_table->SetUsedRows(int(list.size()));
    // A file name that cannot be split still gets its row, with an empty cell; skipping it would
    // shift the later rows against the list.
    for (size_t i = 0; i < list.size(); ++i) {
        const std::vector<std::string> rows = GetRows(list[i].fileName, language);
        const std::string cell =
            rows.empty() ? std::string() : std::string(GetLevelName(list[i].levelId)) + "\n" + rows[1];
        m_table->SetCell(int(i), 0, cell.c_str());
    }
    TouchScreenBase::RegisterForEvents(m_table);

    m_up = new CButtonSpr(0, -20, sheet, UP_FRAME, UP_PRESSED_FRAME, -1, 1, 17, 0, 0);
    m_up->SetPressSound(0);
    m_down = new CButtonSpr(0, 0, sheet, DOWN_FRAME, DOWN_PRESSED_FRAME, -1, 1, 17, 0, 0);
    m_down->SetPressSound(0);
    m_load = new CButtonSpr(0, 0, sheet, LOAD_FRAME, LOAD_PRESSED_FRAME, -1, 1, 17, 0, 0);
    m_delete = new CButtonSpr(0, 0, sheet, DELETE_FRAME, DELETE_PRESSED_FRAME, DELETE_TEXT, 1, 17, 0, 0);
    m_back = new CButtonSpr(0, 0, sheet, BACK_FRAME, BACK_PRESSED_FRAME, -1, 3, 17, 0, 0);
    for (CButtonSpr* button : {m_up, m_down, m_load, m_delete, m_back})
        button->m_priority = BUTTON_PRIORITY;
    // An empty list gives no picture here, which placeDelete accepts.
    placeDelete(previewOf(0, true));
    return 1;
}

void GS_LoadSavedLevel::releaseWidgets() {
    delete m_table;
    m_table = nullptr;
    // Goes through the addresses of the members so that each pointer is cleared too, and the
    // destructor can follow Release without a second delete.
    for (CButtonSpr** button : {&m_up, &m_down, &m_load, &m_delete, &m_back}) {
        delete *button;
        *button = nullptr;
    }
}

void GS_LoadSavedLevel::Release() {
    GS_BaseMenu::Release();
    releaseWidgets();
}

void GS_LoadSavedLevel::Resume() {
    if (m_buttons)
        m_buttons->Reset();
    GS_BaseMenu::Resume();
}

// The scroll is 0 at the top and negative further down. Ten rows of 100 in a visible height of 310
// overflow by 690: at -200 both arrows are on, at -690 the sum is 0 and the down arrow goes off.
// Lists of SCROLL_MIN_ROWS rows or fewer get no arrows.
void GS_LoadSavedLevel::updateArrows() {
    const int rows = m_table->GetUsedRows();
    const int overflow = std::max(0, rows * m_table->GetRowHeight() - m_table->GetVisibleHeight());
    const bool up = m_table->GetScroll() < 0 && rows > SCROLL_MIN_ROWS;
    const bool down = m_table->GetScroll() + overflow > 0 && rows > SCROLL_MIN_ROWS;
    if (m_up->IsEnabled() != up)
        m_up->SetEnabled(up);
    if (m_down->IsEnabled() != down)
        m_down->SetEnabled(down);
}

// Passes the index and not a file name, so the list must still be in the order the table shows.
void GS_LoadSavedLevel::load() {
    Application* app = Application::GetInstance();
    if (m_showReplays) {
        // A replay that does not read leaves the screen as it is, the file
        // kept (ForReplay logs why).
        if (GS_Loading* loading = GS_Loading::ForReplay(m_selection)) {
            GS_Loading::Start(loading);
            return;
        }
        app->ResetInput();
        return;
    }
    // A refused header leaves the screen as it is (ForSavedGame logs why).
    if (GS_Loading* loading = GS_Loading::ForSavedGame(m_selection)) {
        GS_Loading::Start(loading);
        return;
    }
    app->ResetInput();
}

void GS_LoadSavedLevel::Update() {
    Application* app = Application::GetInstance();
    // The selection drops to -1 when DeleteCurrentFile removes the only entry; with nothing left
    // to show, the screen closes.
    if (m_selection < 0) {
        app->PopState();
        return;
    }
    GS_BaseMenu::Update();
    if (!m_table)
        return;
    for (CButtonSpr* button : {m_back, m_load, m_up, m_down})
        button->Update();
    m_table->Update();
    m_delete->Update();

    // Half the frame time, so the speed does not hang on the frame rate: one frame of 40 moves the
    // table 20, two of 20 move it 10 each.
    const int step = app->GetFrameTime() / 2;
    if (m_up->IsEnabled() && m_up->IsActive()) {
        m_table->ScrollBy(step);
        CButton::PlayScrollSound();
    } else if (m_down->IsEnabled() && m_down->IsActive()) {
        m_table->ScrollBy(-step);
        CButton::PlayScrollSound();
    }
    m_table->Update();

    // Gives a table without a selection the last known one back, so that the row and the picture
    // keep belonging together.
    if (m_table->GetSelectedRow() < 0)
        m_table->SetSelectedRow(m_selection);
    updateArrows();

    const int selected = m_table->GetSelectedRow();
    if (selected >= 0 && selected != m_selection) {
        // In a running level only the selected entry's picture stays loaded.
        CSprite* before = previewOf(m_selection, false);
        // Two saves of the same level share one picture, so it is unloaded only if the new entry
        // uses another. Opened from the front end, the screen keeps them all loaded.
        if (!m_fromFrontEnd && before && before != previewOf(selected, false))
            if (CSpriteManager* sprites = CSpriteManager::Singleton)
                if (const char* name = sprites->GetSpriteName(before))
                    sprites->UnloadSprite(std::string(name).c_str());
        m_selection = selected;
        placeDelete(previewOf(selected, true));
    }

    if (m_delete->Pressed()) {
        // Nothing is deleted yet. The return leaves the rest of this update undone while the
        // question is on top.
        app->PushState(new GS_Confirm(DELETE_QUESTION, GS_Confirm::DELETE_SAVE, false));
        return;
    }
    if (m_load->Pressed()) {
        load();
        return;
    }
    if (m_back->Pressed()) {
        if (CGameSettings* settings = CGameSettings::instance())
            settings->Save();
        app->PopState();
    }
}

// Removes the file first, then the list entry, then the table row, so that a failed removal leaves
// all three in agreement. The name is a reference into the list and must not be used after the
// erase.
void GS_LoadSavedLevel::DeleteCurrentFile() {
    std::deque<Application::savedLevelStruct>& list = GetLevelList();
    if (m_selection < 0 || size_t(m_selection) >= list.size())
        return;
    const std::string& name = list[size_t(m_selection)].fileName;
    std::string path;
    if (!Application::GetSavePath(name, path))
        return;
    // A file that is gone already leaves its entry behind no longer; any
    // other failure keeps both, so that the list still tells the truth.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        CGameLog::error("saved games: '%s' could not be deleted: %s", name.c_str(), std::strerror(errno));
        return;
    }
    list.erase(list.begin() + long(m_selection));
    if (m_table)
        m_table->DeleteRow(m_selection);
    // The selection moves to the entry that took the deleted one's place. After the last of three,
    // index 2, it falls back to 1; after the only one it becomes -1.
    if (size_t(m_selection) >= list.size())
        --m_selection;
    if (m_table)
        m_table->SetSelectedRow(m_selection);
    if (m_selection >= 0)
        placeDelete(previewOf(m_selection, true));
}

void GS_LoadSavedLevel::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver || !m_table)
        return;
    driver->beginScene2D();
    Application::GetInstance()->FillRectangle(quarn::video::SColor(0, 0, 0, 255),
                                              quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    DrawBackgroundEcran(m_showReplays ? REPLAYS_TITLE : SAVED_GAMES_TITLE, false);
    m_back->Draw(255);
    if (m_up->IsEnabled())
        m_up->Draw(255);
    if (m_down->IsEnabled())
        m_down->Draw(255);
    m_table->Draw();
    // Checked again here because the list can be empty after a deletion; picture, name and delete
    // button are then left out.
    if (m_selection >= 0 && size_t(m_selection) < GetLevelList().size()) {
        if (CSprite* preview = previewOf(m_selection, false)) {
            // The sprite belongs to the sprite manager and can be drawn elsewhere, so its own
            // scale is put back after painting.
            const float scale = preview->GetScale();
            preview->SetScale(m_previewScale);
            preview->PaintFrame(0, SCR_W / 12, int(0.18f * float(SCR_H)), 0, 0, 0, 255);
            preview->SetScale(scale);
        }
        const char* name = GetLevelName(GetLevelList()[size_t(m_selection)].levelId);
        // Seven ninths down the screen: a height of 768 gives 597, and the layout for a width of
        // 1024 adds 15 to make 612.
        const int y = 7 * SCR_H / 9;
        if (SCR_W == 1024)
            menu::DrawText(name, NAME_FONT, 512, y + 15, 17, 255);
        else
            menu::DrawText(name, NAME_FONT, SCR_W / 2, y, 17, 255);
        m_delete->Draw(255);
    }
    if (m_load->IsEnabled())
        m_load->Draw(255);
    driver->endScene2D();
}
