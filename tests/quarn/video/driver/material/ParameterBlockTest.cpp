// The parameter block through its two main owners: a renderer (no change
// tracking) and a material (change tracking through its dirty masks).
#include "support/CCaptureLogger.h"
#include "quarn/io/attributes/IAttributes.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace kvtest;
using detail::parameterblock::getHeldMatrixRecordCount;

namespace parameter_block_test {
namespace {

// The ids are positions in the list that makeLayout builds, so both must change together: P_INT is
// 0 for "Int" and P_FLOAT3X3 is 11 for "Rotation". P_MATRIX0 stands for the "Empty" entry, whose
// array size is 0. P_COUNT comes out as 12, the first id past the end.
enum E_ID { P_INT, P_INTS, P_FLOAT, P_FLOAT3, P_FLOAT4S, P_COLOR, P_COLORF, P_MATRICES, P_MATRIX0, P_TEXTURES, P_LIGHT,
            P_FLOAT3X3, P_COUNT };

// The array sizes come back as bounds in the tests, for example index 4 for "Ints" and index 3 for
// "Float4s", so a new size here needs new bounds there.
SParameterLayout makeLayout() {
    return SParameterLayout({
        {"Int", ESPT_CONSTANT, ESPVT_INT, 1},
        {"Ints", ESPT_CONSTANT, ESPVT_INT4, 4},
        {"Float", ESPT_SHININESS, ESPVT_FLOAT, 1},
        {"Float3", ESPT_CONSTANT, ESPVT_FLOAT3, 1},
        {"Float4s", ESPT_CONSTANT, ESPVT_FLOAT4, 3},
        {"Color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 1},
        {"Colorf", ESPT_AMBIENT_COLOR, ESPVT_COLORF, 1},
        {"Matrices", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 2},
        {"Empty", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 0},
        {"Textures", ESPT_TEXTURE, ESPVT_SAMPLER2D, 2},
        {"Light", ESPT_LIGHT, ESPVT_LIGHT, 1},
        {"Rotation", ESPT_CONSTANT, ESPVT_FLOAT3X3, 1},
    });
}

// The pointer adds the first reference to the new texture, so the count is 1 here and a slot that
// stores the texture raises it to 2.
boost::intrusive_ptr<ITexture> makeTexture(E_TEXTURE_TYPE type, const char* name = "t") {
    STextureDesc desc;
    desc.type = type;
    return boost::intrusive_ptr<ITexture>(new ITexture(name, desc));
}

// createAttributes hands over an object that already carries a reference, and false makes the
// pointer adopt it. Adding another would keep the object alive for good.
boost::intrusive_ptr<io::IAttributes> makeAttributes() {
    return boost::intrusive_ptr<io::IAttributes>(io::createAttributes(), false);
}

// The X offset lands in component 12 of the matrix, which is where the tests look for it.
core::matrix4 translation(f32 x) {
    core::matrix4 m;
    m.setTranslation(core::vector3df(x, 0, 0));
    return m;
}

// heldAtStart is read once the renderer exists and compared after the renderer is gone, so a pool
// record that a test, a material or the renderer fails to give back shows up as a difference.
// Local pointers in a test body end before TearDown, so their records must be back by then too.
class ParameterBlock : public ::testing::Test {
protected:
    void SetUp() override {
        renderer = makeParameterRenderer(makeLayout());
        ASSERT_TRUE(renderer);
        heldAtStart = getHeldMatrixRecordCount();
    }
    void TearDown() override {
        // Both owners have to let go before the count is compared, or their live records would
        // look like leaks.
        material.reset();
        renderer.reset();
        EXPECT_EQ(heldAtStart, getHeldMatrixRecordCount()) << "every pool record returned";
    }
    // Clears both masks after the allocation, so that a later mark comes from a write made by the
    // test. marked() reads through the fixture's pointer and needs this call first.
    boost::intrusive_ptr<CMaterial> makeMaterial() {
        material = CMaterial::allocate(renderer);
        material->getState().parametersDirty = 0;
        material->getState().hashDirty = 0;
        return material;
    }
    // Both 16-bit masks must be completely set; a partly set mask gives false.
    bool marked() const { return material->getParametersDirtyMask() == 0xFFFF && material->getHashDirtyMask() == 0xFFFF; }

    // Declared first, so it is built before the renderer and the material and destroyed after
    // them.
    SEngineScope engine;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
    boost::intrusive_ptr<CMaterial> material;
    u32 heldAtStart = 0;
};

// The plain form needs the slot's exact type, so the int 1 is refused on "Float", while the
// converting form further down takes the int 3 and stores 3.0. An index is valid below the array
// size, which leaves no valid index for a size of 0.
TEST_F(ParameterBlock, ElementAccessChecksIdTypeAndIndex) {
    CMaterialRenderer& r = *renderer;
    s32 i = 0;
    f32 f = 0;
    EXPECT_FALSE(r.setParameter(P_COUNT, 0, 1));         // id = parameter count
    EXPECT_FALSE(r.setParameter(P_INT, 1, 1));           // index = array size
    EXPECT_FALSE(r.setParameter(P_FLOAT, 0, 1));         // int on a float slot
    EXPECT_FALSE(r.getParameter(P_FLOAT, 0, i));
    EXPECT_FALSE(r.setParameterCvt(P_INTS, 4, core::vector4di()));
    EXPECT_FALSE(r.setParameterCvt(P_FLOAT3, 0, 1.0f));  // float3 takes only float3
    EXPECT_FALSE(r.setParameter(P_MATRIX0, core::matrix4())); // array size 0 has no element 0
    core::matrix4 m;
    EXPECT_FALSE(r.getParameter(P_MATRIX0, m));
    EXPECT_TRUE(r.setParameterCvt(P_FLOAT, 0, 3));
    EXPECT_TRUE(r.getParameter(P_FLOAT, 0, f));
    EXPECT_EQ(3.0f, f);
    // Failures leave the caller's output untouched.
    i = 77;
    // 77 is not a value written in this test, so a failed read that cleared or overwrote its
    // output would be noticed.
    EXPECT_FALSE(r.getParameterCvt(P_FLOAT3, 0, i));
    EXPECT_EQ(77, i);
}

TEST_F(ParameterBlock, ConvertingAccessFollowsTheConversionTable) {
    CMaterialRenderer& r = *renderer;
    s32 i = 0;
    // Float to int cuts toward zero: 2.7 gives 2 and -2.7 gives -2, where rounding down would give
    // -3.
    ASSERT_TRUE(r.setParameterCvt(P_INT, 0, 2.7f));
    r.getParameter(P_INT, 0, i);
    EXPECT_EQ(2, i);
    ASSERT_TRUE(r.setParameterCvt(P_INT, 0, -2.7f));
    r.getParameter(P_INT, 0, i);
    EXPECT_EQ(-2, i);
    ASSERT_TRUE(r.setParameterCvt(P_INT, 0, 3.0e10f)); // beyond the int range saturates
    r.getParameter(P_INT, 0, i);
    EXPECT_EQ(2147483647, i);
    r.setParameter(P_INT, 0, 7);
    f32 f = 0;
    ASSERT_TRUE(r.getParameterCvt(P_INT, 0, f));
    EXPECT_EQ(7.0f, f);

    struct SColorCase {
        SColorf in;
        u32 r, g, b, a;
    };
    // A float channel is multiplied by 255 and the fraction is cut: 0.5 gives 127.5 and then 127,
    // 0.25 gives 63.75 and then 63. Values above 1 wrap here, unlike the int conversion above,
    // which saturates.
    const SColorCase toColor[] = {
        {SColorf(1.0f, 0.5f, 0.0f, 2.0f), 255, 127, 0, 254}, // 510 keeps its low byte
        {SColorf(1.5f, -1.0f, 0.25f, 1.0f), 126, 0, 63, 255}, // 382 -> 126; negative -> 0
    };
    for (const SColorCase& c : toColor) {
        // The same bytes are expected on two paths: here the conversion happens while writing into
        // a colour slot, below while reading from a float colour slot.
        ASSERT_TRUE(r.setParameterCvt(P_COLOR, 0, core::vector4df(c.in.r, c.in.g, c.in.b, c.in.a)));
        SColor stored;
        r.getParameter(P_COLOR, 0, stored);
        EXPECT_EQ(SColor(c.r, c.g, c.b, c.a), stored);
        r.setParameter(P_COLORF, 0, c.in);
        ASSERT_TRUE(r.getParameterCvt(P_COLORF, 0, stored));
        EXPECT_EQ(SColor(c.r, c.g, c.b, c.a), stored);
    }
    ASSERT_TRUE(r.setParameterCvt(P_COLORF, 0, SColor(255, 0, 128, 255)));
    SColorf colorf;
    r.getParameter(P_COLORF, 0, colorf);
    EXPECT_EQ(SColorf(1.0f, 0.0f, 128.0f * (1.0f / 255.0f), 1.0f), colorf);
    r.setParameter(P_COLOR, 0, SColor(255, 0, 0, 255));
    ASSERT_TRUE(r.getParameterCvt(P_COLOR, 0, colorf));
    EXPECT_EQ(SColorf(1.0f, 0.0f, 0.0f, 1.0f), colorf);
    // float4 and colorf copy channel for channel.
    ASSERT_TRUE(r.setParameterCvt(P_COLORF, 0, core::vector4df(0.1f, 0.2f, 0.3f, 0.4f)));
    core::vector4df v;
    ASSERT_TRUE(r.getParameterCvt(P_COLORF, 0, v));
    EXPECT_EQ(0.3f, v.Z);
    // The converting forms write the element named, not element 0.
    ASSERT_TRUE(r.setParameterCvt(P_FLOAT4S, 2, SColor(255, 255, 255, 255)));
    core::vector4df elements[3];
    r.getParameter(P_FLOAT4S, elements, 0);
    EXPECT_EQ(0.0f, elements[0].X);
    EXPECT_EQ(1.0f, elements[2].W);
}

// A byte becomes value * (1/255) and returns through a multiplication by 255 that cuts the
// fraction. A product that fell just short would read back as value - 1, so all 256 values are
// tried. Green runs the other way as 255 - value, which never equals value, so swapping it with
// another channel fails too.
TEST_F(ParameterBlock, EveryColorChannelRoundTripsThroughAFloatColor) {
    for (u32 value = 0; value < 256; ++value) {
        const SColor written(value, 255 - value, value, value);
        ASSERT_TRUE(renderer->setParameterCvt(P_COLORF, 0, written));
        SColor read;
        ASSERT_TRUE(renderer->getParameterCvt(P_COLORF, 0, read));
        ASSERT_EQ(written, read) << value;
    }
}

// The steps share one material and run in order, so a step may build on what an earlier one
// stored: "same float4 again" repeats the value written just before it. Moving or inserting a step
// can change which writes count as changes.
TEST_F(ParameterBlock, MaterialMarksOnlyRealChanges) {
    makeMaterial();
    struct SStep {
        const char* what;
        // Returns true when the call went as the step expects. Steps that expect a refusal negate
        // the result, so the loop can make the same assertion for each step.
        std::function<bool(CMaterial&)> write;
        bool marks;
    };
    // The first colorf step leaves an alpha of 0.0000005 behind and the next writes 0.00001; the
    // difference of 0.0000095 is above 1e-6 and marks. A matrix write marks even when identity
    // replaces identity. In the failed write the literal 1 is an int, which the float slot
    // refuses, and a refused write must not mark.
    const SStep steps[] = {
        {"same float", [](CMaterial& m) { return m.setParameter(P_FLOAT, 0, 0.0f); }, false},
        {"other float", [](CMaterial& m) { return m.setParameter(P_FLOAT, 0, 1.0f); }, true},
        {"colorf within 1e-6", [](CMaterial& m) { return m.setParameter(P_COLORF, 0, SColorf(0, 0, 0, 0.0000005f)); }, false},
        {"colorf beyond 1e-6", [](CMaterial& m) { return m.setParameter(P_COLORF, 0, SColorf(0, 0, 0, 0.00001f)); }, true},
        {"same SColor into float4", [](CMaterial& m) { return m.setParameterCvt(P_FLOAT4S, 0, SColor(0, 0, 0, 0)); }, false},
        {"identity matrix again", [](CMaterial& m) { return m.setParameter(P_MATRICES, 0, core::IdentityMatrix); }, true},
        {"same component", [](CMaterial& m) { return m.setParameterElement(P_INTS, 1, 2, 0); }, false},
        {"other component", [](CMaterial& m) { return m.setParameterElement(P_INTS, 1, 2, 5); }, true},
        {"whole array, same values", [](CMaterial& m) { const s32 v = 5; return m.setParameter(P_INT, &v, 0); }, true},
        {"null texture again", [](CMaterial& m) { return m.setParameter(P_TEXTURES, 0, boost::intrusive_ptr<ITexture>()); }, false},
        {"failed write", [](CMaterial& m) { return !m.setParameter(P_FLOAT, 0, 1); }, false},
        // Exact float types: element by element, -0 equals 0, NaN never equals.
        {"float4 into element 2", [](CMaterial& m) { return m.setParameter(P_FLOAT4S, 2, core::vector4df(1, 2, 3, 4)); }, true},
        {"same float4 again", [](CMaterial& m) { return m.setParameter(P_FLOAT4S, 2, core::vector4df(1, 2, 3, 4)); }, false},
        {"float4 -0 over 0", [](CMaterial& m) { return m.setParameter(P_FLOAT4S, 1, core::vector4df(-0.0f, 0, 0, 0)); }, false},
        {"float4 NaN", [](CMaterial& m) { return m.setParameter(P_FLOAT4S, 1, core::vector4df(0, 0, 0, std::nanf(""))); }, true},
        {"float4 NaN again", [](CMaterial& m) { return m.setParameter(P_FLOAT4S, 1, core::vector4df(0, 0, 0, std::nanf(""))); }, true},
        {"float3 last component", [](CMaterial& m) { return m.setParameter(P_FLOAT3, 0, core::vector3df(0, 0, 9)); }, true},
        {"float4 past the array", [](CMaterial& m) { return !m.setParameter(P_FLOAT4S, 3, core::vector4df(1, 1, 1, 1)); }, false},
    };
    for (const SStep& step : steps) {
        // Without this, the mark of an earlier step would still be set and make an unchanged write
        // look like a change.
        material->getState().parametersDirty = 0;
        material->getState().hashDirty = 0;
        ASSERT_TRUE(step.write(*material)) << step.what;
        EXPECT_EQ(step.marks, marked()) << step.what;
        // marked() is also false when a mask is half set, so a step that must not mark has to show
        // exactly 0 in both masks.
        if (!step.marks) {
            EXPECT_EQ(0, material->getParametersDirtyMask() | material->getHashDirtyMask()) << step.what;
        }
    }
    // The exact-type writes landed in their own elements.
    core::vector4df elements[3];
    ASSERT_TRUE(material->getParameter(P_FLOAT4S, elements, 0));
    // Element 1 holds a NaN by now and NaN does not equal itself, so elements 2 and 0 are the ones
    // compared.
    EXPECT_EQ(core::vector4df(1, 2, 3, 4), elements[2]);
    EXPECT_EQ(core::vector4df(0, 0, 0, 0), elements[0]);
    core::vector4df element;
    ASSERT_TRUE(material->getParameter(P_FLOAT4S, 2, element));
    EXPECT_EQ(core::vector4df(1, 2, 3, 4), element);
    EXPECT_FALSE(material->getParameter(P_FLOAT4S, 3, element));
    // A colorf within the tolerance is still stored.
    SColorf stored;
    // The two reds differ by about 1e-7, which is inside the tolerance. The tolerance decides
    // about marking, not about storing, so the second value must be the one read back.
    material->setParameter(P_COLORF, 0, SColorf(0.5f, 0, 0, 0));
    material->setParameter(P_COLORF, 0, SColorf(0.5000001f, 0, 0, 0));
    material->getParameter(P_COLORF, 0, stored);
    EXPECT_EQ(0.5000001f, stored.r);
}

// Stride 0 is the packed stride, with or without conversion; a wider stride
// steps through the caller's memory.
TEST_F(ParameterBlock, WholeArraysWithPackedAndWideStrides) {
    CMaterialRenderer& r = *renderer;
    const core::vector4df source[3] = {{1, 2, 3, 4}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 0, 1}};
    // 0 and the element's own size describe the same packed layout, so both passes must give the
    // same results.
    for (s32 stride : {0, (s32)sizeof(core::vector4df)}) {
        r.initParametersToIdentity();
        ASSERT_TRUE(r.setParameter(P_FLOAT4S, source, stride));
        core::vector4df read[3];
        ASSERT_TRUE(r.getParameter(P_FLOAT4S, read, stride));
        EXPECT_EQ(0, std::memcmp(source, read, sizeof(read))) << stride;
        SColor colors[3];
        // The stride is the byte distance between the caller's elements, here SColor, and not the
        // size of the float4 kept in the block.
        ASSERT_TRUE(r.getParameterCvt(P_FLOAT4S, colors, stride == 0 ? 0 : (s32)sizeof(SColor))) << stride;
        EXPECT_EQ(SColor(127, 127, 127, 127), colors[1]) << stride;
        const SColor white[3] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255), SColor(0, 0, 0, 255)};
        // This leaves each of the three elements different from source, so the second pass cannot
        // satisfy its memcmp with leftovers of the first.
        ASSERT_TRUE(r.setParameterCvt(P_FLOAT4S, white, stride == 0 ? 0 : (s32)sizeof(SColor)));
        r.getParameter(P_FLOAT4S, read, 0);
        EXPECT_EQ(1.0f, read[1].X) << stride;
        EXPECT_EQ(0.0f, read[2].X) << stride;
    }
    // Interleaved caller memory: every second int4 is ours.
    core::vector4di interleaved[8];
    for (s32 k = 0; k < 8; ++k)
        interleaved[k] = core::vector4di(k, k, k, k);
    // A stride of two int4 picks entries 0, 2, 4 and 6, so element 3 holds 6. With the stride
    // ignored it would hold 3.
    ASSERT_TRUE(r.setParameter(P_INTS, interleaved, 2 * (s32)sizeof(core::vector4di)));
    core::vector4di read[4];
    r.getParameter(P_INTS, read, 0);
    EXPECT_EQ(6, read[3].X);
    EXPECT_FALSE(r.setParameter(P_INTS, source, 0)); // float4 data on an int4 slot
}

// An element that is identity needs no pool record. The test changes two elements in turn and
// follows the total, which moves between held and held + 1.
TEST_F(ParameterBlock, MatricesUsePoolRecordsOnlyWhenNotIdentity) {
    CMaterialRenderer& r = *renderer;
    const u32 held = getHeldMatrixRecordCount();
    ASSERT_TRUE(r.setParameter(P_MATRICES, 1, core::IdentityMatrix));
    EXPECT_EQ(held, getHeldMatrixRecordCount());
    // The flag decides, not the 16 values: once it is cleared, even an identity matrix takes a
    // record.
    core::matrix4 valuesOfIdentity;
    valuesOfIdentity.setDefinitelyIdentityMatrix(false); // identity values, flag clear: stored
    ASSERT_TRUE(r.setParameter(P_MATRICES, 0, valuesOfIdentity));
    EXPECT_EQ(held + 1, getHeldMatrixRecordCount());
    // Overwriting a stored matrix must not add to the total, so it stays at held + 1 instead of
    // reaching held + 2.
    ASSERT_TRUE(r.setParameter(P_MATRICES, 0, translation(3)));
    EXPECT_EQ(held + 1, getHeldMatrixRecordCount());
    core::matrix4 read;
    r.getParameter(P_MATRICES, 0, read);
    EXPECT_EQ(3.0f, read[12]);
    // Writing identity gives the record back at once, without waiting for dropParameters.
    ASSERT_TRUE(r.setParameter(P_MATRICES, 0, core::IdentityMatrix));
    EXPECT_EQ(held, getHeldMatrixRecordCount());
    r.getParameter(P_MATRICES, 1, read);
    EXPECT_TRUE(read.getDefinitelyIdentityMatrix());

    // Writing one component of an identity element takes a record, and the other components must
    // come from identity. That is why component 0 reads 1 afterwards, and why the identity flag
    // has to be clear.
    ASSERT_TRUE(r.setParameterElement(P_MATRICES, 1, 12, 5.0f));
    EXPECT_EQ(held + 1, getHeldMatrixRecordCount());
    r.getParameter(P_MATRICES, 1, read);
    EXPECT_EQ(5.0f, read[12]);
    EXPECT_EQ(1.0f, read[0]);
    EXPECT_FALSE(read.getDefinitelyIdentityMatrix());
    EXPECT_FALSE(r.setParameterElement(P_MATRICES, 1, 16, 5.0f)); // 16 components
    EXPECT_FALSE(r.setParameterElement(P_MATRICES, 1, 0, 5));     // ints do not reach matrices

    // Element 1 owned the record before this call. The array write gives element 0 one for its
    // translation and returns the one of element 1, so the total is unchanged although the owner
    // is not.
    const core::matrix4 pair[2] = {translation(1), core::IdentityMatrix};
    ASSERT_TRUE(r.setParameter(P_MATRICES, pair, 0));
    EXPECT_EQ(held + 1, getHeldMatrixRecordCount());
    r.dropParameters();
    EXPECT_EQ(held, getHeldMatrixRecordCount());
}

// The arguments after the id are the element and then the component. Writing 9 to element 1,
// component 2 must give (0, 0, 9, 0) there and leave the next element at zero.
TEST_F(ParameterBlock, ComponentWritesLandAtTheirComponent) {
    CMaterialRenderer& r = *renderer;
    ASSERT_TRUE(r.setParameterElement(P_INTS, 1, 2, 9));
    core::vector4di ints[4];
    r.getParameter(P_INTS, ints, 0);
    EXPECT_EQ(core::vector4di(0, 0, 9, 0), ints[1]);
    EXPECT_EQ(core::vector4di(0, 0, 0, 0), ints[2]);
    ASSERT_TRUE(r.setParameterElement(P_FLOAT4S, 1, 2, 0.25f));
    core::vector4df f;
    r.getParameter(P_FLOAT4S, 1, f);
    EXPECT_EQ(0.25f, f.Z);
    // The cast matters: a plain 200 is an int, while a colour slot takes bytes. Component 3 is
    // alpha.
    ASSERT_TRUE(r.setParameterElement(P_COLOR, 0, 3, (u8)200));
    SColor c;
    r.getParameter(P_COLOR, 0, c);
    EXPECT_EQ(200u, c.getAlpha());
    EXPECT_FALSE(r.setParameterElement(P_COLOR, 0, 0, 1.0f)); // a colour's components are bytes
    EXPECT_FALSE(r.setParameterElement(P_INTS, 4, 0, 1));     // element index = array size
    EXPECT_FALSE(r.setParameterElement(P_INTS, 0, 4, 1));     // component index = count
}

TEST_F(ParameterBlock, TexturesAndLightsAreCounted) {
    CMaterialRenderer& r = *renderer;
    boost::intrusive_ptr<ITexture> flat = makeTexture(ETT_2D);
    boost::intrusive_ptr<ITexture> cube = makeTexture(ETT_CUBE_MAP);
    EXPECT_FALSE(r.setParameter(P_TEXTURES, 0, cube));
    ASSERT_TRUE(r.setParameter(P_TEXTURES, 1, flat));
    EXPECT_EQ(2, flat->getReferenceCount());
    ASSERT_TRUE(r.setParameter(P_TEXTURES, 1, flat)); // same texture: no net change
    EXPECT_EQ(2, flat->getReferenceCount());
    boost::intrusive_ptr<ITexture> read[2];
    // Reading hands out counted pointers, so the count is 3 for the local pointer, the slot and
    // the copy in read[1]. The copy is reset below to keep it out of the later counts.
    ASSERT_TRUE(r.getParameter(P_TEXTURES, read, 0));
    EXPECT_EQ(flat, read[1]);
    EXPECT_EQ(3, flat->getReferenceCount());
    EXPECT_FALSE(read[0]);
    read[1].reset();

    {
        CCaptureLogger log(ELL_ERROR);
        // This array holds a reference to each texture as well. The block ends before the counts
        // are checked, so flat is at 3 for the local pointer and two elements, and cube is back at
        // 1.
        const boost::intrusive_ptr<ITexture> mixed[2] = {flat, cube};
        // An array write judges its textures one by one and returns true even though the cube is
        // refused; the refusal appears as a logged error. The single-element write of the cube
        // above returns false instead.
        ASSERT_TRUE(r.setParameter(P_TEXTURES, mixed, 0));
        ASSERT_EQ(1u, log.entries().size());
        EXPECT_TRUE(log.contains("trying to set parameter Textures of type sampler2D from type samplerCUBE"));
    }
    EXPECT_EQ(3, flat->getReferenceCount()); // element 0 took it, element 1 kept its own
    EXPECT_EQ(1, cube->getReferenceCount());
    ASSERT_TRUE(r.setParameter(P_TEXTURES, 0, boost::intrusive_ptr<ITexture>()));
    EXPECT_EQ(2, flat->getReferenceCount());

    boost::intrusive_ptr<CLight> light = CLight::allocate();
    ASSERT_TRUE(r.setParameter(P_LIGHT, 0, light));
    EXPECT_EQ(2, light->getReferenceCount());
    EXPECT_FALSE(r.setParameter(P_TEXTURES, 0, light));
    // Releases the light and the texture still held by element 1, which leaves the local pointers
    // as the sole owners.
    r.dropParameters();
    EXPECT_EQ(1, light->getReferenceCount());
    EXPECT_EQ(1, flat->getReferenceCount());
}

TEST_F(ParameterBlock, UntypedDataIsDispatchedByValueType) {
    CMaterialRenderer& r = *renderer;
    const core::vector3df value(1, 2, 3);
    // The value type tells the call how to read the untyped pointer, so it has to match what the
    // pointer really points to.
    ASSERT_TRUE(r.setParameter(P_FLOAT3, 0, ESPVT_FLOAT3, &value));
    const f32 half = 0.5f;
    ASSERT_TRUE(r.setParameterCvt(P_INT, 0, ESPVT_FLOAT, &half));
    core::vector3df read;
    ASSERT_TRUE(r.getParameter(P_FLOAT3, 0, ESPVT_FLOAT3, &read));
    EXPECT_EQ(value, read);
    const u8 bytes[64] = {};
    // ESPVT_FLOAT3X3 is the slot's own type and is refused all the same, so a matching type is not
    // enough for the untyped form.
    for (E_SHADER_PARAMETER_VALUE_TYPE type : {ESPVT_UBYTE, ESPVT_FLOAT2X2, ESPVT_FLOAT3X3, ESPVT_COUNT})
        EXPECT_FALSE(r.setParameter(P_FLOAT3X3, 0, type, bytes)) << type;
    const boost::intrusive_ptr<ITexture> texture = makeTexture(ETT_2D);
    // The address passed is that of the smart pointer, not of the texture. The slot takes its own
    // reference, which makes the count 2.
    ASSERT_TRUE(r.setParameter(P_TEXTURES, 1, ESPVT_SAMPLER2D, &texture));
    EXPECT_EQ(2, texture->getReferenceCount());
    r.dropParameters();
}

// The reset value depends on the type: ones for float4 and both colour forms, 0 for int, and for
// matrices identity with its flag set. Elements from 1 on keep their contents, so this call does
// not clear an array.
TEST_F(ParameterBlock, InitToIdentityResetsElementZeroOnly) {
    CMaterialRenderer& r = *renderer;
    boost::intrusive_ptr<ITexture> texture = makeTexture(ETT_2D);
    r.setParameter(P_TEXTURES, 1, texture);
    r.setParameter(P_MATRICES, 0, translation(2));
    r.setParameter(P_FLOAT4S, 1, core::vector4df(2, 2, 2, 2));
    r.setParameter(P_INT, 0, 4);
    r.initParametersToIdentity();
    core::vector4df f;
    r.getParameter(P_FLOAT4S, 0, f);
    EXPECT_EQ(core::vector4df(1, 1, 1, 1), f);
    r.getParameter(P_FLOAT4S, 1, f);
    EXPECT_EQ(core::vector4df(2, 2, 2, 2), f);
    SColor c;
    r.getParameter(P_COLOR, 0, c);
    EXPECT_EQ(SColor(255, 255, 255, 255), c);
    SColorf cf;
    r.getParameter(P_COLORF, 0, cf);
    EXPECT_EQ(SColorf(1, 1, 1, 1), cf);
    // The result of the read is ignored, so the variable starts at -1: a failed read would leave
    // that value and fail the check.
    s32 i = -1;
    r.getParameter(P_INT, 0, i);
    EXPECT_EQ(0, i);
    core::matrix4 m;
    r.getParameter(P_MATRICES, 0, m);
    EXPECT_TRUE(m.getDefinitelyIdentityMatrix());
    EXPECT_EQ(2, texture->getReferenceCount()); // the second texture stays
    r.dropParameters();
}

// Pool records and references have exactly one owner after every copy.
TEST_F(ParameterBlock, CopiesOwnTheirRecordsAndReferences) {
    boost::intrusive_ptr<ITexture> texture = makeTexture(ETT_2D);
    renderer->setParameter(P_MATRICES, 0, translation(4));
    renderer->setParameter(P_TEXTURES, 0, texture);
    // Taken after the renderer stored its matrix, so held includes that record and the sums below
    // count the copies alone.
    const u32 held = getHeldMatrixRecordCount();
    {
        // A new material starts as a copy of the renderer's block, with its own matrix record and
        // its own texture reference. The local pointer, the renderer and this material make 3.
        boost::intrusive_ptr<CMaterial> first = CMaterial::allocate(renderer, "first");
        EXPECT_EQ(held + 1, getHeldMatrixRecordCount());
        EXPECT_EQ(3, texture->getReferenceCount());
        first->setParameter(P_MATRICES, 0, translation(5));
        boost::intrusive_ptr<CMaterial> copy = first->clone();
        EXPECT_EQ(held + 2, getHeldMatrixRecordCount());
        EXPECT_STREQ("first", copy->getName().c_str());
        // The clone named "other" is a temporary that ends with the statement, so its record and
        // reference are gone before the next count.
        EXPECT_STREQ("other", first->clone("other")->getName().c_str());
        // The copy, first and the renderer now hold 6, 5 and 4. If two of them shared a record,
        // this write would show through in the other.
        copy->setParameter(P_MATRICES, 0, translation(6));
        core::matrix4 m;
        first->getParameter(P_MATRICES, 0, m);
        EXPECT_EQ(5.0f, m[12]);
        renderer->getParameter(P_MATRICES, 0, m);
        EXPECT_EQ(4.0f, m[12]);
        EXPECT_EQ(4, texture->getReferenceCount());
        // cloneHeap returns a raw pointer with a count of 0, so no smart pointer will free it. Its
        // record stays taken until destroyProcessBufferHeap is called.
        CMaterial* scratch = copy->cloneHeap();
        ASSERT_TRUE(scratch);
        EXPECT_EQ(held + 3, getHeldMatrixRecordCount());
        EXPECT_EQ(0, scratch->getReferenceCount());
        CMaterial::destroyProcessBufferHeap(scratch);
        EXPECT_EQ(held + 2, getHeldMatrixRecordCount());
        // This is the material's own reset, not that of the smart pointer. It brings back the
        // renderer's values, so 5 becomes 4, and leaves the hash mask fully set.
        first->reset();
        first->getParameter(P_MATRICES, 0, m);
        EXPECT_EQ(4.0f, m[12]);
        EXPECT_EQ(0xFFFF, first->getHashDirtyMask());
    }
    EXPECT_EQ(held, getHeldMatrixRecordCount());
    EXPECT_EQ(2, texture->getReferenceCount());
    renderer->dropParameters();
}

TEST_F(ParameterBlock, AttributeFormRoundTrips) {
    CMaterialRenderer& r = *renderer;
    r.setParameter(P_INT, 0, -3);
    const core::vector4df float4s[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    r.setParameter(P_FLOAT4S, float4s, 0);
    r.setParameter(P_COLOR, 0, SColor(1, 2, 3, 4));
    r.setParameter(P_MATRICES, 0, translation(7));
    boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
    // The qualified name selects the version in IMaterialParameters, whatever the renderer's class
    // declares under the same name.
    r.IMaterialParameters::serializeAttributes(attributes.get());

    // Each parameter is written as a group: three describing entries, then one entry per element.
    // Three float4 elements make 3 + 3 = 6.
    attributes->push("Float4s");
    ASSERT_EQ(6, attributes->getAttributeCount());
    const char* const names[] = {"Type", "Value Type", "Array Size", "[0]", "[1]", "[2]"};
    for (s32 i = 0; i < 6; ++i)
        EXPECT_STREQ(names[i], attributes->getAttributeName(i));
    EXPECT_STREQ("float4", attributes->getEnum("Value Type"));
    attributes->pop();
    attributes->push("Int");
    // A parameter with a single element calls its entry "value" instead of "[0]"; index 3 is the
    // first place after the describing entries.
    EXPECT_STREQ("value", attributes->getAttributeName(3));
    attributes->pop();
    attributes->push("Rotation");
    EXPECT_EQ(3, attributes->getAttributeCount()); // float3x3 values are not written
    attributes->pop();

    const u32 held = getHeldMatrixRecordCount();
    // The copy of the renderer's block takes one record for matrix 0, which gives held + 1. The
    // write to matrix 1 makes it held + 2, and reading the document returns that one again.
    boost::intrusive_ptr<CMaterial> fresh = CMaterial::allocate(renderer);
    fresh->setParameter(P_MATRICES, 1, translation(1)); // written as identity: read back as null
    ASSERT_TRUE(fresh->IMaterialParameters::deserializeAttributes(attributes.get()));
    s32 i = 0;
    fresh->getParameter(P_INT, 0, i);
    EXPECT_EQ(-3, i);
    core::vector4df read[3];
    fresh->getParameter(P_FLOAT4S, read, 0);
    EXPECT_EQ(0, std::memcmp(float4s, read, sizeof(read)));
    core::matrix4 m;
    fresh->getParameter(P_MATRICES, 0, m);
    EXPECT_EQ(7.0f, m[12]);
    EXPECT_EQ(held + 1, getHeldMatrixRecordCount()); // fresh element 0 only: element 1 went back
    fresh->getParameter(P_MATRICES, 1, m);
    EXPECT_TRUE(m.getDefinitelyIdentityMatrix());
    r.dropParameters();
}

// A document whose groups do not match the definitions is refused as a
// whole: no parameter changes, not even the ones that would have read well.
TEST_F(ParameterBlock, MalformedDocumentLeavesTheBlockAsItWas) {
    struct SCase {
        const char* what;
        // Adds one broken group to a document that already has an "Int" group. The first case has
        // one entry where six belong; the second has the right number, 3 + 4, but floats in place
        // of int4 values.
        std::function<void(io::IAttributes&)> damage;
    };
    const SCase cases[] = {
        {"too few elements", [](io::IAttributes& a) { a.push("Float4s"); a.addVector4d("[0]", core::vector4df(), false); a.pop(); }},
        {"wrong kind", [](io::IAttributes& a) {
             a.push("Ints");
             a.addInt("Type", 0, true); a.addInt("Value Type", 0, true); a.addInt("Array Size", 4, true);
             for (int k = 0; k < 4; ++k) a.addFloat("x", 1.0f, false);
             a.pop(); }},
    };
    for (const SCase& c : cases) {
        boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
        attributes->push("Int");
        attributes->addInt("Type", 0, true);
        attributes->addInt("Value Type", 0, true);
        attributes->addInt("Array Size", 1, true);
        // 99 must never reach the block. If groups were applied as they are read, "Int" would
        // already hold it when the broken group is found, and the check for 5 below would fail.
        attributes->addInt("value", 99, false);
        attributes->pop();
        c.damage(*attributes);
        renderer->setParameter(P_INT, 0, 5);
        // Created anew for each case, so an error logged for the first case cannot satisfy the
        // check of the second.
        CCaptureLogger log(ELL_ERROR);
        EXPECT_FALSE(renderer->IMaterialParameters::deserializeAttributes(attributes.get())) << c.what;
        EXPECT_FALSE(log.entries().empty()) << c.what;
        s32 i = 0;
        renderer->getParameter(P_INT, 0, i);
        EXPECT_EQ(5, i) << c.what;
    }
}

} // namespace
} // namespace parameter_block_test
