// The command cursor's drawing: the full-screen chooser (pages of four
// items, each with its icon, caption, cost, trait badges and the reason it
// is unavailable), the floating confirm and cancel buttons, the bottom hint
// of the pointing modes, and the information tab.
//
// Every frame comes from the interface sheet; anchored frames go through
// the cursor's sprite instance, the rest are painted at points read from
// the anchored ones. Texts of the string packs are data: when one carries
// a number or a name, it is put in by FormatText, which takes the text as
// a pattern and fills its first conversion, never handing it to printf.
// The information tab is built once when it opens (wrapping, measuring and
// the inline pictures of its byte tokens); drawing then only walks it.
#include "Interface/Orders/RTSCursor.h"

#include "Application/Application.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Actions/EntityResearch.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/BoolWithReason.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Selection/CLevelSelection.h"
#include "Interface/Selection/SelectionManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CWidgetContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using quarn::core::rect;
using quarn::s16;
using quarn::s32;
using quarn::u32;

namespace {

// Text anchors of CFont::DrawString.
const u32 CENTRE_X = 1, CENTRE_BOTH = 17, CENTRE_Y = 0x10, BOTTOM = 0x20;
// Texts from the string packs are cut here before they are laid out.
const size_t MAX_TEXT = 511;
// A requirements block is at most this long.
const size_t MAX_BLOCK = 1023;
// Description entries looked at for the '^' that ends a level's group.
const int DESCRIPTION_LOOKAHEAD = 20;
// Special strings may run commands that build further special strings;
// data that names a command inside such a block goes no deeper than this.
const int MAX_DECODE_DEPTH = 2;
// Languages whose reasons sit above the centre, not left of it.
bool ReasonAbove(int language) { return language == 2 || language == 4 || language == 5; }

// A graphic token is four bytes long: this mark, a sheet number and two frame bytes. A command
// token is two bytes: the mark and a command number. DecodeSpecialString counts on these lengths
// when it steps over them.
const char TOKEN_GRAPHIC = 0x07, TOKEN_COMMAND = 0x08;
// Sheets and commands are numbered from 1 because they travel as bytes inside C strings, where a 0
// would end the text.
enum { SHEET_INTERFACE = 1, SHEET_UNIT_ICONS = 2, COMMAND_REQUIRES = 1, COMMAND_TRAINING = 2 };

// Borrowed from the cursor that last called useForClock(true). The static DrawButtonClock has no
// cursor to ask, so it finds its sheet and driver here.
CSprite* s_clockSheet = nullptr;
quarn::video::IVideoDriver* s_clockDriver = nullptr;
// Shared by nested DecodeSpecialString calls, since the recursion runs through
// createRequiresString and createTrainingString, which pass no depth along.
int s_decodeDepth = 0;

int Centre(s16 a, s16 b) { return (int(a) + int(b)) / 2; }

EntityList* SelectedEntities() {
    SelectionManager* manager = CLevelSelection::Manager();
    return manager ? manager->GetCurrentSelection() : nullptr;
}

// The graphic token of a frame of a sheet: the low and high seven bits
// with bit 7 set, so that no byte of it is 0.
std::string GraphicToken(int sheet, int frame) {
    // Frame 200 becomes the bytes 0xC8 and 0x81, and DecodeSpecialString reads back 72 + (1 << 7).
    // Fourteen bits reach frame 16383; higher bits are lost.
    std::string token;
    token += TOKEN_GRAPHIC;
    token += char(sheet);
    token += char(0x80 | (frame & 0x7F));
    token += char(0x80 | ((frame >> 7) & 0x7F));
    return token;
}

} // namespace

// Fills only the first %d, %i, %u or %s; a later one stays as written. With the value "5", the
// pattern "Max %d of %d, 100%%" gives "Max 5 of %d, 100%". A null pattern gives an empty string.
std::string RTSCursor::FormatText(const char* pattern, const std::string& value) {
    std::string out;
    if (!pattern)
        return out;
    bool filled = false;
    for (size_t i = 0; pattern[i] && out.size() < MAX_TEXT; ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // After a '%' at the very end this reads the terminating 0, which matches no conversion,
        // so the '%' is kept as text.
        const char next = pattern[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (!filled && (next == 'd' || next == 'i' || next == 'u' || next == 's')) {
            out += value;
            filled = true;
            ++i;
        } else {
            // Any other conversion is kept as text.
            out += c;
        }
    }
    // The loop checks the length only between steps, and the value goes in whole, so one long name
    // can overshoot the limit.
    if (out.size() > MAX_TEXT)
        out.resize(MAX_TEXT);
    return out;
}

// A negative id means "no text" and gives null, as the database's unset names do here. When the
// hook is set it replaces the string packs entirely, even where it answers null.
const char* RTSCursor::text(int id) const {
    if (id < 0)
        return nullptr;
    if (m_hooks.text)
        return m_hooks.text(id);
    return CWidgetContext::GetString(id);
}

// Accepts null, so callers can hand over the result of text() unchecked. Fonts draw at a fixed
// 255: texts do not follow the alpha of the frames around them.
void RTSCursor::drawText(u32 font, const char* text, int x, int y, u32 flags) {
    if (!text || !*text)
        return;
    if (m_hooks.drawText) {
        m_hooks.drawText(font, text, x, y, flags);
        return;
    }
    if (CFont* f = FontHelper::GetFont(font, true))
        f->DrawString(text, x, y, flags, 255);
}

quarn::video::SColor RTSCursor::GetButtonClockColor() {
    static const quarn::video::SColor color(0x22, 0xDD, 0xAA, 0xAA);
    return color;
}

// For callers such as the training queue that know only the button's area; the nulls select the
// shared sheet and driver.
void RTSCursor::DrawButtonClock(const rect<short>& area, float fraction) {
    DrawButtonClock(area, fraction, nullptr, nullptr);
}

void RTSCursor::DrawButtonClock(const rect<short>& area, float fraction, CSprite* sheet,
                                quarn::video::IVideoDriver* driver) {
    // The caller's sheet comes first, then the one set by useForClock, then the interface sheet
    // looked up by name. Without any of them no clock is drawn.
    if (!sheet)
        sheet = s_clockSheet;
    if (!sheet && CSpriteManager::Singleton)
        sheet = CSpriteManager::Singleton->GetSprite("rts_interface.bsprite");
    if (!sheet)
        return;
    // Clamped so that an odd progress value can neither overrun the bar nor give it a negative
    // width.
    fraction = std::min(1.f, std::max(0.f, fraction));
    rect<s16> bar(0, 0, 0, 0);
    // Module 1 of the clock frame, placed at the middle of the button, gives the rectangle of a
    // full bar.
    sheet->GetFModuleRect(bar, FRAME_CLOCK, 1, Centre(area.UpperLeftCorner.X, area.LowerRightCorner.X),
                          Centre(area.UpperLeftCorner.Y, area.LowerRightCorner.Y), 0);
    // Rounds down: a bar 41 wide at 0.5 fills 20 pixels, and a share smaller than one pixel draws
    // nothing.
    const int width = int(float(bar.getWidth()) * fraction);
    if (width <= 0)
        return;
    const rect<s32> filled(bar.UpperLeftCorner.X, bar.UpperLeftCorner.Y, bar.UpperLeftCorner.X + width,
                           bar.LowerRightCorner.Y);
    if (!driver)
        driver = s_clockDriver;
    if (!driver && Application::GetInstance())
        driver = Application::GetInstance()->GetVideoDriver();
    Application::FillRectangle(driver, GetButtonClockColor(), filled);
}

// Asks the producer's own research state, not the player's. A missing producer, queue or state
// counts as level 0, and so does a negative answer, so callers can multiply and count with the
// result.
int RTSCursor::completedLevel(int researchId) const {
    const ActionTrainingResearch* queue = ActionTrainingResearch::From(
        m_producer ? m_producer->FindTrainingResearchBehavior(m_game, ActionTrainingResearch::JOB_RESEARCH, false)
                   : nullptr);
    const EntityResearch* state = queue ? queue->GetResearch() : nullptr;
    return state ? std::max(0, state->IsResearchCompleted(researchId)) : 0;
}

// A unit is judged by the player's rules alone; a research is asked of every selected entity and
// the answers are merged with |=. The initial E_NO_CANDIDATE is what comes back when there is no
// player or nobody to ask.
BoolWithReason RTSCursor::ItemAvailability(const SItem& item) const {
    BoolWithReason result = {BoolWithReason::E_NO_CANDIDATE, 0};
    const GamePlayer* player = m_game.GetMainPlayer();
    if (!player)
        return result;
    if (!item.research) {
        result |= player->CanBuildUnit(m_game, item.id);
        return result;
    }
    EntityList* selection = SelectedEntities();
    if (!selection || !m_game.m_entityManager)
        return result;
    for (int i = 0; i < selection->Size(); ++i) {
        // The selection holds ids, so an entity may be gone by the time it is looked up; it then
        // has no say in the result.
        const ManagedPtr<Entity> e = m_game.m_entityManager->FindEntity(selection->At(i));
        if (!e)
            continue;
        // Drawing never gives a building a research state it lacks: one
        // that has none yet answers with the player's own rules.
        const ActionTrainingResearch* queue = ActionTrainingResearch::From(
            e->FindTrainingResearchBehavior(m_game, ActionTrainingResearch::JOB_RESEARCH, false));
        const EntityResearch* state = queue ? queue->GetResearch() : nullptr;
        result |= state ? state->CanResearchItem(item.id) : player->CanResearchItem(m_game, item.id);
    }
    return result;
}

// Gives the string id of the caption, or -1 for none. A research's caption belongs to the next
// level to be researched, so it moves on with each completed one.
int RTSCursor::captionText(const SItem& item) const {
    if (!item.research)
        return item.titleText;
    const GamePlayer* player = m_game.GetMainPlayer();
    // With every level reached there is no next level to name, and drawItem then leaves the
    // caption out.
    if (!player || player->GetResearchLevel(item.id) >= item.research->levelCount)
        return -1;
    // The entries of each level follow one another, each group ending in
    // an entry that begins with '^'.
    int id = item.titleText;
    int passed = 0;
    const int levels = completedLevel(item.id);
    // With one level done and entries 100 "title", 101 "text", 102 "^", the walk reads all three
    // and stops at id 103, the next level's title. The step limit of 80 ends the walk when the '^'
    // marks are missing.
    for (int step = 0; passed < levels && step < DESCRIPTION_LOOKAHEAD * 4; ++step) {
        const char* t = text(id++);
        if (!t)
            return -1;
        if (t[0] == '^')
            ++passed;
    }
    return id;
}

// Releasing clears the shared pointers only if they still hold this cursor's sheet, so one cursor
// going away does not take the clock from another that uses a different sheet.
void RTSCursor::useForClock(bool use) {
    if (use) {
        s_clockSheet = m_sheet;
        s_clockDriver = m_driver;
    } else if (s_clockSheet == m_sheet) {
        s_clockSheet = nullptr;
        s_clockDriver = nullptr;
    }
}

// Paints from back to front: panel, tabs, information tab, floating buttons, items and finally the
// queue. Changing the order changes what covers what.
void RTSCursor::Draw(int alpha) {
    if (m_hidden || !m_instance)
        return;
    // Has to come before the queue is drawn, because its slots draw their clocks through the
    // static DrawButtonClock.
    useForClock(true);
    const int a = alpha & 0xFF;
    if (isPanel(m_mode)) {
        m_instance->PaintFrame(FRAME_PANEL, 0, a, 0, 0);
        // The first page button answers for both: either the two tabs are shown or the frame
        // without tabs takes their place.
        if (m_pageButtons[0]->IsEnabled()) {
            const int current = m_pageStart == 0 ? 0 : 1;
            // The current page's tab is drawn second, so it lies over the other where they
            // overlap.
            m_pageButtons[1 - current]->Draw(alpha);
            m_pageButtons[current]->Draw(alpha);
            for (int p = 0; p < PAGE_COUNT; ++p) {
                const rect<short>& r = m_pageButtons[p]->GetRect();
                drawText(FONT_TAB, text(p == 0 ? TEXT_PAGE_1 : TEXT_PAGE_2),
                         Centre(r.UpperLeftCorner.X, r.LowerRightCorner.X),
                         Centre(r.UpperLeftCorner.Y, r.LowerRightCorner.Y), CENTRE_BOTH);
            }
        } else {
            m_instance->PaintFrame(FRAME_PANEL_NO_TABS, 0, a, 0, 0);
        }
        if (m_mode == MODE_INFO)
            DrawInfoTab(255);
    }
    // These four are used without a null check, so they have to exist whenever m_instance does.
    for (CButtonSpr* b : {m_close.get(), m_confirm.get(), m_cancel.get(), m_back.get()})
        if (b->IsEnabled())
            b->Draw(alpha);
    const bool chooser =
        m_mode == MODE_CHOOSE_BUILDING_TYPE || m_mode == MODE_CHOOSE_UNIT_TYPE || m_mode == MODE_CHOOSE_RESEARCH;
    if (chooser) {
        // Stops at the first disabled button, which relies on a page's items filling the buttons
        // from the front without gaps.
        for (int i = 0; i < ITEMS_PER_PAGE && m_itemButtons[i]->IsEnabled(); ++i)
            drawItem(i, alpha);
        // Choosing a building type shows no queue; units and researches do.
        if (m_mode != MODE_CHOOSE_BUILDING_TYPE)
            m_queue.Draw(alpha);
    }
    if (m_mode == MODE_INFO)
        m_queue.Draw(alpha);
    if ((m_mode == MODE_REPAIR || m_mode == MODE_RALLY_POINT || m_mode == MODE_SELECT_TARGET_AREA) &&
        m_hooks.drawBottomString)
        m_hooks.drawBottomString(TEXT_BOTTOM_HINT);
}

// Draws one item of the page. The position of everything but the buttons is read from frame l, so
// the sheet decides the layout.
void RTSCursor::drawItem(int i, int alpha) {
    const SItem* item = GetItem(i);
    if (!item)
        return;
    const int a = alpha & 0xFF;
    const int l = FRAME_ITEM + i;
    const BoolWithReason availability = ItemAvailability(*item);
    const bool available = availability.IsOk();
    CButtonSpr* button = m_itemButtons[i].get();
    // An unavailable item gets a plain frame in place of its button, so it shows no pressed look.
    // Its info button is drawn either way.
    if (available)
        button->Draw(alpha);
    else
        m_instance->PaintFrame(FRAME_ITEM_UNAVAILABLE + i, 0, a, 0, 0);
    m_infoButtons[i]->Draw(alpha);
    DrawCost(m_economy[i], l, available);
    // The variant picks the badge's look: 0 normal, 1 while the button is active, 2 unavailable,
    // which wins over active.
    DrawTraits(item, l, !available ? 2 : button->IsActive() ? 1 : 0);

    rect<s16> area(0, 0, 0, 0);
    m_instance->GetFrameRect(area, l, 0);
    const int cx = Centre(area.UpperLeftCorner.X, area.LowerRightCorner.X);
    const int cy = Centre(area.UpperLeftCorner.Y, area.LowerRightCorner.Y);
    const int caption = captionText(*item);
    // Both 0 and -1 mean that there is no caption.
    const char* title = caption > 0 ? text(caption) : nullptr;
    if (title) {
        const std::string cut = CWidgetContext::Fit(title, MAX_TEXT);
        const int w = button->GetRect().getWidth();
        // Room for exactly the text and its closing 0, so SplitText has to break lines without
        // adding bytes.
        std::vector<char> wrapped(cut.size() + 1, 0);
        const u32 font = available ? FONT_CAPTION : FONT_DIM;
        if (CFont* f = FontHelper::GetFont(font, true))
            f->SplitText(cut.c_str(), wrapped.data(), w + 30 - w / 6, ' ');
        else
            std::copy(cut.begin(), cut.end(), wrapped.begin());
        // The last module but one marks the caption's height. A frame with fewer than two modules
        // leaves the caption at the centre.
        const int modules = m_sheet->GetFrameFModuleCount(l);
        int y = cy;
        if (modules >= 2)
            m_instance->GetRectFModuleY(y, l, modules - 2, 0);
        drawText(font, wrapped.data(), cx, y, CENTRE_X);
    }
    if (m_mode == MODE_CHOOSE_BUILDING_TYPE) {
        const CGameDatabase* db = m_game.GetDatabase();
        const UnitProps* props = db ? db->FindTemplate(item->id) : nullptr;
        // Rounded up, so a footprint of 2.5 shows the picture for 3. An unknown template gives 0,
        // and sizes outside 1 to 4 paint nothing.
        const int s = props ? int(std::ceil(props->footprint)) : 0;
        if (s >= 1 && s <= 4)
            m_sheet->PaintFrame(FRAME_FOOTPRINT + s, cx, cy, 0, 0, 0, a);
    }
    if (m_icons && item->iconFrame >= 0) {
        // The unavailable picture directly follows the normal one, and each completed research
        // level moves three frames on. With iconFrame 30, two levels done and the item
        // unavailable, the frame is 30 + 1 + 6 = 37.
        int frame = item->iconFrame + (available ? 0 : 1);
        if (m_mode == MODE_CHOOSE_RESEARCH)
            frame += 3 * completedLevel(item->id);
        m_icons->PaintFrame(frame, cx, cy, 0, 0, 0, a);
    }
    // Comes last so that the reason lies over the icon.
    DrawReason(availability, l);
}

// Paints the cost strip of an item and writes the amounts beside its symbols. The strip is placed
// at the centre of the item's frame, and the texts then follow the strip's modules.
void RTSCursor::DrawCost(const EconomyInfo& cost, int frame, bool available) {
    if (!m_instance)
        return;
    rect<s16> area(0, 0, 0, 0);
    m_instance->GetFrameRect(area, frame, 0);
    const int cx = Centre(area.UpperLeftCorner.X, area.LowerRightCorner.X);
    const int cy = Centre(area.UpperLeftCorner.Y, area.LowerRightCorner.Y);
    const bool supply = cost.supply != 0;
    // Four frames in a row: available with supply, available without it, then the same pair for
    // unavailable. An unavailable item that costs no supply uses FRAME_COST + 3.
    const int costFrame = FRAME_COST + (available ? 0 : 2) + (supply ? 0 : 1);
    m_sheet->PaintFrame(costFrame, cx, cy, 0, 0, 0, 255);
    // The order must match modules 0, 1 and 2 of the cost frame. Supply has to stay last, since
    // the loop breaks off there when the item needs none.
    const struct {
        int value, bit;
    } numbers[3] = {{cost.minerals, SHORT_MINERALS}, {cost.energy, SHORT_ENERGY}, {cost.supply, SHORT_SUPPLY}};
    for (int k = 0; k < 3; ++k) {
        if (k == 2 && !supply)
            break;
        rect<s16> box(0, 0, 0, 0);
        m_sheet->GetFModuleRect(box, costFrame, k, cx, cy, 0);
        // Unavailable wins over shortage: the shortage font appears only on items that could
        // otherwise be chosen.
        const u32 font = !available ? FONT_DIM : (cost.shortage & numbers[k].bit) ? FONT_SHORT : FONT_CAPTION;
        drawText(font, std::to_string(numbers[k].value).c_str(), box.LowerRightCorner.X,
                 Centre(box.UpperLeftCorner.Y, box.LowerRightCorner.Y), CENTRE_Y);
    }
}

// Paints up to four trait badges around the item. A trait's value is itself the frame number of
// its normal badge, and 0 marks an empty corner.
void RTSCursor::DrawTraits(const SItem* item, int frame, int variant) {
    if (!item || !m_instance)
        return;
    // Per corner: bit 2 adds the badge's x offset, bit 6 its y offset.
    static const u32 align[4] = {0, 0x20, 0x22, 2};
    rect<s16> area(0, 0, 0, 0);
    m_instance->GetFrameRect(area, frame, 0);
    const int cx = Centre(area.UpperLeftCorner.X, area.LowerRightCorner.X);
    const int cy = Centre(area.UpperLeftCorner.Y, area.LowerRightCorner.Y);
    if (FRAME_TRAITS >= m_sheet->GetFrameCount())
        return;
    // Corner k takes its place from module k + 1 of the traits frame; module 0 is not used as a
    // corner, hence the + 1 in the count check below.
    const int base = m_sheet->GetFrameFirstFModule(FRAME_TRAITS);
    for (int k = 0; k < 4; ++k) {
        const int t = item->traits[k];
        const int badge = t + variant;
        if (t == 0 || badge < 0 || badge >= m_sheet->GetFrameCount() ||
            k + 1 >= m_sheet->GetFrameFModuleCount(FRAME_TRAITS))
            continue;
        const int ox = m_sheet->GetFModuleOffsetX(base + k + 1), oy = m_sheet->GetFModuleOffsetY(base + k + 1);
        const int first = m_sheet->GetFrameFirstFModule(badge);
        const int fx = m_sheet->GetFModuleOffsetX(first), fy = m_sheet->GetFModuleOffsetY(first);
        // The badge's own offset is added or subtracted by corner. Corner 1 (0x20) subtracts x and
        // adds y: centre (100, 100), corner offset (20, 30) and badge offset (4, 3) paint at (116,
        // 133).
        m_sheet->PaintFrame(badge, cx + ox + ((align[k] & 2) ? fx : -fx), cy + oy + ((align[k] & 0x20) ? fy : -fy), 0,
                            0, 0, 255);
    }
}

// Turns the reason into one message and lays it over the item. Types without a case, an available
// item's among them, draw nothing.
void RTSCursor::DrawReason(const BoolWithReason& reason, int frame) {
    if (!m_instance)
        return;
    const CGameDatabase* db = m_game.GetDatabase();
    std::string message;
    switch (reason.type) {
    case BoolWithReason::E_LIMIT:
        // A negative limit is no number to show, so the general text stands in.
        message = reason.value >= 0 ? FormatText(text(TEXT_LIMIT), std::to_string(reason.value))
                                    : FormatText(text(TEXT_UNAVAILABLE), std::string());
        break;
    case BoolWithReason::E_MISSING_UNIT: {
        // The value is a template id here, while the research case reads it as a research id. If
        // the id or its name is unknown, the conversion is filled with an empty string.
        const UnitProps* props = db ? db->FindTemplate(reason.value) : nullptr;
        const char* name = props ? text(props->nameText) : nullptr;
        message = FormatText(text(TEXT_NEEDS), name ? name : "");
        break;
    }
    case BoolWithReason::E_MISSING_RESEARCH: {
        const ResearchProps* research = db ? db->Tech().GetResearch(reason.value) : nullptr;
        const char* name = research ? text(research->nameText) : nullptr;
        message = FormatText(text(TEXT_NEEDS), name ? name : "");
        break;
    }
    case BoolWithReason::E_IN_PROGRESS:
        message = FormatText(text(TEXT_RUNNING), std::string());
        break;
    case BoolWithReason::E_LOCKED:
        message = FormatText(text(TEXT_BLOCKED), std::string());
        break;
    case BoolWithReason::E_ALL_LEVELS_DONE:
        message = FormatText(text(TEXT_ALL_LEVELS), std::to_string(reason.value));
        break;
    default:
        return;
    }
    if (message.empty())
        return;
    rect<s16> area(0, 0, 0, 0);
    m_instance->GetFrameRect(area, frame, 0);
    const int infoWidth = m_sheet->GetFrameWidth(FRAME_INFO);
    std::vector<char> wrapped(message.size() + 1, 0);
    CFont* font = FontHelper::GetFont(FONT_REASON, true);
    s32 w = 0, h = 0;
    if (font) {
        // Narrower than the item by the info frame and 20 more: an item 200 wide with an info
        // frame of 40 wraps at 140.
        font->SplitText(message.c_str(), wrapped.data(), area.getWidth() - 20 - infoWidth, ' ');
        font->GetStringSize(message.c_str(), &w, &h);
    } else {
        std::copy(message.begin(), message.end(), wrapped.begin());
    }
    int x = Centre(area.UpperLeftCorner.X, area.LowerRightCorner.X);
    int y = Centre(area.UpperLeftCorner.Y, area.LowerRightCorner.Y);
    // Only one axis moves. An info frame 40 wide shifts the text 20 to the left, unless the
    // language asks for it higher up.
    if (ReasonAbove(CWidgetContext::Language()))
        y -= h / 2;
    else
        x -= infoWidth / 2;
    drawText(FONT_REASON, wrapped.data(), x, y, CENTRE_BOTH);
}

// --- The information tab.

void RTSCursor::RefreshInfoData() {
    // Rebuilds only while the tab is open. The rebuild also resets the scroll position.
    if (m_mode == MODE_INFO)
        CreateInfoData();
}

void RTSCursor::ClearInfoData() { m_paragraphs.clear(); }

// Resets everything first, then lets one builder add paragraphs, and sets up scrolling last, since
// the content's height is known only after that.
void RTSCursor::CreateInfoData() {
    // addParagraph adds to this sum, so a rebuild that did not start from 0 would count the old
    // paragraphs again.
    m_contentHeight = 0;
    m_scroll = 0;
    m_infoTitle = m_infoItem.titleText;
    m_infoIcon = m_infoItem.iconFrame;
    m_headerText.clear();
    m_statsText.clear();
    ClearInfoData();
    if (m_infoIsUnit)
        createInfoUnit();
    else
        createInfoUpgrade();
    m_scrollEnabled = m_visibleHeight < m_contentHeight;
    // Short content is centred: 120 in a visible height of 200 starts at 40. ScrollInfo leaves
    // that offset alone because scrolling is off then.
    if (m_contentHeight < m_visibleHeight)
        m_scroll = (m_visibleHeight - m_contentHeight) / 2;
}

// The offset is 0 at the top and negative further down. Content of 500 in a visible height of 200
// keeps it between -300 and 0.
void RTSCursor::ScrollInfo(int dy) {
    if (!m_scrollEnabled)
        return;
    m_scroll = std::min(0, std::max(m_visibleHeight - m_contentHeight, m_scroll + dy));
}

void RTSCursor::decodeDescription(int title) {
    // The entries after the title up to the first that begins with '^'.
    int n = -1;
    for (int k = 1; k <= DESCRIPTION_LOOKAHEAD && n < 0; ++k) {
        const char* t = text(title + k);
        if (t && t[0] == '^')
            n = k - 1;
    }
    // With no '^' in reach, only the entry right after the title is shown. If entry 4 has the
    // mark, entries 1 to 3 are; a mark in entry 1 leaves the description empty.
    if (n < 0)
        n = 1;
    for (int k = 1; k <= n; ++k)
        DecodeSpecialString(text(title + k));
}

// Fills the stats text and the paragraphs for a unit or building. An unknown template leaves the
// tab without either.
void RTSCursor::createInfoUnit() {
    const CGameDatabase* db = m_game.GetDatabase();
    const UnitProps* props = db ? db->FindTemplate(m_infoItem.id) : nullptr;
    if (!props)
        return;
    m_statsText = FormatText(text(TEXT_HIT_POINTS), std::to_string(props->hitPoints));
    // Only the first weapon is listed; a unit without one gets just the hit points.
    if (props->weapons[0])
        m_statsText += "\n" + FormatText(text(TEXT_WEAPON), std::to_string(props->weapons[0]->damage));
    // A producer lists what it makes.
    if (!db->Tech().GetTrainingBuildVector(props->typeId).empty()) {
        // Paragraphs appear in the order they are decoded, so products stand above requirements.
        // The return skips the written description for producers.
        createTrainingString();
        createRequiresString();
        return;
    }
    decodeDescription(m_infoItem.titleText);
    createRequiresString();
}

// Shows the next level to research: title, icon and description all move past the completed ones.
// It needs a producer, whose research state tells the level.
void RTSCursor::createInfoUpgrade() {
    const ResearchProps* research = m_infoItem.research;
    if (!m_producer || !research)
        return;
    const int level = completedLevel(m_infoItem.id);
    int title = m_infoTitle;
    // Once every level is done nothing moves, and the tab shows the first level's title, icon and
    // description.
    if (level < research->levelCount) {
        m_infoIcon += 3 * level;
        // Past one '^' entry per completed level: the next level's texts.
        for (int passed = 0, step = 0; passed < level && step < DESCRIPTION_LOOKAHEAD * 4; ++step) {
            const char* t = text(title++);
            if (!t)
                break;
            if (t[0] == '^')
                ++passed;
        }
        m_infoTitle = title;
    }
    decodeDescription(title);
}

// Gathers the needed units, then the needed researches, into one special string and decodes it
// into paragraphs. An item without requirements adds nothing, not even the heading.
void RTSCursor::createRequiresString() {
    const CGameDatabase* db = m_game.GetDatabase();
    if (!db || !db->FindTemplate(m_infoItem.id))
        return;
    std::string block;
    for (int kind = 0; kind < 2; ++kind)
        for (int16_t id : db->Tech().GetTechTree(m_infoItem.id, kind)) {
            // A 0 in the tech tree is an empty entry, not an id.
            if (id == 0)
                continue;
            int icon = -1, name = -1;
            if (kind == 0) {
                const UnitProps* props = db->FindTemplate(id);
                icon = props ? props->iconFrame : -1;
                name = props ? props->nameText : -1;
            } else {
                const ResearchProps* research = db->Tech().GetResearch(id);
                icon = research ? research->iconFrame : -1;
                name = research ? research->nameText : -1;
            }
            if (block.empty()) {
                const char* header = text(TEXT_REQUIRES);
                // DecodeSpecialString swallows runs of line breaks, so each blank line has to hold
                // a space to survive as a paragraph with a height.
                block = std::string("\n \n") + (header ? header : "") + "\n \n";
            }
            if (icon >= 0)
                block += GraphicToken(SHEET_UNIT_ICONS, icon);
            if (const char* t = text(name))
                block += t;
            block += '\n';
        }
    // The cut may fall inside a graphic token; the decoder drops such a remainder.
    if (block.size() > MAX_BLOCK)
        block.resize(MAX_BLOCK);
    if (!block.empty())
        DecodeSpecialString(block.c_str());
}

// The heading goes into m_headerText, which DrawInfoTab draws apart from the scrolling text; only
// the products become paragraphs.
void RTSCursor::createTrainingString() {
    const CGameDatabase* db = m_game.GetDatabase();
    if (const char* header = text(TEXT_PRODUCES))
        m_headerText = CWidgetContext::Fit(header, MAX_TEXT);
    if (!db)
        return;
    for (const TrainingBuildProps* entry : db->Tech().GetTrainingBuildVector(m_infoItem.id)) {
        const UnitProps* product = entry ? db->FindTemplate(entry->product) : nullptr;
        if (!product)
            continue;
        std::string line;
        // The picture two frames after the big icon is used, as in the training queue's slots.
        if (product->iconFrame >= 0)
            line = GraphicToken(SHEET_UNIT_ICONS, product->iconFrame + 2);
        if (const char* t = text(product->nameText))
            line += t;
        DecodeSpecialString(line.c_str());
    }
}

// Splits the text at line breaks into paragraphs and takes the tokens out on the way. Pictures are
// collected for the paragraph of the line they stand in.
void RTSCursor::DecodeSpecialString(const char* source) {
    // A description may run a command whose block is decoded at depth 2; a command inside that
    // block finds the limit reached and adds no paragraphs. This ends a block that names itself.
    if (!source || s_decodeDepth >= MAX_DECODE_DEPTH)
        return;
    ++s_decodeDepth;
    const size_t length = std::strlen(source);
    size_t pos = 0;
    while (pos < length) {
        std::string line;
        std::vector<InfoParagraphGfx> graphics;
        while (pos < length && source[pos] != '\n') {
            const char c = source[pos];
            if (c == TOKEN_GRAPHIC) {
                if (pos + 4 > length) {
                    // A token cut by the end of the text: the rest is dropped.
                    pos = length;
                    break;
                }
                const int sheet = source[pos + 1];
                const int frame = (source[pos + 2] & 0x7F) + ((source[pos + 3] & 0x7F) << 7);
                // A picture from an unknown or unloaded sheet is left out, yet its four bytes are
                // still skipped, so they never show as text.
                CSprite* sprite = sheet == SHEET_INTERFACE ? m_sheet : sheet == SHEET_UNIT_ICONS ? m_icons : nullptr;
                if (sprite)
                    graphics.push_back({sprite, frame});
                pos += 4;
                continue;
            }
            if (c == TOKEN_COMMAND) {
                if (pos + 2 > length) {
                    pos = length;
                    break;
                }
                const int command = source[pos + 1];
                pos += 2;
                // The command adds its paragraphs at once, so they stand before the line still
                // being gathered here.
                if (command == COMMAND_REQUIRES)
                    createRequiresString();
                else if (command == COMMAND_TRAINING)
                    createTrainingString();
                continue;
            }
            // Characters beyond the limit are dropped but still stepped over, so the following
            // lines are read as usual.
            if (line.size() < MAX_TEXT)
                line += c;
            ++pos;
        }
        // A line with pictures and no text still makes a paragraph; a line with neither does not.
        if (!line.empty() || !graphics.empty())
            addParagraph(line, std::move(graphics));
        while (pos < length && source[pos] == '\n')
            ++pos;
    }
    // Every path that raised the depth has to reach this line. An early return from the loop would
    // leave later texts undecoded.
    --s_decodeDepth;
}

// Wraps and measures one line once, so that drawing needs no measuring. It relies on the decoder
// never passing a null sprite.
void RTSCursor::addParagraph(const std::string& line, std::vector<InfoParagraphGfx> graphics) {
    InfoParagraph paragraph;
    std::vector<char> wrapped(line.size() + 1, 0);
    s32 width = 0, height = 0;
    if (CFont* font = FontHelper::GetFont(FONT_TAB, true)) {
        font->SplitText(line.c_str(), wrapped.data(), m_textWidth, ' ');
        // A line of spaces keeps its spaces: it holds a line's height.
        if (!wrapped[0])
            std::copy(line.begin(), line.end(), wrapped.begin());
        // An empty line keeps height 0, and the paragraph then takes its height from its pictures.
        if (!line.empty())
            font->GetStringSize(wrapped.data(), &width, &height);
    } else {
        std::copy(line.begin(), line.end(), wrapped.begin());
    }
    paragraph.text = wrapped.data();
    int pictures = 0;
    for (const InfoParagraphGfx& g : graphics)
        pictures += g.sprite->GetFrameHeight(g.frame);
    paragraph.height = std::max(int(height), pictures);
    paragraph.graphics = std::move(graphics);
    // The sum has to cover every paragraph, as the scroll range and the knob's place are computed
    // from it.
    m_contentHeight += paragraph.height;
    m_paragraphs.push_back(std::move(paragraph));
}

// Draws the head's contents, then the paragraphs under a clip, then the tab's frames over them,
// and last the scroll knob.
void RTSCursor::DrawInfoTab(int alpha) {
    if (!m_instance)
        return;
    const int a = alpha & 0xFF;
    rect<s16> f(0, 0, 0, 0), h3(0, 0, 0, 0);
    m_instance->GetFrameRect(f, FRAME_TAB_HEAD, 0);
    m_instance->GetRectFModuleRect(h3, FRAME_TAB_HEAD, 3, 0);
    const rect<short>& r = m_scrollArea;
    const int iconY = Centre(r.UpperLeftCorner.Y, h3.UpperLeftCorner.Y);
    int dx = 0;
    if (m_icons && m_infoIcon >= 0) {
        const int x = Centre(f.UpperLeftCorner.X, h3.UpperLeftCorner.X);
        rect<s16> icon(0, 0, 0, 0);
        m_icons->GetFrameRect(icon, m_infoIcon, x, iconY, 0, 0, 0);
        // An icon that would reach left of head module 3 is pushed right, and the title moves with
        // it: an edge at 50 and an icon starting at 42 give 8 for both.
        if (icon.UpperLeftCorner.X < h3.UpperLeftCorner.X)
            dx = h3.UpperLeftCorner.X - icon.UpperLeftCorner.X;
        m_icons->PaintFrame(m_infoIcon, x + dx, iconY, 0, 0, 0, a);
    }
    if (m_infoTitle >= 0)
        drawText(FONT_TITLE, text(m_infoTitle), dx + Centre(f.UpperLeftCorner.X, r.LowerRightCorner.X), iconY,
                 CENTRE_BOTH);
    drawText(FONT_STATS, m_statsText.c_str(), f.UpperLeftCorner.X, h3.UpperLeftCorner.Y, 0);
    drawText(FONT_STATS, m_headerText.c_str(), f.UpperLeftCorner.X, f.UpperLeftCorner.Y, BOTTOM);

    // The clip begins at the back button's right edge, so paragraphs do not run under that button.
    const int clipLeft = m_back ? m_back->GetRect().LowerRightCorner.X : r.UpperLeftCorner.X;
    CSprite::SetClip(clipLeft, r.UpperLeftCorner.Y, r.getWidth(), r.getHeight());
    int y = m_scroll;
    for (const InfoParagraph& p : m_paragraphs) {
        // The offset only grows, so the first paragraph below the visible height ends the walk.
        if (y >= m_visibleHeight)
            break;
        // Paragraphs wholly above the area are not painted, but their height still counts below.
        if (y + p.height >= 0) {
            const int middle = r.UpperLeftCorner.Y + y + p.height / 2;
            int gx = (r.UpperLeftCorner.X + m_textX) / 2;
            for (const InfoParagraphGfx& g : p.graphics) {
                const int w = g.sprite->GetFrameWidth(g.frame);
                // A picture that would cross the left edge of the clip is left out and takes no
                // width, so the next one is tried at the same place.
                if (gx - w / 2 < clipLeft)
                    continue;
                g.sprite->PaintFrame(g.frame, gx, middle, 0, 0, 0, a);
                gx += w;
            }
            drawText(FONT_PARAGRAPH, p.text.c_str(), m_textX, middle, CENTRE_Y);
        }
        y += p.height;
    }
    // Lifted before the frames are painted; they reach beyond the scroll area and would be cut.
    CSprite::ResetClip();
    m_instance->PaintFrame(FRAME_TAB_HEAD, 0, a, 0, 0);
    m_instance->PaintFrame(FRAME_TAB_BODY, 0, a, 0, 0);
    if (!m_scrollEnabled || m_contentHeight <= m_visibleHeight)
        return;
    int x = 0, y2 = 0, y3 = 0;
    // The knob runs from module 2 to module 3 of the tab body. With those at 100 and 300, content
    // 500, visible 200 and scroll -150, it lands at 100 + (-200) * (-150) / 300 = 200, half way.
    // The return above keeps the divisor from being 0.
    if (m_instance->GetRectFModuleX(x, FRAME_TAB_BODY, 2, 0) && m_instance->GetRectFModuleY(y2, FRAME_TAB_BODY, 2, 0) &&
        m_instance->GetRectFModuleY(y3, FRAME_TAB_BODY, 3, 0))
        m_sheet->PaintFrame(FRAME_KNOB, x,
                            int(float(y2) + float(y2 - y3) * float(m_scroll) / float(m_contentHeight - m_visibleHeight)),
                            0, 0, 0, a);
}
