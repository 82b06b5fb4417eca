#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

class AI_Executor;
class Entity;

// What several actions of a computer player ask of its buildings: who
// produces a template, which producer is free, how many workers a gathering
// building takes.
class AI_Production {
public:
    // The building type that trains or builds the template; -1 for none.
    static int ProducerType(const AI_Executor& executor, int templateId);
    // The player's first building (list order) of the template's producing
    // type that is idle, finished and unreserved; empty when there is none.
    static ManagedPtr<Entity> FindIdleProducer(const AI_Executor& executor, int templateId);
    // Workers a refinery (2 n + 3) or an energy building (n + 2) of upgrade
    // level n takes; 0 for other buildings.
    static int Capacity(const Entity& building);
    // Whether the building is a refinery or energy building that holds
    // fewer workers than its capacity.
    static bool IsBelowCapacity(const Entity& building);
};
