// The headless match tick with 300 ground units that keep crossing the map
// (new move orders every 400 ticks), reported as ticks per second and as a
// multiple of real time (a tick stands for 66 ms). An iteration is one
// order period of 400 ticks, so that every iteration sees the same mix of
// planning, walking and standing. Then the same 300 units fighting: both
// armies attack-move into each other (their players' AttackArea commands)
// and fight until one side is left, with the target search they run on
// their own measured apart (it is quadratic in the units). Beside it: the state hash
// the determinism check takes after every tick, and a floor that only steps
// 300 points toward their targets, the least a tick of moving units costs.
#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/GameDbSample.h"
#include "support/WriteTempFile.h"
#include "writers/SampleLevel.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum { UNITS = 300, ORDER_PERIOD = 400, SCRIPT_TICKS = 1000000, FIGHT_TICKS = 600 };

std::string writeTemp(const std::vector<unsigned char>& bytes) { return kvtest::writeTempFile(bytes, "match-bench"); }

// The files and script, made once; removed at exit.
struct SFixture {
    CMatchRunner::SSetup setup;
    CCommandScript script;
    CCommandScript fight;

    SFixture() {
        fight.Parse("1 attack player:1 0 0\n1 attack player:2 0 0\n");
        // Unique id 10002 is a ground unit of the sample database.
        const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(32, UNITS, {10002});
        setup.levelFile = writeTemp(level.level);
        setup.libraryFile = writeTemp(level.library);
        const kvtest::GameDbSample database = kvtest::BuildGameDbSample(24);
        setup.database = database.database;
        setup.strings = database.strings;
        static const char* const corners[] = {"1800 1800", "-1800 1800", "-1800 -1800", "1800 -1800"};
        std::string text;
        for (int t = 1, i = 0; t < SCRIPT_TICKS; t += ORDER_PERIOD, ++i) {
            text += std::to_string(t) + " move player:1 " + corners[i % 4] + "\n";
            text += std::to_string(t) + " move player:2 " + corners[(i + 2) % 4] + "\n";
        }
        script.Parse(text);
    }
    ~SFixture() {
        unlink(setup.levelFile.c_str());
        unlink(setup.libraryFile.c_str());
    }
};

const SFixture& fixture() {
    static const SFixture f;
    return f;
}

void reportRates(benchmark::State& state, int ticksPerIteration = ORDER_PERIOD) {
    const double ticks = double(state.iterations()) * ticksPerIteration;
    state.counters["ticks_per_s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    // Game seconds per second: the multiple of real time.
    state.counters["game_seconds"] =
        benchmark::Counter(ticks * CMatchRunner::TICK_MS / 1000.0, benchmark::Counter::kIsRate);
}

void BM_HeadlessMatchTick(benchmark::State& state) {
    CMatchRunner runner;
    if (!runner.Load(fixture().setup)) {
        state.SkipWithError("the sample level did not load");
        return;
    }
    runner.SetScript(fixture().script);
    for (auto _ : state)
        for (int t = 0; t < ORDER_PERIOD; ++t)
            runner.Tick();
    state.counters["units"] = double(runner.GetGame()->m_entityManager->GetUnits().size());
    reportRates(state);
}
BENCHMARK(BM_HeadlessMatchTick)->Unit(benchmark::kMillisecond);

// An iteration is the first FIGHT_TICKS ticks (40 s of game time) of a
// fresh match whose armies attack each other at once; loading is not timed.
void BM_HeadlessMatchFight(benchmark::State& state) {
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CMatchRunner> runner(new CMatchRunner);
        if (!runner->Load(fixture().setup)) {
            state.SkipWithError("the sample level did not load");
            return;
        }
        runner->SetScript(fixture().fight);
        state.ResumeTiming();
        for (int t = 0; t < FIGHT_TICKS; ++t)
            runner->Tick();
        state.PauseTiming();
        left = int(runner->GetGame()->m_entityManager->GetUnits().size());
        runner.reset();
        state.ResumeTiming();
    }
    state.counters["units_left"] = double(left);
    reportRates(state, FIGHT_TICKS);
}
BENCHMARK(BM_HeadlessMatchFight)->Unit(benchmark::kMillisecond);

// One full enemy search per unit, as every guard runs it when its timer
// comes due: each of the 300 walks the 150 enemies.
void BM_TargetSearchAllUnits(benchmark::State& state) {
    CMatchRunner runner;
    if (!runner.Load(fixture().setup)) {
        state.SkipWithError("the sample level did not load");
        return;
    }
    const Game& game = *runner.GetGame();
    std::vector<ManagedPtr<Entity>> units;
    for (const ManagedPtr<Entity>& unit : runner.GetGame()->m_entityManager->GetUnits())
        if (unit)
            units.push_back(unit);
    for (auto _ : state) {
        for (const ManagedPtr<Entity>& unit : units) {
            ManagedPtr<Entity> inReach, inSight;
            unit->FindEnemyTargetUnit(game, inReach, inSight);
            benchmark::DoNotOptimize(inReach.get());
        }
    }
    state.counters["searches_per_s"] =
        benchmark::Counter(double(state.iterations()) * double(units.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TargetSearchAllUnits)->Unit(benchmark::kMicrosecond);

// The hash of the whole state after a tick (every entity, the terrain grid,
// fog and path finder), which the determinism check adds to each tick.
void BM_StateHash(benchmark::State& state) {
    CMatchRunner runner;
    if (!runner.Load(fixture().setup)) {
        state.SkipWithError("the sample level did not load");
        return;
    }
    runner.SetScript(fixture().script);
    for (int t = 0; t < 100; ++t)
        runner.Tick();
    for (auto _ : state)
        benchmark::DoNotOptimize(runner.Hash());
}
BENCHMARK(BM_StateHash)->Unit(benchmark::kMicrosecond);

// 300 points stepping 66 units a tick toward a target that changes every
// 400 ticks: no grid, no paths, no collisions.
void BM_StepPointsFloor(benchmark::State& state) {
    std::vector<float> x(UNITS), y(UNITS);
    for (int i = 0; i < UNITS; ++i) {
        x[size_t(i)] = -2800.f + 100.f * float(i % 56);
        y[size_t(i)] = -2800.f + 100.f * float(i / 56);
    }
    int period = 0;
    for (auto _ : state) {
        const float tx = period++ % 2 ? -1800.f : 1800.f;
        for (int t = 0; t < ORDER_PERIOD; ++t) {
            for (int i = 0; i < UNITS; ++i) {
                const float dx = tx - x[size_t(i)], dy = tx - y[size_t(i)];
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d > 66.f) {
                    x[size_t(i)] += dx * 66.f / d;
                    y[size_t(i)] += dy * 66.f / d;
                }
            }
            benchmark::DoNotOptimize(x.data());
            benchmark::DoNotOptimize(y.data());
        }
    }
    reportRates(state);
}
BENCHMARK(BM_StepPointsFloor)->Unit(benchmark::kMillisecond);

} // namespace
