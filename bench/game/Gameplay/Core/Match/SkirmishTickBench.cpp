// The headless tick of the computer players' skirmish: the contested skirmish
// level without its mission scripts, its weapons declaring one projectile a
// shot, both seats played by skirmish computer players on a pattern of a
// factory and refineries from 500 minerals and 300 energy, as the determinism check
// plays it, from the load until one side has won (or MATCH_TICKS).
// An iteration is one whole match; loading is not timed. The busiest
// stretch is found by measuring: the match is cut into windows of WINDOW
// ticks, each timed on its own, and the slowest window of the iteration is
// what BM_ComputerSkirmishBusiest reports (its iteration time is that
// window's, manually timed), with its first tick, its milliseconds a tick
// and its multiple of real time (a tick stands for 66 ms of game time), and
// the units left at the window's end.
// BM_ComputerSkirmishWhole reports the whole match the same way.
// BM_ReplayRecordingTick times what recording a replay adds to a tick (its
// length into the seven-bit stream, and a local order every tenth tick),
// beside the whole match's tick: the share is the ratio of the two.
// BM_LockstepShareOfSkirmishTick weighs the lockstep's check of the match
// against the match itself: from the busy middle of the match on, each
// iteration runs one turn (four ticks) and then the state hash a device
// sends after every turn (the lockstep view), each timed on its own; the
// hash, a quarter of it a tick, is the lockstep's per-tick cost beside
// the tick (its turn messages are a few hundred bytes a turn, see the
// multiplayer benchmark).
#include "headlessmatch/CMatchRunner.h"
#include "writers/FileOutput.h"
#include "writers/GameDbSample.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleLevel.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Multiplayer/RTSReplay.h"
#include "LockstepShare.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace {

enum { MATCH_TICKS = 6000, WINDOW = 250 };

// The contested skirmish's data root in a fresh folder under /tmp; removed at exit.
struct SFixture {
    CMatchRunner::SSetup setup;
    std::string root;
    bool written = false;

    explicit SFixture(bool skirmishMap = false) {
        char name[] = "/tmp/skirmish-bench-XXXXXX";
        if (!mkdtemp(name))
            return;
        root = name;
        const kvwriters::SampleLevel level = kvwriters::BuildSkirmishLevel(true);
        const kvwriters::GameDbSample database = kvwriters::BuildSkirmishGameDb(1, true);
        written = kvwriters::writeFile(root + "/levels.txt", std::string("skirmish\n")) &&
                  kvwriters::writeFile(root + "/skirmish.lvc", level.level) &&
                  kvwriters::writeFile(root + "/gol.bin", level.library) &&
                  kvwriters::writeFile(root + "/skirmish.info", kvwriters::WriteLevelDescription(description(skirmishMap))) &&
                  kvwriters::writeFile(root + "/gamedb.gamedb", database.database) &&
                  kvwriters::writeFile(root + "/GlobalStringTable.gst", database.strings);
        setup.database = database.database;
        setup.strings = database.strings;
        setup.dataRoot = root;
        setup.levelName = "skirmish";
        setup.computerPlayers = {1, 2};
        setup.buildingPatterns = {{1, kvwriters::SKIRMISH_FACTORY, kvwriters::SKIRMISH_REFINERY,
                                   kvwriters::SKIRMISH_REFINERY, kvwriters::SKIRMISH_REFINERY}};
        setup.startResources = std::make_pair(500, 300);
    }
    static kvwriters::SLevelDescription description(bool skirmishMap) {
        kvwriters::SLevelDescription d;
        d.skirmish = skirmishMap;
        return d;
    }
    ~SFixture() {
        std::error_code error;
        if (!root.empty())
            std::filesystem::remove_all(root, error);
    }
};

const SFixture& fixture() {
    static const SFixture f;
    return f;
}

struct SMatchTimes {
    double totalSeconds = 0.;
    int ticks = 0;
    double busiestSeconds = 0.;
    int busiestFrom = 0;
    int busiestTicks = 0;
    int unitsAfterBusiest = 0;
    int winner = CMatchRunner::NO_WINNER_YET;
};

// One whole match, each window of ticks timed on its own.
bool playMatch(SMatchTimes& times) {
    std::unique_ptr<CMatchRunner> runner(new CMatchRunner);
    if (!fixture().written || !runner->Load(fixture().setup))
        return false;
    using Clock = std::chrono::steady_clock;
    while (runner->GetTick() < MATCH_TICKS && times.winner == CMatchRunner::NO_WINNER_YET) {
        const int from = runner->GetTick();
        const Clock::time_point start = Clock::now();
        for (int t = 0; t < WINDOW && runner->GetTick() < MATCH_TICKS; ++t)
            runner->Tick();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int ticks = runner->GetTick() - from;
        times.totalSeconds += seconds;
        times.ticks += ticks;
        if (seconds / ticks > (times.busiestTicks ? times.busiestSeconds / times.busiestTicks : 0.)) {
            times.busiestSeconds = seconds;
            times.busiestFrom = from;
            times.busiestTicks = ticks;
            times.unitsAfterBusiest = int(runner->GetGame()->m_entityManager->GetUnits().size());
        }
        // Read between windows, as the runner's --until-won reads it after
        // every tick; a win lands on the window's last tick or earlier.
        times.winner = runner->Winner();
    }
    return times.ticks > 0;
}

// Plays whole matches, one an iteration, and takes the busiest window's
// time (busiest) or the whole match's as the iteration's time.
void timeMatches(benchmark::State& state, bool busiest) {
    SMatchTimes last;
    double seconds = 0.;
    int ticks = 0;
    for (auto _ : state) {
        SMatchTimes times;
        if (!playMatch(times)) {
            state.SkipWithError("the skirmish did not load");
            return;
        }
        const double timed = busiest ? times.busiestSeconds : times.totalSeconds;
        state.SetIterationTime(timed);
        seconds += timed;
        ticks += busiest ? times.busiestTicks : times.ticks;
        last = times;
    }
    const double msPerTick = ticks ? seconds * 1000. / ticks : 0.;
    state.counters["ms_per_tick"] = msPerTick;
    state.counters["realtime_factor"] = msPerTick > 0. ? CMatchRunner::TICK_MS / msPerTick : 0.;
    state.counters["match_ticks"] = last.ticks;
    state.counters["winner"] = last.winner;
    if (busiest) {
        state.counters["busiest_from"] = last.busiestFrom;
        state.counters["units_after_busiest"] = last.unitsAfterBusiest;
    }
}

void BM_ComputerSkirmishBusiest(benchmark::State& state) { timeMatches(state, true); }
// A few whole matches: each iteration plays one (about a second).
BENCHMARK(BM_ComputerSkirmishBusiest)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ComputerSkirmishWhole(benchmark::State& state) { timeMatches(state, false); }
BENCHMARK(BM_ComputerSkirmishWhole)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

enum { LOCKSTEP_FROM_TICK = 1500 };

void BM_LockstepShareOfSkirmishTick(benchmark::State& state) {
    std::unique_ptr<CMatchRunner> runner(new CMatchRunner);
    if (!fixture().written || !runner->Load(fixture().setup)) {
        state.SkipWithError("the skirmish did not load");
        return;
    }
    while (runner->GetTick() < LOCKSTEP_FROM_TICK)
        runner->Tick();
    SLockstepShare share;
    for (auto _ : state)
        share.Turn(*runner, state);
    share.Report(state);
    state.counters["units"] = double(runner->GetGame()->m_entityManager->GetUnits().size());
}
BENCHMARK(BM_LockstepShareOfSkirmishTick)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The recorder's share of a tick: a match is loaded with recording on (the
// catalogue names the level a skirmish map, the mode a replay records), and
// only the recorder's calls are timed, RECORDED_TICKS of them an iteration.
void BM_ReplayRecordingTick(benchmark::State& state) {
    enum { RECORDED_TICKS = 10000, ORDER_EVERY = 10 };
    static const SFixture recorded(true);
    CMatchRunner::SSetup setup = recorded.setup;
    setup.recordFolder = recorded.root;
    CMatchRunner runner;
    if (!recorded.written || !runner.Load(setup) || !runner.GetReplay() || !runner.GetReplay()->IsRecording()) {
        state.SkipWithError("the recorded skirmish did not load");
        return;
    }
    Game& game = *runner.GetGame();
    Command* order = game.m_commander->GetStaticCommand("Move", Command::FLAG_LOCAL_INPUT);
    if (!order) {
        state.SkipWithError("no Move command");
        return;
    }
    order->SetPlayerId(1);
    for (const ManagedPtr<Entity>& unit : game.m_entityManager->GetPlayerUnitsById(1))
        order->Entities().AddEntity(unit);
    RTSReplay& replay = *runner.GetReplay();
    RTSReplay::SRecordSettings settings;
    settings.levelFile = "skirmish.lvc";
    settings.date = "bench";
    int ticks = 0;
    for (auto _ : state) {
        for (int t = 0; t < RECORDED_TICKS; ++t) {
            replay.SaveFrameLength(CMatchRunner::TICK_MS);
            if (t % ORDER_EVERY == 0)
                replay.Save(*order);
        }
        ticks += RECORDED_TICKS;
        // A fresh file each iteration, so that it never grows past one.
        state.PauseTiming();
        replay.InitSave(game, true, settings);
        state.ResumeTiming();
    }
    state.counters["us_per_tick"] = benchmark::Counter(double(ticks) * 1e-6, benchmark::Counter::kIsRate |
                                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplayRecordingTick)->Unit(benchmark::kMillisecond);

} // namespace
