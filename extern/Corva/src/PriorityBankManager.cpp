/*
 * Limits how many emitters may play at once by sorting them into banks, each with a lowest
 * accepted priority, a maximum count and a rule for what to do when full. AddEmitter asks
 * _CanAddEmitter for admission, lets ChooseVictim pick whom to stop in a full bank, and appends
 * the newcomer. Elements therefore stay in order of arrival, oldest first, and the stealing rules
 * depend on that order. Update must run regularly to free the places of emitters that have
 * stopped. The public methods hold m_lock while they touch the banks.
 */
#include "corva/PriorityBankManager.h"

#include "corva/Console.h"
#include "corva/EmitterObj.h"

namespace corva {

PriorityBankManager::PriorityBankManager(int bankCount) : m_bankCount(bankCount < 0 ? 0 : bankCount) {
    m_banks.resize(static_cast<std::size_t>(m_bankCount));
}

// Changes the rules of an existing bank. Emitters already in it stay, even if they now exceed the
// maximum or miss the minimum priority.
bool PriorityBankManager::SetPriorityBank(int bank, int minimumPriority, int maximum,
                                          PriorityBankBehavior behavior) {
    MutexLock hold(m_lock);
    if (bank < 0) {
        CorvaLog(2, "%s : Invalid priority bank id : %d\n", "SetPriorityBank", bank);
        return false;
    }
    if (bank >= m_bankCount) {
        CorvaLog(2, "%s : Priority bank %d not defined\n", "SetPriorityBank", bank);
        return false;
    }
    PriorityBank& target = m_banks[static_cast<std::size_t>(bank)];
    target.minimumPriority = minimumPriority;
    target.maximum = maximum;
    target.behavior = behavior;
    // Room for what the pack allows, but never a huge block for "no limit".
    if (maximum > 0 && maximum <= 1024)
        target.elements.reserve(static_cast<std::size_t>(maximum));
    return true;
}

int PriorityBankManager::AddPriorityBank(int minimumPriority, int maximum, PriorityBankBehavior behavior) {
    MutexLock hold(m_lock);
    PriorityBank bank;
    bank.minimumPriority = minimumPriority;
    bank.maximum = maximum;
    bank.behavior = behavior;
    m_banks.push_back(bank);
    // The old count is the index of the bank just appended, so m_bankCount and the size of m_banks
    // must grow together.
    return m_bankCount++;
}

// Takes no lock itself: CanAddEmitter and AddEmitter call it with m_lock already held.
bool PriorityBankManager::_CanAddEmitter(int bank, int priority) {
    if (bank < 0 || bank >= m_bankCount)
        return false;
    const PriorityBank& target = m_banks[static_cast<std::size_t>(bank)];
    // The minimum applies even when the bank has room.
    if (priority < target.minimumPriority)
        return false;
    // Compared as signed numbers; against an unsigned size, a negative maximum would turn into a
    // huge limit.
    if (static_cast<long long>(target.elements.size()) < target.maximum)
        return true;
    switch (target.behavior) {
    case PBB_STEAL_OLDEST: return true;
    case PBB_STEAL_LOWEST_PRIORITY:
        for (const PriorityBankElement& element : target.elements)
            if (element.priority < priority)
                return true;
        return false;
    case PBB_STEAL_LOWEST_OR_OLDEST_SAME:
        for (const PriorityBankElement& element : target.elements)
            if (element.priority <= priority)
                return true;
        return false;
    default: return false;
    }
}

bool PriorityBankManager::CanAddEmitter(int bank, int priority) {
    MutexLock hold(m_lock);
    return _CanAddEmitter(bank, priority);
}

// Returns the index of the element to give up, or -1 if none may be taken. Like _CanAddEmitter, it
// decides by the bank's behavior, so a change to one rule belongs in both.
int PriorityBankManager::ChooseVictim(const PriorityBank& bank, int priority) {
    const int count = static_cast<int>(bank.elements.size());
    if (bank.behavior == PBB_STEAL_OLDEST)
        return count > 0 ? 0 : -1;
    int victim = -1;
    // Starting from the newcomer's priority and lowering the bound at each find gives the oldest
    // of the lowest: for 5, 3, 3, 4 and a newcomer of 4, index 1 wins and the second 3 does not
    // replace it.
    int bound = priority;
    for (int i = 0; i < count; ++i) {
        const int candidate = bank.elements[static_cast<std::size_t>(i)].priority;
        if (candidate < bound) {
            victim = i;
            // An equal element counts only while nothing is chosen, and a lower one later still
            // replaces it: for 4, 3 and a newcomer of 4, index 0 gives way to 1.
            bound = candidate;
        } else if (bank.behavior == PBB_STEAL_LOWEST_OR_OLDEST_SAME && candidate == bound && victim < 0) {
            victim = i;
        }
    }
    return victim;
}

bool PriorityBankManager::AddEmitter(int bank, EmitterObj* emitter) {
    MutexLock hold(m_lock);
    if (!emitter || bank < 0 || bank >= m_bankCount)
        return false;
    if (emitter->IsInBank()) {
        CorvaLog(3, "Failed to add emitter to bank %d, emitter already in a bank\n", bank);
        return false;
    }
    const int priority = emitter->GetPriority();
    if (!_CanAddEmitter(bank, priority))
        return false;
    PriorityBank& target = m_banks[static_cast<std::size_t>(bank)];
    const bool full = static_cast<long long>(target.elements.size()) >= target.maximum;
    if (full && target.behavior >= PBB_STEAL_OLDEST && target.behavior <= PBB_STEAL_LOWEST_OR_OLDEST_SAME) {
        const int victim = ChooseVictim(target, priority);
        // A bank with a maximum of 0 is full yet has nothing to steal, so the newcomer is refused
        // here.
        if (victim < 0)
            return false;
        // Copied out first, as the erase destroys the entry that holds the pointer.
        EmitterObj* stolen = target.elements[static_cast<std::size_t>(victim)].emitter;
        target.elements.erase(target.elements.begin() + victim);
        if (stolen) {
            stolen->SetInBank(false);
            stolen->Stop(0.0f);
        }
    }
    // Appending keeps the order of age. The priority is stored as it is now, so a later change to
    // the emitter does not affect stealing.
    target.elements.push_back(PriorityBankElement{emitter, priority});
    return true;
}

bool PriorityBankManager::RemoveEmitter(int bank, EmitterObj* emitter) {
    MutexLock hold(m_lock);
    if (!emitter || bank < 0 || bank >= m_bankCount)
        return false;
    auto& elements = m_banks[static_cast<std::size_t>(bank)].elements;
    for (auto it = elements.begin(); it != elements.end(); ++it) {
        if (it->emitter == emitter) {
            elements.erase(it);
            return true;
        }
    }
    return false;
}

// A stopped emitter goes on taking up a place until this runs, unless it is removed or stolen
// before. Entries without an emitter are dropped too.
void PriorityBankManager::Update() {
    MutexLock hold(m_lock);
    for (PriorityBank& bank : m_banks) {
        auto& elements = bank.elements;
        for (auto it = elements.begin(); it != elements.end();) {
            if (it->emitter && it->emitter->IsPlaying()) {
                ++it;
                continue;
            }
            if (it->emitter)
                it->emitter->SetInBank(false);
            // The erase returns the next element, so the iterator advances by itself only for
            // entries that are kept.
            it = elements.erase(it);
        }
    }
}

// The caller's array needs room for as many entries as there are banks.
void PriorityBankManager::GetDebugInfo(DebugChunk_bank* array) {
    if (!array)
        return;
    MutexLock hold(m_lock);
    for (int i = 0; i < m_bankCount; ++i) {
        const PriorityBank& bank = m_banks[static_cast<std::size_t>(i)];
        array[i] = DebugChunk_bank{i, bank.behavior, bank.minimumPriority, bank.maximum,
                                   static_cast<int>(bank.elements.size())};
    }
}

int PriorityBankManager::GetBankCount() {
    MutexLock hold(m_lock);
    return m_bankCount;
}

int PriorityBankManager::GetElementCount(int bank) {
    MutexLock hold(m_lock);
    if (bank < 0 || bank >= m_bankCount)
        return 0;
    return static_cast<int>(m_banks[static_cast<std::size_t>(bank)].elements.size());
}

// An index holds only until the bank next changes, because removing an element shifts those behind
// it.
EmitterObj* PriorityBankManager::GetElement(int bank, int index) {
    MutexLock hold(m_lock);
    if (bank < 0 || bank >= m_bankCount)
        return nullptr;
    const auto& elements = m_banks[static_cast<std::size_t>(bank)].elements;
    if (index < 0 || index >= static_cast<int>(elements.size()))
        return nullptr;
    return elements[static_cast<std::size_t>(index)].emitter;
}

} // namespace corva
