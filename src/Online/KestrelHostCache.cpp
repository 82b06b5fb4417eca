/*
 * Keeps resolved IPv4 addresses in a small list guarded by one mutex and fills it from detached
 * threads. StartLookup hands a job to LookupThread, which resolves the name, stores the address
 * through Add and then clears the job's busy flag. The mutex is held around the list only, not
 * during the name query, so Find does not wait for a name server.
 */
#include "Online/KestrelHostCache.h"

#include "Online/KestrelApi.h"

#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

KestrelHostCache& KestrelHostCache::Instance() {
    static KestrelHostCache* cache = new KestrelHostCache;
    return *cache;
}

// The returned pointer is used after the lock is released. That works because each entry is its
// own heap object: a growing vector moves only the unique_ptrs.
const SKestrelHostEntry* KestrelHostCache::Find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_entries)
        if (entry->name == name)
            return entry.get();
    return nullptr;
}

bool KestrelHostCache::Add(const std::string& name, uint32_t address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another socket's lookup of the same name may have answered first.
    for (const auto& entry : m_entries)
        if (entry->name == name)
            return true;
    // Tested after the search, so a full cache still answers true for a name it already holds.
    if (static_cast<int>(m_entries.size()) >= CAPACITY)
        return false;
    auto entry = std::make_unique<SKestrelHostEntry>();
    entry->name = name;
    entry->address = address;
    m_entries.push_back(std::move(entry));
    return true;
}

void KestrelHostCache::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

int KestrelHostCache::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

bool KestrelHostCache::StartLookup(const std::shared_ptr<SLookupJob>& job) {
    // pthread_create passes one raw pointer, so the shared ownership travels as a heap copy. The
    // new thread frees it; if no thread starts, it is deleted below.
    auto* held = new std::shared_ptr<SLookupJob>(job);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, &KestrelHostCache::LookupThread, held);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete held;
        return false;
    }
    return true;
}

void* KestrelHostCache::LookupThread(void* argument) {
    std::unique_ptr<std::shared_ptr<SLookupJob>> held(static_cast<std::shared_ptr<SLookupJob>*>(argument));
    SLookupJob& job = **held;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(job.name.c_str(), nullptr, &hints, &answer) != 0 || !answer) {
        // Not reported here: the waiting caller's limit ends the request.
        return nullptr;
    }
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(answer);
    if (Instance().Add(job.name, address)) {
        KS_DEBUG_OUT("GetHostByName() - Add %s \n", job.name.c_str());
        // Cleared only after Add has stored the address, so a caller that reads 0 can expect Find
        // to succeed.
        job.busy.store(0);
    }
    // With the cache full the answer is dropped and the job stays busy, so
    // the caller reaches its limit once instead of starting a thread a frame.
    return nullptr;
}
