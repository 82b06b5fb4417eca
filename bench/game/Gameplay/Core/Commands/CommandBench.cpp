// The command wire record (writing and reading 10,000 moves) beside a plain
// copy of the same bytes, and the commander's queue (input and the ticks
// that run them) beside an ordered multiset of the same records (and, for
// reference, of their bare keys).

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {

const int kCommands = 10000;

// A match without a level: a database holding a template per kind (Move
// with one position), an entity manager, the commander; no multiplayer
// session.
class CommandMatch {
public:
    CommandMatch() : game(nullptr) {
        game.m_database = new CGameDatabase();
        game.m_entityManager = new EntityManager(&game);
        for (int kind = 0; kind < E_COMMAND_KIND_COUNT; ++kind) {
            SCommandTemplate t;
            t.id = kind;
            t.global = 1;
            t.name = CommandCatalogue::GetName(kind);
            if (kind == CMD_MOVE) {
                t.paramTypes.push_back(CommandParamType::POSITION);
                t.defaults.resize(1);
            }
            game.m_database->Commands().AddCommandTemplate(t);
        }
        commander = new Commander(game, nullptr);
        game.m_commander = commander;
        commander->InitMap(game.m_database->Commands());
    }

    // Move i: player i % 4, time 66 * (i / 100) + 1, entities i + 1 and i + 2.
    Command& Move(int i) {
        Command& move = *commander->GetStaticCommand(CMD_MOVE, Command::FLAG_LOCAL_INPUT);
        move.SetPlayerId(i % 4);
        move.SetTime((quarn::u32)(66 * (i / 100) + 1));
        move.Entities().AddEntity(i + 1).AddEntity(i + 2);
        *move.PositionValue(0) = quarn::core::vector3df((float)i, 0.f, 20.f);
        return move;
    }

    Game game;
    Commander* commander = nullptr;
};

std::vector<unsigned char> EncodeAll(CommandMatch& match, std::vector<unsigned int>& offsets) {
    std::vector<unsigned char> bytes((size_t)kCommands * 64);
    unsigned int at = 0;
    offsets.clear();
    for (int i = 0; i < kCommands; ++i) {
        offsets.push_back(at);
        at += match.Move(i).serialize(bytes.data() + at, (unsigned int)bytes.size() - at, Command::FLAG_MULTIPLAYER);
    }
    bytes.resize(at);
    return bytes;
}

void BM_CommandEncode(benchmark::State& state) {
    CommandMatch match;
    std::vector<unsigned char> out((size_t)kCommands * 64);
    for (auto _ : state) {
        unsigned int at = 0;
        for (int i = 0; i < kCommands; ++i)
            at += match.Move(i).serialize(out.data() + at, (unsigned int)out.size() - at, Command::FLAG_MULTIPLAYER);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandEncode)->Unit(benchmark::kMicrosecond);

void BM_CommandDecode(benchmark::State& state) {
    CommandMatch match;
    std::vector<unsigned int> offsets;
    const std::vector<unsigned char> bytes = EncodeAll(match, offsets);
    for (auto _ : state) {
        for (unsigned int at : offsets) {
            Command::E_RECORD result;
            unsigned int size = 0;
            Command* read = match.commander->Deserialize(bytes.data() + at, (unsigned int)bytes.size() - at, result,
                                                         size);
            benchmark::DoNotOptimize(read);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandDecode)->Unit(benchmark::kMicrosecond);

// Baseline: the same records copied whole.
void BM_RecordMemcpy(benchmark::State& state) {
    CommandMatch match;
    std::vector<unsigned int> offsets;
    const std::vector<unsigned char> bytes = EncodeAll(match, offsets);
    std::vector<unsigned char> out(bytes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            const unsigned int end = i + 1 < offsets.size() ? offsets[i + 1] : (unsigned int)bytes.size();
            std::memcpy(out.data() + offsets[i], bytes.data() + offsets[i], end - offsets[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_RecordMemcpy)->Unit(benchmark::kMicrosecond);

// Input of 10,000 received moves over 100 ticks, then the ticks that run them.
void BM_CommanderSchedule(benchmark::State& state) {
    CommandMatch match;
    for (auto _ : state) {
        match.game.m_time = 0;
        for (int i = 0; i < kCommands; ++i)
            match.commander->Input(match.Move(i), false);
        while (!match.commander->GetPending().empty()) {
            match.game.m_time += 66;
            match.commander->Update(66);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommanderSchedule)->Unit(benchmark::kMicrosecond);

// Baseline: a std::multiset of the same records. Each received move is
// built and copied as Input copies it, held with its (time, player,
// sequence) key in the node; each tick the entity manager steps, the due
// records leave the front and run through Execute and are freed, as Update
// does (without Update's dropping of other players' entities, which only
// the commander can do).
void BM_MultisetSchedule(benchmark::State& state) {
    struct SRecord {
        quarn::u32 time;
        int player;
        long long sequence;
        Command* command;
        bool operator<(const SRecord& o) const {
            return std::tie(time, player, sequence) < std::tie(o.time, o.player, o.sequence);
        }
    };
    CommandMatch match;
    std::vector<Command*> due;
    for (auto _ : state) {
        match.game.m_time = 0;
        std::multiset<SRecord> pending;
        for (int i = 0; i < kCommands; ++i) {
            Command* copy = match.Move(i).Clone();
            pending.insert(SRecord{copy->GetTime(), copy->GetPlayerId(), copy->GetSequence(), copy});
        }
        while (!pending.empty()) {
            match.game.m_time += 66;
            match.game.m_entityManager->Update(66);
            const auto end = pending.upper_bound(
                SRecord{(quarn::u32)match.game.m_time, 0x7FFFFFFF, 0x7FFFFFFFFFFFFFFFll, nullptr});
            due.clear();
            for (auto it = pending.begin(); it != end; ++it)
                due.push_back(it->command);
            pending.erase(pending.begin(), end);
            for (Command* command : due) {
                match.commander->Execute(*command, (int)command->GetTime());
                delete command;
            }
        }
        benchmark::DoNotOptimize(pending.size());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_MultisetSchedule)->Unit(benchmark::kMicrosecond);

// The structure alone, for reference: the bare (time, player, sequence) keys
// through an ordered multiset, with no record built, copied or run.
void BM_MultisetKeysSchedule(benchmark::State& state) {
    typedef std::tuple<quarn::u32, int, long long> Key;
    for (auto _ : state) {
        std::multiset<Key> pending;
        for (int i = 0; i < kCommands; ++i)
            pending.insert(Key((quarn::u32)(66 * (i / 100) + 1), i % 4, i));
        quarn::u32 now = 0;
        while (!pending.empty()) {
            now += 66;
            pending.erase(pending.begin(), pending.upper_bound(Key(now, 0x7FFFFFFF, 0x7FFFFFFFFFFFFFFFll)));
        }
        benchmark::DoNotOptimize(pending.size());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_MultisetKeysSchedule)->Unit(benchmark::kMicrosecond);

} // namespace
