// Material ordering and parameter access beside their plain baselines: a
// render list sorted into the material order (by the list sorter, and by
// std::sort through operator<) against std::sort of integer keys and of
// pointers to records by a key field, and a float4 parameter set and read
// by id against writing the same struct field. Each sort is one call of its
// own, so that a profile can count the sort alone (callgrind
// --toggle-collect on the "...Once" functions).
#include "quarn/video/driver/material/CMaterialListSorter.h"
#include "support/MaterialFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace kvtest;

namespace {

const size_t MaterialCount = 10000;

struct SSortFixture {
    SSortFixture() : shaders(makeFixedShaders()), renderer(makeFixedRenderer(0, shaders)) {
        // Textures and offsets vary too, so that equal hash words fall back to compare.
        std::mt19937 random(7);
        for (size_t i = 0; i < MaterialCount; ++i) {
            boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer);
            material->setParameter(FixedRenderer::Shininess, 0, (f32)(random() % 64));
            material->setParameter(FixedRenderer::Diffuse, 0, SColorf((random() % 4) * 0.25f, 0, 0, 1));
            material->setParameter(FixedRenderer::Texture, 0, textures[random() % 4]);
            material->setBaseTechnique((u8)(random() % 2 ? FixedRenderer::Single : FixedRenderer::Other));
            materials.push_back(material);
            keys.push_back((u32)random());
        }
        // Words are made once, as for a render list sorted frame after
        // frame; every sort then measures the comparisons alone.
        for (const boost::intrusive_ptr<CMaterial>& material : materials)
            benchmark::DoNotOptimize(material->getHashCode());
    }
    SFixedShaders shaders;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
    boost::intrusive_ptr<ITexture> textures[4] = {new ITexture("a", STextureDesc()), new ITexture("b", STextureDesc()),
                                                  new ITexture("c", STextureDesc()), new ITexture("d", STextureDesc())};
    std::vector<boost::intrusive_ptr<CMaterial> > materials;
    std::vector<u32> keys;
};

SSortFixture& sortFixture() {
    static SEngineScope engine;
    static SSortFixture fixture;
    return fixture;
}

__attribute__((noinline)) void sortMaterialsOnce(CMaterialListSorter& sorter, std::vector<const CMaterial*>& list) {
    sorter.sort(list.data(), (u32)list.size());
}

// Comparisons as named types: a lambda's type would carry the name of the
// function around it into std::sort's, and a profile toggled on that name
// would stop counting inside the sort.
struct SMaterialLess {
    bool operator()(const CMaterial* a, const CMaterial* b) const { return *a < *b; }
};

__attribute__((noinline)) void sortMaterialsByOperatorOnce(std::vector<const CMaterial*>& list) {
    std::sort(list.begin(), list.end(), SMaterialLess());
}

__attribute__((noinline)) void sortIntegerKeysOnce(std::vector<u32>& keys) { std::sort(keys.begin(), keys.end()); }

// The indirection a material sort cannot avoid: records of a material's
// size, each in its own block, sorted through pointers by a 32-bit field.
// Between the two baselines lies what following a pointer per comparison
// costs.
struct SKeyedRecord {
    u32 key;
    u8 payload[252];
};

struct SRecordKeyLess {
    bool operator()(const SKeyedRecord* a, const SKeyedRecord* b) const { return a->key < b->key; }
};

__attribute__((noinline)) void sortPointersByKeyFieldOnce(std::vector<const SKeyedRecord*>& list) {
    std::sort(list.begin(), list.end(), SRecordKeyLess());
}

// Every round sorts the same shuffle of the list: the order each round
// starts from comes from one seeded generator, outside the timing.
template <class T, class TSort>
void runSortRounds(benchmark::State& state, std::vector<T>& list, TSort sortOnce) {
    std::mt19937 random(11);
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(list.begin(), list.end(), random);
        state.ResumeTiming();
        sortOnce(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)list.size());
}

std::vector<const CMaterial*> materialList() {
    std::vector<const CMaterial*> list;
    for (auto& m : sortFixture().materials)
        list.push_back(m.get());
    return list;
}

void BM_SortMaterials(benchmark::State& state) {
    std::vector<const CMaterial*> list = materialList();
    // A render list is sorted frame after frame: the sorter's scratch has
    // grown before the frames that count. A copy, so every round sorts the
    // same shuffles as the other sorts.
    CMaterialListSorter sorter;
    std::vector<const CMaterial*> warm = list;
    sorter.sort(warm.data(), (u32)warm.size());
    runSortRounds(state, list, [&sorter](std::vector<const CMaterial*>& l) { sortMaterialsOnce(sorter, l); });
}
BENCHMARK(BM_SortMaterials);

void BM_SortMaterialsByOperator(benchmark::State& state) {
    std::vector<const CMaterial*> list = materialList();
    runSortRounds(state, list, sortMaterialsByOperatorOnce);
}
BENCHMARK(BM_SortMaterialsByOperator);

void BM_SortIntegerKeys(benchmark::State& state) {
    std::vector<u32> keys = sortFixture().keys;
    runSortRounds(state, keys, sortIntegerKeysOnce);
}
BENCHMARK(BM_SortIntegerKeys);

void BM_SortPointersByKeyField(benchmark::State& state) {
    const std::vector<u32>& keys = sortFixture().keys;
    std::vector<std::unique_ptr<SKeyedRecord> > records;
    std::vector<const SKeyedRecord*> list;
    for (u32 key : keys) {
        records.emplace_back(new SKeyedRecord());
        records.back()->key = key;
        list.push_back(records.back().get());
    }
    runSortRounds(state, list, sortPointersByKeyFieldOnce);
}
BENCHMARK(BM_SortPointersByKeyField);

void BM_SetAndGetFloat4ById(benchmark::State& state) {
    SSortFixture& fixture = sortFixture();
    CMaterial& material = *fixture.materials[0];
    core::vector4df value(1, 2, 3, 4);
    core::vector4df read;
    for (auto _ : state) {
        value.X += 1.0f;
        material.setParameter(FixedRenderer::Offset, 0, value);
        material.getParameter(FixedRenderer::Offset, 0, read);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_SetAndGetFloat4ById);

struct SPlainMaterial {
    core::vector4df offset;
    u16 dirty;
};

void BM_SetAndGetFloat4Field(benchmark::State& state) {
    SPlainMaterial plain = {};
    core::vector4df value(1, 2, 3, 4);
    core::vector4df read;
    for (auto _ : state) {
        value.X += 1.0f;
        benchmark::DoNotOptimize(&plain);
        if (!(plain.offset == value)) {
            plain.offset = value;
            plain.dirty = 0xFFFF;
        }
        read = plain.offset;
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_SetAndGetFloat4Field);

} // namespace
