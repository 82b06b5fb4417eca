#pragma once

#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Seams/IGameStateStack.h"

#include <string>
#include <vector>

// State-stack double: keeps the screens the match asked to push, in order,
// and logs each push.
class RecordingStateStack : public IGameStateStack {
public:
    explicit RecordingStateStack(SimEventLog& log) : m_log(log) {}

    void PushConnectionLost(int reason) override {
        connectionLost.push_back(reason);
        m_log.Add("push connection lost " + std::to_string(reason));
    }

    std::vector<int> connectionLost;

private:
    SimEventLog& m_log;
};
