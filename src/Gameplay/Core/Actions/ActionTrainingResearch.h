#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include <deque>

class EntityResearch;
struct BuildStatsProps;

// A building's production queue (a behaviour): up to QUEUE_CAPACITY jobs,
// each the training of one unit or one level of a research, worked on from
// the front. Queuing pays minerals and energy at once; a unit takes its
// supply when it comes out, through the Spawn command run on the spot; a
// research is recorded in the building's research state, which the queue
// owns when it takes researches.
class ActionTrainingResearch : public Action {
public:
    enum { QUEUE_CAPACITY = 5 };
    // Job kinds; the queue's m_kinds and the filters take JOB_BOTH too.
    enum E_JOB_TYPE { JOB_RESEARCH = 1, JOB_UNIT = 2, JOB_BOTH = 3 };
    // A job keeps its template or research index in a byte.
    enum { MAX_JOB_INDEX = 255 };

    struct JOB_TYPE {
        // Unit: the id reserved for the unit; research: its index.
        quarn::s32 id = 0;
        // The unit template or research index.
        quarn::s16 index = 0;
        quarn::s8 kind = 0;
    };
    typedef std::deque<JOB_TYPE> Queue;

    // The production queue an action is, or null (a host may hand out
    // other actions of the type).
    static ActionTrainingResearch* From(Action* action) { return dynamic_cast<ActionTrainingResearch*>(action); }
    static const ActionTrainingResearch* From(const Action* action) {
        return dynamic_cast<const ActionTrainingResearch*>(action);
    }

    // An empty queue of the kinds (1, 2 or 3).
    explicit ActionTrainingResearch(int kinds = JOB_UNIT);
    // Cancels the queued researches without refund and gives back the limit
    // count of the queued units, which will never exist.
    ~ActionTrainingResearch() override;

    int GetType() const override { return ACTION_TRAINING_RESEARCH; }
    int GetJobMask() const override { return m_kinds; }
    // Takes the owner's player and, for researches, builds its research state.
    void Start() override;
    int Run(quarn::u32 dt) override;
    int End(quarn::u32) override { return E_RESULT_DONE; }
    void AppendTemplatesToMake(std::vector<int>& templates) const override;

    int GetQueueCapacity() const { return QUEUE_CAPACITY; }
    // Jobs of exactly the kind; JOB_BOTH counts all.
    int size(int kind) const;
    bool IsInQueue(int id, int kind) const;
    // 1 when the job was queued and paid, 0 when refused (full, not allowed,
    // too poor, or an index a job cannot hold).
    int AddToQueue(int row, int kind);
    // Cancels and refunds the first job of the kind with the id.
    void RemoveFromQueue(int id, int kind);
    // Progress of the front job in percent; -1 with an empty queue.
    int CompletionPercent() const;
    // ms until the queue's jobs of the kinds are done.
    int ComputeQueueLengthMs(int kinds) const;
    // Arms the timers for the front job.
    void StartJob();

    const Queue& GetQueue() const { return m_queue; }
    int GetJobTime() const { return m_jobTime; }
    int GetTimeLeft() const { return m_timeLeft; }
    int GetPlayerId() const { return m_player; }
    EntityResearch* GetResearch() const { return m_research; }

    void VisitState(IStateSink& sink) const override;
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;
    void PostLoadResolvePointers(const EntityManager& entities) override;

private:
    friend struct SOrderFieldAccess;
    // The cost of a job: a unit's template record, a research's next level.
    const BuildStatsProps* JobCost(const JOB_TYPE& job) const;
    int JobDuration(const JOB_TYPE& job) const;
    void FinishResearch(const JOB_TYPE& job);
    void FinishUnit(const JOB_TYPE& job);

    Queue m_queue;
    int m_jobTime;
    int m_timeLeft;
    int m_player;
    int m_kinds;
    EntityResearch* m_research;
};

RTSStream& operator<<(RTSStream& stream, const ActionTrainingResearch::JOB_TYPE& job);
RTSStream& operator>>(RTSStream& stream, ActionTrainingResearch::JOB_TYPE& job);
