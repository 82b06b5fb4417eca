/*
 * Selection double that remembers the last list pointer set and logs each set and its own
 * destruction, so the log it refers to must outlive it.
 */
#pragma once

#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Seams/ISelectionManager.h"

class RecordingSelectionManager : public ISelectionManager {
public:
    explicit RecordingSelectionManager(SimEventLog& log) : m_log(log) {}
    ~RecordingSelectionManager() override { m_log.Add("delete selection"); }

    void SetCurrentSelection(EntityList* list) override {
        m_current = list;
        m_log.Add("selection set");
    }
    EntityList* GetCurrentSelection() const override { return m_current; }

private:
    SimEventLog& m_log;
    EntityList* m_current = nullptr;
};
