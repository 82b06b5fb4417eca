// The program's path: a match on a level made with the program's level
// services gets the selection side installed on the rig's controller; a
// tap recorded into the platform's touch ring goes through the gesture
// layer and the controller to the pick, which selects the unit under it;
// a tap on the ground then sends the move order through the commander, and
// the level's frames walk the unit there. Selecting leaves the match's
// state hash alone.
#include "LevelPathFixture.h"

#include "Application/Settings/CDesignSettings.h"

namespace {

using levelpath::position2d;
using quarn::core::vector3df;
using quarn::video::SColor;

class LevelSelectionPathTest : public levelpath::LevelPathTest {};

TEST_F(LevelSelectionPathTest, ATapSelectsTheUnitAndAGroundTapWalksItThere) {
    // The same frames with the selecting tap and without: the same match.
    const auto selectAndHash = [this](bool touch) {
        makeMatch();
        const ManagedPtr<Entity> tank = placeDrawn(selectiontest::T_TANK, 1, 3200.f, 3200.f);
        EXPECT_TRUE(tank);
        frames(60);
        int x = 0, y = 0;
        EXPECT_TRUE(onScreen(tank->m_position, x, y));
        EXPECT_TRUE(x > 0 && x < 1024 && y > 0 && y < 600) << x << ", " << y;
        if (touch)
            tap(x, y);
        else
            frames(21);
        return std::make_pair(matchHash(), position2d{x, y});
    };
    const auto still = selectAndHash(false);
    EXPECT_TRUE(CLevelSelection::Manager()->GetCurrentSelection()->IsEmpty());
    delete CLevel::m_instance;
    delete Game::s_game;
    Game::s_game = nullptr;
    const auto selected = selectAndHash(true);
    EXPECT_EQ(still.first, selected.first);
    const SelectionManager* manager = CLevelSelection::Manager();
    ASSERT_EQ(1, manager->GetCurrentSelection()->Size());
    const ManagedPtr<Entity> tank = Game::s_game->m_entityManager->FindEntity(manager->GetCurrentSelection()->At(0));
    ASSERT_TRUE(tank);
    EXPECT_EQ(SelectionManager::CLICK_OBJECT, manager->GetClickKind());
    // Its marker: green, under the unit, drawn by the scene's driver.
    CSelectionSceneNode* markers = services().Selection().GetMarkers();
    ASSERT_NE(nullptr, markers);
    ASSERT_EQ(1u, markers->Items().size());
    EXPECT_EQ(SColor(0, 255, 0, 255).color, markers->Items()[0].colour.color);
    EXPECT_EQ(tank->m_position, markers->Items()[0].position);
    const size_t draws = m_paint.driver->getDraws().size();
    markers->render(nullptr);
    ASSERT_EQ(draws + 1, m_paint.driver->getDraws().size());
    EXPECT_EQ(6u, m_paint.driver->getDraws().back().indexCount);

    // Well away from the unit: the ground, and the move order.
    const vector3df start = tank->m_position;
    tap(selected.second.x + 300, selected.second.y);
    EXPECT_EQ(SelectionManager::CLICK_GROUND, manager->GetClickKind());
    ASSERT_EQ(1u, services().Selection().LastCommands().size());
    EXPECT_STREQ("Move", services().Selection().LastCommands()[0]);
    const vector3df target = manager->GetClickPosition();
    frames(60);
    EXPECT_GT(tank->m_position.getDistanceFrom(start), 50.f);
    EXPECT_LT(tank->m_position.getDistanceFrom(target), target.getDistanceFrom(start));
    EXPECT_EQ(std::vector<int>{tank->GetId()}, manager->GetCurrentSelection()->GetIds());
}

// A selected unit's marker blinks from its selection, and anew when the
// entity is told to blink (as a followed unit is).
TEST_F(LevelSelectionPathTest, AMarkerBlinksFromItsSelectionAndAgainWhenItsEntityIsToldTo) {
    makeMatch();
    const ManagedPtr<Entity> tank = placeDrawn(selectiontest::T_TANK, 1, 3200.f, 3200.f);
    ASSERT_TRUE(tank);
    frames(60);
    int x = 0, y = 0;
    ASSERT_TRUE(onScreen(tank->m_position, x, y));
    tap(x, y);
    CSelectionSceneNode* markers = services().Selection().GetMarkers();
    ASSERT_TRUE(markers && markers->Items().size() == 1u);
    const int selectedAt = markers->Items()[0].blinkStart;
    EXPECT_GT(selectedAt, 10000);
    frames(60);
    EXPECT_EQ(selectedAt, markers->Items()[0].blinkStart) << "it blinks once";
    tank->StartBlinkSelection();
    frame();
    ASSERT_EQ(1u, markers->Items().size());
    EXPECT_GT(markers->Items()[0].blinkStart, selectedAt + 1500);
    EXPECT_EQ(int(tank->m_blinkStart), markers->Items()[0].blinkStart);
}

// The markers come from the match's ticks: a selected unit's, and the one
// of the enemy it was sent to attack, shown in the second half of every
// second of match time; a unit let go of loses its marker at once, and its
// target's goes with it. Whether the unit stays selected leaves the
// match's state hash alone.
TEST_F(LevelSelectionPathTest, TheTargetOfASelectedUnitBlinksRedWhileTheUnitIsSelected) {
    const auto attackAndHash = [this](bool keepSelected) {
        // Tanks that see four tiles and carry the cannon.
        makeMatch(nullptr, [](int type, kvtest::gdb::Unit& unit, const selectiontest::TText&) {
            if (type == selectiontest::T_TANK)
                unit.sightRange = 4, unit.weapon[0] = 1;
        });
        const ManagedPtr<Entity> tank = placeDrawn(selectiontest::T_TANK, 1, 3200.f, 3200.f);
        const ManagedPtr<Entity> enemy = placeDrawn(selectiontest::T_TANK, 2, 3600.f, 3200.f);
        EXPECT_TRUE(tank && enemy);
        frames(60);
        EXPECT_NE(0, enemy->m_visible) << "the enemy stands in the tank's sight";
        int x = 0, y = 0;
        EXPECT_TRUE(onScreen(tank->m_position, x, y));
        tap(x, y);
        EXPECT_TRUE(onScreen(enemy->m_position, x, y));
        tap(x, y);
        EXPECT_EQ(std::vector<int>{tank->GetId()}, CLevelSelection::Manager()->GetCurrentSelection()->GetIds());
        EXPECT_EQ(enemy->GetId(), tank->m_targetId);
        CSelectionSceneNode* markers = services().Selection().GetMarkers();
        EXPECT_NE(nullptr, markers);
        if (!markers)
            return uint64_t(0);
        if (keepSelected) {
            // Over two seconds: the tank's marker in every frame, the
            // enemy's in some only, red and in the ring of its size.
            int withTarget = 0, without = 0;
            for (int i = 0; i < 60; ++i) {
                frame();
                EXPECT_FALSE(markers->Items().empty());
                if (markers->Items().empty())
                    continue;
                EXPECT_EQ(SColor(0, 255, 0, 255).color, markers->Items()[0].colour.color);
                if (markers->Items().size() == 1u) {
                    ++without;
                    continue;
                }
                EXPECT_EQ(2u, markers->Items().size());
                ++withTarget;
                const CSelectionSceneNode::SSelectionItem& target = markers->Items()[1];
                EXPECT_EQ(SColor(255, 0, 0, 255).color, target.colour.color);
                EXPECT_EQ(enemy->m_position, target.position);
                EXPECT_EQ(markers->Items()[0].uvIndex, target.uvIndex);
            }
            EXPECT_GT(withTarget, 10);
            EXPECT_GT(without, 10);
        } else {
            // Both go in the frame the selection is let go of.
            CLevelSelection::Manager()->GetCurrentSelection()->Clear();
            frame();
            EXPECT_TRUE(markers->Items().empty());
            for (int i = 0; i < 59; ++i) {
                frame();
                EXPECT_TRUE(markers->Items().empty());
            }
        }
        return matchHash();
    };
    const uint64_t kept = attackAndHash(true);
    endMatch();
    EXPECT_EQ(kept, attackAndHash(false));
}

// The tap's tolerance square comes from the design settings: a tap 60
// pixels right of and below a unit misses it with the 20 pixels of the
// default "TOUCH_SIZE_HI_RES_BIG" 40 and selects it with 120.
TEST_F(LevelSelectionPathTest, TheTouchSizeOfTheDesignSettingsReachesThePick) {
    const auto tapBeside = [this](float touchSize) {
        CDesignSettings::instance()->TOUCH_SIZE_HI_RES_BIG = touchSize;
        makeMatch();
        const ManagedPtr<Entity> tank = placeDrawn(selectiontest::T_TANK, 1, 3200.f, 3200.f);
        frames(30);
        int x = 0, y = 0;
        EXPECT_TRUE(tank && onScreen(tank->m_position, x, y));
        tap(x + 60, y + 60);
        return CLevelSelection::Manager()->GetCurrentSelection()->Size();
    };
    ASSERT_NE(nullptr, CDesignSettings::instance());
    EXPECT_EQ(0, tapBeside(40.f));
    endMatch();
    EXPECT_EQ(1, tapBeside(120.f));
    CDesignSettings::instance()->TOUCH_SIZE_HI_RES_BIG = 40.f;
}

// The level's section of a saved game carries the selection's block; the
// absent services' section (a headless match's) carries none and leaves
// the selection alone.
TEST_F(LevelSelectionPathTest, TheLevelsSectionCarriesTheSelection) {
    const auto save = [](CLevel& level, const char* name) {
        RTSStream out(RTSStream::MODE_WRITE, name);
        level.SaveSection(out, IMatchHost::SAVE_SECTION_LEVEL);
        out << quarn::u8(0xEE);
        EXPECT_TRUE(out.Close());
    };
    const auto load = [](const char* name) {
        RTSStream in(RTSStream::MODE_READ, name);
        const bool ok = CLevel::m_instance->LoadSection(in, IMatchHost::SAVE_SECTION_LEVEL);
        quarn::u8 mark = 0;
        in >> mark;
        return ok && mark == 0xEE;
    };
    CLevel* headless = CLevel::CreateLevel(nullptr);
    save(*headless, "headless.svd");
    delete headless;

    makeMatch();
    {
        const ManagedPtr<Entity> a = place(selectiontest::T_TANK, 1, 1000.f, 1000.f);
        const ManagedPtr<Entity> b = place(selectiontest::T_TANK, 1, 1200.f, 1000.f);
        SelectionManager* manager = CLevelSelection::Manager();
        manager->GetCurrentSelection()->SetIds({a->GetId(), b->GetId()});
        manager->SetCurrentSelectionGroup(1);
        manager->SetFlags(0x1003100);
        save(*CLevel::m_instance, "selection.svd");
        manager->SetCurrentSelectionGroup(-1);
        manager->StoredGroup(1).Clear();
        manager->SetFlags(0);
        ASSERT_TRUE(load("selection.svd"));
        EXPECT_EQ(1, manager->GetActiveGroup());
        EXPECT_EQ((std::vector<int>{a->GetId(), b->GetId()}), manager->StoredGroup(1).GetIds());
        EXPECT_EQ(0x1003100u, manager->GetFlags());
        // No block: the selection stays as it is.
        ASSERT_TRUE(load("headless.svd"));
        EXPECT_EQ(1, manager->GetActiveGroup());
        EXPECT_EQ(0x1003100u, manager->GetFlags());
    }

    // Cut short: refused by name.
    std::vector<unsigned char> bytes = kvtest::readFile("data/selection.svd");
    ASSERT_GT(bytes.size(), 8u);
    bytes.resize(bytes.size() - 4);
    ASSERT_TRUE(kvtest::writeFile("data/short.svd", bytes));
    CGameLogCapture log;
    EXPECT_FALSE(load("short.svd"));
    EXPECT_TRUE(log.contains("the selection is damaged or cut short", quarn::ELL_ERROR));
}

} // namespace
