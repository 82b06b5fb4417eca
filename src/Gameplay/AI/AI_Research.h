#pragma once

#include "Gameplay/AI/AI_Action.h"

class AI_Executor;
struct ResearchProps;

// What the research actions of a computer player ask of the match: a
// research's record and cost, and queueing it at the player's buildings.
class AI_Research {
public:
    // The research of the match's table; null outside it.
    static const ResearchProps* Find(const AI_Executor& executor, int research);
    // The cost of a level of the research (0 counts the first), all 0 when
    // the record has none.
    static rtsEconomy Cost(const ResearchProps& research, int level);
    // Queues the research as a research job at every building of the
    // player whose template is buildingTemplate, in list order; the queue
    // pays, and may refuse. Answers the number of such buildings.
    static int QueueAtEvery(AI_Executor& executor, int research, int buildingTemplate);
};
