// The loading parameters: races as the menus store them, and a saved
// game's player table.

#include <gtest/gtest.h>

#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/Data/CSavedGameHeader.h"
#include "Gameplay/Core/Match/IMatchHost.h"

namespace {

// Choices 0 to 2 are stored as they are and the draw is ignored; choice 3 stores 0x40 plus the
// draw modulo 3. So a draw of 4 gives 0x41, and 32767, which leaves 1 over 10922 threes, gives
// 0x41 too.
TEST(LoadingParamTest, ARandomRaceIsStoredAsTheRandomBitAndADrawnRace) {
    struct SCase {
        int choice, draw, stored;
    } cases[] = {{0, 7, 0}, {2, 7, 2}, {3, 0, 0x40}, {3, 4, 0x41}, {3, 32767, 0x41}, {3, 5, 0x42}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.stored, GS_LoadingParam::StoredRace(c.choice, c.draw)) << c.choice << " " << c.draw;
}

// One record goes through all the steps, so the later ones start from the refused table's count of
// 0, and the colours, races and difficulty are set by hand before FillMatch. Races cross in both
// directions with the 0x40 bit intact: 0x42 goes out unchanged, and TakeRaces brings the match's
// 0x40 back over it.
TEST(LoadingParamTest, ASavedGamesTableIsTakenWholeAndTheMatchSeesTheRecordsChoices) {
    GS_LoadingParam param;
    CSavedGameHeader header;
    header.m_levelId = 3;
    header.m_localPlayerId = 1;
    header.m_computerPlayerId = 2;
    header.m_players = {{1, 0x41, 4, 1}, {2, 3, 0, 2}};
    param.TakeSavedGame(header);
    EXPECT_EQ(3, param.m_levelId);
    ASSERT_EQ(2, param.m_playerCount);
    EXPECT_EQ(0x41, param.m_players[0].race);
    EXPECT_EQ(4, param.m_players[0].color);
    EXPECT_EQ(2, param.m_players[1].team);
    EXPECT_EQ(2, param.m_aiPlayerId);

    header.m_players.resize(GS_LoadingParam::MAX_PLAYERS + 1);
    param.TakeSavedGame(header);
    EXPECT_EQ(0, param.m_playerCount) << "a table longer than the record holds is refused";

    param.m_playerColor = 3;
    param.m_aiColor = 1;
    param.m_difficulty = 2;
    param.m_playerRace = 0x42;
    param.m_aiRace = 1;
    SLoadingParameters match;
    param.FillMatch(match);
    EXPECT_EQ(3, match.localColour);
    EXPECT_EQ(1, match.aiColour);
    EXPECT_EQ(2, match.difficulty);
    EXPECT_EQ(0x42, match.localRaceMinusOne);
    match.localRaceMinusOne = 0x40;
    param.TakeRaces(match);
    EXPECT_EQ(0x40, param.m_playerRace);
}

} // namespace
