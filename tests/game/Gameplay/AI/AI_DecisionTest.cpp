#include "AICombatFixture.h"

#include "Gameplay/AI/AI_MasterMind.h"
#include "Gameplay/AI/AI_TokenDecider.h"
#include "Gameplay/Core/Actions/ActionTrainingResearch.h"
#include "Gameplay/Core/Match/CMatchRandom.h"
#include "Gameplay/Core/Sync/MatchState.h"

namespace {

class AI_DecisionTest : public AICombatTest {
protected:
    enum { UNITS = 1, BASE = 2, TIERS = 4, ECONOMY = 8, POP_CAP = 16 };

    // The computer player's purse: minerals, energy, free supply.
    void Purse(int minerals, int energy, int freeSupply) {
        Player(AI).SetResourcesValue(minerals, energy, 20 - freeSupply, 20);
    }
};

// The strategy word from the simulated battle against the enemy, the two
// armies' health and the purse; each row stands alone.
TEST_F(AI_DecisionTest, MasterMindStrategyTable) {
    WeaponProps gun8 = gun;
    gun8.damage = 8;
    const int none = -1;
    // A building of the player, then one unit a side (no hit points: none).
    const struct {
        const char* what;
        int building;
        float mine;
        const WeaponProps* myWeapon;
        float theirs;
        const WeaponProps* theirWeapon;
        int minerals, energy, freeSupply;
        int strategy;
        bool wouldWin;
    } cases[] = {
        // No army of its own but a garrison: train and grow, whatever the enemy has.
        {"garrison, no army", T_GARRISON, 0.f, nullptr, 900.f, &gun, 1000, 1000, 20, UNITS | ECONOMY, false},
        // Nobody has an army: a win with nothing left.
        {"no armies, rich", none, 0.f, nullptr, 0.f, nullptr, 500, 300, 20, BASE | TIERS | ECONOMY | UNITS, true},
        {"no armies, poor", none, 0.f, nullptr, 0.f, nullptr, 499, 300, 20, BASE | TIERS | ECONOMY, true},
        {"no armies, no supply", none, 0.f, nullptr, 0.f, nullptr, 500, 300, 3,
         BASE | TIERS | ECONOMY | UNITS | POP_CAP, true},
        // 160 hit points fight 165 that hit 8 a time: 24 left, exactly 0.15 x 160, is not a costly win.
        {"win at exactly 15 % left", none, 160.f, &gun, 165.f, &gun8, 450, 300, 20, BASE | TIERS | ECONOMY, true},
        {"costly win, 23 of 159 left", none, 159.f, &gun, 165.f, &gun8, 450, 300, 20,
         UNITS | ECONOMY | BASE | TIERS, true},
        {"costly win, poor", none, 159.f, &gun, 165.f, &gun8, 399, 300, 3, UNITS | ECONOMY | POP_CAP, true},
        // Two weak armies: only train, and the supply is not looked at.
        {"small skirmish", none, 250.f, &gun, 40.f, &gun, 1000, 1000, 0, UNITS, true},
        {"clear win", none, 400.f, &gun, 40.f, &gun, 1000, 1000, 4, BASE | TIERS | ECONOMY | UNITS, true},
        {"lost without a garrison, factory or airbase", none, 40.f, &gun, 400.f, &gun, 1000, 1000, 0, BASE, false},
        {"clear defeat with a factory, rich", T_FACTORY, 40.f, &gun, 400.f, &gun, 500, 0, 4, UNITS | BASE, false},
        {"clear defeat with a factory, poor, no supply", T_FACTORY, 40.f, &gun, 400.f, &gun, 499, 1000, 3,
         UNITS | POP_CAP, false},
        // The enemy keeps 10 of 110: less than 15 %.
        {"close defeat", T_FACTORY, 95.f, &gun, 110.f, &gun, 100, 0, 20, UNITS | ECONOMY, false},
        // Survivors that cannot hit the ground: a win with nothing left, so a costly one.
        {"beaten by anti-air only", none, 100.f, &flak, 100.f, &flak, 100, 0, 20, UNITS | ECONOMY, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearUnits(ManagedPtr<Entity>());
        for (const ManagedPtr<Entity>& b : std::vector<ManagedPtr<Entity>>(Player(AI).buildings.begin(),
                                                                           Player(AI).buildings.end()))
            game->m_entityManager->RemoveEntity(b->GetId());
        if (c.building != none)
            Place(c.building, AI, 300.f, 300.f);
        if (c.mine > 0.f)
            Unit(AI, c.mine, c.myWeapon);
        if (c.theirs > 0.f)
            Unit(ENEMY, c.theirs, c.theirWeapon, nullptr, T_GUNNER);
        game->CountAllPlayersUnits();
        Purse(c.minerals, c.energy, c.freeSupply);
        AI_Executor& ai = Executor();
        ai.m_strategy = -1;
        ai.m_wouldWin = !c.wouldWin;
        ai.m_enemyUnitType = 77;
        AI_MasterMind mind;
        mind.Init(&ai);
        EXPECT_EQ(0, mind.Run());
        EXPECT_EQ(c.strategy, ai.m_strategy);
        EXPECT_EQ(c.wouldWin, ai.m_wouldWin);
        // The enemy's survivor, written by a lost battle (and by one won over survivors without a ground weapon).
        EXPECT_EQ(!c.wouldWin || c.theirWeapon == &flak ? int(T_GUNNER) : 77, ai.m_enemyUnitType);
    }
}

// Decisions come at random intervals of 0 to 9875 ms of game time: the
// first at once, each drawing the time to the next from the match's
// generator and adding it to what is left (0 or less); in between the
// master mind only counts down by the tick's length.
TEST_F(AI_DecisionTest, MasterMindDecidesAtOnceThenAfterADrawnTime) {
    AI_Executor& ai = Executor();
    AI_MasterMind mind;
    mind.Init(&ai);
    game->m_seed.SetSeed(12345);
    CMatchRandom expected = game->m_seed;
    const int first = expected.Below(AI_MasterMind::REPLAN_DRAW);
    mind.Run();
    EXPECT_EQ(first, mind.m_replanTimer);
    EXPECT_EQ(expected.GetSeed(), game->m_seed.GetSeed()) << "one draw of the match's generator";
    EXPECT_NE(-1, ai.m_strategy);

    int runs = 0;
    ai.m_strategy = -1;
    while (ai.m_strategy == -1 && runs < 1000) {
        mind.Run();
        ++runs;
    }
    // Counted down in whole ticks, then one more run decides.
    EXPECT_EQ((first + TICK - 1) / TICK + 1, runs);
    const int left = first - ((first + TICK - 1) / TICK) * TICK;
    EXPECT_LE(left, 0);
    EXPECT_EQ(left + expected.Below(AI_MasterMind::REPLAN_DRAW), mind.m_replanTimer);
    EXPECT_EQ(expected.GetSeed(), game->m_seed.GetSeed());
}

// Each building grants so many unit orders; once the ordered units use them
// up the player builds (and trains only when rich), unless its base pattern
// is complete.
TEST_F(AI_DecisionTest, TokenDeciderTable) {
    Place(T_HQ, AI, 300.f, 300.f);
    Building(T_FACTORY, AI, 900.f, 300.f);
    const struct {
        int tokens, ordered;
        bool patternDone, garrison;
        int minerals, energy;
        int strategy;
    } cases[] = {
        {0, 0, false, false, 0, 0, UNITS | BASE},     // no order yet: 0 tokens suffice
        {0, 1, false, false, 0, 0, BASE | ECONOMY},   // one order uses up 0 tokens
        {0, 1, false, false, 500, 500, BASE | ECONOMY | UNITS},
        {0, 1, false, false, 500, 499, BASE | ECONOMY},
        {0, 1, true, false, 0, 0, UNITS | BASE},      // the pattern is complete
        // A garrison: 3 buildings x 2 tokens, and no more building.
        {2, 6, false, true, 0, 0, UNITS},
        {2, 7, false, true, 1000, 1000, BASE | ECONOMY | UNITS},
    };
    AI_Executor& ai = Executor();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tokens << " tokens, " << c.ordered << " ordered");
        if (c.garrison && Player(AI).buildings.size() == 2)
            Building(T_GARRISON, AI, 300.f, 900.f);
        AI_TokenDecider decider;
        decider.Init(&ai);
        decider.m_tokensPerBuilding = c.tokens;
        ai.m_unitsOrdered = c.ordered;
        ai.m_basePatternDone = c.patternDone;
        Purse(c.minerals, c.energy, 20);
        EXPECT_EQ(0, decider.Run());
        EXPECT_EQ(c.strategy, ai.m_strategy);
    }
}

// The master mind's timer is not in its record: it goes into the
// continuation block, so a loaded match decides when the one never saved
// does; the master mind and the token decider report their fields to the
// state hash.
TEST_F(AI_DecisionTest, DecisionMakersKeepTheirTimingThroughASave) {
    AI_Executor& ai = Executor();
    AI_MasterMind* mind = new AI_MasterMind;
    ai.AddAction(mind);
    mind->m_replanTimer = 4321;
    AI_TokenDecider* decider = new AI_TokenDecider;
    ai.AddAction(decider);
    decider->m_tokensPerBuilding = 7;
    const uint64_t hash = HashMatch(*game, IStateSink::VIEW_PEER);
    mind->m_replanTimer = 4320;
    EXPECT_NE(hash, HashMatch(*game, IStateSink::VIEW_PEER)) << "the timer reaches the hash";
    mind->m_replanTimer = 4321;
    decider->m_tokensPerBuilding = 8;
    EXPECT_NE(hash, HashMatch(*game, IStateSink::VIEW_PEER)) << "the tokens reach the hash";
    decider->m_tokensPerBuilding = 7;

    const Bytes record = Saved([&](RTSStream& out) { ai.Save(out); });
    const Bytes continuation = Saved([&](RTSStream& out) { ai.WriteContinuation(out); });
    AI_Executor* loaded = AI_Executor::CreateForLoad(game, AI);
    IAIExecutor* saved = game->m_aiExecutors[AI];
    game->m_aiExecutors[AI] = loaded;
    EXPECT_TRUE(ReadBack(record, [&](RTSStream& in) { return loaded->Load(in); }));
    loaded->PostLoadResolvePointers();
    const AI_MasterMind* back = static_cast<const AI_MasterMind*>(loaded->FindAction(AI_ACTION_MASTER_MIND, false));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, back->m_replanTimer) << "the record alone decides at once";
    EXPECT_TRUE(ReadBack(continuation, [&](RTSStream& in) { return loaded->ReadContinuation(in); }));
    EXPECT_EQ(4321, back->m_replanTimer);
    EXPECT_EQ(7, static_cast<const AI_TokenDecider*>(loaded->FindAction(AI_ACTION_TOKEN_DECIDER, false))
                     ->m_tokensPerBuilding);
    EXPECT_EQ(hash, HashMatch(*game, IStateSink::VIEW_PEER));
    game->m_aiExecutors[AI] = saved;
    delete loaded;
}

} // namespace
