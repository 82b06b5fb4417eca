#include "Gameplay/AI/AI_ChangeEnemy.h"

#include "Gameplay/AI/AI_Executor.h"

#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

int AI_ChangeEnemy::Run() {
    m_interval -= m_executor->TickLength();
    if (m_interval > 0)
        return RESULT_KEEP;
    const Game* game = m_executor->GetGame();
    if (!game)
        return RESULT_KEEP;
    // A human enemy gets the longer respite. Which player is this device's
    // own differs from peer to peer, so the test is whether a computer plays
    // the enemy, which every peer agrees on (in a match of one device, the
    // local player is its human).
    const int enemy = m_executor->m_enemyId;
    const bool computer = enemy >= 0 && enemy < Game::AI_SLOTS && game->m_aiExecutors[enemy];
    const bool human = game->GetPlayerById(enemy, true) && !computer;
    m_interval += human ? HUMAN_INTERVAL : INTERVAL;
    for (const GamePlayer* other : game->m_players) {
        if (other && other->IsPlayerEnemy(m_executor->m_playerId) && other->id != m_executor->m_enemyId) {
            m_executor->m_enemyId = other->id;
            break;
        }
    }
    return RESULT_KEEP;
}

void AI_ChangeEnemy::write_to_stream(RTSStream& stream) const {
    AI_Action::write_to_stream(stream);
    stream << int32_t(m_interval);
}

bool AI_ChangeEnemy::read_from_stream(RTSStream& stream) {
    if (!AI_Action::read_from_stream(stream))
        return false;
    ReadInt(stream, m_interval);
    return !stream.HasError();
}

void AI_ChangeEnemy::VisitState(IStateSink& sink) const {
    AI_Action::VisitState(sink);
    sink.Int("m_interval", m_interval);
}
