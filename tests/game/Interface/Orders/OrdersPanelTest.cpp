// The command cursor's drawing on a recording driver: the chooser's items
// with their costs (a short number in red, supply left out when free), the
// queue's slots with their counts and progress, the floating confirm and
// cancel buttons, the progress bar at its ends, the information tab's
// paragraphs, and the safe filling of the texts' numbers and names.
#include "OrdersFixture.h"
#include "PanelSheets.h"

#include "../GameFontFiles.h"
#include "../InterfaceFixtures.h"

#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/Orders/TrainingQueueManager.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Gameplay/Core/Database/CGameDbRecordDecoder.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "quarn/io/CFileSystem.h"
#include "support/ImageFileWriters.h"
#include "support/TempDataDir.h"
#include "writers/GameDbSample.h"
#include "writers/SampleStrings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using orderstest::OrdersTest;
using quarn::core::rect;
using quarn::core::vector3df;

struct SText {
    quarn::u32 font;
    std::string text;
    int x, y;
    quarn::u32 flags;
};

// A painted frame: which sheet (1 the panel's, 2 the icons), which frame,
// and the top-left corner of its fill.
struct SPaint {
    int sheet, frame, x, y;
};

class OrdersPanelTest : public OrdersTest {
protected:
    OrdersPanelTest() : m_fs(new quarn::io::CFileSystem()), m_rig(m_fs) { m_fs->grab(); }
    ~OrdersPanelTest() override {
        m_spriteManager.reset();
        m_fs->drop();
    }

    void SetUp() override {
        OrdersTest::SetUp();
        CSprite::SetScreenSize(1024, 600);
        CSprite::SetClip(0, 0, 1024, 600);
        loadFonts();
        m_panel = load(panelsheets::PanelSheet());
        m_icons = load(panelsheets::IconSheet());
        cursor->SetVideoDriver(m_rig.driver.get());
        cursor->SetSheets(m_panel.get(), m_icons.get());
    }
    void TearDown() override {
        // The cursor's buttons go before the sheets they paint.
        delete game->m_cursor;
        game->m_cursor = nullptr;
        cursor = nullptr;
        OrdersTest::TearDown();
    }

    RTSCursor::SHooks Hooks() override {
        RTSCursor::SHooks hooks = OrdersTest::Hooks();
        hooks.text = [this](int id) {
            const auto it = texts.find(id);
            return it == texts.end() ? nullptr : it->second.c_str();
        };
        hooks.drawText = [this](quarn::u32 font, const char* text, int x, int y, quarn::u32 flags) {
            drawnTexts.push_back({font, text, x, y, flags});
        };
        // The camera: world x and y scaled by zoom about the screen's middle.
        hooks.project = [this](const quarn::core::vector3df& point, int& x, int& y) {
            x = 512 + int(point.X * zoom);
            y = 300 + int(point.Y * zoom);
            return true;
        };
        return hooks;
    }

    // The four game fonts: glyphs 10 wide, lines 12 high.
    void loadFonts() {
        ASSERT_TRUE(kvinterface::writeGameFontFiles());
        m_spriteManager.reset(new CSpriteManager(m_rig.driver.get(), m_fs));
        ASSERT_EQ(CSpriteManager::ER_LOADED, FontHelper::Load());
    }
    std::unique_ptr<CSprite> load(const kvwriters::SSpriteSheet& sheet) {
        std::unique_ptr<CSprite> sprite(new CSprite(m_rig.driver.get()));
        const std::vector<unsigned char> bytes = kvwriters::writeSpriteSheet(sheet);
        quarn::io::IReadFile* file = kvinterface::memoryFile(bytes, "panel.bsprite");
        EXPECT_EQ(0, sprite->LoadSprite(file, {}));
        file->drop();
        return sprite;
    }

    // What one Draw paints and writes.
    std::vector<SPaint> draw() {
        m_rig.driver->rectangles.clear();
        drawnTexts.clear();
        cursor->Draw(255);
        return paints();
    }
    std::vector<SPaint> paints() const {
        std::vector<SPaint> out;
        for (const kvinterface::SRectangle& r : m_rig.driver->rectangles) {
            const int sheet = r.color.getRed();
            if (r.color.getAlpha() == 0xFF && (sheet == 1 || sheet == 2))
                out.push_back({sheet, int(r.color.getGreen() << 8 | r.color.getBlue()), r.destination.UpperLeftCorner.X,
                               r.destination.UpperLeftCorner.Y});
        }
        return out;
    }
    static bool Painted(const std::vector<SPaint>& paints, int sheet, int frame) {
        for (const SPaint& p : paints)
            if (p.sheet == sheet && p.frame == frame)
                return true;
        return false;
    }
    // The texts written inside a box.
    std::vector<SText> textsIn(int x1, int y1, int x2, int y2) const {
        std::vector<SText> out;
        for (const SText& t : drawnTexts)
            if (t.x >= x1 && t.x < x2 && t.y >= y1 && t.y < y2)
                out.push_back(t);
        return out;
    }
    std::vector<kvinterface::SRectangle> clockFills() const {
        std::vector<kvinterface::SRectangle> out;
        for (const kvinterface::SRectangle& r : m_rig.driver->rectangles)
            if (r.color.color == RTSCursor::GetButtonClockColor().color)
                out.push_back(r);
        return out;
    }

    std::map<int, std::string> texts;
    std::vector<SText> drawnTexts;
    float zoom = 0.1f;
    kvtest::TempDataDir m_dir;
    quarn::io::CFileSystem* m_fs;
    kvinterface::SPaintRig<> m_rig;
    std::unique_ptr<CSpriteManager> m_spriteManager;
    std::unique_ptr<CSprite> m_panel, m_icons;
};

// Item i's centre on the test sheet.
int ItemCentreX(int i) { return panelsheets::ITEM_X + panelsheets::ITEM_STEP * i + panelsheets::ITEM_W / 2; }
const int ITEM_CENTRE_Y = panelsheets::ITEM_Y + panelsheets::ITEM_H / 2;

// A worker's construction chooser of two buildings: the page draws those
// two and stops; the Gathering building's minerals are short, so only its
// mineral number is red, and neither building costs supply... except the
// Factory, whose supply number is drawn.
TEST_F(OrdersPanelTest, AChooserPageDrawsItsItemsWithTheirCostsAndStopsAtTheFirstEmptySlot) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    Player(1).SetResourcesValue(160, 100, 0, 20);
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    ASSERT_EQ(2u, cursor->GetItems().size());
    const std::vector<SPaint> painted = draw();
    for (int frame : {int(RTSCursor::FRAME_PANEL), int(RTSCursor::FRAME_PANEL_NO_TABS), 46, 47, 345, 346,
                      int(RTSCursor::FRAME_CLOSE)})
        EXPECT_TRUE(Painted(painted, 1, frame)) << frame;
    for (int frame : {48, 49, 347, 348, int(RTSCursor::FRAME_PAGE_1), int(RTSCursor::FRAME_CONFIRM)})
        EXPECT_FALSE(Painted(painted, 1, frame)) << frame;
    // The Factory costs supply (frame 338, three numbers); the Gathering
    // building none (339, two).
    EXPECT_TRUE(Painted(painted, 1, 338));
    EXPECT_TRUE(Painted(painted, 1, 339));
    const struct {
        int item;
        std::vector<std::string> numbers;
        std::vector<quarn::u32> fonts;
    } rows[] = {
        {0, {"150", "75", "2"}, {RTSCursor::FONT_CAPTION, RTSCursor::FONT_CAPTION, RTSCursor::FONT_CAPTION}},
        {1, {"200", "50"}, {RTSCursor::FONT_SHORT, RTSCursor::FONT_CAPTION}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        const int cx = ItemCentreX(row.item);
        const std::vector<SText> cost = textsIn(cx - 100, ITEM_CENTRE_Y + 55, cx + 100, ITEM_CENTRE_Y + 80);
        ASSERT_EQ(row.numbers.size(), cost.size());
        for (size_t k = 0; k < cost.size(); ++k) {
            EXPECT_EQ(row.numbers[k], cost[k].text);
            EXPECT_EQ(row.fonts[k], cost[k].font);
            // Left-aligned after its box, centred on it.
            EXPECT_EQ(cx - 90 + 60 * int(k) + 14, cost[k].x);
        }
    }
    // One-tile footprints and the templates' icons at the items' centres.
    EXPECT_TRUE(Painted(painted, 1, RTSCursor::FRAME_FOOTPRINT + 1));
    int icons = 0;
    for (const SPaint& p : painted)
        if (p.sheet == 2 && p.frame == 0 && (p.x + 20 == ItemCentreX(0) || p.x + 20 == ItemCentreX(1)))
            ++icons;
    EXPECT_EQ(2, icons);

    // Each item's caption is its template's name in the sample wording,
    // centred on the item; the short Gathering building's too.
    const std::vector<std::string> wording = kvwriters::sampleEnglishTexts("Interface");
    const struct {
        int templateId, item, skirmishTemplate;
        const char* name;
    } captions[] = {{T_FACTORY, 0, kvwriters::SKIRMISH_FACTORY, "Factory"},
                    {T_GATHERING, 1, kvwriters::SKIRMISH_REFINERY, "Refinery"}};
    for (const auto& c : captions) {
        const int id = kvwriters::FirstSkirmishNameText + c.skirmishTemplate - kvwriters::SKIRMISH_FIRST_TEMPLATE;
        ASSERT_LT(size_t(id % 1024), wording.size());
        texts[id] = wording[size_t(id % 1024)];
        game->GetDatabase()->FindTemplate(c.templateId)->nameText = id;
    }
    cursor->SetCursorMode(RTSCursor::MODE_DEFAULT);
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    draw();
    for (const auto& c : captions) {
        int found = 0;
        for (const SText& t : drawnTexts)
            if (t.text == c.name && t.x == ItemCentreX(c.item) && t.font == RTSCursor::FONT_CAPTION)
                ++found;
        EXPECT_EQ(1, found) << c.name;
    }

    // An item the player may not build is drawn as unavailable, dim, with
    // its reason; its button still takes touches.
    texts[RTSCursor::TEXT_LIMIT] = "At most %d";
    game->GetDatabase()->FindTemplate(T_GATHERING)->limit = 1;
    Player(1).CountUnit(T_GATHERING);
    cursor->UpdateGameLogic();
    const std::vector<SPaint> limited = draw();
    EXPECT_TRUE(Painted(limited, 1, 55));
    EXPECT_FALSE(Painted(limited, 1, 47));
    EXPECT_TRUE(cursor->GetItemButton(1)->IsEnabled());
    bool reason = false;
    for (const SText& t : drawnTexts)
        if (t.text == "At most 1" && t.font == RTSCursor::FONT_REASON)
            reason = true;
    EXPECT_TRUE(reason);
    for (const SText& t : textsIn(ItemCentreX(1) - 100, ITEM_CENTRE_Y + 55, ItemCentreX(1) + 100, ITEM_CENTRE_Y + 80))
        EXPECT_EQ(RTSCursor::FONT_DIM, t.font) << t.text;
}

// Trait badges sit at the trait frame's corners round the item's centre,
// the badge's own offset taken away (first corner) or added (third), in
// the look of the item: normal, or unavailable.
TEST_F(OrdersPanelTest, TraitBadgesSitAtTheirCornersInTheItemsLook) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    TrainingBuildProps* factory = nullptr;
    for (TrainingBuildProps* entry : game->GetDatabase()->Tech().GetTrainingBuildVector(T_PACKBOT))
        if (entry->product == T_FACTORY)
            factory = entry;
    ASSERT_NE(nullptr, factory);
    factory->words[6] = 120;
    factory->words[8] = 130;
    const int cx = ItemCentreX(0), cy = ITEM_CENTRE_Y;
    const struct {
        const char* what;
        int limit, variant;
    } looks[] = {{"available", 0, 0}, {"unavailable", 1, 2}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.what);
        game->GetDatabase()->FindTemplate(T_FACTORY)->limit = look.limit;
        if (look.limit > 0)
            Player(1).CountUnit(T_FACTORY);
        Pending(CMD_BUILD, {worker});
        cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
        std::vector<std::pair<int, int>> first, third;
        for (const SPaint& p : draw()) {
            if (p.sheet == 1 && p.frame == 120 + look.variant)
                first.push_back({p.x, p.y});
            if (p.sheet == 1 && p.frame == 130 + look.variant)
                third.push_back({p.x, p.y});
        }
        EXPECT_EQ((std::vector<std::pair<int, int>>{{cx - 90, cy - 140}}), first);
        EXPECT_EQ((std::vector<std::pair<int, int>>{
                      {cx + 90 + 2 * panelsheets::TRAIT_DX, cy + 40 + 2 * panelsheets::TRAIT_DY}}),
                  third);
    }
}

// Ten items: both tabs with their labels, the current page's tab drawn
// last in its held look, and the second page's four items.
TEST_F(OrdersPanelTest, TwoPagesDrawBothTabsTheCurrentOneLast) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    for (int slot = 2; slot < 10; ++slot) {
        TrainingBuildProps entry;
        entry.producer = T_PACKBOT;
        entry.slot = entry.homeSlot = int16_t(slot);
        entry.product = entry.idWord = int16_t(slot % 2 ? T_LAB : T_GATHERING);
        ASSERT_EQ(GDB_STORED, game->GetDatabase()->Tech().AddTrainingBuildProp(entry, TEMPLATE_COUNT));
    }
    texts[RTSCursor::TEXT_PAGE_1] = "One";
    texts[RTSCursor::TEXT_PAGE_2] = "Two";
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    const auto tabs = [this]() {
        std::vector<int> order;
        for (const SPaint& p : draw())
            if (p.sheet == 1 && p.frame >= RTSCursor::FRAME_PAGE_1 && p.frame <= RTSCursor::FRAME_PAGE_2_PRESSED)
                order.push_back(p.frame);
        return order;
    };
    EXPECT_EQ((std::vector<int>{RTSCursor::FRAME_PAGE_2, RTSCursor::FRAME_PAGE_1_PRESSED}), tabs());
    std::vector<std::string> labels;
    for (const SText& t : drawnTexts)
        if (t.font == RTSCursor::FONT_TAB && t.flags == 17)
            labels.push_back(t.text);
    EXPECT_EQ((std::vector<std::string>{"One", "Two"}), labels);
    cursor->PressPage(1);
    cursor->UpdateGameLogic();
    EXPECT_EQ((std::vector<int>{RTSCursor::FRAME_PAGE_1, RTSCursor::FRAME_PAGE_2_PRESSED}), tabs());
    const std::vector<SPaint> page = draw();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Painted(page, 1, RTSCursor::FRAME_ITEM + i)) << i;
    EXPECT_FALSE(Painted(page, 1, RTSCursor::FRAME_PANEL_NO_TABS));
}

TEST_F(OrdersPanelTest, TheProgressBarFillsNothingAtZeroAndItsWholeAreaAtOne) {
    // Any draw makes this cursor's sheet the bar's.
    draw();
    const rect<short> button(100, 100, 164, 164);
    const struct {
        float fraction;
        int width;
    } cases[] = {{0.f, 0}, {-1.f, 0}, {0.5f, 28}, {1.f, 56}, {3.f, 56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        m_rig.driver->rectangles.clear();
        RTSCursor::DrawButtonClock(button, c.fraction);
        const std::vector<kvinterface::SRectangle> fills = clockFills();
        if (c.width == 0) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        ASSERT_EQ(1u, fills.size());
        EXPECT_EQ(rect<int>(132 - 28, 132 + 22, 132 - 28 + c.width, 132 + 30), fills[0].destination);
    }
    EXPECT_EQ(0xAAAADD22u, RTSCursor::GetButtonClockColor().color);
}

// Two factories training tanks: the shared first slot shows "2" at its
// corner and the progress of its job; later slots show no bar, and the
// two empty slots their empty frames.
TEST_F(OrdersPanelTest, TheQueueDrawsItsSlotsWithCountsAndTheProgressOfTheJobInFront) {
    const ManagedPtr<Entity> a = Place(T_FACTORY, 1, -1200.f, 0.f);
    const ManagedPtr<Entity> b = Place(T_FACTORY, 1, 1200.f, 0.f);
    ASSERT_NO_FATAL_FAILURE(QueueTanks(a, b));
    Pending(CMD_TRAINING, {a, b});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_UNIT_TYPE);
    // Nothing done yet: no bar.
    draw();
    EXPECT_TRUE(clockFills().empty());
    LevelTick(20);
    ASSERT_EQ(3, cursor->Queue().EnabledSlots());
    const std::vector<SPaint> painted = draw();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Painted(painted, 1, TrainingQueueManager::FRAME_SLOT + i)) << i;
        EXPECT_FALSE(Painted(painted, 1, TrainingQueueManager::FRAME_EMPTY_BACK + i)) << i;
    }
    for (int i = 3; i < 5; ++i) {
        EXPECT_TRUE(Painted(painted, 1, TrainingQueueManager::FRAME_EMPTY_BACK + i)) << i;
        EXPECT_TRUE(Painted(painted, 1, TrainingQueueManager::FRAME_EMPTY_FACE + i)) << i;
    }
    const int slotRight = panelsheets::SLOT_X + panelsheets::SLOT_SIDE;
    const int slotBottom = panelsheets::SLOT_Y + panelsheets::SLOT_SIDE;
    std::vector<SText> counts;
    for (const SText& t : drawnTexts)
        if (t.font == TrainingQueueManager::COUNT_FONT)
            counts.push_back(t);
    ASSERT_EQ(1u, counts.size());
    EXPECT_EQ("2", counts[0].text);
    EXPECT_EQ(slotRight, counts[0].x);
    EXPECT_EQ(slotBottom, counts[0].y);
    EXPECT_EQ(0x22u, counts[0].flags);
    // One bar, over the first slot, as far as its job has come.
    const std::vector<kvinterface::SRectangle> bars = clockFills();
    ASSERT_EQ(1u, bars.size());
    const int centre = panelsheets::SLOT_X + panelsheets::SLOT_SIDE / 2;
    EXPECT_EQ(centre - 28, bars[0].destination.UpperLeftCorner.X);
    const int percent = Queue(a, ActionTrainingResearch::JOB_UNIT)->CompletionPercent();
    ASSERT_GT(percent, 0);
    EXPECT_EQ(int(56.f * float(percent) * 0.01f), bars[0].destination.getWidth());
    // The units' small icons on the slots.
    EXPECT_TRUE(Painted(painted, 2, 2));
}

TEST_F(OrdersPanelTest, PlacementShowsTheConfirmAndCancelButtonsAndThePointingModesTheHint) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode_PlaceBuilding(T_FACTORY);
    ASSERT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
    const std::vector<SPaint> painted = draw();
    EXPECT_TRUE(Painted(painted, 1, RTSCursor::FRAME_CONFIRM));
    EXPECT_TRUE(Painted(painted, 1, RTSCursor::FRAME_CANCEL));
    EXPECT_FALSE(Painted(painted, 1, RTSCursor::FRAME_PANEL));
    EXPECT_TRUE(hints.empty());
    // Cancel through its button: the order is dropped.
    cursor->PressCancel();
    cursor->UpdateGameLogic();
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());
    EXPECT_FALSE(Painted(draw(), 1, RTSCursor::FRAME_CONFIRM));
    Pending(CMD_REPAIR, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_REPAIR);
    draw();
    EXPECT_EQ(std::vector<int>{RTSCursor::TEXT_BOTTOM_HINT}, hints);
}

// Confirm to the right of the ghost and cancel to its left, just outside
// its projected footprint with a gap of 70 pixels per 320 of screen
// height; zoomed in, they move apart.
TEST_F(OrdersPanelTest, ConfirmAndCancelStandEitherSideOfTheGhostAndMoveApartAsTheCameraZoomsIn) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    cameraTarget = quarn::core::vector3df(600.f, 600.f, 0.f);
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode_PlaceBuilding(T_FACTORY);
    ASSERT_EQ(RTSCursor::MODE_PLACE_BUILDING, cursor->GetMode());
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cursor->GetRect(x1, x2, y1, y2);
    const float w = float(x2 - x1 + 1) * 100.f, h = float(y2 - y1 + 1) * 100.f;
    const int gap = int(600.f / 320.f * 70.f);
    int previous = 0;
    for (float z : {0.1f, 0.3f}) {
        SCOPED_TRACE(z);
        zoom = z;
        cursor->MarkDirty();
        cursor->Update2();
        const vector3df ghost = cursor->GetGhost();
        const int x0 = 512 + int(ghost.X * z), y0 = 300 + int(ghost.Y * z);
        const float dx = float(512 + int((ghost.X + w) * z) - x0), dy = float(300 + int((ghost.Y + h) * z) - y0);
        const int offset = int(std::sqrt(dx * dx + dy * dy)) + gap;
        EXPECT_EQ(quarn::core::position2d<short>(short(x0 + offset), short(y0)),
                  cursor->GetConfirmButton()->GetRect().getCenter());
        EXPECT_EQ(quarn::core::position2d<short>(short(x0 - offset), short(y0)),
                  cursor->GetCancelButton()->GetRect().getCenter());
        EXPECT_GT(offset, previous);
        previous = offset;
    }
    // Drawn where they stand.
    bool confirm = false;
    for (const SPaint& p : draw())
        confirm = confirm || (p.sheet == 1 && p.frame == RTSCursor::FRAME_CONFIRM &&
                              p.x + 50 == cursor->GetConfirmButton()->GetRect().getCenter().X);
    EXPECT_TRUE(confirm);
}

// Paragraphs: one a line, a run of line breaks one break, a line holding a
// space one text line high, a line's pictures stacked into its height.
TEST_F(OrdersPanelTest, SpecialStringsBecomeParagraphsOfTheirTextAndPictures) {
    const std::string icon = std::string("\x07\x02") + char(0x80 | 3) + char(0x80);
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> texts;
        std::vector<int> heights;
    } cases[] = {
        {"two lines", "one\n\n\ntwo", {"one", "two"}, {12, 12}},
        {"a space", "a\n \nb", {"a", " ", "b"}, {12, 12, 12}},
        {"a picture", icon + "tall", {"tall"}, {40}},
        {"two pictures", icon + icon + "taller", {"taller"}, {80}},
        {"a cut token", "x\n\x07\x02", {"x"}, {12}},
        {"an unknown command", "y\x08\x09z", {"yz"}, {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cursor->ClearInfoData();
        cursor->DecodeSpecialString(c.text.c_str());
        const std::vector<RTSCursor::InfoParagraph>& paragraphs = cursor->GetInfoParagraphs();
        ASSERT_EQ(c.texts.size(), paragraphs.size());
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            EXPECT_EQ(c.texts[i], paragraphs[i].text);
            EXPECT_EQ(c.heights[i], paragraphs[i].height);
        }
    }
    // The picture is the unit-icon sheet's frame 3.
    cursor->ClearInfoData();
    cursor->DecodeSpecialString((icon + "t").c_str());
    ASSERT_EQ(1u, cursor->GetInfoParagraphs()[0].graphics.size());
    EXPECT_EQ(3, cursor->GetInfoParagraphs()[0].graphics[0].frame);
}

// The tab of a building: its description runs to the first entry that
// begins with '^' (one entry when none of the next 20 does); a producer
// lists what it makes under its header, each with its small icon.
TEST_F(OrdersPanelTest, TheInformationTabShowsAnItemsDescriptionOrWhatItMakes) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    texts[0] = "Name";
    texts[RTSCursor::TEXT_PRODUCES] = "Makes";
    const struct {
        const char* what;
        int button;
        std::map<int, std::string> entries;
        std::vector<std::string> paragraphs;
        std::string header;
    } cases[] = {
        {"a description", 1, {{1, "first"}, {2, "second"}, {3, "^"}}, {"first", "second"}, ""},
        {"no end mark", 1, {{1, "only"}, {2, "more"}}, {"only"}, ""},
        {"a producer", 0, {{1, "unused"}, {2, "^"}}, {"Name", "Name"}, "Makes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int id = 1; id <= 30; ++id)
            texts.erase(id);
        for (const auto& e : c.entries)
            texts[e.first] = e.second;
        Pending(CMD_BUILD, {worker});
        cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
        cursor->PressInfoButton(c.button);
        cursor->UpdateGameLogic();
        ASSERT_EQ(RTSCursor::MODE_INFO, cursor->GetMode());
        const std::vector<RTSCursor::InfoParagraph>& paragraphs = cursor->GetInfoParagraphs();
        ASSERT_EQ(c.paragraphs.size(), paragraphs.size());
        for (size_t i = 0; i < paragraphs.size(); ++i)
            EXPECT_EQ(c.paragraphs[i], paragraphs[i].text);
        if (c.button == 0) {
            // The Factory makes Tanks and Packbots: small icons, frame 0 + 2.
            for (const RTSCursor::InfoParagraph& p : paragraphs) {
                ASSERT_EQ(1u, p.graphics.size());
                EXPECT_EQ(2, p.graphics[0].frame);
            }
        }
        // Short content is centred and does not scroll.
        EXPECT_FALSE(cursor->IsInfoScrollable());
        EXPECT_EQ((310 - cursor->GetInfoContentHeight()) / 2, cursor->GetInfoScroll());
        draw();
        bool header = false;
        for (const SText& t : drawnTexts)
            header = header || (t.text == "Makes" && t.flags == 0x20);
        EXPECT_EQ(!c.header.empty(), header);
        // Back to the chooser, on the page it was on.
        cursor->PressBack();
        cursor->UpdateGameLogic();
        EXPECT_EQ(RTSCursor::MODE_CHOOSE_BUILDING_TYPE, cursor->GetMode());
    }
}

// A requirement whose name holds the requirements command again builds
// its block once more and then stops: data cannot make the tab recurse
// without end.
TEST_F(OrdersPanelTest, ARequirementNamingTheRequirementsCommandStopsAfterOneMoreBlock) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    const uint8_t lab[2] = {uint8_t(T_LAB), 0};
    STechTreeRecord needs;
    needs.owner = T_GATHERING, needs.kind = GDB_UNIT, needs.entries = lab, needs.count = 1;
    ASSERT_EQ(GDB_STORED, game->GetDatabase()->Tech().AddTechTreeVector(needs, TEMPLATE_COUNT));
    texts[0] = "\x08\x01Lab";
    texts[1] = "desc";
    texts[2] = "^";
    texts[RTSCursor::TEXT_REQUIRES] = "Requires:";
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    cursor->PressInfoButton(1);
    cursor->UpdateGameLogic();
    ASSERT_EQ(RTSCursor::MODE_INFO, cursor->GetMode());
    std::vector<std::string> lines;
    for (const RTSCursor::InfoParagraph& p : cursor->GetInfoParagraphs())
        lines.push_back(p.text);
    EXPECT_EQ((std::vector<std::string>{"desc", " ", "Requires:", " ", " ", "Requires:", " ", "Lab", "Lab"}), lines);
}

// Content longer than the tab scrolls from its first line to where its
// last line reaches the bottom, the knob running down its way with it;
// only the paragraphs inside the area are written.
TEST_F(OrdersPanelTest, LongInformationScrollsWithinItsEndsAndDrawsOnlyWhatShows) {
    const ManagedPtr<Entity> worker = Place(T_PACKBOT, 1, 0.f, 0.f);
    for (int id = 1; id < 20; ++id)
        texts[id] = "line a\nline b";
    texts[20] = "^";
    Pending(CMD_BUILD, {worker});
    cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_BUILDING_TYPE);
    cursor->PressInfoButton(1);
    cursor->UpdateGameLogic();
    ASSERT_EQ(RTSCursor::MODE_INFO, cursor->GetMode());
    ASSERT_EQ(38u * 12u, unsigned(cursor->GetInfoContentHeight()));
    EXPECT_TRUE(cursor->IsInfoScrollable());
    EXPECT_EQ(0, cursor->GetInfoScroll());
    // The body's area is 310 high: 456 - 310 to scroll.
    const struct {
        int drag, scroll;
    } drags[] = {{40, 0}, {-1000, -146}, {50, -96}};
    for (const auto& d : drags) {
        cursor->ScrollInfo(d.drag);
        EXPECT_EQ(d.scroll, cursor->GetInfoScroll()) << d.drag;
    }
    const std::vector<SPaint> painted = draw();
    // The knob's way runs from y 160 to 440 as the content runs from its
    // top to its end.
    bool knob = false;
    for (const SPaint& p : painted)
        knob = knob || (p.sheet == 1 && p.frame == RTSCursor::FRAME_KNOB && p.x == 785 &&
                        p.y == int(160.f + (160.f - 440.f) * -96.f / 146.f));
    EXPECT_TRUE(knob);
    int lines = 0;
    for (const SText& t : drawnTexts)
        if (t.font == RTSCursor::FONT_PARAGRAPH) {
            ++lines;
            EXPECT_GE(t.y, 140 - 6);
            EXPECT_LT(t.y, 450 + 6);
        }
    // Lines 7 (its bottom at the area's top) to 33 (its top inside the bottom).
    EXPECT_EQ(27, lines);
}

// A research's entries run level after level, each group ending in an
// entry that begins with '^': the chooser and the tab name the level the
// producing lab would reach next, its icon three frames on per level done;
// once the lab has done them all, the tab is back at level 0's texts and
// icon, and a selection of that lab alone sees the reason, no caption.
TEST_F(OrdersPanelTest, AResearchShowsTheLevelItWouldReachNextAndAtItsLastLevelWhy) {
    const ManagedPtr<Entity> lab = Place(T_LAB, 1, 0.f, 0.f);
    const ManagedPtr<Entity> other = Place(T_LAB, 1, 1200.f, 0.f);
    Player(1).SetResourcesValue(5000, 5000, 0, 50);
    ResearchProps* armour = game->GetDatabase()->Tech().GetResearch(R_LAB_A);
    armour->nameText = 10;
    armour->iconFrame = 1;
    // The lab's researches each in a slot of their own.
    for (int r : {R_LAB_A, R_LAB_B, R_PLAYER})
        game->GetDatabase()->Tech().GetResearch(r)->homeSlot = int16_t(r - R_LAB_A);
    texts = {{10, "Armour I"}, {11, "first"},  {12, "^"},  {13, "Armour II"}, {14, "second"},
             {15, "^"},        {16, "Armour III"}, {17, "third"}, {18, "^"}, {RTSCursor::TEXT_ALL_LEVELS, "All %d done"}};
    const auto research = [&](int levels) {
        for (int i = 0; i < levels; ++i) {
            Command& order = Static(CMD_RESEARCH, 1, {lab});
            *order.IntValue(0) = R_LAB_A;
            Run(order);
            LevelTick(LEVEL_TIME / TICK + 4);
        }
    };
    // The chooser's and the tab's view of the armour, from the first lab.
    const auto open = [&](int& button) {
        Pending(CMD_RESEARCH, {lab, other});
        manager->GetCurrentSelection()->SetIds({lab->GetId()});
        cursor->SetCursorMode(RTSCursor::MODE_CHOOSE_RESEARCH);
        const std::vector<int>& items = cursor->GetItems();
        button = int(std::find(items.begin(), items.end(), int(R_LAB_A)) - items.begin());
        ASSERT_LT(button, 4);
    };
    research(2);
    ASSERT_EQ(2, Queue(lab, ActionTrainingResearch::JOB_RESEARCH)->GetResearch()->IsResearchCompleted(R_LAB_A));
    int button = 0;
    open(button);
    const std::vector<SPaint> painted = draw();
    bool caption = false;
    for (const SText& t : drawnTexts)
        caption = caption || t.text == "Armour III";
    EXPECT_TRUE(caption);
    bool icon = false;
    for (const SPaint& p : painted)
        icon = icon || (p.sheet == 2 && p.frame == 1 + 6 && p.x + 20 == ItemCentreX(button));
    EXPECT_TRUE(icon);
    cursor->PressInfoButton(button);
    cursor->UpdateGameLogic();
    ASSERT_EQ(RTSCursor::MODE_INFO, cursor->GetMode());
    EXPECT_EQ(16, cursor->GetInfoTitle());
    EXPECT_EQ(1 + 6, cursor->GetInfoIconFrame());
    ASSERT_EQ(1u, cursor->GetInfoParagraphs().size());
    EXPECT_EQ("third", cursor->GetInfoParagraphs()[0].text);

    // Nothing selected: nobody could research it, and nothing says why.
    cursor->PopCursorMode();
    manager->GetCurrentSelection()->Clear();
    const std::vector<SPaint> unselected = draw();
    EXPECT_TRUE(Painted(unselected, 1, RTSCursor::FRAME_ITEM_UNAVAILABLE + button));
    for (const SText& t : drawnTexts)
        EXPECT_NE(RTSCursor::FONT_REASON, t.font) << t.text;

    cursor->PressClose();
    cursor->UpdateGameLogic();
    research(1);
    open(button);
    draw();
    bool reason = false;
    for (const SText& t : drawnTexts) {
        EXPECT_NE(0u, t.text.find("Armour")) << "no caption at the last level: " << t.text;
        reason = reason || (t.text == "All 3 done" && t.font == RTSCursor::FONT_REASON);
    }
    EXPECT_TRUE(reason);
    cursor->PressInfoButton(button);
    cursor->UpdateGameLogic();
    ASSERT_EQ(RTSCursor::MODE_INFO, cursor->GetMode());
    EXPECT_EQ(10, cursor->GetInfoTitle());
    EXPECT_EQ(1, cursor->GetInfoIconFrame());
    ASSERT_EQ(1u, cursor->GetInfoParagraphs().size());
    EXPECT_EQ("first", cursor->GetInfoParagraphs()[0].text);
}

// Texts from the data fill in a number or a name without ever being a
// printf format.
TEST_F(OrdersPanelTest, TextsOfTheDataAreFilledWithoutBeingFormats) {
    const struct {
        const char* pattern;
        const char* value;
        const char* expected;
    } cases[] = {
        {"At most %d", "5", "At most 5"},
        {"Needs %s", "Lab", "Needs Lab"},
        {"%s %s %d", "x", "x %s %d"},
        {"%n%x%p", "1", "%n%x%p"},
        {"100%% %i", "7", "100% 7"},
        {"end %", "1", "end %"},
        {nullptr, "1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "null");
        EXPECT_EQ(c.expected, RTSCursor::FormatText(c.pattern, c.value));
    }
    EXPECT_EQ(511u, RTSCursor::FormatText(std::string(2000, 'a').c_str(), "").size());
}

} // namespace
