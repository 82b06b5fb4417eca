// Loading a game database of realistic size (every record kind, a few
// thousand records) beside reading the same file into memory.
#include "Application/Data/GlobalStringTable.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "support/GameDbSample.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int UNIT_TEMPLATES = 400;

const kvtest::GameDbSample& sample() {
    static const kvtest::GameDbSample s = kvtest::BuildGameDbSample(UNIT_TEMPLATES);
    return s;
}

const std::string& sampleFile() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/gamedb-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            FILE* f = fdopen(fd, "wb");
            std::fwrite(sample().database.data(), 1, sample().database.size(), f);
            std::fclose(f);
            path = name;
        }
    }
    return path;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// Baseline: the file's bytes into memory, nothing more.
void BM_ReadFileIntoMemory(benchmark::State& state) {
    const std::string& path = sampleFile();
    for (auto _ : state) {
        std::vector<uint8_t> bytes = readFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample().database.size()));
}
BENCHMARK(BM_ReadFileIntoMemory);

// The same file read, cut into records, decoded, checked and finished.
void BM_LoadGameDatabase(benchmark::State& state) {
    GlobalStringTable strings;
    strings.Load(sample().strings.data(), unsigned(sample().strings.size()));
    const std::string& path = sampleFile();
    for (auto _ : state) {
        std::vector<uint8_t> bytes = readFile(path);
        CGameDatabase::ResetStatics();
        CGameDatabase db;
        db.SetStringTable(&strings);
        CGameDbReader::LoadAll(db, bytes.data(), bytes.size());
        std::vector<int16_t> unitLimits, researchLimits;
        db.FinishLoadingTemplates(unitLimits, researchLimits, false);
        benchmark::DoNotOptimize(db.GetTemplateCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample().database.size()));
    state.counters["records"] = double(sample().records);
}
BENCHMARK(BM_LoadGameDatabase);

} // namespace
