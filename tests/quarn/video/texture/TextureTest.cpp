// The texture base: level table and face stride, mappings, setData, change
// bits of the sampling state and the attribute form's min-filter refusal.

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/driver/ITexture.h"
#include "support/CCaptureLogger.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::video;

namespace {

// A texture with a driver's view of its change bits.
class CDriverSideTexture : public ITexture {
public:
    using ITexture::ITexture;
    // Wraps the base's clearing of change bits so that a test can call it. Afterwards
    // getChangedBits shows only marks set since this call.
    void clearAllChanges() { clearChangedBits(ECB_ALL); }
};

// Builds a texture straight from a description, with no manager or driver involved, so the tests
// see the base class alone. The returned pointer owns it.
boost::intrusive_ptr<ITexture> make(E_TEXTURE_TYPE type, u32 width, u32 height, bool mipmaps,
                                    E_PIXEL_FORMAT format = EPF_R8G8B8A8) {
    STextureDesc desc;
    desc.type = type;
    desc.width = width;
    desc.height = height;
    desc.pixelFormat = format;
    desc.hasMipMaps = mipmaps;
    return boost::intrusive_ptr<ITexture>(new ITexture("t", desc));
}

} // namespace

TEST(Texture, LevelTableAndFaceStride) {
    boost::intrusive_ptr<ITexture> wide = make(ETT_2D, 256, 64, true);
    // The longer side decides: 256 halves eight times to reach 1, giving nine levels, and the
    // largest LOD is the last index, 8.
    EXPECT_EQ(9u, wide->getLevelCount());
    EXPECT_EQ(8.0f, wide->getMaxLOD());
    EXPECT_EQ(ETFT_LINEAR_MIPMAP_NEAREST, wide->getMinFilter());
    EXPECT_EQ(256u * 64 * 4, wide->getLevelOffset(1));
    // Level 1 starts after 65536 bytes and takes another 16384, so level 2 starts at 81920.
    EXPECT_EQ(256u * 64 * 4 + 128 * 32 * 4, wide->getLevelOffset(2));

    // 4 x 4 RGBA chain: 64 + 16 + 4 = 84 bytes a face, faces 128 apart.
    boost::intrusive_ptr<ITexture> cube = make(ETT_CUBE_MAP, 4, 4, true);
    // Three levels have indices 0 to 2, so asking for 3 gives the end of the chain, which is the
    // size of one face.
    EXPECT_EQ(84u, cube->getLevelOffset(3));
    EXPECT_EQ(128u, cube->getFaceStride());
    // The last face is counted without its padding: five strides of 128 plus 84 make 724.
    EXPECT_EQ(84u + 128 * 5, cube->getSizeInBytes());
    u8* face0 = static_cast<u8*>(cube->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, 0));
    ASSERT_TRUE(face0);
    // This has to come before the next face is mapped, as a texture refuses a second face while
    // one is still mapped.
    cube->unmap();
    EXPECT_EQ(face0 + 128, cube->map(EBMA_CLIENT_WRITE, ETCMF_NEGATIVE_X, 0));
    cube->unmap();
    // A level-0 copy has its faces one level-0 size apart, without rounding;
    // its size still counts each further face rounded up.
    cube->setData(0, true, true);
    EXPECT_EQ(64u, cube->getFaceStride());
    EXPECT_EQ(64u + 128 * 5, cube->getSizeInBytes());
}

TEST(Texture, MappingsNestOnOneLevelOfOneFace) {
    boost::intrusive_ptr<ITexture> cube = make(ETT_CUBE_MAP, 4, 4, false);
    void* first = cube->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(cube->getSizeInBytes(), 64u + 128 * 5);
    // Refused because another face is mapped. The refusal must not count as a mapping, or the two
    // unmap calls below would not be enough.
    EXPECT_EQ(nullptr, cube->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_Y, 0));
    // Mapping the same face and level again succeeds with the same address and needs an unmap of
    // its own.
    EXPECT_EQ(first, cube->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, 0));
    cube->unmap();
    EXPECT_TRUE(cube->isMapped());
    cube->unmap();
    EXPECT_FALSE(cube->isMapped());
    // Faces run from 0 to 5, so 6 is the first invalid one. Nothing is mapped at this point, so
    // the refusal comes from the argument and not from nesting.
    EXPECT_EQ(nullptr, cube->map(EBMA_CLIENT_WRITE, (E_TEXTURE_CUBE_MAP_FACE)6, 0));
    EXPECT_EQ(nullptr, cube->map(EBMA_CLIENT_WRITE, ETCMF_POSITIVE_X, 1));
}

TEST(Texture, SetDataLevelZeroOnlyMarksLevelZeroAndLeavesTheDataToTheCaller) {
    boost::intrusive_ptr<ITexture> texture = make(ETT_2D, 256, 64, true);
    std::vector<u8> pixels(256 * 64 * 4);
    // The texture works directly on the vector's memory and does not own it, which the status
    // check confirms.
    texture->setData(pixels.data(), false, true);
    EXPECT_TRUE(texture->hasClientLevelZeroOnly());
    EXPECT_FALSE(texture->getStatus() & ITexture::ES_OWNS_DATA);
    EXPECT_TRUE(texture->isLevelChanged(0, 0));
    for (u32 level = 1; level < 9; ++level)
        EXPECT_FALSE(texture->isLevelChanged(0, level)) << level;
    // The first call makes a private copy and returns true; the second finds the data already
    // owned and returns false. The copy matters here, because the vector is declared after the
    // texture and is destroyed before it.
    EXPECT_TRUE(texture->copy());
    EXPECT_NE(pixels.data(), texture->getData());
    EXPECT_FALSE(texture->copy());
    // The texture frees its private copy; the caller's vector frees the rest.
}

TEST(Texture, SamplingSettersMarkOnlyNewValues) {
    STextureDesc desc;
    desc.width = desc.height = 4;
    boost::intrusive_ptr<CDriverSideTexture> texture(new CDriverSideTexture("t", desc));
    // Clear the creation marks as a driver's first bind would.
    texture->clearAllChanges();
    // This and the filter below equal the current values, so they must leave no mark.
    texture->setWrapS(ETC_REPEAT);
    texture->setMagFilter(ETFT_LINEAR);
    texture->setAnisotropy(0.5f); // raised to 1, the current value
    EXPECT_EQ(0, texture->getChangedBits());
    texture->setWrapT(ETC_CLAMP_TO_EDGE);
    texture->setLODBias(0.25f);
    // Comparing the whole mask also proves that no bit beyond the two real changes was set.
    EXPECT_EQ(ITexture::ECB_WRAP_T | ITexture::ECB_LOD_BIAS, texture->getChangedBits());
}

TEST(Texture, AttributeFormRefusesMipmappedMinFilterOnOneLevel) {
    io::IAttributes* attributes = io::createAttributes(0);
    boost::intrusive_ptr<ITexture> single = make(ETT_2D, 4, 4, false);
    boost::intrusive_ptr<ITexture> chain = make(ETT_2D, 4, 4, true);
    // Set before writing so the attributes carry a value other than the default. Finding it later
    // in the second texture shows the other fields were read.
    single->setWrapS(ETC_MIRROR);
    single->serializeAttributes(attributes);
    // Push and pop must balance: the value has to replace the one inside this group, and reading
    // starts from the level above it.
    attributes->push("Sampling State");
    attributes->setAttribute("Min Filter", "Linear Mipmap Linear", getStringsInternal((const E_TEXTURE_FILTER_TYPE*)0));
    attributes->pop();
    // Both textures read the same attributes. The one with a single level keeps its linear filter,
    // the one with a chain takes the mipmapped one.
    single->deserializeAttributes(attributes);
    chain->deserializeAttributes(attributes);
    EXPECT_EQ(ETFT_LINEAR, single->getMinFilter());
    EXPECT_EQ(ETFT_LINEAR_MIPMAP_LINEAR, chain->getMinFilter());
    EXPECT_EQ(ETC_MIRROR, chain->getWrapS());
    EXPECT_EQ(4, attributes->getInt("Width"));
    attributes->drop();
}

// The field holds the eight comparisons; "Separate" and unknown names would
// spill into the next field or read as -1.
TEST(Texture, AttributeFormRefusesCompareModesOutsideTheField) {
    const char* const* names = getStringsInternal((const E_COMPARE_FUNC*)0);
    struct SCase {
        const char* text;
        E_COMPARE_FUNC expected;
        bool refused;
    } cases[] = {{"Greater", ECF_GREATER, false}, {"Separate", ECF_LESS, true}, {"Sometimes", ECF_LESS, true}};
    // Logger, attributes and texture are new in each pass, so a warning from one name cannot count
    // for the next.
    for (const SCase& c : cases) {
        CCaptureLogger log;
        io::IAttributes* attributes = io::createAttributes(0);
        boost::intrusive_ptr<ITexture> texture = make(ETT_2D, 4, 4, false);
        // The value that must still be there after a refusal, as opposed to one reset to some
        // default.
        texture->setCompareMode(ECF_LESS);
        texture->setWrapR(ETC_MIRROR);
        texture->serializeAttributes(attributes);
        attributes->push("Sampling State");
        attributes->setAttribute("Compare Mode", c.text, names);
        attributes->pop();
        // Moves the field away from what was written, so only reading the attributes can bring the
        // mirror mode back.
        texture->setWrapR(ETC_REPEAT);
        texture->deserializeAttributes(attributes);
        EXPECT_EQ(c.expected, texture->getCompareMode()) << c.text;
        EXPECT_EQ(ETC_MIRROR, texture->getWrapR()) << c.text << ": the other fields are read";
        // Compared in both directions: a refused name has to be logged, and an accepted one must
        // not cause a warning.
        EXPECT_EQ(c.refused, log.contains("\"Compare Mode\" refused", ELL_WARNING)) << c.text;
        attributes->drop();
    }
}
