// 300 ground units walking across a 128 x 128 map (open, or with walls
// whose gaps crowd them) with go-to orders until every order has ended, beside the same 300 path searches made once each
// (the planning alone, without steps, collisions, re-plans or detours).

#include "support/sim/RecordingMatchHost.h"
#include "support/sim/SimStatics.h"

#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kSide = 128;
const int kUnits = 300;
const int kTick = 66;
const int kMaxTicks = 5000;

// Open ground, with walls: three walls across the middle, each with gaps.
struct SMap {
    std::vector<int> flags;
    std::vector<float> heights;
    float bounds[6] = {-kSide * 100.f, -kSide * 100.f, 0.f, kSide * 100.f, kSide * 100.f, 0.f};
    explicit SMap(bool walls) : flags(size_t(kSide * kSide), 0), heights(size_t((kSide + 1) * (kSide + 1)), 0.f) {
        if (!walls)
            return;
        for (int wall : {48, 64, 80})
            for (int y = 0; y < kSide; ++y)
                if (y % 32 > 3)
                    flags[size_t(wall + y * kSide)] = 1;
    }
};

// A match with the map and 300 units of two players in a block on the west
// side, each ordered to the mirrored tile on the east side.
class CWalkMatch {
public:
    explicit CWalkMatch(bool walls) : m_map(walls) {
        ResetSimulationStatics();
        m_host.realActions = true;
        m_game = Game::CreateGame(&m_host);
        m_game->Init();
        m_game->AddPlayer(1, 0, 0);
        m_game->AddPlayer(2, 0, 0);
        m_game->m_lastTickLength = kTick;
        m_game->m_seed.SetSeed(2024);
        m_game->InitTerrain(kSide, kSide, m_map.flags.data(), m_map.heights.data(), m_map.bounds);
        m_movement.maxSpeed = 1.f;
        m_props.hitPoints = 100;
        m_props.footprint = 0.5f;
        m_props.movement = &m_movement;
        for (int i = 0; i < kUnits; ++i) {
            const int tx = 8 + i % 20, ty = 40 + i / 20 * 3;
            m_starts.push_back(m_game->m_terrain->GetTileCentre(tx, ty));
            m_goals.push_back(m_game->m_terrain->GetTileCentre(tx + 92, ty));
        }
    }
    ~CWalkMatch() {
        m_units.clear();
        delete m_game;
        Game::s_game = nullptr;
    }

    void SpawnAndOrder() {
        const float* b = m_game->m_terrain->GetBounds();
        for (int i = 0; i < kUnits; ++i) {
            SEntitySpawn spawn;
            spawn.kinds = 1u << EEK_UNIT;
            spawn.ownerId = 1 + i % 2;
            spawn.position = quarn::core::vector3df(m_starts[i].X, m_starts[i].Y, 0.f);
            spawn.props = &m_props;
            ManagedPtr<Entity> e = m_game->m_entityManager->CreateEntity(0, spawn);
            e->UpdateMicroTile(m_starts[i].X - b[0], m_starts[i].Y - b[1]);
            e->m_snapshotIndex = i;
            m_game->m_entityManager->SetSnapshotHandle(i, e);
            m_game->m_unitSnapshot[i] = {m_starts[i].X, m_starts[i].Y, float(e->m_microX), float(e->m_microY),
                                         e->m_microHalfSize};
            e->IssueMoveAction(*m_game->m_entityManager, m_goals[i], true, nullptr);
            m_units.push_back(e);
        }
        m_game->m_unitSnapshotCount = kUnits;
    }

    // Ticks until no unit walks any more.
    int RunUntilAllStop() {
        int ticks = 0;
        while (ticks < kMaxTicks && Walking() > 0) {
            for (GamePlayer* player : m_game->m_players)
                player->Update(*m_game, kTick);
            m_game->m_entityManager->Update(kTick);
            ++ticks;
        }
        return ticks;
    }
    int Walking() const {
        int n = 0;
        for (const ManagedPtr<Entity>& e : m_units)
            n += e->GetActionType() == ACTION_GO_TO;
        return n;
    }
    // Units that ended within a tile of their goal.
    int Arrived() const {
        int n = 0;
        for (size_t i = 0; i < m_units.size(); ++i)
            n += m_units[i]->GetPos2D().getDistanceFromSQ(m_goals[i]) <= 200.f * 200.f;
        return n;
    }

    Game& GetGame() { return *m_game; }
    const std::vector<quarn::core::vector2df>& Starts() const { return m_starts; }
    const std::vector<quarn::core::vector2df>& Goals() const { return m_goals; }

private:
    SMap m_map;
    RecordingMatchHost m_host;
    Game* m_game = nullptr;
    MovementProps m_movement;
    UnitProps m_props;
    std::vector<quarn::core::vector2df> m_starts, m_goals;
    std::vector<ManagedPtr<Entity>> m_units;
};

void BM_GoToAcrossMap(benchmark::State& state) {
    int ticks = 0, arrived = 0;
    double total = 0.;
    for (auto _ : state) {
        state.PauseTiming();
        CWalkMatch* match = new CWalkMatch(state.range(0) != 0);
        match->SpawnAndOrder();
        state.ResumeTiming();
        ticks = match->RunUntilAllStop();
        state.PauseTiming();
        arrived = match->Arrived();
        total += ticks;
        delete match;
        state.ResumeTiming();
    }
    state.counters["ticks"] = ticks;
    state.counters["arrived"] = arrived;
    // Per tick: the reported time divided by this rate.
    state.counters["ticks_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
}
// Argument: 0 open ground, 1 with the walls.
BENCHMARK(BM_GoToAcrossMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The baseline: each unit's path searched once with the smart search.
void BM_PlanAllPathsOnce(benchmark::State& state) {
    CWalkMatch match(state.range(0) != 0);
    Terrain& terrain = *match.GetGame().m_terrain;
    PathPoint path;
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kUnits; ++i)
            found += terrain.FindPath(match.Starts()[size_t(i)], match.Goals()[size_t(i)], &path, true);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_PlanAllPathsOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
