// getFloat by name in a collection of 10, 50 and 200 attributes (a linear scan
// by design) beside a hash-map lookup of the same names. Each iteration looks
// up the next name in turn, so the figure is the average over all positions.

#include "quarn/io/attributes/IAttributes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Names shaped like the engine's own settings ("Position", "Rotation", ...).
std::vector<std::string> makeNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("Setting " + std::to_string(i));
    return names;
}

void attributesGetFloat(benchmark::State& state) {
    const std::vector<std::string> names = makeNames((int)state.range(0));
    quarn::io::IAttributes* attributes = quarn::io::createAttributes();
    for (std::size_t i = 0; i < names.size(); ++i)
        attributes->addFloat(names[i].c_str(), (float)i, false);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(attributes->getFloat(names[next].c_str()));
        if (++next == names.size())
            next = 0;
    }
    attributes->drop();
}

void unorderedMapFind(benchmark::State& state) {
    const std::vector<std::string> names = makeNames((int)state.range(0));
    std::unordered_map<std::string, float> values;
    for (std::size_t i = 0; i < names.size(); ++i)
        values[names[i]] = (float)i;
    std::size_t next = 0;
    for (auto _ : state) {
        // Keyed by text like the collection, so the hash of the name is part of the cost.
        auto it = values.find(names[next]);
        benchmark::DoNotOptimize(it == values.end() ? 0.f : it->second);
        if (++next == names.size())
            next = 0;
    }
}

} // namespace

BENCHMARK(attributesGetFloat)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(unorderedMapFind)->Arg(10)->Arg(50)->Arg(200);
