#pragma once

class Game;

// Orders buildings by the work they have queued, so that production
// commands serve the least busy first: a before b when a's production queue
// of the job kind (none counts as 0 ms) is shorter, counting every job it
// holds; equal lengths go by entity id. Ids are unique, so the order is
// total and any sort gives the same result.
class ShorterQueueTimeP {
public:
    // jobKind: 1 research, 2 training.
    ShorterQueueTimeP(const Game& game, int jobKind) : m_game(game), m_jobKind(jobKind) {}

    bool operator()(int a, int b) const;
    // The queue length the order compares, in ms.
    int QueueLength(int entityId) const;

private:
    const Game& m_game;
    int m_jobKind;
};
