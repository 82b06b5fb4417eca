// The command-button panel and the unit-group panel over a match with a
// written database, on a small sheet whose slot frames stand at the
// screen's bottom-right corner; touches go straight to the buttons.
#include "../Selection/SelectionMatchFixture.h"
#include "PanelSheet.h"
#include "../InterfaceFixtures.h"

#include "Interface/Controls/CommandButtonsManager.h"
#include "Interface/Controls/ControlScheme.h"
#include "Interface/Controls/GroupBtnControl.h"
#include "Interface/CSprite.h"
#include "Interface/Orders/RTSCursor.h"
#include "Interface/Widgets/CButtonSpr.h"

#include "Application/Input/EventManager.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

#include "writers/SpriteSheet.h"

#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/io/file/IReadFile.h"

#include <gtest/gtest.h>

using namespace panelsheet;

namespace {

enum { SCREEN_W = 1024, SCREEN_H = 600 };
// Cursor values of the data, which are the command cursor's modes.
enum { CURSOR_VALUE_DEFAULT = RTSCursor::MODE_DEFAULT, CURSOR_VALUE_RALLY = RTSCursor::MODE_RALLY_POINT };

quarn::core::position2d<short> centre(const CButton& b) {
    const quarn::core::rect<short>& r = b.GetRect();
    return quarn::core::position2d<short>(short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2),
                                          short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2));
}

} // namespace

// Templates: 1 Worker (unit), 3 Factory (building). The Factory's events:
// slot 0 one command in the default cursor, slot 1 three commands, slot
// 2 five, slot 3 one needing a rally point; under construction slot 0
// offers one other command. The Worker offers slot 0 only.
class CommandPanelsTest : public SelectionMatchTest {
protected:
    enum { CMD_READY = CMD_HOLD, CMD_TARGETED = CMD_SET_RALLY_POINT, CMD_BUILDING_SITE = CMD_SELFDESTRUCT };

    void SetUp() override {
        CSprite::SetScreenSize(SCREEN_W, SCREEN_H);
        SelectionMatchTest::SetUp();
        const std::vector<unsigned char> bytes = kvwriters::writeSpriteSheet(panelSheet());
        quarn::io::IReadFile* file =
            quarn::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "rts_interface.bsprite", false);
        ASSERT_EQ(0, sheet.LoadSprite(file, {}));
        file->drop();
        delete game->m_cursor;
        cursor = new RTSCursor(*game, RTSCursor::SHooks());
        game->m_cursor = cursor;
        CommandButtonsManager::SSetup setup;
        setup.screenWidth = SCREEN_W, setup.screenHeight = SCREEN_H;
        panel.reset(new CommandButtonsManager(*game, &sheet, setup));
        factory = Place(T_FACTORY, 1, 100.f, 100.f);
        secondFactory = Place(T_FACTORY, 1, 300.f, 100.f);
        worker = Place(T_WORKER, 1, 200.f, 200.f);
    }
    void TearDown() override {
        if (game->m_commandButtons == panel.get())
            game->m_commandButtons = matchButtons;
        panel.reset();
        factory = secondFactory = worker = ManagedPtr<Entity>();
        SelectionMatchTest::TearDown();
    }

    void LoadDatabase() override {
        namespace gdb = kvtest::gdb;
        kvtest::GameDbWriter db;
        const auto text = [this](const std::string& t) { return Text(t); };
        selectiontest::WriteSelectionDatabase(db, text);
        // Events 2 on, after the selection database's own two.
        const int commands[] = {CMD_READY, CMD_CLOAK, CMD_EMP_BLAST, CMD_DROP_BOMB, CMD_LASER_ARRAY, CMD_UNLOAD,
                                CMD_INVINCIBLE_SPELL, CMD_BURN_COLLISION, CMD_FOLLOW, CMD_TARGETED, CMD_BUILDING_SITE};
        const uint32_t keys[] = {1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 16 | 1};
        for (int i = 0; i < 11; ++i) {
            gdb::Event e;
            e.id = uint32_t(2 + i), e.key = keys[i], e.command = commands[i];
            e.ready1 = 100 + i, e.ready2 = 200 + i, e.waiting = 300 + i;
            e.kept = commands[i] == CMD_TARGETED ? CURSOR_VALUE_RALLY : CURSOR_VALUE_DEFAULT;
            db.event(e);
        }
        gdb::NamedValue cursorDefault, cursorRally;
        cursorDefault.name = Text("Default"), cursorDefault.value = CURSOR_VALUE_DEFAULT;
        cursorRally.name = Text("RallyPoint"), cursorRally.value = CURSOR_VALUE_RALLY;
        db.cursor(cursorDefault).cursor(cursorRally);
        // A category keeps one event a key: the Factory's commands come from
        // five more categories of the building number, the n-th command of a
        // slot from the n-th of them.
        const int nth[] = {0, 0, 1, 2, 0, 1, 2, 3, 4, 0, 0};
        for (int n = 0; n < 5; ++n) {
            gdb::Category building;
            building.name = Text("Panel " + std::to_string(n)), building.number = selectiontest::CAT_BUILDING;
            for (int i = 0; i < 11; ++i)
                if (nth[i] == n)
                    building.events.push_back(uint16_t(2 + i));
            db.category(building);
        }
        LoadWritten(db);
    }

    void select(std::initializer_list<ManagedPtr<Entity>> entities) {
        Selection().Clear();
        for (const ManagedPtr<Entity>& e : entities)
            Selection().AddEntity(e);
    }
    void tap(CButton& button) {
        button.touchBegan(centre(button), 0);
        button.touchEnded(centre(button), 0);
    }
    void updates(int count, int ms = 100) {
        for (int i = 0; i < count; ++i)
            panel->Update(ms);
    }
    CButtonSpr& slot(int k) { return *panel->GetSlotButton(k); }
    int CommandOf(int slotIndex) const { return panel->GetSlotData(slotIndex).commandId; }

    CSprite sheet;
    RTSCursor* cursor = nullptr;
    std::unique_ptr<CommandButtonsManager> panel;
    // The match's own panel while a test puts this one in its place.
    ICommandButtonsManager* matchButtons = nullptr;
    ManagedPtr<Entity> factory, secondFactory, worker;
};

TEST_F(CommandPanelsTest, SlotsOfferTheSelectionsCommandsByTheConstructionMask) {
    select({factory});
    panel->Refresh(false);
    EXPECT_EQ(0, panel->ConstructionMask());
    EXPECT_EQ(CMD_READY, CommandOf(0));
    EXPECT_EQ(0, panel->GetSlotData(0).cooldown);
    EXPECT_EQ(EBS_RIGHT, slot(0).GetPressSound());
    // Several commands: the sub-panel mark, no command of its own.
    EXPECT_EQ(-1, CommandOf(1));
    EXPECT_EQ(EBS_OPEN, slot(1).GetPressSound());
    EXPECT_EQ(CMD_TARGETED, CommandOf(3));

    // Every selected entity under construction: the building site's slots.
    factory->m_constructionLeft = 100;
    panel->Refresh(false);
    EXPECT_EQ(CommandButtonsManager::KEY_CONSTRUCTION, panel->ConstructionMask());
    EXPECT_EQ(CMD_BUILDING_SITE, CommandOf(0));
    EXPECT_EQ(-1, CommandOf(3));
    EXPECT_EQ(EBS_ERROR, slot(3).GetPressSound());
    // A finished building beside it: the mask is 0, the finished one's commands.
    select({factory, secondFactory});
    panel->Refresh(false);
    EXPECT_EQ(0, panel->ConstructionMask());
    EXPECT_EQ(CMD_READY, CommandOf(0));
    // An empty selection has the construction mask and no commands.
    select({});
    panel->Refresh(false);
    EXPECT_EQ(CommandButtonsManager::KEY_CONSTRUCTION, panel->ConstructionMask());
    EXPECT_EQ(-1, CommandOf(0));
}

TEST_F(CommandPanelsTest, APressIssuesThePendingCommandOrSwitchesTheCursorAndTheSameTargetedOneTwiceCancels) {
    select({factory});
    panel->Refresh(false);
    tap(slot(0));
    updates(1);
    ASSERT_NE(nullptr, game->m_pendingCommand);
    EXPECT_EQ(CMD_READY, game->m_pendingCommand->GetIndex());
    EXPECT_EQ(std::vector<int>{factory->GetId()}, game->m_pendingCommand->Entities().GetIds());
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());

    tap(slot(3));
    updates(1);
    ASSERT_NE(nullptr, game->m_pendingCommand);
    EXPECT_EQ(CMD_TARGETED, game->m_pendingCommand->GetIndex());
    EXPECT_EQ(RTSCursor::MODE_RALLY_POINT, cursor->GetMode());
    tap(slot(3));
    updates(1);
    EXPECT_EQ(nullptr, game->m_pendingCommand);
    EXPECT_EQ(RTSCursor::MODE_DEFAULT, cursor->GetMode());

    // A command the local player has disabled does nothing.
    // (its enable bit is one no research of the player has set)
    game->GetDatabase()->Commands().GetCommandTemplate(CMD_READY)->enabledIndex = 10000;
    tap(slot(0));
    updates(1);
    EXPECT_EQ(nullptr, game->m_pendingCommand);
}

TEST_F(CommandPanelsTest, TheSubPanelSlidesOutInColumnsAndReversesWithoutRestartingItsTimer) {
    select({factory, secondFactory});
    panel->Refresh(false);
    tap(slot(1));
    updates(1, 100);
    EXPECT_EQ(CommandButtonsManager::STATE_OPENING, panel->GetState());
    EXPECT_EQ(3, panel->GetSubCount());
    EXPECT_EQ(EBS_CLOSE, slot(1).GetPressSound());
    // Three commands stay in the rows of slots 1 to 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(4 + i, panel->GetSubButton(i)->GetFrame());
    EXPECT_FALSE(panel->GetSubButton(0)->IsEnabled());
    const int slide = PANEL_OFFSET + 18; // 1024 x 600 is a large screen
    EXPECT_EQ(slide, panel->GetSubData(0).slideX);
    EXPECT_EQ(int(float(slide) * (100.f / 300.f)), panel->SubOffset(0));

    // A press while opening reverses it, the timer going on.
    tap(slot(1));
    updates(1, 50);
    EXPECT_EQ(CommandButtonsManager::STATE_CLOSING, panel->GetState());
    EXPECT_EQ(150, panel->GetTimer());
    tap(slot(1));
    updates(1, 50);
    EXPECT_EQ(CommandButtonsManager::STATE_OPENING, panel->GetState());
    EXPECT_EQ(100, panel->GetTimer());
    updates(1, 100);
    EXPECT_EQ(CommandButtonsManager::STATE_OPEN, panel->GetState());
    EXPECT_TRUE(panel->GetSubButton(0)->IsEnabled());
    // A sub-panel press gives its command; the sub-panel stays open.
    tap(*panel->GetSubButton(1));
    updates(1);
    ASSERT_NE(nullptr, game->m_pendingCommand);
    EXPECT_EQ(CMD_EMP_BLAST, game->m_pendingCommand->GetIndex());
    EXPECT_EQ(CommandButtonsManager::STATE_OPEN, panel->GetState());

    // A refresh with one entity closes it, even with the same selection.
    select({factory});
    panel->Refresh(false);
    EXPECT_EQ(CommandButtonsManager::STATE_CLOSING, panel->GetState());
    EXPECT_EQ(CommandButtonsManager::SLIDE_MS, panel->GetTimer());
    updates(3);
    EXPECT_EQ(CommandButtonsManager::STATE_CLOSED, panel->GetState());
    EXPECT_EQ(0, panel->GetSubCount());

    // Five commands: a column of four, then one more 8 - W further.
    select({factory, secondFactory});
    panel->Refresh(false);
    tap(slot(2));
    updates(1);
    ASSERT_EQ(5, panel->GetSubCount());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(slide, panel->GetSubData(i).slideX) << i;
    EXPECT_EQ(slide + 8 - SLOT_SIZE, panel->GetSubData(4).slideX);
    EXPECT_EQ(3, panel->GetSubButton(4)->GetFrame());
}

TEST_F(CommandPanelsTest, ACooldownGreysTheSlotUnderAClockAndTheReadyIconComesBackOnce) {
    SCommandTemplate* command = game->GetDatabase()->Commands().GetCommandTemplate(CMD_READY);
    command->cooldown = 1000;
    *factory->Cooldown(CMD_READY) = 400;
    select({factory});
    panel->Refresh(false);
    EXPECT_EQ(40, panel->GetSlotData(0).cooldown);
    EXPECT_EQ(EBS_ERROR, slot(0).GetPressSound());
    panel->Draw(255);
    ASSERT_EQ(1u, panel->GetDrawnClocks().size());
    EXPECT_FLOAT_EQ(0.6f, panel->GetDrawnClocks()[0].fraction);
    // A press while it recharges is cancelled at once.
    tap(slot(0));
    updates(1);
    EXPECT_EQ(nullptr, game->m_pendingCommand);

    *factory->Cooldown(CMD_READY) = 0;
    updates(1);
    EXPECT_EQ(0, panel->GetSlotData(0).cooldown);
    EXPECT_EQ(EBS_RIGHT, slot(0).GetPressSound());
    slot(0).SetPressSound(EBS_SILENT);
    updates(1);
    EXPECT_EQ(EBS_SILENT, slot(0).GetPressSound()) << "the icon switches only when the sign changes";
    panel->Draw(255);
    EXPECT_TRUE(panel->GetDrawnClocks().empty());
}

// The panel's clock is the cursor's shared bar: the sheet's clock frame
// centred on the button, filled by the share already run, in its colour.
TEST_F(CommandPanelsTest, TheCooldownClockIsTheSheetsClockBarOverTheButton) {
    kvinterface::SPaintRig<> rig;
    SCommandTemplate* command = game->GetDatabase()->Commands().GetCommandTemplate(CMD_READY);
    command->cooldown = 1000;
    *factory->Cooldown(CMD_READY) = 400;
    select({factory});
    panel->Refresh(false);
    panel->SetDriver(rig.driver.get());
    panel->Draw(255);
    std::vector<kvinterface::TRect> bars;
    for (const kvinterface::SRectangle& r : rig.driver->rectangles)
        if (r.color.color == RTSCursor::GetButtonClockColor().color)
            bars.push_back(r.destination);
    ASSERT_EQ(1u, bars.size());
    const quarn::core::position2d<short> c = centre(slot(0));
    const int x = c.X + CLOCK_DX, y = c.Y + CLOCK_DY;
    EXPECT_EQ(kvinterface::TRect(x, y, x + 24, y + CLOCK_H), bars[0]) << "60 % of the bar";
}

// The cursor's rally-point mode marks the slot whose command uses it.
TEST_F(CommandPanelsTest, TheRallyPointModeMakesItsSlotTheActiveRadioButton) {
    select({factory});
    panel->Refresh(false);
    panel->SetCommandButtonEnabled(CURSOR_VALUE_RALLY, true);
    EXPECT_EQ(CButton::TYPE_RADIO, slot(3).GetType());
    EXPECT_NE(0u, slot(3).IsActive());
    EXPECT_EQ(CButton::TYPE_MENU, slot(0).GetType());
    panel->SetCommandButtonEnabled(CURSOR_VALUE_RALLY, false);
    EXPECT_EQ(CButton::TYPE_MENU, slot(3).GetType());
    EXPECT_EQ(0u, slot(3).IsActive());
}

// The match's panel follows the cursor: the rally-point slot's press puts
// the cursor in its mode, which holds the slot; leaving the mode frees it.
TEST_F(CommandPanelsTest, TheCursorsRallyPointModeHoldsItsSlotUntilTheModeEnds) {
    matchButtons = game->m_commandButtons;
    game->m_commandButtons = panel.get();
    select({factory});
    panel->Refresh(false);
    tap(slot(3));
    updates(1);
    EXPECT_EQ(RTSCursor::MODE_RALLY_POINT, cursor->GetMode());
    EXPECT_EQ(CButton::TYPE_RADIO, slot(3).GetType());
    EXPECT_NE(0u, slot(3).IsActive());
    cursor->Reset();
    EXPECT_EQ(CButton::TYPE_MENU, slot(3).GetType());
    EXPECT_EQ(0u, slot(3).IsActive());
}

TEST_F(CommandPanelsTest, ASelectionChangeRefreshesThePanelOnce) {
    select({worker});
    EXPECT_TRUE(panel->RefreshIfSelectionChanged());
    EXPECT_EQ(-1, CommandOf(3));
    EXPECT_FALSE(panel->RefreshIfSelectionChanged());
    select({factory});
    EXPECT_TRUE(panel->RefreshIfSelectionChanged());
    EXPECT_EQ(CMD_TARGETED, CommandOf(3));
}

// Group buttons over the selection manager's groups; the panel opens with
// its two-tick animation.
class GroupButtonsTest : public CommandPanelsTest {
protected:
    void SetUp() override {
        CommandPanelsTest::SetUp();
        GroupBtnControl::SHooks hooks;
        hooks.sliderEnabled = [this](bool on) { slider.push_back(on); };
        hooks.moveCamera = [this](const quarn::core::vector3df& at) { camera.push_back(at); };
        groups.Init(*game, &sheet, hooks);
        tap(*groups.GetToggle());
        for (int i = 0; i < 4 && groups.GetState() != GroupBtnControl::STATE_OPEN; ++i)
            groups.Update();
        ASSERT_EQ(GroupBtnControl::STATE_OPEN, groups.GetState());
        a = Place(T_TANK, 1, 400.f, 400.f);
        b = Place(T_TANK, 1, 500.f, 400.f);
        c = Place(T_TANK, 1, 600.f, 400.f);
    }
    void TearDown() override {
        a = b = c = ManagedPtr<Entity>();
        CommandPanelsTest::TearDown();
    }
    void tapGroup(int g) {
        tap(*groups.GetGroupButton(g));
        groups.Update();
    }

    GroupBtnControl groups;
    std::vector<bool> slider;
    std::vector<quarn::core::vector3df> camera;
    ManagedPtr<Entity> a, b, c;
};

TEST_F(GroupButtonsTest, ATapStoresSelectsAndThenCyclesTheMembers) {
    EXPECT_EQ((std::vector<bool>{false, false}), slider) << "the zoom slider is off while the panel is not closed";
    select({a, b, c});
    groups.Draw(255);
    EXPECT_EQ(GroupBtnControl::FRAME_NUMBER_EMPTY + 1, groups.GetDrawnNumber(1));
    tapGroup(1);
    EXPECT_EQ(3, manager->StoredGroup(1).Size());
    groups.Draw(255);
    EXPECT_EQ(GroupBtnControl::FRAME_NUMBER_FILLED + 1, groups.GetDrawnNumber(1));
    EXPECT_TRUE(camera.empty());
    // Again with the group still the selection: the members in turn, 1, 2, 0.
    const std::vector<int> members = Ids();
    for (int expected : {1, 2, 0}) {
        tapGroup(1);
        ASSERT_FALSE(camera.empty());
        EXPECT_EQ(expected, groups.GetCycleIndex());
        const ManagedPtr<Entity> member = game->m_entityManager->FindEntity(members[size_t(expected)]);
        EXPECT_EQ(member->m_position, camera.back());
    }
    // Another group in between only selects; the index goes on from there.
    select({worker});
    tapGroup(0);
    const size_t moves = camera.size();
    tapGroup(1);
    EXPECT_EQ(moves, camera.size());
    EXPECT_EQ(members, Ids());
    tapGroup(1);
    EXPECT_EQ(1, groups.GetCycleIndex());
}

TEST_F(GroupButtonsTest, HoldingForTwoSecondsOfGameTimeEmptiesTheGroupAndItsReleaseStoresNothing) {
    select({a, b});
    tapGroup(2);
    ASSERT_EQ(2, manager->StoredGroup(2).Size());
    CButton& button = *groups.GetGroupButton(2);
    const int start = game->m_time;
    button.touchBegan(centre(button), 0);
    groups.Update();
    game->m_time = start + 1999;
    groups.Update();
    EXPECT_EQ(2, manager->StoredGroup(2).Size()) << "1999 ms";
    game->m_time = start + 2000;
    groups.Update();
    EXPECT_TRUE(manager->StoredGroup(2).IsEmpty()) << "2000 ms";
    button.touchEnded(centre(button), 0);
    groups.Update();
    EXPECT_TRUE(manager->StoredGroup(2).IsEmpty()) << "the release stores nothing";
    // Closing brings the slider back once the animation has ended.
    slider.clear();
    tap(*groups.GetToggle());
    groups.Update();
    EXPECT_EQ(GroupBtnControl::STATE_CLOSING, groups.GetState());
    EXPECT_EQ(std::vector<bool>{false}, slider);
    for (int i = 0; i < 3; ++i)
        groups.Update();
    EXPECT_EQ(GroupBtnControl::STATE_CLOSED, groups.GetState());
    EXPECT_EQ((std::vector<bool>{false, true}), slider);
}

TEST_F(GroupButtonsTest, AScriptCloseWaitsForTheOpenPanel) {
    tap(*groups.GetToggle());
    for (int i = 0; i < 4; ++i)
        groups.Update();
    ASSERT_EQ(GroupBtnControl::STATE_CLOSED, groups.GetState());
    groups.Request(0);
    groups.Update();
    EXPECT_EQ(GroupBtnControl::STATE_CLOSED, groups.GetState());
    EXPECT_EQ(0, groups.GetRequest());
    tap(*groups.GetToggle());
    for (int i = 0; i < 6 && groups.GetState() != GroupBtnControl::STATE_CLOSING; ++i)
        groups.Update();
    EXPECT_EQ(GroupBtnControl::STATE_CLOSING, groups.GetState()) << "closes again as soon as it is open";
    EXPECT_EQ(-1, groups.GetRequest());
}

// The shared gesture switch across the two schemes.
TEST(ControlSchemesTest, TheGestureSwitchSurvivesSchemeChangesAndOtherIndexesKeepTheScheme) {
    EventManager bus;
    int setting = 1;
    CControlSchemes schemes(&setting, &bus);
    schemes.Start();
    BaseFullScreenControl* first = schemes.Scheme(1).GetFullScreenControl();
    BaseFullScreenControl* second = schemes.Scheme(2).GetFullScreenControl();
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled());

    schemes.GetCurrent()->EnableFullScreenControl(false);
    EXPECT_FALSE(first->IsEnabled());
    schemes.EnableControls(true);
    EXPECT_FALSE(first->IsEnabled()) << "controls on leave the switched-off layer off";

    schemes.SetControlSchemeByIndex(2);
    EXPECT_EQ(2, setting);
    EXPECT_EQ(&schemes.Scheme(2), schemes.GetCurrent());
    EXPECT_FALSE(second->IsEnabled()) << "the switch stays off on the new scheme";
    EXPECT_FALSE(first->IsEnabled());
    schemes.GetCurrent()->EnableFullScreenControl(true);
    EXPECT_TRUE(second->IsEnabled());

    for (int index : {0, 3}) {
        schemes.SetControlSchemeByIndex(index);
        EXPECT_EQ(0, setting) << index;
        EXPECT_EQ(&schemes.Scheme(2), schemes.GetCurrent()) << index;
        EXPECT_TRUE(second->IsEnabled()) << index;
    }
    schemes.SetControl(false);
    EXPECT_FALSE(second->IsEnabled());
    schemes.SetControl(true);
    EXPECT_TRUE(second->IsEnabled());
}
