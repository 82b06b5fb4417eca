/*
 * Checks a player's start values, its per-type tables, its relations to other players, and what an
 * alliance does to team numbers and serials. The first two tests build a GamePlayer on its own;
 * the others add players to the fixture's game and fetch them back by id. A relation is set
 * through one player, but an alliance also changes the game's shared m_teamCounter and other
 * players' teams. The steps inside the relation tests therefore depend on their order: each one
 * starts from the state the step before it left.
 */
#include "support/sim/MatchFixture.h"
#include "support/sim/StateHash.h"

#include "Gameplay/Core/EntityList.h"
#include "Gameplay/Core/Game.h"
#include "Gameplay/Core/GamePlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

class GamePlayerTest : public MatchFixture {
protected:
    // The lookup's result is dereferenced unchecked, so the id must already have been added to the
    // game.
    GamePlayer& Player(int id) { return *game->GetPlayerById(id, true); }
    // Teams come in the order of m_players; the tests add ids upwards from 0, so index and player
    // id agree.
    std::vector<int> Teams() {
        std::vector<int> teams;
        for (const GamePlayer* p : game->m_players)
            teams.push_back(p->team);
        return teams;
    }
};

TEST(GamePlayer, StartValuesDoNotDependOnZeroFilledMemory) {
    uint64_t hashes[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Both passes build the player in the same bytes, filled first with 0x00 and then with
        // 0x5A. A hashed field that the constructor leaves unset would keep the fill, and the two
        // hashes would differ.
        alignas(GamePlayer) static unsigned char storage[sizeof(GamePlayer)];
        std::memset(storage, pass == 0 ? 0x00 : 0x5A, sizeof(storage));
        GamePlayer* p = new (storage) GamePlayer(3, 1, 4);
        EXPECT_EQ(200, p->minerals);
        EXPECT_EQ(24, p->supplyCap);
        EXPECT_EQ(-1, p->defeatTime);
        EXPECT_EQ(-1, p->possibleAchievement);
        EXPECT_EQ(1000, p->mineralPeriod);
        EXPECT_TRUE(p->group->IsEmpty());
        CStateHash h;
        HashPlayer(h, *p);
        hashes[pass] = h.Value();
        // Placement new has no matching delete, so the destructor is called by hand, before the
        // next pass overwrites the members.
        p->~GamePlayer();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(GamePlayer, TablesAreSizedOnlyWhileEmpty) {
    GamePlayer p(0, 0, 0);
    p.InitCounters(5);
    p.InitTechTree(3, 9);
    p.counted[2] = 4;
    p.research[1] = 6;
    // Tables that already have a size ignore the second call: the sizes stay 5, 3 and 9, and the
    // values 4 and 6 written above survive.
    p.InitCounters(8);
    p.InitTechTree(7, 2);
    EXPECT_EQ(5u, p.counted.size());
    EXPECT_EQ(5u, p.finished.size());
    EXPECT_EQ(4, p.counted[2]);
    EXPECT_EQ(3u, p.research.size());
    EXPECT_EQ(6, p.research[1]);
    EXPECT_EQ(9u, p.commandBits.size());
}

TEST_F(GamePlayerTest, AddPlayerSizesTheTablesFromTheDatabase) {
    // The counts must be set before AddPlayer, which sizes the new player's tables from them.
    game->m_templateCount = 12;
    game->m_researchCount = 64;
    game->m_commandBitCount = 5;
    game->AddPlayer(0, 0, 0);
    EXPECT_EQ(12u, Player(0).counted.size());
    EXPECT_EQ(64u, Player(0).research.size());
    EXPECT_EQ(5u, Player(0).commandBits.size());
}

TEST_F(GamePlayerTest, RelationsDecideEnemiesAndAllies) {
    for (int id = 0; id < 3; ++id)
        game->AddPlayer(id, 0, 0);
    GamePlayer& p = Player(0);
    p.AddRelation(*game, 2, static_cast<RELATION>(2));
    // Player 0 has no entry for itself, yet counts as its own ally.
    EXPECT_FALSE(p.IsPlayerEnemy(0));
    EXPECT_TRUE(p.IsPlayerAllied(0));
    EXPECT_TRUE(p.IsPlayerEnemy(1));
    // Any entry makes a player no enemy, only an alliance makes it an ally.
    EXPECT_FALSE(p.IsPlayerEnemy(2));
    EXPECT_FALSE(p.IsPlayerAllied(2));

    p.AddRelation(*game, 1, RELATION_ALLIANCE);
    p.AddRelation(*game, 1, RELATION_ALLIANCE);
    EXPECT_TRUE(p.IsPlayerAllied(1));
    p.AddRelation(*game, 1, RELATION_NONE);
    EXPECT_TRUE(p.IsPlayerEnemy(1));
    // The entry left is player 2's: setting RELATION_NONE took player 1's out, and the repeated
    // alliance left no second one.
    EXPECT_EQ(1u, p.relations.size());
    p.DeleteRelation(2);
    EXPECT_TRUE(p.relations.empty());
    // Relations go one way.
    EXPECT_TRUE(Player(1).IsPlayerEnemy(0));
}

TEST_F(GamePlayerTest, AlliancesMergeTeamsAndCloseTheGap) {
    for (int id = 0; id < 5; ++id)
        game->AddPlayer(id, 0, 0);
    ASSERT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Teams());

    // Player 3 leaves team 4 for player 1's team 2. Team 4 is then unused, so player 4 moves down
    // from 5 to 4, which is also the new counter.
    Player(3).AddRelation(*game, 1, RELATION_ALLIANCE);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 2, 4}), Teams());
    EXPECT_EQ(4, game->m_teamCounter);

    // Same team already: the relation is added, the teams stay.
    Player(1).AddRelation(*game, 3, RELATION_ALLIANCE);
    EXPECT_EQ(4, game->m_teamCounter);

    // Merging team 2 (players 1, 3) with team 4 (player 4) pulls nothing
    // down above it; merging with team 1 renumbers 3 and up.
    Player(4).AddRelation(*game, 3, RELATION_ALLIANCE);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 2, 2}), Teams());
    // The lower number survives whichever side asks: here the caller's team 1 takes in team 2,
    // while player 3 above took its target's number.
    Player(0).AddRelation(*game, 4, RELATION_ALLIANCE);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 1, 1}), Teams());
    EXPECT_EQ(2, game->m_teamCounter);

    // An alliance with no existing player only records the relation.
    Player(2).AddRelation(*game, 7, RELATION_ALLIANCE);
    EXPECT_EQ(2, game->m_teamCounter);
    EXPECT_TRUE(Player(2).IsPlayerAllied(7));
}

TEST_F(GamePlayerTest, AllianceWithTheLocalPlayerSharesItsVision) {
    game->SetMainPlayerId(0, true);
    game->AddPlayer(0, 0, 0);
    game->AddPlayer(1, 0, 0);
    game->AddPlayer(2, 0, 0);
    EXPECT_EQ(0, Player(0).serial);
    Player(1).AddRelation(*game, 0, RELATION_ALLIANCE);
    // Player 2 joins the local player's team through player 1, but its serial is still not 0: only
    // the direct alliance with player 0 shares it.
    Player(2).AddRelation(*game, 1, RELATION_ALLIANCE);
    EXPECT_EQ(0, Player(1).serial);
    EXPECT_EQ(3, Player(2).serial);
}

} // namespace
