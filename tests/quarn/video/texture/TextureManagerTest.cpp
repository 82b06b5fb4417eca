// The texture manager over the null driver: loading by path once, content
// before extension, zip-wrapped files, unique names, placeholders, the
// shared-image path and the scoped driver option.

#include "support/CCaptureLogger.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/texture/CTextureManager.h"
#include "quarn/video/driver/SScopedDriverOption.h"
#include "support/ImageFileWriters.h"
#include "support/PngFixtures.h"
#include "support/TempDataDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

using namespace quarn;
using namespace quarn::video;

namespace {

// The null driver with the texture kinds of a tablet's GPU.
class CCapableNullDriver : public CNullDriver {
public:
    // The base constructor runs first, so these settings replace whatever it left. The tests below
    // use a cube map, a 3 x 1 texture and 1 x 4 textures, which need the three kinds switched on
    // here.
    explicit CCapableNullDriver(const SDriverCreationParameters& parameters) : CNullDriver(parameters) {
        setFeature(EVDF_TEXTURE_CUBE_MAP, true);
        setFeature(EVDF_TEXTURE_NPOT, true);
        setFeature(EVDF_TEXTURE_NSQUARE, true);
    }
};

// googletest builds a new fixture for each test, so names, ids and options set on one manager
// cannot reach the next test. Tests may therefore rely on the registry being empty when they
// begin.
class TextureManagerTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        m_fileSystem = new io::CFileSystem();
        m_fileSystem->grab(); // counted from 0: this is the test's reference
        SDriverCreationParameters parameters;
        // This has to be set before the driver is built, because the driver receives its file
        // system through these parameters.
        parameters.fileSystem = m_fileSystem;
        m_driver = new CCapableNullDriver(parameters);
        m_manager = new CTextureManager(m_driver);
    }
    // Releases go in the reverse order of creation, as the manager was built on the driver and the
    // driver on the file system. Smart pointers local to a test body are already gone by the time
    // this runs.
    void TearDown() override {
        m_manager->drop();
        m_driver->drop();
        m_fileSystem->drop();
    }

    // Builds a square PNG of opaque red. Each pixel adds four bytes to the rows, so the default
    // size of 2 gives 16 bytes of pixel data.
    static std::vector<unsigned char> redPng(uint32_t size = 2) {
        kvtest::PngFileFields f;
        f.width = f.height = size;
        f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        for (uint32_t i = 0; i < size * size; ++i)
            f.rows.insert(f.rows.end(), {255, 0, 0, 255});
        return kvtest::makePng(f);
    }

    // These are plain pointers without automatic release; the drop calls in TearDown give back the
    // test's references.
    io::CFileSystem* m_fileSystem = 0;
    CNullDriver* m_driver = 0;
    CTextureManager* m_manager = 0;
};

TEST_F(TextureManagerTest, GetTextureByPathLoadsOnceAndFindsFormatsByContent) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/red.png", redPng()));
    // A PNG under a name no loader's extension takes.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/red.img", redPng()));
    boost::intrusive_ptr<ITexture> first = m_manager->getTexture("red.png");
    ASSERT_TRUE(first);
    // The file now holds three bytes that are no image. The next request can succeed only by
    // returning the texture already registered under this path, not by reading the file again.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/red.png", std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(first, m_manager->getTexture("red.png"));
    // The extension gives no hint here, so the loader has to be chosen by looking at the file's
    // bytes.
    boost::intrusive_ptr<ITexture> byContent = m_manager->getTexture("red.img");
    ASSERT_TRUE(byContent);
    EXPECT_EQ(EPF_R8G8B8A8, byContent->getPixelFormat());
    const u8* texel = static_cast<const u8*>(byContent->getData());
    ASSERT_TRUE(texel);
    EXPECT_EQ(255, texel[0]);
    EXPECT_EQ(0, texel[1]);
    // Created only now, so it captures the messages of the failed request and nothing from the
    // loads above.
    CCaptureLogger* log = new CCaptureLogger();
    // A missing file gives a null pointer and an error in the log, not a placeholder.
    EXPECT_FALSE(m_manager->getTexture("missing.png"));
    EXPECT_TRUE(log->contains("Could not find texture file: missing.png", ELL_ERROR));
    log->drop();
}

TEST_F(TextureManagerTest, ZipWrappedFilesReadTheirOwnNamedMember) {
    // Both storage methods of a zip entry are tried. The archive sits under the same path as its
    // member, so the .png extension says nothing about the wrapping.
    for (bool deflate : {false, true}) {
        kvtest::ZipBuilder zip;
        if (deflate)
            zip.deflated("wrapped.png", redPng(4));
        else
            zip.stored("wrapped.png", redPng(4));
        ASSERT_TRUE(kvtest::writeFile("app/native/data/wrapped.png", zip.build()));
        // The second argument registers the texture under its own name for each pass. Under one
        // shared name, the second pass could be handed the first pass's texture and the deflated
        // archive would never be read.
        boost::intrusive_ptr<ITexture> texture = m_manager->getTexture("wrapped.png", deflate ? "d" : "s");
        ASSERT_TRUE(texture) << deflate;
        EXPECT_EQ(4u, texture->getWidth());
    }
}

TEST_F(TextureManagerTest, UniqueNamesRunThroughLetterSuffixes) {
    std::vector<std::string> names;
    // Round 0 gets the bare name, rounds 1 to 26 get A to Z and rounds 27 to 52 get AA to AZ. 56
    // rounds go just past the next change of pattern at 53, where the suffix becomes BAA.
    for (int i = 0; i < 56; ++i) {
        boost::intrusive_ptr<ITexture> texture =
            m_manager->addTexture(core::dimension2di(1, 1), "t", EPF_R8G8B8A8, false);
        ASSERT_TRUE(texture);
        names.push_back(texture->getName().c_str());
        // Checks the way from name to id to texture in each round, so a generated name that was
        // handed out but not registered would show at once.
        EXPECT_EQ(texture, m_manager->getTexture(m_manager->getRegistry().getId(names.back().c_str())));
    }
    EXPECT_EQ("t", names[0]);
    EXPECT_EQ("tA", names[1]);
    EXPECT_EQ("tZ", names[26]);
    EXPECT_EQ("tAA", names[27]);
    EXPECT_EQ("tAB", names[28]);
    EXPECT_EQ("tAZ", names[52]);
    EXPECT_EQ("tBAA", names[53]);
    // Reuse hands back the texture under the name.
    const u16 firstId = 0; // a variable: a constant 0 would also match the path overload
    EXPECT_EQ(m_manager->getTexture(firstId), m_manager->addTexture(core::dimension2di(1, 1), "t", EPF_R8G8B8A8, true));
}

TEST_F(TextureManagerTest, RenamingReKeysTheRegistry) {
    boost::intrusive_ptr<ITexture> a = m_manager->addTexture(core::dimension2di(1, 1), "a", EPF_R8G8B8A8, false);
    boost::intrusive_ptr<ITexture> b = m_manager->addTexture(core::dimension2di(1, 1), "b", EPF_R8G8B8A8, false);
    // "b" is taken, so the call must fail and change nothing: the texture keeps its old name, as
    // the next line checks.
    EXPECT_FALSE(m_manager->renameTexture(a.get(), "b"));
    EXPECT_STREQ("a", a->getName().c_str());
    EXPECT_TRUE(m_manager->renameTexture(a.get(), "c"));
    EXPECT_STREQ("c", a->getName().c_str());
    // The new name leads to the id the texture still carries, so holders of the id are not
    // affected by a rename.
    EXPECT_EQ(a->getId(), m_manager->getRegistry().getId("c"));
    // The old key must be gone, or "a" would go on leading to a texture that no longer has that
    // name.
    EXPECT_EQ(CTextureManager::TRegistry::InvalidId, m_manager->getRegistry().getId("a"));
    EXPECT_STREQ("c", m_manager->getRegisteredTextureName(a.get()).c_str());
}

// A texture still held elsewhere outlives its entry; the id it kept would
// name whichever texture takes the slot next.
TEST_F(TextureManagerTest, RemovedTexturesForgetTheirIds) {
    boost::intrusive_ptr<ITexture> held = m_manager->addTexture(core::dimension2di(2, 2), "held", EPF_R8G8B8A8, false);
    boost::intrusive_ptr<ITexture> alone = m_manager->addTexture(core::dimension2di(2, 2), "alone", EPF_R8G8B8A8, false);
    ASSERT_TRUE(held && alone);
    // Now only the registry refers to this texture, while the other one is also held by the test.
    // removeAll has to deal with both situations.
    alone.reset();
    // The result counts removed entries, so the texture that the test still holds is included in
    // the 2.
    EXPECT_EQ(2, m_manager->removeAll(true));
    EXPECT_EQ(ITexture::INVALID_ID, held->getId());
    boost::intrusive_ptr<ITexture> next = m_manager->addTexture(core::dimension2di(2, 2), "next", EPF_R8G8B8A8, false);
    ASSERT_TRUE(next);
    // With its old id the removed texture could be reported as "next", which may now sit in the
    // slot it had.
    EXPECT_EQ("", std::string(m_manager->getRegisteredTextureName(held.get()).c_str()));
    EXPECT_EQ("next", std::string(m_manager->getRegisteredTextureName(next.get()).c_str()));
    // Removing a texture that is no longer registered must fail. If a stale id were used, this
    // call would throw out the new texture, which the following line rules out.
    EXPECT_FALSE(m_manager->removeTexture(held.get()));
    EXPECT_EQ(next, m_manager->getTexture(next->getId()));
}

TEST_F(TextureManagerTest, ImageHelpersMakeEachKindOfImage) {
    const boost::intrusive_ptr<CImage> blank = m_manager->createImage(EPF_R8G8B8A8, core::dimension2di(4, 2));
    ASSERT_TRUE(blank);
    // The returned pointer holds the one and only reference, so the image is freed as soon as that
    // pointer goes.
    EXPECT_EQ(1, blank->getReferenceCount());
    EXPECT_EQ(EPF_R8G8B8A8, blank->getPixelFormat());
    EXPECT_EQ(core::dimension2di(4, 2), blank->getDimension());
    blank->fill(SColor(1, 2, 3, 4));
    // One pixel that differs from the fill, at a place that is not symmetric, lets the copies
    // below show a wrong offset or swapped axes.
    blank->setPixel(2, 1, SColor(9, 8, 7, 6));

    // The cut-out starts at (1, 1) and is 2 wide, so it covers x 1 and 2 of row 1. The marked
    // pixel at (2, 1) therefore lands at (1, 0).
    const boost::intrusive_ptr<CImage> part =
        m_manager->createImage(blank.get(), core::position2di(1, 1), core::dimension2di(2, 1));
    ASSERT_TRUE(part);
    EXPECT_EQ(core::dimension2di(2, 1), part->getDimension());
    EXPECT_EQ(SColor(9, 8, 7, 6).color, part->getPixel(1, 0).color);

    // The byte order changes but the colour must not: getPixel gives the same value from either
    // format.
    const boost::intrusive_ptr<CImage> converted = m_manager->createImage(EPF_A8R8G8B8, blank.get());
    ASSERT_TRUE(converted);
    EXPECT_EQ(EPF_A8R8G8B8, converted->getPixelFormat());
    EXPECT_EQ(SColor(9, 8, 7, 6).color, converted->getPixel(2, 1).color);

    // The image made next uses this array in place, as the pointer comparison shows. The array
    // therefore has to outlive the image, and the image must not free it, since it is on the
    // stack.
    u8 texels[2 * 2 * 4] = {};
    const boost::intrusive_ptr<CImage> over =
        m_manager->createImageFromData(EPF_R8G8B8A8, core::dimension2di(2, 2), texels, true, false);
    ASSERT_TRUE(over);
    EXPECT_EQ(static_cast<void*>(texels), over->getData());
}

// Pixels of a 2 x 2 texture in its own format, one texel per row.
struct SKeyCase {
    E_PIXEL_FORMAT format;
    // One word per texel, its lowest byte first in memory on a little-endian machine. 0x30201000
    // is stored as 00 10 20 30: alpha 0, red 16, green 32, blue 48. Formats with 16 bits use only
    // the lower half.
    std::vector<u32> before;
    std::vector<u32> after;
};

TEST_F(TextureManagerTest, ColorKeyClearsTheKeyAndMakesTheRestOpaque) {
    // A8R8G8B8 holds alpha, red, green, blue in memory; A1R5G5B5 is one
    // 16-bit word with alpha in the top bit.
    const SKeyCase cases[] = {
        {EPF_A8R8G8B8, {0x30201000u, 0x302010FFu, 0x30201100u, 0x40201000u}, {0u, 0u, 0x302011FFu, 0x402010FFu}},
        {EPF_A1R5G5B5, {0x0842u, 0x8842u, 0x0843u, 0x7FFFu}, {0u, 0u, 0x8843u, 0xFFFFu}},
    };
    // In both rows the first two texels differ only in alpha and both become 0, so alpha plays no
    // part in the match. The third is one step off the key in one channel, 0x30201100 with red 17
    // for example, and has to survive with full alpha as 0x302011FF.
    for (const SKeyCase& c : cases) {
        // Pass 0 hands over the key as a colour, pass 1 takes it from the texel at (0, 0), which
        // holds that colour. Both must give the same result. The 16-bit key uses 16 per channel
        // because 16 / 8 is the 2 stored in 0x0842; its alpha of 7 occurs in no texel.
        for (int byPosition = 0; byPosition < 2; ++byPosition) {
            boost::intrusive_ptr<ITexture> texture =
                m_manager->addTexture(core::dimension2di(1, 4), "key", c.format, false);
            ASSERT_TRUE(texture);
            const u32 bytes = pixel_format::getDesc(c.format).bitsPerPixel / 8;
            {
                // The inner scope ends this mapping before the colour key call needs the texels
                // itself.
                SMapTextureWrite map(texture);
                ASSERT_TRUE(map.data);
                // The texture is one texel wide and four high, so each texel starts a new row and
                // is reached through the pitch, not through the texel size.
                for (u32 i = 0; i < 4; ++i)
                    std::memcpy(static_cast<u8*>(map.data) + i * texture->getPitch(), &c.before[i], bytes);
            }
            // Red 16, green 32, blue 48 in both cases (0x0842 is 2, 2, 2 of 31).
            const bool keyed = byPosition ? m_manager->makeColorKeyTexture(texture.get(), core::position2di(0, 0))
                                          : m_manager->makeColorKeyTexture(texture.get(), c.format == EPF_A8R8G8B8
                                                                                               ? SColor(16, 32, 48, 7)
                                                                                               : SColor(16, 16, 16, 7));
            ASSERT_TRUE(keyed) << c.format;
            SMapTextureWrite map(texture, ETCMF_POSITIVE_X, 0, EBMA_CLIENT_READ_WRITE);
            for (u32 i = 0; i < 4; ++i) {
                // Cleared first because a 16-bit format overwrites only two of the four bytes, and
                // the rest would otherwise be garbage in the comparison.
                u32 value = 0;
                std::memcpy(&value, static_cast<const u8*>(map.data) + i * texture->getPitch(), bytes);
                EXPECT_EQ(c.after[i], value) << c.format << " texel " << i << (byPosition ? " by position" : "");
            }
        }
    }
    CCaptureLogger log;
    boost::intrusive_ptr<ITexture> other = m_manager->addTexture(core::dimension2di(2, 2), "rgba", EPF_R8G8B8A8, false);
    EXPECT_FALSE(m_manager->makeColorKeyTexture(other.get(), SColor(0, 0, 0, 0)));
    EXPECT_TRUE(log.contains("Unsupported texture color format for making color key channel", ELL_ERROR));
    // Columns run from 0 to 1 in this texture, so x = 2 is the first one outside.
    EXPECT_FALSE(m_manager->makeColorKeyTexture(other.get(), core::position2di(2, 0)));
}

TEST_F(TextureManagerTest, NormalMapFollowsTheHeightSlopesWithWrapAround) {
    // Heights 0, 85, 170 along x scaled by 6 / 255: 0, 2, 4 texels high. At
    // x = 0 the wrapped left neighbour is 4 and the right one 2.
    boost::intrusive_ptr<ITexture> texture = m_manager->addTexture(core::dimension2di(3, 1), "n", EPF_A8R8G8B8, false);
    ASSERT_TRUE(texture);
    {
        // Bytes are alpha, red, green, blue. Only red, with 0, 85 and 170, acts as the height; the
        // other bytes hold different small numbers so that reading the wrong channel would change
        // the result. A single row can be copied without regard to the pitch.
        SMapTextureWrite map(texture);
        const u8 texels[12] = {9, 0, 1, 2, 9, 85, 3, 4, 9, 170, 5, 6};
        std::memcpy(map.data, texels, sizeof(texels));
    }
    // With a factor of 6, 85 becomes 85 * 6 / 255 = 2. The texture is one row high, so the
    // neighbours above and below wrap onto the texel itself and the y slope is 0.
    ASSERT_TRUE(m_manager->makeNormalMapTexture(texture.get(), 6.0f));
    SMapTextureWrite map(texture, ETCMF_POSITIVE_X, 0, EBMA_CLIENT_READ_WRITE);
    const u8* p = static_cast<const u8*>(map.data);
    // (2, 0, 2) normalised: x and z are 0.7071, stored as 218; y 0 as 128.
    EXPECT_EQ(0, p[0]) << "alpha keeps the height";
    // A component in -1 to 1 is stored as (c + 1) / 2 * 255: 0.7071 gives 217.7, rounded to 218,
    // and 0 gives 127.5, rounded to 128.
    EXPECT_EQ(218, p[1]);
    EXPECT_EQ(128, p[2]);
    EXPECT_EQ(218, p[3]);
    EXPECT_EQ(85, p[4]);
    // At x = 1 the left neighbour is 0 and the right one 4, so left minus right is -4 and the
    // stored value falls below the midpoint of 128.
    EXPECT_LT(p[5], 128) << "the slope at x = 1 falls the other way";
    EXPECT_EQ(170, p[8]);

    boost::intrusive_ptr<ITexture> flat = m_manager->addTexture(core::dimension2di(2, 2), "f", EPF_A1R5G5B5, false);
    {
        // Each row holds two 16-bit texels, hence four bytes. All texels become 0x4242, so there
        // is no slope anywhere and even a factor of 100 must leave the normal pointing straight
        // up.
        SMapTextureWrite fill(flat);
        for (u32 i = 0; i < 2; ++i)
            std::memset(static_cast<u8*>(fill.data) + i * flat->getPitch(), 0x42, 4);
    }
    ASSERT_TRUE(m_manager->makeNormalMapTexture(flat.get(), 100.0f));
    SMapTextureWrite flatMap(flat, ETCMF_POSITIVE_X, 0, EBMA_CLIENT_READ_WRITE);
    u16 texel = 0;
    // Eight bits shrink to five by dropping the lowest three: 128 becomes 16 and 255 becomes 31.
    std::memcpy(&texel, flatMap.data, 2);
    // (0, 0, 1): red and green 128, blue 255, each kept to its top 5 bits.
    EXPECT_EQ(0x8000u | (16u << 10) | (16u << 5) | 31u, texel);

    CCaptureLogger log;
    boost::intrusive_ptr<ITexture> other = m_manager->addTexture(core::dimension2di(2, 2), "o", EPF_R8G8B8A8, false);
    EXPECT_FALSE(m_manager->makeNormalMapTexture(other.get(), 1.0f));
    EXPECT_TRUE(log.contains("Unsupported texture color format for making normal map", ELL_ERROR));
}

TEST_F(TextureManagerTest, CubePlaceHolderIsNamedColouredAndKeptUntilCleared) {
    ITexture* placeHolder = m_manager->getPlaceHolder(EPH_TEXTURE_NOT_FOUND, ETT_CUBE_MAP);
    ASSERT_TRUE(placeHolder);
    EXPECT_STREQ("quarn::texture-not-found-cube-map", placeHolder->getName().c_str());
    EXPECT_EQ(ETFT_NEAREST, placeHolder->getMinFilter());
    EXPECT_EQ(ETFT_NEAREST, placeHolder->getMagFilter());
    const u8 colour[4] = {255, 0, 128, 255};
    // Only the first texel of each face is compared. The stride leads from one face to the next,
    // so a fill that reached only the first face would fail from face 1 on.
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(0, std::memcmp(static_cast<const u8*>(placeHolder->getData()) + placeHolder->getFaceStride() * face,
                                 colour, 4))
            << face;
    EXPECT_EQ(placeHolder, m_manager->getPlaceHolder(EPH_TEXTURE_NOT_FOUND, ETT_CUBE_MAP));
    // Only the registry holds it: the slot empties, the texture stays registered.
    m_manager->clearPlaceHolders();
    // Marks the texture's memory. If the next request built a new placeholder or filled this one
    // again, the byte would be back at 255.
    static_cast<u8*>(placeHolder->getData())[0] = 7;
    EXPECT_EQ(placeHolder, m_manager->getPlaceHolder(EPH_TEXTURE_NOT_FOUND, ETT_CUBE_MAP));
    EXPECT_EQ(7, static_cast<const u8*>(placeHolder->getData())[0]);
}

TEST_F(TextureManagerTest, SharedImageDataIsCopiedWhenTheBindDoesNotTakeIt) {
    // The null driver never binds, so a shared image would leave the texture
    // pointing at the image's memory.
    boost::intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<s32>(2, 2)));
    image->fill(SColor(1, 2, 3, 4));
    boost::intrusive_ptr<ITexture> texture = m_manager->addTexture("img", image, false);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->getData());
    // Different addresses with equal contents prove a copy; the 16 bytes are 2 x 2 texels of four
    // bytes.
    EXPECT_NE(image->getData(), texture->getData());
    EXPECT_EQ(0, std::memcmp(image->getData(), texture->getData(), 16));
    // Gives up the test's reference to the image. A texture still pointing at the image's pixels
    // would then read freed memory in the next line.
    image = 0;
    EXPECT_EQ(1, static_cast<const u8*>(texture->getData())[0]);
}

TEST(ScopedDriverOption, RestoresTheOptionItChanged) {
    SDriverCreationParameters parameters;
    CNullDriver* driver = createNullDriver(parameters);
    // Both starting values are tried, because a destructor that simply switched the option off, or
    // on, would pass with one of them.
    for (bool initially : {false, true}) {
        driver->setOption(0x40, initially);
        {
            // The inner braces matter: the old value comes back when this object is destroyed at
            // their end.
            SScopedDriverOption option(driver, 0x40, !initially);
            EXPECT_EQ(!initially, driver->getOption(0x40));
        }
        EXPECT_EQ(initially, driver->getOption(0x40));
    }
    driver->drop();
}

TEST_F(TextureManagerTest, FileMipLevelsAreKeptOnlyWithTheOption) {
    // 4 x 4 B8G8R8A8 with its 3 levels.
    kvtest::DdsFileFields f;
    f.width = f.height = 4;
    f.pixelFormatFlags = 0x40 | 0x1;
    f.masks = {{0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
    f.caps |= 0x400000;
    f.mipMapCount = 3;
    // The levels are 4 x 4, 2 x 2 and 1 x 1 at four bytes a texel, 84 bytes in all, each set to 9.
    f.data.assign(64 + 16 + 4, 9);
    ASSERT_TRUE(kvtest::writeFile("app/native/data/mips.dds", kvtest::makeDds(f)));
    // Forced mipmaps could give the texture a full chain even when the file's levels are dropped,
    // and the level count would then say nothing about the option under test.
    m_driver->setOption(IVideoDriver::EO_FORCE_MIPMAPS, false);
    struct SCase {
        bool option;
        u8 levels;
    } cases[] = {{true, 3}, {false, 1}};
    for (const SCase& c : cases) {
        m_manager->setOption(CTextureManager::EO_USE_FILE_MIPMAPS, c.option);
        // Separate names keep the second pass from getting the texture that the first one
        // registered.
        boost::intrusive_ptr<ITexture> texture = m_manager->getTexture("mips.dds", c.option ? "kept" : "dropped");
        ASSERT_TRUE(texture) << c.option;
        EXPECT_EQ(c.levels, texture->getLevelCount()) << c.option;
        EXPECT_FALSE(texture->hasClientLevelZeroOnly());
        // The offset of the level after the last one is the end of the data, so this reads the
        // final byte: 83 with three levels, 63 with one. A 9 there shows the last level was filled
        // to its end.
        EXPECT_EQ(9, static_cast<const u8*>(texture->getData())[texture->getLevelOffset(c.levels) - 1]);
    }
}

} // namespace
