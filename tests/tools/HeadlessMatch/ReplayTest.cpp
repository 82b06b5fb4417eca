// Replays through the headless match: a computer player's skirmish with the
// local player's orders recorded in both pacings and played back into the
// same state hash after every tick; held ticks, a skipped cinematic's end
// record, names that never overwrite an older replay, the shared header
// record, files that are cut or lie about their lengths, and the seven-bit
// groups the tick lengths travel in.
#include "SkirmishDataRoot.h"
#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CMatchRunner.h"

#include "support/TempDataDir.h"

#include "Gameplay/Core/Match/Game.h"
#include "Multiplayer/RTSReplay.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Match/Game.h"
#include "Multiplayer/SevenBitStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint64_t> Hashes;

class ReplayTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        // A skirmish map of the catalogue: the game mode a replay records.
        kvwriters::SLevelDescription description;
        description.skirmish = true;
        ASSERT_TRUE(kvtest::WriteSkirmishRoot(m_dir.path(), description, 1, setup));
        setup.computerPlayers = {2};
        setup.buildingPatterns = {{1, kvwriters::SKIRMISH_FACTORY, kvwriters::SKIRMISH_REFINERY}};
        // Player 1's own orders, as taps give them: these are what a replay
        // must carry, the computer player plays again by itself.
        ASSERT_TRUE(kvtest::writeFile("orders.txt", std::string("3 move player:1 3000 3000\n"
                                                                 "40 attack player:1 1500 2500\n")));
        ASSERT_TRUE(m_script.Load("orders.txt"));
        setup.ordersAsInput = true;
    }

    // Records ticks ticks; the hash after each, and the replay's path.
    Hashes record(int ticks, bool sevenBit, std::string& path) {
        CMatchRunner runner;
        setup.recordFolder = m_dir.path();
        setup.replayFile.clear();
        setup.recordFrameMarks = !sevenBit;
        EXPECT_TRUE(runner.Load(setup));
        runner.SetScript(m_script);
        RTSReplay* replay = runner.GetReplay();
        EXPECT_TRUE(replay && replay->IsRecording());
        Hashes hashes;
        for (int t = 0; t < ticks; ++t) {
            runner.Tick();
            hashes.push_back(runner.Hash());
        }
        path = runner.FinishRecording();
        return hashes;
    }

    // Plays the replay to its end (at most limit ticks); the hashes, and
    // the replay's length.
    Hashes play(const std::string& path, int* duration = nullptr, int limit = 1000) {
        CMatchRunner runner;
        setup.recordFolder.clear();
        setup.replayFile = path;
        Hashes hashes;
        if (!runner.Load(setup))
            return hashes;
        // The runner's own script is not given: the replay holds the orders.
        runner.SetScript(m_script);
        const RTSReplay* replay = runner.GetReplay();
        if (duration)
            *duration = replay->GetTotalDuration();
        for (int t = 0; t < limit; ++t) {
            runner.Tick();
            if (replay->HasEnded())
                break;
            hashes.push_back(runner.Hash());
        }
        return hashes;
    }

    CMatchRunner::SSetup setup;
    CCommandScript m_script;
};

TEST_F(ReplayTest, PlaybackTicksAsTheRecordedMatchInBothPacings) {
    for (bool sevenBit : {true, false}) {
        SCOPED_TRACE(sevenBit ? "tick lengths" : "frame marks");
        std::string path;
        // Past one frame mark's 72 ticks and one block's.
        const Hashes recorded = record(150, sevenBit, path);
        ASSERT_FALSE(path.empty());
        int duration = 0;
        const Hashes played = play(path, &duration);
        ASSERT_EQ(played.size(), recorded.size());
        for (size_t t = 0; t < recorded.size(); ++t)
            ASSERT_EQ(played[t], recorded[t]) << "tick " << t + 1;
        EXPECT_EQ(duration, 1 + 66 * 150);

        const SReplayHeader* header = RTSReplay::ReadReplayInfo(path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->version, 524);
        EXPECT_EQ(header->gameMode, Game::E_GAME_MODE_SKIRMISH);
        EXPECT_EQ(header->sevenBit, sevenBit ? 1 : 0);
        EXPECT_EQ(header->levelFile, "skirmish.lvc");
        EXPECT_EQ(header->stringPatchLength, 0u);
        EXPECT_EQ(header->databasePatchLength, 0u);
    }
    // Without the orders the match parts from the recorded one: the replay
    // is what carried them.
    std::string path;
    const Hashes recorded = record(60, true, path);
    CMatchRunner bare;
    setup.recordFolder.clear();
    setup.replayFile.clear();
    ASSERT_TRUE(bare.Load(setup));
    Hashes unordered;
    for (int t = 0; t < 60; ++t) {
        bare.Tick();
        unordered.push_back(bare.Hash());
    }
    EXPECT_NE(unordered, recorded);
}

// A block holds 72 tick lengths in nine groups of eight. A recording that
// ends in its last block's ninth group has that block written after the
// end record, and the reader, which reads the next block as it takes a
// block's last group, must not take the end for the block before it.
TEST_F(ReplayTest, ARecordingThatEndsInItsLastBlocksLastGroupPlaysWhole) {
    for (const int ticks : {137, 139, 142}) {
        SCOPED_TRACE(ticks);
        std::string path;
        const Hashes recorded = record(ticks, true, path);
        ASSERT_FALSE(path.empty());
        int duration = 0;
        const Hashes played = play(path, &duration);
        ASSERT_EQ(played.size(), recorded.size());
        EXPECT_EQ(played.back(), recorded.back());
        EXPECT_EQ(duration, 1 + 66 * ticks);
    }
}

TEST_F(ReplayTest, HeldTicksAreLeftOutAndASkippedCinematicEndsTheRecording) {
    std::string path;
    {
        CMatchRunner runner;
        setup.recordFolder = m_dir.path();
        ASSERT_TRUE(runner.Load(setup));
        RTSReplay* replay = runner.GetReplay();
        ASSERT_TRUE(replay);
        for (int t = 0; t < 10; ++t) {
            if (t == 4)
                replay->SkipNextTick();
            runner.Tick();
        }
        replay->SaveFrameLength(RTSReplay::SKIP_TICK_MS);
        EXPECT_FALSE(replay->IsRecording());
        ASSERT_TRUE(replay->Save());
        path = m_dir.path() + "/" + replay->GetReplayName();
    }
    const std::vector<unsigned char> bytes = kvtest::readFile(path);
    // The end record, then the last block.
    ASSERT_GE(bytes.size(), size_t(RTSReplay::HEADER_BYTES + 68));
    EXPECT_EQ(bytes[bytes.size() - 68], RTSReplay::END_RECORD);
    EXPECT_EQ(bytes[bytes.size() - 64], RTSReplay::MARK);
    int duration = 0;
    EXPECT_EQ(play(path, &duration).size(), 9u);
    EXPECT_EQ(duration, 1 + 66 * 9);
}

// The end record comes before the last block, so a short replay has read
// it before its first tick: the recorded defeat is the played match's only
// at the last tick, at the time it was the recorded one's; and that time is
// the replay's length.
TEST_F(ReplayTest, TheRecordedResultReachesThePlayerAtTheLastTick) {
    for (const bool sevenBit : {true, false}) {
        SCOPED_TRACE(sevenBit ? "tick lengths" : "frame marks");
        std::string path;
        int defeatedAt = 0;
        {
            CMatchRunner runner;
            setup.recordFolder = m_dir.path();
            setup.replayFile.clear();
            setup.recordFrameMarks = !sevenBit;
            ASSERT_TRUE(runner.Load(setup));
            for (int t = 0; t < 20; ++t)
                runner.Tick();
            Game* game = runner.GetGame();
            defeatedAt = int(game->m_time);
            game->GetMainPlayer()->SetDefeated(defeatedAt);
            path = runner.FinishRecording();
            ASSERT_FALSE(path.empty());
        }
        CMatchRunner runner;
        setup.recordFolder.clear();
        setup.replayFile = path;
        ASSERT_TRUE(runner.Load(setup));
        const RTSReplay* replay = runner.GetReplay();
        const GamePlayer* main = runner.GetGame()->GetMainPlayer();
        ASSERT_NE(nullptr, main);
        // The clock starts at 1 as the program's does: the replay's length
        // is the game time its match ended at (the playback bar's total).
        EXPECT_EQ(defeatedAt, replay->GetTotalDuration());
        int ticks = 0;
        for (; ticks < 100 && !replay->HasEnded(); ++ticks) {
            runner.Tick();
            if (!replay->HasEnded()) {
                EXPECT_LT(main->defeatTime, 0) << "tick " << ticks;
            }
        }
        EXPECT_EQ(21, ticks) << "20 ticks, and the one that finds the end";
        EXPECT_EQ(defeatedAt, main->defeatTime);
        EXPECT_LT(main->victoryTime, 0);
    }
}

TEST_F(ReplayTest, NamesNeverReplaceAnOlderReplayAndTheHeaderRecordIsShared) {
    std::string first, second;
    setup.seed = 7;
    record(5, true, first);
    setup.seed = 9;
    record(5, true, second);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, m_dir.path() + "/match__skirmish.rpl");
    EXPECT_EQ(second, m_dir.path() + "/match__skirmish-2.rpl");
    EXPECT_FALSE(kvtest::fileExists(m_dir.path() + "/replay.dat"));
    const SReplayHeader* a = RTSReplay::ReadReplayInfo(first);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->seed, 7u);
    const SReplayHeader* b = RTSReplay::ReadReplayInfo(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->seed, 9u);
    EXPECT_FALSE(RTSReplay::ReadReplayInfo(m_dir.path() + "/none.rpl"));
}

TEST_F(ReplayTest, CutOrLyingFilesLeaveThePlayerIdleOrEndItEarly) {
    std::string path;
    const Hashes recorded = record(20, true, path);
    const std::vector<unsigned char> good = kvtest::readFile(path);
    ASSERT_GT(good.size(), size_t(RTSReplay::HEADER_BYTES + 20));
    // The first command starts after the header and the two players' table.
    const size_t body = RTSReplay::HEADER_BYTES + 2 + 2 * 4;
    ASSERT_NE(good[body], RTSReplay::MARK) << "the first order is recorded before the first block";

    struct SCase {
        const char* what;
        std::vector<unsigned char> bytes;
        bool loads;
    };
    auto with = [&good](size_t at, std::initializer_list<unsigned char> values) {
        std::vector<unsigned char> bytes = good;
        std::copy(values.begin(), values.end(), bytes.begin() + std::ptrdiff_t(at));
        return bytes;
    };
    const SCase cases[] = {
        {"short header", std::vector<unsigned char>(good.begin(), good.begin() + 50), false},
        {"another version", with(0, {0x0B, 0x02}), false},
        {"another mode", with(12, {2}), false},
        {"patches longer than the file", with(16, {0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"255 players", with(RTSReplay::HEADER_BYTES, {255}), false},
        {"a player id out of range", with(RTSReplay::HEADER_BYTES + 2, {200}), false},
        {"cut inside the first command", std::vector<unsigned char>(good.begin(), good.begin() + body + 9), true},
        {"a command of a size that cannot be", with(body + 5, {0x80, 0x03}), true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(kvtest::writeFile("bad.rpl", c.bytes));
        CMatchRunner runner;
        setup.recordFolder.clear();
        setup.replayFile = "bad.rpl";
        ASSERT_EQ(runner.Load(setup), c.loads);
        if (!c.loads)
            continue;
        // Playback ends at once: nothing past the bad record is read.
        runner.Tick();
        EXPECT_TRUE(runner.GetReplay()->HasEnded());
    }
    // The good file still plays whole.
    EXPECT_EQ(play(path), recorded);
}

// Eight 7-bit values in 7 bytes: the first seven in the low bits, the
// eighth's bits 6 to 0 in the top bits of bytes 0 to 6.
TEST(SevenBitStreamTest, GroupsPackEightValuesTopBitFirst) {
    struct SCase {
        std::vector<quarn::u32> values;
        std::vector<quarn::u8> group;
    };
    const SCase cases[] = {
        {{66, 66, 66, 66, 66, 66, 66, 66}, {0xC2, 0x42, 0x42, 0x42, 0x42, 0xC2, 0x42}},
        {{1, 2, 3, 4, 5, 6, 7, 0x7F}, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}},
        {{0x7F, 0, 0, 0, 0, 0, 0, 1}, {0x7F, 0, 0, 0, 0, 0, 0x80}},
        // Only the low 7 bits of a value travel.
        {{0x80 | 5, 0, 0, 0, 0, 0, 0, 0x40}, {0x85, 0, 0, 0, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        std::vector<std::vector<quarn::u8>> groups;
        auto keep = [](quarn::u8* group, void* out) {
            static_cast<std::vector<std::vector<quarn::u8>>*>(out)->emplace_back(group, group + 7);
            return true;
        };
        SevenBitStream writer(keep, &groups, false);
        for (quarn::u32 v : c.values)
            writer.Write(v);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0], c.group);
        EXPECT_EQ(writer.GetCount(), 0);

        // Read back, then -1 once no further group comes.
        struct SSource {
            std::vector<std::vector<quarn::u8>> groups;
            size_t next = 0;
        } source{groups};
        auto give = [](quarn::u8* group, void* in) {
            SSource& s = *static_cast<SSource*>(in);
            if (s.next == s.groups.size())
                return false;
            std::memcpy(group, s.groups[s.next++].data(), 7);
            return true;
        };
        SevenBitStream reader(give, &source, true);
        for (size_t i = 0; i + 1 < c.values.size(); ++i)
            EXPECT_EQ(reader.Read(), int(c.values[i] & 0x7F)) << i;
        EXPECT_EQ(reader.Read(), -1) << "the eighth needs the next group fetched";
    }
}

} // namespace
