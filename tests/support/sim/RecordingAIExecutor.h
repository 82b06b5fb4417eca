#pragma once

#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Seams/IAIExecutor.h"

#include <string>

class RecordingAIExecutor : public IAIExecutor {
public:
    RecordingAIExecutor(SimEventLog& log, int playerId) : m_log(log), m_playerId(playerId) {}
    ~RecordingAIExecutor() override { m_log.Add("delete ai " + std::to_string(m_playerId)); }

    void Update() override { m_log.Add("ai update " + std::to_string(m_playerId)); }
    void Save(RTSStream&) const override { m_log.Add("ai save " + std::to_string(m_playerId)); }
    bool Load(RTSStream&) override {
        m_log.Add("ai load " + std::to_string(m_playerId));
        return true;
    }
    void PostLoadResolvePointers() override { m_log.Add("ai resolve " + std::to_string(m_playerId)); }

private:
    SimEventLog& m_log;
    int m_playerId;
};
