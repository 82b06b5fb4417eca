/*
 * Turns successive looks at a match into running totals by comparing the ids alive now with those
 * alive at the previous look. Observe finds gains while it builds the new snapshot and losses once
 * that is complete, then keeps the snapshot for the next call. Format prints the totals as they
 * stand, while FormatTally uses only the tally passed to it. A unit that appears and vanishes
 * between two looks is counted neither as trained nor as lost.
 */
#include "CMatchSummary.h"

#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/GamePlayer.h"

void CMatchSummary::Observe(const Game& game) {
    std::map<int, SSeen> alive;
    // Resizing keeps the existing entries, so the trained, completed and lost counts carry on from
    // look to look, while the fields set below are taken afresh.
    m_players.resize(game.m_players.size());
    for (size_t i = 0; i < game.m_players.size(); ++i) {
        const GamePlayer* player = game.GetPlayerByIndex(int(i));
        SPlayer& summary = m_players[i];
        summary.id = player->id;
        summary.mineralsMined = player->stats[GamePlayer::STAT_MINERALS_GATHERED];
        summary.unitsLeft = summary.buildingsLeft = 0;
        for (const ManagedPtr<Entity>& handle : player->units) {
            const Entity* unit = handle.get();
            if (!unit)
                continue;
            ++summary.unitsLeft;
            alive[unit->GetId()] = {player->id, false, unit->IsWorker(), 0, false};
            // At the first look m_started is still false, so the starting units only enter the
            // snapshot.
            if (m_started && !m_alive.count(unit->GetId()))
                ++summary.unitsTrained;
        }
        for (const ManagedPtr<Entity>& handle : player->buildings) {
            const Entity* building = handle.get();
            if (!building)
                continue;
            ++summary.buildingsLeft;
            const int stored = int(building->StoredWorkerHealth().size());
            const bool finished = building->m_constructionLeft == 0;
            alive[building->GetId()] = {player->id, true, false, stored, !finished};
            // A construction's builder is used up as it finishes; only a
            // standing building lets workers out.
            const auto before = m_alive.find(building->GetId());
            // With 3 workers stored at the last look and 1 now, 2 are taken off, cancelling the
            // two new ids counted in the unit loop above.
            if (before != m_alive.end() && !before->second.constructing && before->second.stored > stored)
                summary.unitsTrained -= before->second.stored - stored;
            // The insert stands before the m_started test so that buildings already finished at
            // the first look are entered uncounted; after that, an id counts only once.
            if (finished && m_finished.insert(building->GetId()).second && m_started)
                ++summary.buildingsCompleted;
        }
    }
    // This waits until every player's lists are read, so an id now held by another player is still
    // found alive and is no loss.
    for (const auto& entry : m_alive) {
        if (alive.count(entry.first) || entry.second.worker)
            continue;
        for (SPlayer& summary : m_players) {
            if (summary.id != entry.second.player)
                continue;
            ++(entry.second.building ? summary.buildingsLost : summary.unitsLost);
        }
    }
    m_alive.swap(alive);
    m_started = true;
}

std::string CMatchSummary::Format() const {
    std::string text;
    for (const SPlayer& p : m_players) {
        text += "summary player " + std::to_string(p.id) + " buildings " + std::to_string(p.buildingsCompleted) +
                " minerals " + std::to_string(p.mineralsMined) + " trained " + std::to_string(p.unitsTrained) +
                " units-lost " + std::to_string(p.unitsLost) + " buildings-lost " + std::to_string(p.buildingsLost) +
                " units-left " + std::to_string(p.unitsLeft) + " buildings-left " + std::to_string(p.buildingsLeft) +
                "\n";
    }
    return text;
}

namespace {

// " <label> <type>:<n>,<type>:<n>..." of the types counted at least once,
// named where the kind has names; " <label> -" when none was.
std::string TallyTypes(const MatchTally& tally, MatchTally::E_KIND kind, const char* label) {
    std::string text = std::string(" ") + label + " ";
    bool any = false;
    for (int type = 0; type < MatchTally::TYPE_SLOTS; ++type) {
        const int count = tally.Get(kind, type);
        if (count == 0)
            continue;
        const char* name = kind == MatchTally::COMMAND_KIND ? CommandCatalogue::GetName(type) : nullptr;
        // A command kind without a name falls back to its number, as the other kinds do: counts of
        // 2 for type 3 and 1 for type 7 give "3:2,7:1".
        text += (any ? "," : "") + (name ? std::string(name) : std::to_string(type)) + ":" + std::to_string(count);
        any = true;
    }
    return any ? text : text + "-";
}

} // namespace

std::string CMatchSummary::FormatTally(const MatchTally& tally) {
    return "tally researches " + std::to_string(tally.Get(MatchTally::RESEARCH_COMPLETED)) + " abilities " +
           std::to_string(tally.Get(MatchTally::ABILITY_CAST)) + " attack-waves " +
           std::to_string(tally.Get(MatchTally::ATTACK_WAVE)) +
           TallyTypes(tally, MatchTally::COMMAND_KIND, "commands") + TallyTypes(tally, MatchTally::ORDER_TYPE, "orders") +
           TallyTypes(tally, MatchTally::AI_ACTION_TYPE, "ai-actions") + "\n";
}
