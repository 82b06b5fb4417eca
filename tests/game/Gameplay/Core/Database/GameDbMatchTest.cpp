#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/Game.h"
#include "support/GameDbSample.h"
#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One match: created, initialised, its database read and finished.
Game* StartMatch(RecordingMatchHost& host, const kvtest::GameDbSample& sample) {
    host.stringTable = sample.strings;
    Game* game = Game::CreateGame(&host);
    if (game->Init() != game || game->Load() != 0)
        return game;
    CGameDbReader::LoadAll(*game->GetDatabase(), sample.database.data(), sample.database.size());
    game->FinishLoadingTemplates(false);
    return game;
}

} // namespace

// The match owns its database: its limits and table sizes come from it, and
// a second match starts from empty tables with names read again, except the
// cursors, which keep the first match's values.
TEST(GameDatabaseMatch, EachMatchBuildsItsOwnDatabase) {
    ASSERT_TRUE(ResetSimulationStatics());
    CGameDatabase::ResetStatics();
    const kvtest::GameDbSample sample = kvtest::BuildGameDbSample(30);
    RecordingMatchHost host;
    Game* game = StartMatch(host, sample);
    ASSERT_TRUE(game->GetDatabase());
    EXPECT_EQ(30, game->GetDatabase()->GetTemplateCount());
    EXPECT_EQ(30u, game->m_unitLimits.size());
    EXPECT_EQ(30u, game->m_researchLimits.size());
    EXPECT_EQ(30, game->m_templateCount);
    EXPECT_EQ(30, game->m_researchCount);
    EXPECT_GT(game->m_commandBitCount, 0);
    EXPECT_EQ(-1, game->m_unitLimits[0]);

    game->m_unitLimits[0] = 3;
    game->SetLimitsUnits();
    EXPECT_EQ(3, game->GetDatabase()->FindTemplate(0)->limit);

    game->Clean();
    EXPECT_EQ(nullptr, game->GetDatabase());
    EXPECT_FALSE(CGameDatabase::Unit.flag);
    EXPECT_FALSE(CCommandTables::sCategory.flag);
    EXPECT_TRUE(CCommandTables::sCursor.flag);
    delete game;
    Game::s_game = nullptr;

    Game* second = StartMatch(host, sample);
    ASSERT_TRUE(second->GetDatabase());
    EXPECT_EQ(30, second->GetDatabase()->GetTemplateCount());
    EXPECT_EQ(-1, second->GetDatabase()->FindTemplate(0)->limit);
    delete second;
    Game::s_game = nullptr;
    CGameDatabase::ResetStatics();
}

namespace {
bool HideAll(int, int, void*) { return true; }
} // namespace

// A refresh of the disabled buttons without a filter puts the command cursor
// back into its mode (the buttons it shows may have moved); one with a
// filter, which the cursor itself runs, does not.
TEST(GameDatabaseMatch, RefreshWithoutAFilterReentersTheCursorMode) {
    ASSERT_TRUE(ResetSimulationStatics());
    CGameDatabase::ResetStatics();
    const kvtest::GameDbSample sample = kvtest::BuildGameDbSample(10);
    RecordingMatchHost host;
    host.Log().Clear();
    Game* game = StartMatch(host, sample);
    EXPECT_EQ(1, host.Log().Count("cursor mode again")); // the limits set up when loading finished
    struct Step {
        const char* what;
        void (*run)(Game&);
        int reentries;
    } steps[] = {
        {"unit limits", [](Game& g) { g.SetLimitsUnits(); }, 1},
        {"research limits", [](Game& g) { g.SetLimitsResearch(); }, 1},
        {"refresh without a filter", [](Game& g) { g.RefreshDisabledButtons(CGameDatabase::JOB_ALL, nullptr, nullptr); }, 1},
        {"refresh with a filter", [](Game& g) { g.RefreshDisabledButtons(CGameDatabase::JOB_ALL, HideAll, nullptr); }, 0},
    };
    for (const Step& step : steps) {
        host.Log().Clear();
        step.run(*game);
        EXPECT_EQ(step.reentries, host.Log().Count("cursor mode again")) << step.what;
    }
    delete game;
    Game::s_game = nullptr;
    CGameDatabase::ResetStatics();
}

// The sample database's commands carry the parameter slots their effects
// read, in the effects' order (a GoMine with an entity in its first slot
// has no mine point and does nothing), and the result slots the effects
// write. Every command ends in its cooldown slot.
TEST(GameDatabaseMatch, SampleCommandsHaveTheSlotsTheirEffectsRead) {
    ASSERT_TRUE(ResetSimulationStatics());
    CGameDatabase::ResetStatics();
    const kvtest::GameDbSample sample = kvtest::BuildGameDbSample(10);
    RecordingMatchHost host;
    Game* game = StartMatch(host, sample);
    ASSERT_TRUE(game->GetDatabase());
    typedef CommandParamType P;
    const struct {
        const char* name;
        std::vector<uint8_t> slots;
        uint8_t result;
    } shapes[] = {
        // Orders.
        {"Move", {P::POSITION}, P::NONE},
        {"SetRallyPoint", {P::POSITION, P::INTEGER}, P::NONE},
        {"Attack", {P::ENTITY}, P::NONE},
        {"AttackArea", {P::POSITION}, P::NONE},
        {"GoMine", {P::POSITION}, P::NONE},
        {"GoMegamite", {}, P::NONE},
        {"Patrol", {P::POSITION}, P::NONE},
        // Production and construction.
        {"Training", {P::TEMPLATE, P::INTEGER}, P::NONE},
        {"CancelTraining", {P::INTEGER}, P::NONE}, // the queued job, by its unit's reserved id
        {"Build", {P::TEMPLATE, P::POSITION}, P::NONE},
        {"Repair", {P::ENTITY}, P::NONE},
        {"CancelBuild", {}, P::INTEGER},
        {"Unload", {}, P::INTEGER},
        {"Research", {P::INTEGER}, P::BOOLEAN},
        {"Sell", {}, P::NONE},
        // Abilities.
        {"Chronosphere", {P::ENTITY, P::INTEGER, P::INTEGER, P::INTEGER, P::INTEGER}, P::NONE},
        {"Raze", {P::POSITION, P::INTEGER, P::INTEGER, P::INTEGER, P::INTEGER, P::INTEGER}, P::NONE},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const SCommandTemplate* command = game->GetDatabase()->Commands().GetCommandTemplateByName(shape.name);
        ASSERT_TRUE(command);
        std::vector<uint8_t> types(command->paramTypes.begin(), command->paramTypes.end());
        ASSERT_EQ(shape.slots.size() + 1, types.size());
        EXPECT_EQ(P::COOLDOWN, types.back());
        types.pop_back();
        EXPECT_EQ(shape.slots, types);
        EXPECT_EQ(shape.result, command->resultType);
    }
    delete game;
    Game::s_game = nullptr;
    CGameDatabase::ResetStatics();
}

// The abilities' commands carry designed values: every cooldown is spent
// (a cooldown of 0 would let a caster fire on every tick), and the raze's
// outer range lies beyond its inner one, so that a computer player's
// artillery finds targets between the two (with equal ranges it never fires).
TEST(GameDatabaseMatch, SampleAbilitiesCarryCooldownsAndRangesTheirCastersUse) {
    ASSERT_TRUE(ResetSimulationStatics());
    CGameDatabase::ResetStatics();
    const kvtest::GameDbSample sample = kvtest::BuildGameDbSample(10);
    RecordingMatchHost host;
    Game* game = StartMatch(host, sample);
    ASSERT_TRUE(game->GetDatabase());
    // The kind, the slot of its cooldown and the slots that must be positive.
    const struct {
        const char* name;
        int cooldownSlot;
        std::vector<int> positive;
    } abilities[] = {
        {"LaserArray", 4, {0, 1, 2, 3}}, {"EMPBlast", 2, {0, 1}},    {"DropBomb", 0, {1, 2}},
        {"Craze", 4, {0, 3}},            {"Chronosphere", 4, {1, 2, 3}}, {"Raze", 5, {1, 2, 3, 4}},
        {"Transform", 0, {}},            {"ToggleCloak", 1, {0}},    {"PlaceBomb", 3, {1, 2}},
        {"Disgorge", 6, {0, 1, 2, 3}},   {"Overload", 0, {1, 2, 3}}, {"AegisShield", 1, {0}},
    };
    for (const auto& ability : abilities) {
        SCOPED_TRACE(ability.name);
        const SCommandTemplate* command = game->GetDatabase()->Commands().GetCommandTemplateByName(ability.name);
        ASSERT_TRUE(command);
        ASSERT_GT(command->defaults.size(), size_t(ability.cooldownSlot));
        EXPECT_GT(command->defaults[size_t(ability.cooldownSlot)].intValue, 0);
        for (int slot : ability.positive)
            EXPECT_GT(command->defaults[size_t(slot)].intValue, 0) << "slot " << slot;
    }
    const SCommandTemplate* raze = game->GetDatabase()->Commands().GetCommandTemplateByName("Raze");
    ASSERT_TRUE(raze);
    EXPECT_GT(raze->defaults[3].intValue, raze->defaults[4].intValue);
    delete game;
    Game::s_game = nullptr;
    CGameDatabase::ResetStatics();
}
