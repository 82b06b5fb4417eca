#pragma once

#include "support/sim/SimEventLog.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"

#include <string>

// A computer player that logs what the match asks of it. Its saved record
// is its player id and the number of updates it ran, so a loaded one goes
// on counting where the saved one stopped.
class RecordingAIExecutor : public IAIExecutor {
public:
    RecordingAIExecutor(SimEventLog& log, int playerId) : m_log(log), m_playerId(playerId) {}
    ~RecordingAIExecutor() override { m_log.Add("delete ai " + std::to_string(m_playerId)); }

    void Update() override {
        ++m_updates;
        m_log.Add("ai update " + std::to_string(m_playerId));
    }
    void Save(RTSStream& out) const override { out << m_playerId << m_updates; }
    bool Load(RTSStream& in) override {
        int id = -1;
        in >> id >> m_updates;
        m_log.Add("ai load " + std::to_string(id));
        return !in.HasError() && id == m_playerId;
    }
    void PostLoadResolvePointers() override { m_log.Add("ai resolve " + std::to_string(m_playerId)); }

    int GetUpdates() const { return m_updates; }

private:
    SimEventLog& m_log;
    int m_playerId;
    int m_updates = 0;
};
