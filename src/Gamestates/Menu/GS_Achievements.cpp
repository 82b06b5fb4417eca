/*
 * Builds and draws the scrolling achievement list. Create sorts the ids by unlock time and fills
 * m_order, m_rows and m_icons in that same order, so one display position indexes all three. The
 * table takes the drags and keeps the scroll offset, while the rows are drawn by this class:
 * Update turns the offset into m_origin, and Render places each row from it. Release frees the
 * widgets first, then the icons and strings they were shown with.
 */
#include "Gamestates/Menu/GS_Achievements.h"

#include "Gamestates/Game/MatchScreenKit.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CAchievementsManager.h"
#include "Application/Data/StringUtils.h"
#include "Application/Input/TouchScreenBase.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CTable.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

const quarn::u32 ACH_TITLE_FONT = 0xAFFFFFF, ACH_DATE_FONT = 0, ACH_NAME_FONT = 0x9FEF15C, ACH_CHINESE_NAME_FONT = 0xCFFEA00;
const quarn::u32 ACH_LOCKED_NAME_FONT = 0x9888888, ACH_LOCKED_TEXT_FONT = 0x8A2A2A2;
const int ACH_BACKDROP_FRAME = 40, ACH_TITLE_FRAME = 71;

CSprite* achSheet() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites ? sprites->GetSprite(GS_BaseMenu::IN_GAME_SHEET) : nullptr;
}

int achFrameWidth(CSprite* sprite, int frame) { return sprite ? sprite->GetFrameWidth(frame) : 0; }
int achFrameHeight(CSprite* sprite, int frame) { return sprite ? sprite->GetFrameHeight(frame) : 0; }

// Gives 2 as soon as either side of the screen exceeds 719 pixels, the same limit Create uses for
// its larger margins.
int achScale() { return (SCR_W > 719 || SCR_H > 719) ? 2 : 1; }

void achDrawWrapped(const std::string& text, quarn::u32 code, int x, int y, int width) {
    CFont* font = menu::Font(code);
    if (!font || text.empty())
        return;
    // Sized for the text and its terminator, so wrapping must not lengthen the text.
    std::vector<char> wrapped(text.size() + 1);
    font->SplitText(text.c_str(), wrapped.data(), width, ' ');
    font->DrawString(wrapped.data(), x, y, 1, 255);
}

// The y of a frame's last frame-module, 20 without one.
int achTitleY(CSprite* sprite, int frame) {
    if (!sprite || frame >= sprite->GetFrameCount() || sprite->GetFrameFModuleCount(frame) <= 0)
        return 20;
    return sprite->GetFModuleOffsetY(sprite->GetFrameFirstFModule(frame) + sprite->GetFrameFModuleCount(frame) - 1);
}

} // namespace

// Sorts by exchanging entries, newest first, so a time of 0 sinks below the positive ones. Equal
// times don't keep their id order: times {0, 50, 0, 90} give 3, 1, 2, 0, with locked id 2 ahead of
// locked id 0. An empty input gives an empty order.
std::vector<int> GS_Achievements::DisplayOrder(const std::vector<int32_t>& unlockTimes) {
    std::vector<int> order;
    for (int i = 0; i < int(unlockTimes.size()); ++i)
        order.push_back(i);
    const int n = int(order.size());
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i; j < n; ++j)
            if (unlockTimes[size_t(order[size_t(i)])] < unlockTimes[size_t(order[size_t(j)])])
                std::swap(order[size_t(i)], order[size_t(j)]);
    return order;
}

// Only the first line break splits: "A\nB\nC" gives the name "A" and the description "B\nC".
// Without a break the whole text is the name, and null gives two empty strings.
void GS_Achievements::SplitEntry(const char* text, std::string& name, std::string& description) {
    const char* t = text ? text : "";
    const char* br = std::strchr(t, '\n');
    name.assign(t, br ? size_t(br - t) : std::strlen(t));
    description = br ? br + 1 : "";
}

GS_Achievements::~GS_Achievements() { deleteWidgets(); }

int GS_Achievements::Create() {
    GS_BaseMenu::Create();
    const bool large = SCR_W > 719 || SCR_H > 719;
    m_spacing = large ? 6 : 3;
    m_top = large ? 100 : 50;
    m_bottomMargin = large ? 120 : 60;
    m_shift = large ? 50 : 25;
    CAchievementsManager* achievements = CAchievementsManager::Singleton;
    if (achievements)
        achievements->PrepareStrings(Application::GetInstance()->GetStrings());
    // Without a manager the times stay 0, so every row counts as locked and the ids keep their
    // natural order.
    std::vector<int32_t> times(COUNT, 0);
    for (int id = 0; achievements && id < COUNT; ++id)
        times[size_t(id)] = achievements->GetEntry(id).unlockTime;
    m_order = DisplayOrder(times);

    CSprite* sheet = achSheet();
    for (int id : m_order) {
        const bool unlocked = times[size_t(id)] != 0;
        const int frame = unlocked ? UNLOCKED_FRAME : LOCKED_FRAME;
        // The rows serve as pictures: drawRow moves and draws them, but nothing here updates them
        // or reads a press from them.
        CButtonSpr* row = new CButtonSpr(0, 0, sheet, frame, frame, -1, 1, 17, 0, 0);
        row->SetEnabled(false);
        m_rows.push_back(row);
        m_icons.push_back(matchscreen::AchievementIcon(id));
    }
    const int s = achScale();
    m_up = new CButtonSpr(20 * s, SCR_H / 2 - 70 * s, pNewButtonsSpr, UP_FRAME, UP_FRAME + 1, -1, 1, 17, 0, 0);
    m_down = new CButtonSpr(20 * s, SCR_H / 2 + 30 * s, pNewButtonsSpr, DOWN_FRAME, DOWN_FRAME + 1, -1, 1, 17, 0, 0);
    m_back = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    for (CButtonSpr* button : {m_up, m_down, m_back})
        button->m_priority = BUTTON_PRIORITY;

    const int rowW = achFrameWidth(sheet, UNLOCKED_FRAME);
    m_table = new CTable(1, sheet, -1, -1);
    // Render spaces its rows by this same frame's height plus m_spacing, so a change here has to
    // be made there too, or scrolling and drawing drift apart.
    m_table->SetFrameSelected(UNLOCKED_FRAME, m_spacing);
    m_table->SetColumn(0, "", rowW, false);
    m_table->SetUsedRows(COUNT);
    // Matches the x that Render computes for the rows. With a screen width of 800, a shift of 50
    // and rows 500 wide, the left edge is 400 + 50 - 250 = 200.
    const int left = SCR_W / 2 + m_shift - rowW / 2;
    m_table->setRect(quarn::core::rect<short>(short(left), short(m_top), short(SCR_W), short(SCR_H - m_bottomMargin)));
    TouchScreenBase::RegisterForEvents(m_table);
    m_origin = m_top;
    return 1;
}

void GS_Achievements::deleteWidgets() {
    if (m_table) {
        // The table must leave the event list before it is deleted, or a later touch would reach a
        // freed object.
        TouchScreenBase::UnRegisterForEvents(m_table);
        delete m_table;
        m_table = nullptr;
    }
    for (CButtonSpr* row : m_rows)
        delete row;
    m_rows.clear();
    // The icons are only forgotten here; Release gives them back through ReleaseAchievementIcons.
    m_icons.clear();
    delete m_back;
    m_back = nullptr;
    delete m_up;
    m_up = nullptr;
    delete m_down;
    m_down = nullptr;
}

void GS_Achievements::Release() {
    GS_BaseMenu::Release();
    deleteWidgets();
    matchscreen::ReleaseAchievementIcons();
    if (CAchievementsManager* achievements = CAchievementsManager::Singleton)
        achievements->UnloadStrings();
}

void GS_Achievements::Update() {
    GS_BaseMenu::Update();
    if (!m_table)
        return;
    m_back->Update();
    m_up->Update();
    m_down->Update();
    m_table->Update();
    // Held arrows move the list by half the frame time, so a frame time of 40 scrolls 20 pixels
    // and the speed doesn't depend on the frame rate.
    const int step = Application::GetInstance()->GetFrameTime() / 2;
    if (m_up->IsEnabled() && m_up->IsActive()) {
        m_table->ScrollBy(step);
        // Clears the velocity so that movement left from a drag doesn't add to the arrow's step.
        m_table->SetVelocity(0.f);
        CButton::PlayScrollSound();
    } else if (m_down->IsEnabled() && m_down->IsActive()) {
        m_table->ScrollBy(-step);
        m_table->SetVelocity(0.f);
        CButton::PlayScrollSound();
    }
    const int offset = m_table->GetScroll();
    m_origin = m_top + offset;
    // The offset runs from 0 at the top down to -overflow at the end. With 57 rows of 80 and 400
    // visible, overflow is 4560 - 400 = 4160: at offset 0 only the down arrow is enabled, at -4160
    // only the up arrow, and in between both. A list that fits has overflow 0 and, at offset 0,
    // neither arrow.
    const int overflow = std::max(0, m_table->GetRowHeight() * COUNT - m_table->GetVisibleHeight());
    m_up->SetEnabled(offset < 0);
    m_down->SetEnabled(offset + overflow > 0);
    if (m_back->Pressed())
        Application::GetInstance()->PopState();
}

void GS_Achievements::drawRow(int position, int x, int y) {
    const CAchievementsManager* achievements = CAchievementsManager::Singleton;
    const int id = m_order[size_t(position)];
    const int32_t time = achievements ? achievements->GetEntry(id).unlockTime : 0;
    CButtonSpr* row = m_rows[size_t(position)];
    row->SetPos(x, y);
    row->Draw(255);
    // The icon at the row's mark (the last frame-module of its frame).
    if (CSprite* icon = m_icons[size_t(position)]) {
        CSprite* sheet = achSheet();
        // The mark is read from the unlocked frame for locked rows as well, so icons line up down
        // the whole list.
        const int dx = sheet ? matchscreen::LastFModuleX(*sheet, UNLOCKED_FRAME, 0) : 0;
        const int dy = sheet ? matchscreen::LastFModuleY(*sheet, UNLOCKED_FRAME, 0) : 0;
        icon->PaintFrame(0, x + dx, y + dy, 0, 0, 0, 255);
    }
    std::string name, description;
    SplitEntry(matchscreen::AchievementText(id), name, description);

    const int language = Application::GetInstance()->GetLanguage();
    const bool asian = language == 5 || language == 7;
    const int s = achScale(), F = 25 * s, D = 50 * s, c = asian ? -6 * s : 0;
    const int xb = x + SCR_W / 2 + F;
    std::tm local{};
    const std::time_t when = time;
    // A time that can't be converted to local time is shown like a locked row, without a date.
    const bool dated = time != 0 && localtime_r(&when, &local);
    // Offsets from (xb, y) of the date, the name and the description, and
    // the description's wrap width, by screen width.
    struct SPlace {
        int dateX, dateY, nameX, nameY, textX, textY, wrap;
    } at;
    const bool ja = language == 5;
    // Worked through for an unlocked row at width 800: s is 2, F is 50 and D is 100, so the date
    // sits at y + 15, the name at y + 35 and the description at y + 70, wrapped at 800 - 360 =
    // 440. For languages 5 and 7 c is -12, which lifts the date to y + 3.
    if (SCR_W == 800)
        at = dated ? SPlace{-50, -15 + 15 * s + c, -50, -15 + F, -50, -30 + D, SCR_W - 180 * s}
                   : SPlace{0, 0, -50, -15 + F, -50, -25 + D, SCR_W - 180 * s};
    else if (SCR_W == 854)
        at = dated ? SPlace{-90, -15 + 15 * s + c, -90, -15 + F, -90, -30 + D, SCR_W - 207 * s}
                   : SPlace{0, 0, -90, -30 + F, -82, -50 + D, SCR_W - 207 * s};
    else if (SCR_W == 1024)
        at = dated ? SPlace{-25, (asian ? -10 : -15) + 15 * s + c, -25, ja ? -15 + F : F, -25, -20 + D, SCR_W - 220 * s}
                   : SPlace{0, 0, -25, ja ? -38 + F : -30 + F, -25, -45 + D, SCR_W - 220 * s};
    else
        at = SPlace{0, 15 * s + c, 0, F, 0, D, SCR_W - 180 * s};
    if (dated) {
        const char* date = format_date(language, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        menu::DrawText(date, ACH_DATE_FONT, xb + at.dateX, y + at.dateY, 1, 255);
        menu::DrawText(name.c_str(), ACH_NAME_FONT, xb + at.nameX, y + at.nameY, 1, 255);
        achDrawWrapped(description, ACH_DATE_FONT, xb + at.textX, y + at.textY, at.wrap);
    } else {
        menu::DrawText(name.c_str(), ACH_LOCKED_NAME_FONT, xb + at.nameX, y + at.nameY, 1, 255);
        achDrawWrapped(description, ACH_LOCKED_TEXT_FONT, xb + at.textX, y + at.textY, at.wrap);
    }
}

void GS_Achievements::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    // Cleared before the early return, so the list is empty when nothing gets drawn.
    m_drawnRows.clear();
    if (!driver || !m_table)
        return;
    CSprite* sheet = achSheet();
    driver->beginScene2D();
    if (sheet)
        sheet->PaintFrame(ACH_BACKDROP_FRAME, 0, 0, 0, 0, 0, 255);
    if (pNewButtonsSpr)
        pNewButtonsSpr->PaintFrame(ACH_TITLE_FRAME, m_shift, 0, 0, 0, 0, 255);
    menu::DrawText(menu::Text(TITLE_TEXT), ACH_TITLE_FONT, m_shift + SCR_W / 2, achTitleY(pNewButtonsSpr, ACH_TITLE_FRAME), 17,
                   255);
    m_back->Draw(255);
    if (m_up->IsEnabled())
        m_up->Draw(255);
    if (m_down->IsEnabled())
        m_down->Draw(255);
    const int bandBottom = SCR_H - m_bottomMargin;
    // Rows that straddle an edge of the band are cut off here; the clip has to be reset after the
    // loop, or later drawing would be cut as well.
    CSprite::SetClip(0, m_top, SCR_W, bandBottom - m_top);
    const bool chinese = Application::GetInstance()->GetLanguage() == 8;
    for (quarn::u32 code : {ACH_DATE_FONT, chinese ? ACH_CHINESE_NAME_FONT : ACH_NAME_FONT})
        if (CFont* font = menu::Font(code))
            font->SetLineSpacing(0);
    const int rowW = achFrameWidth(sheet, UNLOCKED_FRAME), pitch = achFrameHeight(sheet, UNLOCKED_FRAME) + m_spacing;
    const int x = m_shift + SCR_W / 2 - rowW / 2;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const int y = m_origin + i * pitch;
        // The test leaves one pitch of slack on both sides. With a top of 100 and a pitch of 86, a
        // row at y = 20 is kept because its lower part may still show. Rows hidden completely by
        // the clip can therefore be listed in m_drawnRows too.
        if (y < m_top - pitch || y > bandBottom + pitch)
            continue;
        drawRow(i, x, y);
        m_drawnRows.push_back(i);
    }
    CSprite::ResetClip();
    driver->endScene2D();
}
