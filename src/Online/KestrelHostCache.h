#pragma once

// The process-wide cache of resolved host names (four entries, as the
// online client has always kept), and the lookup thread that fills it.
// Lookups run getaddrinfo (IPv4) on a detached thread of their own, so
// neither the game thread nor a socket being destroyed ever waits for a
// name server; the thread and its socket share only a SLookupJob, which
// lives as long as either holds it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A resolved name: the name as asked and its first IPv4 address.
struct SKestrelHostEntry {
    std::string name;
    uint32_t address = 0; // network byte order
    int addressLength = 4;
};

// What one lookup thread shares with the socket that started it.
struct SLookupJob {
    // 1 while the thread works and after a lookup whose answer was not
    // kept (nothing found, or the cache full); 0 once the answer is cached.
    std::atomic<int> busy{1};
    std::string name;
};

class KestrelHostCache {
public:
    static constexpr int CAPACITY = 4;
    static constexpr size_t NAME_LIMIT = 1024;

    // The cache shared by every socket of the process. It is never
    // destroyed, so a lookup thread still running at exit stays safe.
    static KestrelHostCache& Instance();

    // The entry for the name (exact comparison), or null. Entries stay at
    // their address until Clear.
    const SKestrelHostEntry* Find(const std::string& name) const;
    // Appends the entry unless the cache is full; false when not kept. A
    // name already there keeps its entry (true).
    bool Add(const std::string& name, uint32_t address);
    // Empties the cache; no socket may hold an entry any more.
    void Clear();
    int Count() const;

    // Starts the lookup thread for the job; false when no thread could be
    // made (the job then stays busy, so its caller's limit ends the wait).
    static bool StartLookup(const std::shared_ptr<SLookupJob>& job);

private:
    KestrelHostCache() = default;
    static void* LookupThread(void* argument);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<SKestrelHostEntry>> m_entries;
};
