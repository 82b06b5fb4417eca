#include "quarn/video/driver/material/CMaterialListSorter.h"

#include "support/CAllocationCounter.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

using namespace kvtest;
namespace fixed = kvtest::FixedRenderer;

namespace {

// Materials drawn from few values, so that most hash words are shared and
// many materials are alike, over three renderers: two of the fixed layout
// (their equal words meet in one run and take the general comparison) and
// one whose order key is short enough to be kept whole. Offsets and matrices
// lie past the start of the fixed layout's key; they vary too.
class MaterialListSorter : public ::testing::Test {
protected:
    MaterialListSorter() : shaders(makeFixedShaders()) {
        renderers[0] = makeFixedRenderer(&driver, shaders, 0);
        renderers[1] = makeFixedRenderer(&driver, shaders, 1);
        const std::vector<u16> shortIds = {0, 1};
        const boost::intrusive_ptr<IShader> shortShader(new CFixedShader(
            3, "short", {{"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}, {"uShininess", ESPT_SHININESS, ESPVT_FLOAT, 1}}));
        const detail::renderpass::SRenderState state;
        renderers[2] = makeRenderer("Short",
                                    SParameterLayout({{"Texture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
                                                      {"Shininess", ESPT_SHININESS, ESPVT_FLOAT, 1}}),
                                    {{"Single", {{shortShader, state, shortIds}}},
                                     {"Double", {{shortShader, state, shortIds}, {shortShader, state, shortIds}}}},
                                    &driver, 2);
        // Renderer 0's map 1 draws its single-pass technique with two passes.
        driver.techniqueMaps[std::make_pair((u16)0, (u8)1)] = {fixed::Double, fixed::Double, fixed::Other};
        for (int i = 0; i < 4; ++i)
            textures[i] = new ITexture(std::string(1, (char)('a' + i)).c_str(), STextureDesc());
    }

    void makeMaterials(u32 count, u32 seed) {
        std::mt19937 random(seed);
        for (u32 i = 0; i < count; ++i) {
            const u32 r = random() % 8;
            const boost::intrusive_ptr<CMaterialRenderer>& renderer = renderers[r < 3 ? 0 : r < 6 ? 1 : 2];
            boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer);
            const bool fixedLayout = renderer != renderers[2];
            const u16 texture = fixedLayout ? (u16)fixed::Texture : 0;
            const u16 shininess = fixedLayout ? (u16)fixed::Shininess : 1;
            if (random() % 4)
                material->setParameter(texture, 0, textures[random() % 4]);
            material->setParameter(shininess, 0, (f32)(random() % 3));
            if (fixedLayout) {
                material->setParameter(fixed::Diffuse, 0, SColorf((random() % 2) * 0.5f, 0, 0, 1));
                material->setParameter(fixed::Offset, 0, core::vector4df(0, 0, (f32)(random() % 2), 0));
                if (random() % 4 == 0) {
                    core::matrix4 matrix;
                    matrix.setTranslation(core::vector3df((f32)(random() % 2), 0, 0));
                    material->setParameter(fixed::TextureMatrix, 0, matrix);
                }
                material->setBaseTechnique((u8)(random() % 3));
            } else {
                material->setBaseTechnique((u8)(random() % 2));
            }
            if (r == 0)
                material->getState().techniqueMapIndex = 1;
            materials.push_back(material);
        }
    }

    // The list in a seeded order, some materials more than once.
    std::vector<const CMaterial*> shuffledList(u32 seed) const {
        std::vector<const CMaterial*> list;
        for (size_t i = 0; i < materials.size(); ++i) {
            list.push_back(materials[i].get());
            if (i % 7 == 0)
                list.push_back(materials[i].get());
        }
        std::mt19937 random(seed);
        std::shuffle(list.begin(), list.end(), random);
        return list;
    }

    static std::vector<const CMaterial*> stableSorted(std::vector<const CMaterial*> list) {
        std::stable_sort(list.begin(), list.end(), [](const CMaterial* a, const CMaterial* b) { return *a < *b; });
        return list;
    }

    SEngineScope engine;
    CTestMaterialServices driver;
    SFixedShaders shaders;
    boost::intrusive_ptr<CMaterialRenderer> renderers[3];
    boost::intrusive_ptr<ITexture> textures[4];
    std::vector<boost::intrusive_ptr<CMaterial> > materials;
};

// Every list size takes its own road: nothing to do, the comparison sort of
// short lists, the radix passes of long ones; runs of equal words short
// enough for insertion and long enough to be merged (all multi-pass
// techniques share one word).
TEST_F(MaterialListSorter, GivesTheStableOrderOfTheMaterialComparison) {
    makeMaterials(900, 3);
    CMaterialListSorter sorter;
    for (u32 size : {0u, 1u, 2u, 40u, 127u, 128u, 1000u}) {
        for (u32 seed : {1u, 2u}) {
            std::vector<const CMaterial*> list = shuffledList(seed);
            list.resize(std::min<size_t>(size, list.size()));
            const std::vector<const CMaterial*> expected = stableSorted(list);
            sorter.sort(list.data(), (u32)list.size());
            ASSERT_EQ(expected, list) << size << " materials, seed " << seed;
        }
    }
}

// Words go stale when values change; the sorter reads them refreshed, as
// the comparison does.
TEST_F(MaterialListSorter, RefreshesStaleWords) {
    makeMaterials(300, 5);
    CMaterialListSorter sorter;
    std::vector<const CMaterial*> list = shuffledList(4);
    sorter.sort(list.data(), (u32)list.size());
    for (size_t i = 0; i < materials.size(); i += 3) {
        const u16 shininess = materials[i]->getMaterialRenderer() == renderers[2] ? 1 : (u16)fixed::Shininess;
        materials[i]->setParameter(shininess, 0, (f32)(i % 5));
    }
    std::vector<const CMaterial*> copy = list;
    sorter.sort(list.data(), (u32)list.size());
    EXPECT_EQ(stableSorted(copy), list);
}

TEST_F(MaterialListSorter, AWarmSorterAllocatesNothing) {
    makeMaterials(600, 9);
    CMaterialListSorter sorter;
    std::vector<const CMaterial*> list = shuffledList(6);
    sorter.sort(list.data(), (u32)list.size());
    std::mt19937 random(8);
    int allocations = 0;
    {
        const CAllocationCounter counter;
        for (int round = 0; round < 3; ++round) {
            std::shuffle(list.begin(), list.end(), random);
            sorter.sort(list.data(), (u32)list.size());
        }
        allocations = counter.allocations();
    }
    EXPECT_EQ(0, allocations);
}

} // namespace
