// Loading a game database of realistic size (every record kind, a few
// thousand records) beside reading the same file into memory.
#include "Application/Data/GlobalStringTable.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "support/CAllocationCounter.h"
#include "support/GameDbSample.h"
#include "support/ReadWholeFile.h"

#include "quarn/core/byteOrder.h"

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

// The sample written once to a temporary file, removed when the program ends.
struct STempSample {
    std::string path;
    STempSample() {
        char name[] = "/tmp/gamedb-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            FILE* f = fdopen(fd, "wb");
            std::fwrite(sample().database.data(), 1, sample().database.size(), f);
            std::fclose(f);
            path = name;
        }
    }
    ~STempSample() {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

const std::string& sampleFile() {
    static const STempSample file;
    return file.path;
}

// Baseline: the file's bytes into memory, nothing more.
void BM_ReadFileIntoMemory(benchmark::State& state) {
    const std::string& path = sampleFile();
    for (auto _ : state) {
        std::vector<uint8_t> bytes = kvtest::readWholeFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample().database.size()));
}
BENCHMARK(BM_ReadFileIntoMemory);

// Baseline: the file read, cut into records by their frames (i16 code, i16
// size) and every payload read once as little-endian 32-bit words, the
// least any loader of the format does. Out of line, so that a profile can
// count it by name.
__attribute__((noinline)) uint32_t walkRecords(const std::vector<uint8_t>& bytes) {
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size < size_t(CGameDbReader::HEADER_BYTES))
        return 0;
    uint32_t sum = 0;
    size_t cursor = CGameDbReader::HEADER_BYTES;
    for (int records = int16_t(data[2] | (data[3] << 8));
         records > 0 && size - cursor >= size_t(CGameDbReader::FRAME_BYTES); --records) {
        const int code = int16_t(data[cursor] | (data[cursor + 1] << 8));
        const int length = int16_t(data[cursor + 2] | (data[cursor + 3] << 8));
        cursor += CGameDbReader::FRAME_BYTES;
        if (length < 0 || size_t(length) > size - cursor)
            break;
        sum += uint32_t(code);
        const uint8_t* payload = data + cursor;
        // Through the loader's own reader: one load a word, as the loader
        // reads its fields.
        int at = 0;
        for (; at + 4 <= length; at += 4)
            sum += quarn::core::readLE32(payload + at);
        for (; at < length; ++at)
            sum += payload[at];
        cursor += size_t(length);
    }
    return sum;
}

// One round of each side out of line, so that a profile counts exactly the
// work of a round (the sample and the string table are built outside it).
__attribute__((noinline)) uint32_t readAndWalkOnce(const std::string& path) {
    std::vector<uint8_t> bytes = kvtest::readWholeFile(path);
    return walkRecords(bytes);
}

void BM_ReadFileAndWalkRecords(benchmark::State& state) {
    const std::string& path = sampleFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAndWalkOnce(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample().database.size()));
}
BENCHMARK(BM_ReadFileAndWalkRecords);

// The same file read, cut into records, decoded, checked and finished.
__attribute__((noinline)) int loadDatabaseOnce(const std::string& path, const GlobalStringTable& strings) {
    std::vector<uint8_t> bytes = kvtest::readWholeFile(path);
    CGameDatabase::ResetStatics();
    CGameDatabase db;
    db.SetStringTable(&strings);
    CGameDbReader::LoadAll(db, bytes.data(), bytes.size());
    std::vector<int16_t> unitLimits, researchLimits;
    db.FinishLoadingTemplates(unitLimits, researchLimits, false);
    return db.GetTemplateCount();
}

void BM_LoadGameDatabase(benchmark::State& state) {
    GlobalStringTable strings;
    strings.Load(sample().strings.data(), unsigned(sample().strings.size()));
    const std::string& path = sampleFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadDatabaseOnce(path, strings));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample().database.size()));
    state.counters["records"] = double(sample().records);
    // Heap blocks a load takes, the file's own buffer included.
    const kvtest::CAllocationCounter counter;
    loadDatabaseOnce(path, strings);
    state.counters["blocks"] = double(counter.allocations());
}
BENCHMARK(BM_LoadGameDatabase);

} // namespace
