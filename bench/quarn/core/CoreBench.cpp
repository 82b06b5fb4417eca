// Core foundation pieces beside their standard-library baselines, in the
// same run: interning, scratch allocation, heapsort and float parsing.
#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/core/CSharedStringHeap.h"
#include "quarn/core/SSharedString.h"
#include "quarn/core/fast_atof.h"
#include "quarn/core/heapsort.h"
#include "quarn/core/quarnInit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace quarn;
using namespace quarn::core;

namespace {

// Starts the engine once, on first use (after every module has registered
// its step), for the rest of the program.
struct SEngine {
    SEngine() { quarn::init(); }
    ~SEngine() { quarn::exit(); }
};
// The static makes later calls do nothing, so every benchmark that needs the engine can call this.
// Handles held in a benchmark's locals are gone before the engine exits at program end.
void startEngine() { static SEngine engine; }

// The returned handles are what keeps the texts interned, so the caller must hold the vector for
// as long as it wants hits.
std::vector<SSharedString> intern(const std::vector<std::string>& names) {
    std::vector<SSharedString> handles;
    for (const std::string& name : names)
        handles.push_back(SSharedString(name.c_str()));
    return handles;
}

std::vector<std::string> makeNames(int count, const char* prefix) {
    std::vector<std::string> names;
    // Multiplying by 7919 gives distinct numbers of differing length: 0, 7919, 15838 and so on.
    // For 512 names the last is 511 * 7919 = 4,046,609, well inside an int.
    for (int i = 0; i < count; ++i)
        names.push_back(std::string(prefix) + std::to_string(i * 7919));
    return names;
}

const int NAME_COUNT = 512;

// Hit: the text is already interned; the handle only finds it and counts.
void BM_SharedStringHit(benchmark::State& state) {
    const std::vector<std::string> names = makeNames(NAME_COUNT, "material/technique_");
    startEngine();
    // Without these handles each text would be released at the end of its round, and the loop
    // would measure misses.
    std::vector<SSharedString> keep = intern(names);
    std::size_t i = 0;
    for (auto _ : state) {
        SSharedString handle(names[i++ % NAME_COUNT].c_str());
        benchmark::DoNotOptimize(handle.getData());
    }
}
BENCHMARK(BM_SharedStringHit);

void BM_UnorderedSetHit(benchmark::State& state) {
    const std::vector<std::string> names = makeNames(NAME_COUNT, "material/technique_");
    std::unordered_set<std::string> set(names.begin(), names.end());
    std::size_t i = 0;
    for (auto _ : state) {
        // The key is already a std::string with a known length, so this lookup scans for no
        // terminator and counts no reference. The view variant below adds the scan.
        auto found = set.find(names[i++ % NAME_COUNT]);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UnorderedSetHit);

// The anchor: a set of views looked up by a C text, as the handle is made.
void BM_UnorderedSetViewHit(benchmark::State& state) {
    const std::vector<std::string> names = makeNames(NAME_COUNT, "material/technique_");
    // The views point into the strings of names, which is declared first and so outlives the set.
    // Changing names after this line would leave them dangling.
    std::unordered_set<std::string_view> set(names.begin(), names.end());
    std::size_t i = 0;
    for (auto _ : state) {
        // Going through c_str() makes the view measure the text again, the work a handle built
        // from a C text also faces.
        auto found = set.find(std::string_view(names[i++ % NAME_COUNT].c_str()));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UnorderedSetViewHit);

// Miss: a new text is interned and released again (block and node).
void BM_SharedStringMiss(benchmark::State& state) {
    const std::vector<std::string> names = makeNames(NAME_COUNT, "material/technique_");
    startEngine();
    // Keeps 512 other texts interned, so that a miss is looked up in a filled table and not an
    // empty one.
    std::vector<SSharedString> keep = intern(names);
    const std::vector<std::string> fresh = makeNames(NAME_COUNT, "texture/absent_");
    std::size_t i = 0;
    for (auto _ : state) {
        // The handle dies at the end of the round and takes the only reference to its text with
        // it, so the same text misses again 512 rounds later.
        SSharedString handle(fresh[i++ % NAME_COUNT].c_str());
        benchmark::DoNotOptimize(handle.getData());
    }
}
BENCHMARK(BM_SharedStringMiss);

void BM_UnorderedSetMiss(benchmark::State& state) {
    const std::vector<std::string> names = makeNames(NAME_COUNT, "material/technique_");
    std::unordered_set<std::string> set(names.begin(), names.end());
    const std::vector<std::string> fresh = makeNames(NAME_COUNT, "texture/absent_");
    std::size_t i = 0;
    for (auto _ : state) {
        // The insert copies the string. With 16 characters or more, these names exceed the 15 that
        // libstdc++ stores in place, so there the text is allocated as well as the node.
        auto inserted = set.insert(fresh[i++ % NAME_COUNT]).first;
        benchmark::DoNotOptimize(inserted);
        // Brings the set back to 512 names, so the next pass over fresh misses again.
        set.erase(inserted);
    }
}
BENCHMARK(BM_UnorderedSetMiss);

// Three nested scratch buffers taken and released in stack order.
void BM_ProcessBufferPairs(benchmark::State& state) {
    startEngine();
    const s32 bytes = (s32)state.range(0);
    for (auto _ : state) {
        void* a = allocProcessBuffer(bytes);
        void* b = allocProcessBuffer(bytes);
        void* c = allocProcessBuffer(bytes);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        releaseProcessBuffer(c);
        releaseProcessBuffer(b);
        releaseProcessBuffer(a);
    }
}
BENCHMARK(BM_ProcessBufferPairs)->Arg(17)->Arg(256)->Arg(4096);

void BM_MallocPairs(benchmark::State& state) {
    const std::size_t bytes = (std::size_t)state.range(0);
    for (auto _ : state) {
        void* a = std::malloc(bytes);
        void* b = std::malloc(bytes);
        void* c = std::malloc(bytes);
        // Letting the pointers escape matters here: compilers may remove a malloc and free pair
        // whose result is unused.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        std::free(c);
        std::free(b);
        std::free(a);
    }
}
BENCHMARK(BM_MallocPairs)->Arg(17)->Arg(256)->Arg(4096);

// 4 + 7 * 4 = 32 bytes, of which only the first 4 are compared. A sort therefore pays for moving
// whole entries as well as for comparing keys.
struct SEntry32 {
    u32 key;
    u32 payload[7];
    bool operator<(const SEntry32& o) const { return key < o.key; }
};

std::vector<SEntry32> makeEntries(std::size_t count) {
    // The fixed seed gives all three sorts the same keys for the same count. The payloads stay
    // zero from the vector's construction.
    std::mt19937 generator(12345);
    std::vector<SEntry32> entries(count);
    for (SEntry32& e : entries)
        e.key = generator();
    return entries;
}

void BM_Heapsort(benchmark::State& state) {
    const std::vector<SEntry32> source = makeEntries((std::size_t)state.range(0));
    std::vector<SEntry32> entries;
    for (auto _ : state) {
        // Each round needs the unsorted entries back, or every round after the first would sort
        // sorted input. The copy is kept out of the time.
        state.PauseTiming();
        entries = source;
        state.ResumeTiming();
        heapsort(entries.data(), (s32)entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    // Counts entries, not sorts, so the rates at 256 entries (8 KB) and 65,536 (2 MB) show how the
    // cost per entry grows.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Heapsort)->Arg(256)->Arg(65536);

void BM_StdSort(benchmark::State& state) {
    const std::vector<SEntry32> source = makeEntries((std::size_t)state.range(0));
    std::vector<SEntry32> entries;
    for (auto _ : state) {
        state.PauseTiming();
        entries = source;
        state.ResumeTiming();
        // Usually an introsort, which is faster than a heap sort on random keys; BM_StdHeapSort
        // below compares like with like.
        std::sort(entries.begin(), entries.end());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdSort)->Arg(256)->Arg(65536);

// The heap sort of the standard library: the anchor for ours.
void BM_StdHeapSort(benchmark::State& state) {
    const std::vector<SEntry32> source = makeEntries((std::size_t)state.range(0));
    std::vector<SEntry32> entries;
    for (auto _ : state) {
        state.PauseTiming();
        entries = source;
        state.ResumeTiming();
        std::make_heap(entries.begin(), entries.end());
        // Needs the heap that make_heap has just built, and leaves the entries in ascending order
        // as the other two sorts do.
        std::sort_heap(entries.begin(), entries.end());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdHeapSort)->Arg(256)->Arg(65536);

// "%g" texts of assorted floats, as attribute values hold them.
std::vector<std::string> makeFloatTexts() {
    // The fixed seed hands both parsers the same 1,024 texts.
    std::mt19937 generator(777);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::vector<std::string> texts;
    for (int i = 0; i < 1024; ++i) {
        char text[32];
        // Six significant digits at most, so even an exponent form such as -1.23457e-05 takes 12
        // characters and fits the buffer with room to spare.
        std::snprintf(text, sizeof(text), "%g", value(generator));
        texts.push_back(text);
    }
    return texts;
}

void BM_FastAtofMove(benchmark::State& state) {
    const std::vector<std::string> texts = makeFloatTexts();
    std::size_t i = 0;
    for (auto _ : state) {
        f32 value;
        // Gets only the start of the text and must find the end of the number itself. The end it
        // returns is kept alive below, so that work cannot be dropped.
        const char* end = fast_atof_move(texts[i++ % texts.size()].c_str(), value);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(BM_FastAtofMove);

void BM_FromChars(benchmark::State& state) {
    const std::vector<std::string> texts = makeFloatTexts();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % texts.size()];
        f32 value;
        // Takes the end of the text explicitly and accepts no leading space or plus sign, neither
        // of which "%g" writes. A failed parse would leave value unset.
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(result.ptr);
    }
}
BENCHMARK(BM_FromChars);

} // namespace
