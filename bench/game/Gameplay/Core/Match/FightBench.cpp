// The fight as a player lives through it (see CFightBenchFixture): 300 and
// 600 units with flying projectiles attack-move into each other. Two views:
// - the fight window alone, from the first tick until one side is left (the
//   match's idle ticks after the battle are not averaged in), as a multiple
//   of real time (a tick stands for 66 ms);
// - its busiest ticks: every tick of the window timed on its own (the
//   thread's processor time) over a few fresh fights, each tick's fastest
//   time kept (the least a noisy machine adds), then the worst of those, the
//   clash (ticks 4-12, where the 300 meet) and the busiest nine ticks in a
//   row, as multiples of real time; and ticks 4-12 alone, timed as a whole.
// Beside them in the same program, for a loaded machine's ratio: the match
// bench's BM_StepPointsFloor (300 points stepping toward a target).
#include "CFightBenchFixture.h"
#include "LockstepShare.h"

#include "headlessmatch/CMatchRunner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

const int kFightTickLimit = 3000;
const int kClashFirst = 4;
const int kClashLast = 12;

const CFightBenchFixture& fightFixture(int units) {
    static std::map<int, std::unique_ptr<CFightBenchFixture>> fixtures;
    std::unique_ptr<CFightBenchFixture>& f = fixtures[units];
    if (!f)
        f.reset(new CFightBenchFixture(units));
    return *f;
}

// The window's length, found once per army size by playing it.
int fightTicks(int units) {
    static std::map<int, int> ticks;
    auto it = ticks.find(units);
    if (it == ticks.end())
        it = ticks.emplace(units, fightFixture(units).MeasureFightTicks(kFightTickLimit)).first;
    return it->second;
}

double realTimeMultiple(double ticks, double seconds) {
    return seconds > 0 ? ticks * CMatchRunner::TICK_MS / 1000.0 / seconds : 0;
}

bool startFight(benchmark::State& state, const CFightBenchFixture& fixture, std::unique_ptr<CMatchRunner>& runner,
                int ticks) {
    if (fixture.GetFlyingWeapons() == 0 || ticks <= 0) {
        state.SkipWithError("the fight's fixture did not build or did not load");
        return false;
    }
    runner.reset(new CMatchRunner);
    if (!runner->Load(fixture.GetSetup())) {
        state.SkipWithError("the fight's level did not load");
        return false;
    }
    runner->SetScript(fixture.GetOrders());
    return true;
}

void BM_FightWindow(benchmark::State& state) {
    const int units = int(state.range(0));
    const CFightBenchFixture& fixture = fightFixture(units);
    const int ticks = fightTicks(units);
    std::unique_ptr<CMatchRunner> runner;
    for (auto _ : state) {
        state.PauseTiming();
        if (!startFight(state, fixture, runner, ticks))
            return;
        state.ResumeTiming();
        for (int t = 0; t < ticks; ++t)
            runner->Tick();
        state.PauseTiming();
        runner.reset();
        state.ResumeTiming();
    }
    const double all = double(state.iterations()) * ticks;
    state.counters["fight_ticks"] = ticks;
    state.counters["ticks_per_s"] = benchmark::Counter(all, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(all * CMatchRunner::TICK_MS / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FightWindow)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The thread's own processor time: on a shared machine a tick's wall time
// also holds the time other processes had the core.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_FightBusiestTicks(benchmark::State& state) {
    const int units = int(state.range(0));
    const CFightBenchFixture& fixture = fightFixture(units);
    const int ticks = fightTicks(units);
    std::vector<double> fastest;
    std::unique_ptr<CMatchRunner> runner;
    for (auto _ : state) {
        state.PauseTiming();
        if (!startFight(state, fixture, runner, ticks))
            return;
        fastest.resize(size_t(ticks), 1e9);
        state.ResumeTiming();
        for (int t = 0; t < ticks; ++t) {
            const double start = threadSeconds();
            runner->Tick();
            fastest[size_t(t)] = std::min(fastest[size_t(t)], threadSeconds() - start);
        }
        state.PauseTiming();
        runner.reset();
        state.ResumeTiming();
    }
    if (fastest.empty())
        return;
    const auto worst = std::max_element(fastest.begin(), fastest.end());
    const int stretch = kClashLast - kClashFirst + 1;
    double clash = 0, busiest = 0, window = 0;
    int busiestFirst = 0;
    for (int t = 0; t < ticks; ++t) {
        window += fastest[size_t(t)];
        if (t >= stretch)
            window -= fastest[size_t(t - stretch)];
        if (t >= stretch - 1 && window > busiest) {
            busiest = window;
            busiestFirst = t - stretch + 1;
        }
        if (t >= kClashFirst && t <= kClashLast)
            clash += fastest[size_t(t)];
    }
    state.counters["worst_tick"] = double(worst - fastest.begin());
    state.counters["worst_tick_ms"] = *worst * 1000.0;
    state.counters["worst_x_real_time"] = realTimeMultiple(1, *worst);
    state.counters["clash_x_real_time"] = ticks > kClashLast ? realTimeMultiple(stretch, clash) : 0;
    state.counters["busiest_first_tick"] = busiestFirst;
    state.counters["busiest_x_real_time"] = ticks >= stretch ? realTimeMultiple(stretch, busiest) : 0;
}
BENCHMARK(BM_FightBusiestTicks)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(5);

// The clash alone (ticks 4-12), the ticks before it played untimed: the
// busiest stretch of the fight, to time and profile on its own.
void BM_FightClash(benchmark::State& state) {
    const int units = int(state.range(0));
    const CFightBenchFixture& fixture = fightFixture(units);
    const int ticks = fightTicks(units);
    std::unique_ptr<CMatchRunner> runner;
    const int last = std::min(kClashLast, ticks - 1);
    for (auto _ : state) {
        state.PauseTiming();
        if (!startFight(state, fixture, runner, ticks) || last < kClashFirst)
            return;
        for (int t = 0; t < kClashFirst; ++t)
            runner->Tick();
        state.ResumeTiming();
        for (int t = kClashFirst; t <= last; ++t)
            runner->Tick();
        state.PauseTiming();
        runner.reset();
        state.ResumeTiming();
    }
    const double all = double(state.iterations()) * (last - kClashFirst + 1);
    state.counters["x_real_time"] = benchmark::Counter(all * CMatchRunner::TICK_MS / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FightClash)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The lockstep's per-tick check beside the fight's ticks, a turn an
// iteration from the first tick (the clash and the fight after it).
void BM_LockstepShareOfFightTick(benchmark::State& state) {
    const int units = int(state.range(0));
    const CFightBenchFixture& fixture = fightFixture(units);
    std::unique_ptr<CMatchRunner> runner;
    if (!startFight(state, fixture, runner, fightTicks(units)))
        return;
    SLockstepShare share;
    for (auto _ : state)
        share.Turn(*runner, state);
    share.Report(state);
}
BENCHMARK(BM_LockstepShareOfFightTick)->Arg(300)->Arg(600)->UseManualTime()->Iterations(60)->Unit(benchmark::kMicrosecond);

} // namespace
