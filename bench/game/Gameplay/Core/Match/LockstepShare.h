#pragma once

// The lockstep's check of the match weighed against the match: a turn's
// four ticks timed, then the state hash every device sends after a turn
// (the lockstep view) timed on its own. The iteration's time is the hash's;
// the counters give the tick's and the hash's microseconds a tick and the
// hash's share of the tick.
#include "headlessmatch/CMatchRunner.h"

#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <benchmark/benchmark.h>

#include <chrono>

struct SLockstepShare {
    enum { TURN_TICKS = 4 };
    double tickSeconds = 0.;
    double hashSeconds = 0.;
    int turns = 0;

    void Turn(CMatchRunner& runner, benchmark::State& state) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        for (int t = 0; t < TURN_TICKS; ++t)
            runner.Tick();
        const Clock::time_point ticked = Clock::now();
        benchmark::DoNotOptimize(HashMatch(*runner.GetGame(), IStateSink::VIEW_LOCKSTEP));
        const Clock::time_point hashed = Clock::now();
        tickSeconds += std::chrono::duration<double>(ticked - start).count();
        const double hash = std::chrono::duration<double>(hashed - ticked).count();
        hashSeconds += hash;
        state.SetIterationTime(hash);
        ++turns;
    }

    void Report(benchmark::State& state) const {
        const double ticks = double(turns) * TURN_TICKS;
        const double tickUs = turns ? tickSeconds * 1e6 / ticks : 0.;
        const double lockstepUs = turns ? hashSeconds * 1e6 / ticks : 0.;
        state.counters["tick_us"] = tickUs;
        state.counters["lockstep_us_per_tick"] = lockstepUs;
        state.counters["share_of_tick"] = tickUs > 0. ? lockstepUs / tickUs : 0.;
    }
};
