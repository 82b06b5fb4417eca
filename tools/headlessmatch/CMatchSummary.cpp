#include "CMatchSummary.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

void CMatchSummary::Observe(const Game& game) {
    std::map<int, SSeen> alive;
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
            if (before != m_alive.end() && !before->second.constructing && before->second.stored > stored)
                summary.unitsTrained -= before->second.stored - stored;
            if (finished && m_finished.insert(building->GetId()).second && m_started)
                ++summary.buildingsCompleted;
        }
    }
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
