/*
 * Checks materials made from a renderer: their default values, their 32-bit hash word, their
 * ordering and equality, cloning, and their attribute form. Setting a value marks the word stale,
 * and getHashCode rebuilds it on demand for the technique in effect. Sorting looks at these words
 * first, while compare and the order keys look at shaders, textures, render state and values in
 * detail. The tests hold these views against each other, so a change to one of them usually has to
 * be matched in the others. Fixed layouts and a fixed random seed keep the cases repeatable.
 */
#include "quarn/io/attributes/IAttributes.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace kvtest;
using detail::parameterblock::getHeldMatrixRecordCount;
namespace fixed = kvtest::FixedRenderer;

namespace cmaterial_test {
namespace {

// The pointer takes the texture's first reference itself; the exact counts in the first test rest
// on that.
boost::intrusive_ptr<ITexture> makeTexture(const char* name) {
    return boost::intrusive_ptr<ITexture>(new ITexture(name, STextureDesc()));
}

// With x = 0 the result has the same values as the identity matrix.
core::matrix4 translation(f32 x) {
    core::matrix4 m;
    m.setTranslation(core::vector3df(x, 0, 0));
    return m;
}

class Material : public ::testing::Test {
protected:
    Material() : shaders(makeFixedShaders()), renderer(makeFixedRenderer(&driver, shaders)) {}

    // The order of these members matters: the renderer is built from the driver and the shaders,
    // so they must be declared before it. Destruction runs backwards, so the renderer goes while
    // the driver still exists.
    SEngineScope engine;
    CTestMaterialServices driver;
    SFixedShaders shaders;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
};

TEST_F(Material, FreshMaterialAndItsRelease) {
    boost::intrusive_ptr<ITexture> texture = makeTexture("t");
    renderer->setParameter(fixed::Texture, 0, texture);
    renderer->setParameter(fixed::TextureMatrix, 0, translation(1));
    // The record count is shared beyond this material, so the test compares against a starting
    // value. The renderer's default matrix is already included in it.
    const u32 held = getHeldMatrixRecordCount();
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "m");
    EXPECT_EQ(1, material->getReferenceCount());
    EXPECT_EQ(0, material->getBaseTechnique());
    EXPECT_EQ(0, material->getState().techniqueMapIndex);
    EXPECT_EQ(0xFFFF, material->getParametersDirtyMask());
    EXPECT_EQ(0xFFFF, material->getHashDirtyMask());
    // The material holds a matrix record of its own besides the renderer's. The texture likewise
    // has three owners now: the test's pointer, the renderer's default and the material's copy of
    // it.
    EXPECT_EQ(held + 1, getHeldMatrixRecordCount());
    EXPECT_EQ(3, texture->getReferenceCount());
    // Taken before the release and later compared as a bare address; the material must not be
    // reached through it.
    const CMaterial* address = material.get();
    material.reset();
    EXPECT_EQ(held, getHeldMatrixRecordCount());
    EXPECT_EQ(2, texture->getReferenceCount());
    ASSERT_EQ(1u, driver.destroyed.size());
    EXPECT_EQ(address, driver.destroyed[0]);
    renderer->dropParameters();
}

// Fields of the word, from the top: bits 24 to 31 the shader id with its two bytes combined by
// exclusive or, bits 12 to 23 the textures, bits 8 to 11 the source blend factor, bits 0 to 7 the
// other values. The order of the fields is the order in which they decide a sort.
TEST_F(Material, HashWordLayoutAndLaziness) {
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer);
    detail::renderpass::SRenderState state;
    state.set(detail::renderpass::SRenderState::BlendFactorSrc, EBF_SRC_ALPHA);
    state.set(detail::renderpass::SRenderState::BlendFactorDest, EBF_ONE_MINUS_SRC_ALPHA);
    // The state is set after the material was made, yet it still enters the word, which is not
    // computed before the first getHashCode.
    renderer->setRenderState(fixed::Single, 0, state);

    const u32 word = material->getHashCode();
    EXPECT_EQ(3u, word >> 24);                   // shader 3: 0x03 ^ 0x00
    EXPECT_EQ((u32)EBF_SRC_ALPHA, (word >> 8) & 0xFu);
    // Bit 0 stands for technique Single, the one just hashed. The parameter mask is separate and
    // is not touched by hashing.
    EXPECT_EQ(0, material->getHashDirtyMask() & 1);
    EXPECT_EQ(0xFFFF, material->getParametersDirtyMask()); // left for the driver
    EXPECT_EQ(word, material->getHashCode());

    material->setParameter(fixed::Shininess, 0, 0.0f); // unchanged value
    EXPECT_EQ(0, material->getHashDirtyMask() & 1);
    // A real change marks the word stale for all sixteen bits, not just for the current technique,
    // because other techniques may bind the same parameter.
    material->setParameter(fixed::Shininess, 0, 9.0f);
    EXPECT_EQ(0xFFFF, material->getHashDirtyMask());
    const u32 changed = material->getHashCode();
    EXPECT_EQ(word & 0xFFFFFF00u, changed & 0xFFFFFF00u);

    material->setBaseTechnique(fixed::Double);
    // A technique with more than one pass gets the word of all ones, whatever its values, and so
    // sorts behind the single-pass words seen here.
    EXPECT_EQ(0xFFFFFFFFu, material->getHashCode());
    material->setBaseTechnique(fixed::Other);
    EXPECT_EQ(5u, material->getHashCode() >> 24);

    // An id above 255 shows that both bytes take part; with the low byte alone the result would be
    // 0x34.
    boost::intrusive_ptr<IShader> high(new CFixedShader(0x1234, "high", {}));
    boost::intrusive_ptr<CMaterialRenderer> other = makeRenderer("High", fixedLayout(), {{"T", {{high, {}, {}}}}});
    EXPECT_EQ(0x26u, CMaterial::allocate(other)->getHashCode() >> 24); // 0x34 ^ 0x12
}

// The driver clears the pass's state flag on every apply; a material made
// after that must still hash its blend bits like one made before.
TEST_F(Material, EqualMaterialsHashEquallyWhateverTheStateFlag) {
    detail::renderpass::SRenderState state;
    state.set(detail::renderpass::SRenderState::BlendFactorSrc, EBF_SRC_ALPHA);
    renderer->setRenderState(fixed::Single, 0, state);
    boost::intrusive_ptr<CMaterial> before = CMaterial::allocate(renderer);
    const u32 word = before->getHashCode();
    EXPECT_EQ((u32)EBF_SRC_ALPHA, (word >> 8) & 0xFu);

    // Does by hand what the driver does on apply. The first material's word was computed while the
    // flag was set, the second one's is computed with it clear.
    renderer->getTechnique(fixed::Single).passes[0].renderStateChanged = 0;
    boost::intrusive_ptr<CMaterial> after = CMaterial::allocate(renderer);
    EXPECT_EQ(word, after->getHashCode());
    // Changing the value makes both words stale, so both are rebuilt with the flag clear;
    // otherwise the first would just return its stored word.
    before->setParameter(fixed::Shininess, 0, 9.0f);
    after->setParameter(fixed::Shininess, 0, 9.0f);
    EXPECT_EQ(before->getHashCode(), after->getHashCode());
    EXPECT_EQ((u32)EBF_SRC_ALPHA, (after->getHashCode() >> 8) & 0xFu);
}

TEST_F(Material, TexturesChangeOnlyTheTextureBits) {
    boost::intrusive_ptr<ITexture> a = makeTexture("a");
    boost::intrusive_ptr<ITexture> b = makeTexture("b");
    boost::intrusive_ptr<CMaterial> first = CMaterial::allocate(renderer);
    boost::intrusive_ptr<CMaterial> second = CMaterial::allocate(renderer);
    first->setParameter(fixed::Texture, 0, a);
    second->setParameter(fixed::Texture, 0, b);
    // The mask removes bits 12 to 23. Nothing here asks the two texture fields to differ, since
    // different textures may fall on the same bits.
    EXPECT_EQ(first->getHashCode() & ~0x00FFF000u, second->getHashCode() & ~0x00FFF000u);
    second->setParameter(fixed::Texture, 0, a);
    EXPECT_EQ(first->getHashCode(), second->getHashCode());
    // Globals are not hashed: the global fog colour may change freely.
    const u32 word = first->getHashCode();
    driver.globals.setParameter(driver.globals.getId("FogColor0"), 0, SColor(1, 2, 3, 4));
    // Without this the stored word could simply be returned, and the equality would say nothing
    // about the global.
    first->setDirty();
    EXPECT_EQ(word, first->getHashCode());
}

// compare answers whether this material, drawn with the first technique, comes before the other
// drawn with the last argument's technique. The second argument is the number of passes to look
// at.
TEST_F(Material, CompareOrdersShadersThenTexturesThenBlendThenValues) {
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(renderer);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(renderer);
    // Shader 3 before shader 5, whatever the values.
    a->setParameter(fixed::Shininess, 0, 100.0f);
    EXPECT_TRUE(a->compare(fixed::Single, 1, *b, fixed::Other));
    EXPECT_FALSE(b->compare(fixed::Other, 1, *a, fixed::Single));

    // Equal shaders and textures: values decide (first differing byte).
    EXPECT_TRUE(b->compare(fixed::Single, 1, *a, fixed::Single));
    // The float 100 is 0x42C80000, in little-endian memory the bytes 00 00 C8 42, against four
    // zero bytes for 0. The third byte decides, so b comes first. Bytes are compared, not numbers,
    // so the order is consistent but need not be numeric.
    EXPECT_FALSE(a->compare(fixed::Single, 1, *b, fixed::Single));
    // A material never comes before itself, and with no passes to look at there is no difference
    // to find, so both answers are false.
    EXPECT_FALSE(a->compare(fixed::Single, 1, *a, fixed::Single));
    EXPECT_FALSE(a->compare(fixed::Single, 0, *b, fixed::Single));

    // A texture difference decides at once, even when a value bound before
    // it differs the other way (here the float is bound ahead of the texture).
    const detail::renderpass::SRenderState defaults;
    boost::intrusive_ptr<CMaterialRenderer> floatFirst = makeRenderer(
        "FloatFirst", fixedLayout(),
        {{"Single", {{shaders.first, defaults, {fixed::Shininess, fixed::Diffuse, fixed::Texture, fixed::TextureMatrix,
                                               fixed::Offset, fixed::Offset}}}}});
    boost::intrusive_ptr<ITexture> t1 = makeTexture("1");
    boost::intrusive_ptr<ITexture> t2 = makeTexture("2");
    // Textures are ordered by address, which can change from run to run, so the test finds out
    // which one is lower before it assigns them.
    const bool t1Lower = (uintptr_t)t1.get() < (uintptr_t)t2.get();
    const boost::intrusive_ptr<ITexture>& lower = t1Lower ? t1 : t2;
    const boost::intrusive_ptr<ITexture>& higher = t1Lower ? t2 : t1;
    boost::intrusive_ptr<CMaterial> x = CMaterial::allocate(floatFirst);
    boost::intrusive_ptr<CMaterial> y = CMaterial::allocate(floatFirst);
    // The lower texture goes together with the higher float. If the float, bound first, were
    // allowed to decide, y would come before x and both checks would fail.
    x->setParameter(fixed::Texture, 0, lower);
    x->setParameter(fixed::Shininess, 0, 100.0f);
    y->setParameter(fixed::Texture, 0, higher);
    EXPECT_TRUE(x->compare(0, 1, *y, 0));
    EXPECT_FALSE(y->compare(0, 1, *x, 0));

    // With equal textures, the first render-state byte decides before values.
    b->setParameter(fixed::Shininess, 0, 0.0f);
    // A second renderer with the same shaders, so that its blend state can differ while shader and
    // texture stay equal. The higher shininess of c would put it last if values were looked at
    // before the state.
    boost::intrusive_ptr<CMaterialRenderer> blended = makeFixedRenderer(&driver, shaders, 1);
    detail::renderpass::SRenderState state;
    state.set(detail::renderpass::SRenderState::BlendFactorSrc, EBF_ZERO);
    blended->setRenderState(fixed::Single, 0, state);
    boost::intrusive_ptr<CMaterial> c = CMaterial::allocate(blended);
    c->setParameter(fixed::Shininess, 0, 100.0f);
    EXPECT_TRUE(c->compare(fixed::Single, 1, *b, fixed::Single));
    EXPECT_FALSE(b->compare(fixed::Single, 1, *c, fixed::Single));
}

// Materials of one renderer in one technique take a short road; each is
// compared against its twin in a second renderer of the same layout, which
// takes the general one. The second binding order puts the texture after
// two values: a differing texture must still decide before them. Their
// order keys, whole or cut short, order them as compare does.
TEST_F(Material, SameTechniqueOrderMatchesTheGeneralOrder) {
    const u16 fog = driver.globals.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 0xFF);
    const std::vector<u16> orders[] = {
        {fixed::Texture, fixed::Diffuse, fixed::Shininess, fixed::TextureMatrix, fixed::Offset,
         (u16)(fog | GlobalParameterBit)},
        {fixed::Diffuse, fixed::Shininess, fixed::Texture, fixed::Offset, fixed::TextureMatrix,
         (u16)(fog | GlobalParameterBit)},
    };
    boost::intrusive_ptr<ITexture> textures[3] = {makeTexture("a"), makeTexture("b"), makeTexture("c")};
    const detail::renderpass::SRenderState state;
    for (const std::vector<u16>& ids : orders) {
        // Double runs both shaders and Other the second one alone, so the comparison is tried with
        // one pass, with two, and with either shader.
        const std::vector<STechniqueEntry> techniques = {{"Single", {{shaders.first, state, ids}}},
                                                         {"Double", {{shaders.first, state, ids}, {shaders.second, state, ids}}},
                                                         {"Other", {{shaders.second, state, ids}}}};
        // Same layout and techniques, different renderer ids: a pair within the first renderer
        // takes the short road, a pair across the two takes the general one.
        boost::intrusive_ptr<CMaterialRenderer> pair[2] = {makeRenderer("Fixed", fixedLayout(), techniques, &driver, 0),
                                                           makeRenderer("Fixed", fixedLayout(), techniques, &driver, 1)};
        std::vector<boost::intrusive_ptr<CMaterial> > materials[2];
        uint32_t seed = 12345;
        // A small generator of its own, so the sequence does not depend on the standard library.
        // Unsigned overflow wraps by definition, and the upper half of the state is used for the
        // result.
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (int i = 0; i < 40; ++i) {
            // The small ranges are needed: they make many materials agree in several values, so
            // that later bindings get to decide and full ties occur as well.
            const f32 shininess = (f32)next(3);
            const SColorf diffuse(0.5f * (f32)next(2), 0, 0, 1);
            const core::matrix4 matrix = next(3) ? core::IdentityMatrix : translation((f32)next(2));
            // 0 and 1 pick a texture; 2 sets none, so materials keeping the default texture are
            // part of the order too.
            const size_t texture = next(3);
            const core::vector4df offset(0, 0, (f32)next(2), 0);
            // Both copies get the same values, so materials[0][j] and materials[1][j] are twins
            // and may stand in for each other in the comparisons below.
            for (int copy = 0; copy < 2; ++copy) {
                boost::intrusive_ptr<CMaterial> m = CMaterial::allocate(pair[copy]);
                m->setParameter(fixed::Shininess, 0, shininess);
                m->setParameter(fixed::Diffuse, 0, diffuse);
                m->setParameter(fixed::TextureMatrix, 0, matrix);
                m->setParameter(fixed::Offset, 0, offset);
                if (texture < 2)
                    m->setParameter(fixed::Texture, 0, textures[texture]);
                materials[copy].push_back(m);
            }
        }
        // Covers 3 techniques, 2 pass counts and 40 by 40 pairs, 9600 comparisons for each binding
        // order. Single and Other have one pass but are also asked with 2, and both roads must
        // agree there as well.
        for (u8 technique : {(u8)fixed::Single, (u8)fixed::Double, (u8)fixed::Other})
            for (u8 passes = 1; passes <= 2; ++passes)
                for (size_t i = 0; i < materials[0].size(); ++i)
                    for (size_t j = 0; j < materials[0].size(); ++j)
                        ASSERT_EQ(materials[0][i]->compare(technique, passes, *materials[0][j], technique),
                                  materials[0][i]->compare(technique, passes, *materials[1][j], technique))
                            << "binding order " << (&ids - orders) << ", technique " << (int)technique
                            << ", materials " << i << " and " << j;
        for (u8 technique : {(u8)fixed::Single, (u8)fixed::Double, (u8)fixed::Other}) {
            const u8 passes = pair[0]->getTechnique(technique).passCount;
            for (size_t i = 0; i < materials[0].size(); ++i) {
                u8 mine[512], cut[20];
                // The return value is the full length of the key, not the number of bytes written:
                // the 20-byte buffer below must report the same length as the 512-byte one. A
                // caller can tell from a length above its buffer size that the key was cut.
                const u32 length = materials[0][i]->getOrderKey(technique, mine, sizeof(mine));
                ASSERT_EQ(pair[0]->getTechnique(technique).orderKeyLength, length);
                // The memcmp further down reads length bytes from both buffers, so the keys have
                // to fit whole.
                ASSERT_GT(sizeof(mine), length);
                ASSERT_EQ(length, materials[0][i]->getOrderKey(technique, cut, sizeof(cut)));
                // A cut key must be an exact prefix of the whole one. This reads 20 bytes from
                // each buffer, so the layout used here must give keys at least that long.
                ASSERT_EQ(0, std::memcmp(mine, cut, sizeof(cut)));
                for (size_t j = 0; j < materials[0].size(); ++j) {
                    u8 theirs[512];
                    ASSERT_EQ(length, materials[0][j]->getOrderKey(technique, theirs, sizeof(theirs)));
                    // Keys of equal length are ordered by unsigned bytes from the front, so each
                    // field has to be written in the order, and with the byte order, in which
                    // compare would judge it. Equal keys give 0 and must match a false from
                    // compare.
                    ASSERT_EQ(materials[0][i]->compare(technique, passes, *materials[0][j], technique),
                              std::memcmp(mine, theirs, length) < 0)
                        << "binding order " << (&ids - orders) << ", technique " << (int)technique
                        << ", keys of materials " << i << " and " << j;
                }
            }
        }
    }
}

TEST_F(Material, OrderUsesWordsThenPassCounts) {
    boost::intrusive_ptr<CMaterial> single = CMaterial::allocate(renderer);
    boost::intrusive_ptr<CMaterial> other = CMaterial::allocate(renderer);
    boost::intrusive_ptr<CMaterial> doubled = CMaterial::allocate(renderer);
    other->setBaseTechnique(fixed::Other);
    doubled->setBaseTechnique(fixed::Double);
    // Starts in the reverse of the expected order, so a sort that changes nothing fails.
    std::vector<CMaterial*> list = {doubled.get(), other.get(), single.get()};
    std::sort(list.begin(), list.end(), [](const CMaterial* x, const CMaterial* y) { return *x < *y; });
    EXPECT_EQ(single.get(), list[0]); // shader byte 3
    EXPECT_EQ(other.get(), list[1]);  // shader byte 5
    EXPECT_EQ(doubled.get(), list[2]); // all ones
    // std::sort needs a strict order; an operator that put an element before itself would break
    // its precondition.
    EXPECT_FALSE(*single < *single);
}

TEST_F(Material, EqualParametersTreatIdentityMatricesAlike) {
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(renderer);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(renderer);
    EXPECT_TRUE(a->areParametersEqual(fixed::Single, 1, *b, fixed::Single));
    // Keeps the identity values but clears the flag that announces them, so equality cannot rest
    // on the flag alone.
    core::matrix4 unflagged;
    unflagged.setDefinitelyIdentityMatrix(false);
    // Writes the 1 that the identity has in this place anyway: the values stay the same although
    // the matrix has been written to.
    b->setParameterElement(fixed::TextureMatrix, 0, 0, 1.0f); // stored identity values, flag clear
    EXPECT_TRUE(a->areParametersEqual(fixed::Single, 1, *b, fixed::Single));
    b->setParameter(fixed::TextureMatrix, 0, translation(2));
    EXPECT_FALSE(a->areParametersEqual(fixed::Single, 1, *b, fixed::Single));
    // Now neither matrix carries the flag, and their values have to be found equal without its
    // help.
    b->setParameter(fixed::TextureMatrix, 0, unflagged);
    a->setParameter(fixed::TextureMatrix, 0, unflagged);
    EXPECT_TRUE(a->areParametersEqual(fixed::Single, 1, *b, fixed::Single));
    a->setParameter(fixed::Offset, 0, core::vector4df(0, 0, 0, 1));
    EXPECT_FALSE(a->areParametersEqual(fixed::Single, 1, *b, fixed::Single));
    // The offsets still differ, but with zero passes no binding is looked at, so the materials
    // count as equal.
    EXPECT_TRUE(a->areParametersEqual(fixed::Single, 0, *b, fixed::Single));
}

TEST_F(Material, CloneAndResetKeepOrRestoreState) {
    boost::intrusive_ptr<CMaterial> source = CMaterial::allocate(renderer, "source");
    source->setBaseTechnique(fixed::Other);
    source->getState().techniqueMapIndex = 2;
    source->setParameter(fixed::Shininess, 0, 4.0f);
    // Reading the word and clearing the parameter bits moves both masks away from the 0xFFFF of a
    // fresh material. Without that, the mask checks below would also pass for a copy that had just
    // been allocated.
    source->getHashCode();
    source->clearParametersDirty(fixed::Other);
    boost::intrusive_ptr<CMaterial> copy = source->clone();
    EXPECT_STREQ("source", copy->getName().c_str());
    EXPECT_EQ(fixed::Other, copy->getBaseTechnique());
    EXPECT_EQ(2, copy->getState().techniqueMapIndex);
    EXPECT_EQ(source->getParametersDirtyMask(), copy->getParametersDirtyMask());
    EXPECT_EQ(source->getHashDirtyMask(), copy->getHashDirtyMask());
    // The copy's word describes its values although no dirty bit is left.
    EXPECT_EQ(source->getHashCode(), copy->getHashCode());
    // The shininess of 4 must show up in the low byte, so a word left empty by the clone would be
    // noticed.
    EXPECT_NE(0u, copy->getHashCode() & 0xFFu);
    EXPECT_TRUE(source->areParametersEqual(fixed::Other, 1, *copy, fixed::Other));

    // Reset goes back to the renderer's defaults and not to the values the clone started with:
    // shininess becomes 0 again, not 4.
    copy->reset();
    EXPECT_EQ(0, copy->getBaseTechnique());
    EXPECT_EQ(0, copy->getState().techniqueMapIndex);
    EXPECT_EQ(0xFFFF, copy->getParametersDirtyMask());
    // Starts at a value that is not expected, so the check fails if getParameter writes nothing.
    f32 shininess = -1;
    copy->getParameter(fixed::Shininess, 0, shininess);
    EXPECT_EQ(0.0f, shininess);
}

TEST_F(Material, TechniqueMapsSelectTheEffectiveTechnique) {
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer);
    material->setBaseTechnique(fixed::Single);
    EXPECT_EQ(fixed::Single, material->getTechnique());
    // A map is found by renderer id and map index, and its entries are indexed by base technique:
    // Single becomes Double, Double becomes Single, and Other leads to 200, which is out of range.
    driver.techniqueMaps[std::make_pair(renderer->getID(), (u8)1)] = {fixed::Double, fixed::Single, 200};
    EXPECT_EQ(fixed::Single, material->getTechnique()); // map index 0 has no map
    material->getState().techniqueMapIndex = 1;
    EXPECT_EQ(fixed::Double, material->getTechnique());
    // The word follows the technique in effect, not the base one: Single alone would give a shader
    // byte of 3, but the map leads to the two passes of Double.
    EXPECT_EQ(0xFFFFFFFFu, material->getHashCode());
    material->setBaseTechnique(2);
    EXPECT_EQ(2, material->getTechnique()); // 200 names no technique: ignored
}

TEST_F(Material, AttributeFormRestoresTechniqueAndValues) {
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "shiny");
    material->setBaseTechnique(fixed::Double);
    material->setParameter(fixed::Shininess, 0, 6.5f);
    material->setParameter(fixed::Offset, 0, core::vector4df(1, 2, 3, 4));
    // The false adopts the reference that comes with the new object, so it is freed together with
    // this pointer.
    boost::intrusive_ptr<io::IAttributes> attributes(io::createAttributes(), false);
    material->serializeAttributes(attributes.get());
    const char* const keys[] = {"Name", "Material Renderer", "BDAE File", "BaseTechnique"};
    ASSERT_EQ(4, attributes->getAttributeCount());
    for (s32 i = 0; i < 4; ++i)
        EXPECT_STREQ(keys[i], attributes->getAttributeName(i));
    EXPECT_STREQ("Fixed", attributes->getString("Material Renderer").c_str());
    // The technique is stored by name, so reading it back needs a technique of that name in the
    // renderer.
    EXPECT_STREQ("Double", attributes->getEnum("BaseTechnique"));
    ASSERT_EQ(1, attributes->getGroupsCount());
    attributes->setGroup(0);
    EXPECT_EQ("Parameters", attributes->getGroupName());
    // Leaves the "Parameters" group again, because deserializeAttributes reads from the current
    // position and has to begin at the root.
    attributes->pop();

    boost::intrusive_ptr<CMaterial> read = CMaterial::allocate(renderer);
    // A fresh material has all bits set, which would hide whether reading sets any. Code that
    // reads values into a material whose word was already computed cannot count on the read to
    // mark that word stale.
    read->getState().hashDirty = 0;
    read->deserializeAttributes(attributes.get());
    EXPECT_EQ(fixed::Double, read->getBaseTechnique());
    EXPECT_EQ(0, read->getHashDirtyMask()); // reading marks nothing
    f32 shininess = 0;
    read->getParameter(fixed::Shininess, 0, shininess);
    EXPECT_EQ(6.5f, shininess);

    attributes->setAttribute("BaseTechnique", "Missing", (const char* const*)0);
    // Other is neither the technique stored earlier nor the default of 0, so finding it unchanged
    // shows that an unknown name leaves the technique alone.
    read->setBaseTechnique(fixed::Other);
    read->deserializeAttributes(attributes.get());
    EXPECT_EQ(fixed::Other, read->getBaseTechnique());
}

// Materials of two renderers may bind the same shader slot to parameters of
// different layout; comparing them must not read past the smaller one.
TEST_F(Material, ComparesAcrossRenderersOfDifferentLayout) {
    const detail::renderpass::SRenderState defaults;
    // Binds the six slots of the shader to parameter 0, whose size is 4 bytes in the small layout
    // and 64 * 16 = 1024 bytes in the large one.
    const std::vector<u16> ids = {0, 0, 0, 0, 0, 0};
    boost::intrusive_ptr<CMaterialRenderer> small = makeRenderer(
        "Small", SParameterLayout({{"Value", ESPT_CONSTANT, ESPVT_FLOAT, 1}}), {{"T", {{shaders.first, defaults, ids}}}});
    boost::intrusive_ptr<CMaterialRenderer> large = makeRenderer(
        "Large", SParameterLayout({{"Value", ESPT_CONSTANT, ESPVT_FLOAT4, 64}}), {{"T", {{shaders.first, defaults, ids}}}});
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(small);
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(large);
    // Exactly one of the two must come first: a difference in layout may not end in a tie, nor in
    // both claiming to be lower.
    EXPECT_NE(a->compare(0, 1, *b, 0), b->compare(0, 1, *a, 0));
    // Asked from both sides, since either material may be the one whose bindings lead the
    // comparison.
    EXPECT_FALSE(a->areParametersEqual(0, 1, *b, 0));
    EXPECT_FALSE(b->areParametersEqual(0, 1, *a, 0));
}

} // namespace
} // namespace cmaterial_test
