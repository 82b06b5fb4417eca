#pragma once

#include "corva/CorvaMemory.h"
#include "corva/Mutex.h"

#include <climits>
#include <vector>

namespace corva {

class EmitterObj;

// What a full bank does with a new emitter.
enum PriorityBankBehavior {
    PBB_STEAL_OLDEST = 0,              // stop the oldest, admit the new one
    PBB_STEAL_LOWEST_PRIORITY = 1,     // stop the lowest priority strictly below the new one
    PBB_STEAL_LOWEST_OR_OLDEST_SAME = 2, // as 1, or the oldest of the new one's own priority
    PBB_REFUSE = 3
};

struct PriorityBankElement {
    EmitterObj* emitter;
    int priority; // copied at admission
};

struct PriorityBank {
    int minimumPriority = INT_MIN + 1;
    int maximum = INT_MAX;
    int behavior = PBB_REFUSE;
    std::vector<PriorityBankElement, SAllocator<PriorityBankElement>> elements; // oldest first
};

struct DebugChunk_bank {
    int index;
    int behavior;
    int minimumPriority;
    int maximum;
    int count;
};

// Limits how many emitters of a kind play at once. An emitter enters its
// bank when it is started and leaves it when stopped, stolen, killed or
// found not playing by the pass's Update; a full bank refuses the new one
// or stops ("steals") an older or less important one.
//
// Lock order: the manager's lock, then an emitter's (a steal stops the
// victim, Update asks each element whether it plays).
class PriorityBankManager {
public:
    enum { ENGINE_BANK_COUNT = 12 };

    PriorityBankManager() = default;
    explicit PriorityBankManager(int bankCount);

    // Level-2 message and false for a bank outside the manager.
    bool SetPriorityBank(int bank, int minimumPriority, int maximum, PriorityBankBehavior behavior);
    // Appends a bank; its index.
    int AddPriorityBank(int minimumPriority, int maximum, PriorityBankBehavior behavior);
    bool CanAddEmitter(int bank, int priority);
    // Admission, stopping a victim when the behaviour says so. The emitter's
    // in-bank flag is left to the caller.
    bool AddEmitter(int bank, EmitterObj* emitter);
    bool RemoveEmitter(int bank, EmitterObj* emitter);
    // Drops the elements that no longer play, clearing their in-bank flags.
    void Update();
    void GetDebugInfo(DebugChunk_bank* array);
    int GetBankCount();
    // Elements of a bank, oldest first; for inspection.
    int GetElementCount(int bank);
    EmitterObj* GetElement(int bank, int index);

private:
    bool _CanAddEmitter(int bank, int priority);
    int ChooseVictim(const PriorityBank& bank, int priority);

    int m_bankCount = 0;
    std::vector<PriorityBank, SAllocator<PriorityBank>> m_banks;
    Mutex m_lock;
};

} // namespace corva
