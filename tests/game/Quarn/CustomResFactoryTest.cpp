// Team-coloured textures of models: which requests are recoloured, from
// which files, under which key; how TGA, RGBA and PVRTC data are recoloured;
// and the LOD bias of mipmapped textures handed out through the resource
// file manager.

#include "Quarn/CAlterTextureColor.h"
#include "Quarn/CCustomColladaFactory.h"
#include "Quarn/CCustomResFactory.h"

#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/texture/CTextureManager.h"
#include "support/ImageFileWriters.h"
#include "support/MaterialFixtures.h"
#include "support/TempDataDir.h"
#include "writers/SampleModels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using boost::intrusive_ptr;

namespace {

typedef std::vector<unsigned char> Bytes;

const int Side = 4;
const video::SColor Grey(0x80, 0x80, 0x80, 0xFF);

// Level 0: grey, the top row (y = 0) fully masked.
u32 greyTexel(int, int, void*) { return 0xFF808080; }
u32 topRowMask(int, int y, void*) { return y == 0 ? 0xFFFFFFFF : 0x00000000; }

// A Side x Side 32-bit TGA, top row first, stored B, G, R, A.
Bytes tga(u32 (*texel)(int, int, void*)) {
    kvwriters::TgaFileFields f;
    f.width = f.height = Side;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            for (int shift : {0, 8, 16, 24})
                f.pixels.push_back(u8(texel(x, y, nullptr) >> shift));
    return kvwriters::makeTga(f);
}

Bytes mippedPvr(u32 (*texel)(int, int, void*)) { return kvwriters::makeMippedPvr(Side, Side, texel, nullptr); }

// The colour of a texel of level 0, whatever 32-bit layout the texture keeps.
video::SColor texelOf(video::ITexture* texture, u32 x, u32 y) {
    const u8* data = static_cast<const u8*>(texture->getData());
    if (!data)
        return video::SColor(0);
    const u8* t = data + y * texture->getPitch(0) + 4 * x;
    switch (texture->getPixelFormat()) {
    case video::EPF_R8G8B8A8: return video::SColor(t[0], t[1], t[2], t[3]);
    case video::EPF_B8G8R8A8: return video::SColor(t[2], t[1], t[0], t[3]);
    case video::EPF_A8R8G8B8: {
        u32 v;
        std::memcpy(&v, t, 4);
        return video::SColor(v >> 16, v >> 8, v, v >> 24);
    }
    default: ADD_FAILURE() << "pixel format " << texture->getPixelFormat(); return video::SColor(0);
    }
}

video::SColor recoloured(u8 grey, u32 colour, u8 weight) {
    return video::SColor(CAlterTextureColor::blendChannel(grey, u8(colour >> 16), weight),
                         CAlterTextureColor::blendChannel(grey, u8(colour >> 8), weight),
                         CAlterTextureColor::blendChannel(grey, u8(colour), weight), 255);
}

class CustomResFactoryTest : public kvtest::TempDataDirTest {
protected:
    CustomResFactoryTest() : m_fs(new io::CFileSystem()), m_game(nullptr), m_factory(m_fs) {
        m_fs->grab();
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = m_fs;
        m_driver = new video::CNullDriver(parameters);
        m_driver->setOption(video::IVideoDriver::EO_FORCE_MIPMAPS, false);
        m_textures = m_driver->getTextureManager();
        m_textures->setOption(video::CTextureManager::EO_KEEP_CLIENT_COPY | video::CTextureManager::EO_USE_FILE_MIPMAPS,
                              true);
        Game::s_game = &m_game;
        m_game.AddPlayer(0, 1, 0);
        m_game.AddPlayer(1, 1, 2);
        m_game.AddPlayer(2, 1, 5);
        m_game.AddPlayer(3, 1, 2);
    }
    ~CustomResFactoryTest() override {
        Game::s_game = nullptr;
        m_driver->drop();
        m_fs->drop();
    }
    static void put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
    }
    static void remove(const std::string& name) { std::remove(("app/native/data/" + name).c_str()); }
    bool registered(const std::string& key) const {
        return m_textures->getRegistry().getId(key.c_str()) != video::CTextureManager::TRegistry::InvalidId;
    }

    kvtest::SEngineScope m_engine;
    io::CFileSystem* m_fs;
    video::CNullDriver* m_driver;
    video::CTextureManager* m_textures;
    Game m_game;
    CCustomResFactory m_factory;
};

TEST_F(CustomResFactoryTest, AMaskedTextureIsRecolouredOncePerColourAndFoundAgainByItsKey) {
    // The shipped ".pvr" holds TGA data here: no PVR header, so the TGA
    // loader decodes it.
    put("tank.pvr", tga(greyTexel));
    put("tank_mask.pvr", tga(topRowMask));
    const u32 blue = GamePlayer::player_colors[2], purple = GamePlayer::player_colors[5];

    intrusive_ptr<video::ITexture> first = m_factory.getMaskedTexture(m_textures, "tank.tga", 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(registered("tank.tga2"));
    EXPECT_EQ(recoloured(0x80, blue, 255), texelOf(first.get(), 1, 0)) << "masked row";
    EXPECT_EQ(Grey, texelOf(first.get(), 1, 1)) << "unmasked row";

    // The same colour again, files gone: the registered texture.
    remove("tank.pvr");
    remove("tank_mask.pvr");
    EXPECT_EQ(first, m_factory.getMaskedTexture(m_textures, "tank.tga", 1));
    EXPECT_EQ(first, m_factory.getMaskedTexture(m_textures, "tank.tga", 3)) << "player 3 has the same colour";

    // Another colour reads the files again, under a key one character apart.
    put("tank.pvr", tga(greyTexel));
    put("tank_mask.pvr", tga(topRowMask));
    intrusive_ptr<video::ITexture> second = m_factory.getMaskedTexture(m_textures, "tank.tga", 2);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(registered("tank.tga5"));
    EXPECT_EQ(recoloured(0x80, purple, 255), texelOf(second.get(), 1, 0));
}

TEST_F(CustomResFactoryTest, RequestsThatAreNeverRecoloured) {
    put("jeep.pvr", tga(greyTexel));
    put("jeep_mask.pvr", tga(topRowMask));
    put("jeep.png", tga(greyTexel));
    const struct {
        const char* name;
        int factoryPlayer;
        int player;
        const char* why;
    } cases[] = {
        {"jeep.png", 1, 1, "no .tga, .psd or .pvr in the name"},
        {"jeep.tga", CCustomResFactory::NO_PLAYER, CCustomResFactory::NO_PLAYER, "no player set"},
        {"jeep.tga", 0, CCustomResFactory::NO_PLAYER, "the factory's player is below 1"},
        {"jeep.tga", 1, 9, "no such player"},
        {"jeep.tga", 1, 0, "player 0 (neutral)"},
    };
    for (const auto& c : cases) {
        m_factory.SetPlayerId(c.factoryPlayer);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m_factory.getMaskedTexture(m_textures, c.name, c.player)) << c.why;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.player == 0, output.find(CCustomResFactory::UNIT_PRELOAD_MESSAGE) != std::string::npos) << c.why;
    }
    EXPECT_TRUE(m_factory.GetMissingMasks().empty());
    // The factory's own player serves a request without one.
    m_factory.SetPlayerId(2);
    EXPECT_TRUE(m_factory.getMaskedTexture(m_textures, "jeep.tga"));
    EXPECT_TRUE(registered("jeep.tga5"));
}

TEST_F(CustomResFactoryTest, AMissingMaskIsLookedForOnce) {
    put("crate.pvr", tga(greyTexel));
    EXPECT_FALSE(m_factory.getMaskedTexture(m_textures, "crate.tga", 1));
    ASSERT_EQ(1u, m_factory.GetMissingMasks().count("crate_mask.pvr"));
    // A mask that turns up later is not seen, for any player or extension.
    put("crate_mask.pvr", tga(topRowMask));
    EXPECT_FALSE(m_factory.getMaskedTexture(m_textures, "crate.tga", 1));
    EXPECT_FALSE(m_factory.getMaskedTexture(m_textures, "crate.psd", 2));
    EXPECT_FALSE(registered("crate.tga2"));
}

TEST_F(CustomResFactoryTest, AMaskTextureIsRecolouredByItsOwnAlphaOnEveryMipLevel) {
    // An RGBA PVR whose top row is opaque and the rest clear.
    put("flag_mask.pvr", mippedPvr([](int, int y, void*) -> u32 { return y == 0 ? 0xFF808080 : 0x00808080; }));
    intrusive_ptr<video::ITexture> texture = m_factory.getMaskedTexture(m_textures, "flag_mask.tga", 1);
    ASSERT_TRUE(texture);
    ASSERT_GT(texture->getLevelCount(), 1u);
    const u32 blue = GamePlayer::player_colors[2];
    EXPECT_EQ(recoloured(0x80, blue, 255), texelOf(texture.get(), 0, 0));
    EXPECT_EQ(video::SColor(0x80, 0x80, 0x80, 0), texelOf(texture.get(), 0, 2)) << "clear texels keep their colour";
    // The last level (1 x 1) is the mean of a half-opaque block: recoloured too.
    const u8* data = static_cast<const u8*>(texture->getData());
    const u8* last = data + texture->getLevelOffset(texture->getLevelCount() - 1);
    EXPECT_NE(0x80, last[2]) << "the blue channel of the smallest level";
}

TEST_F(CustomResFactoryTest, TexturesOfAResourceFileComeThroughTheFactoryWithTheLODBiasOfMipmaps) {
    put("tank.bdae", kvwriters::buildSampleModel({"tank", "tank.tga", {1, 1, 1}, 0xFFFFFFFF}));
    put("crate.bdae", kvwriters::buildSampleModel({"crate", "crate.pvr", {1, 1, 1}, 0xFFFFFFFF}));
    put("tank.tga", tga(greyTexel));   // what the engine's lookup finds
    put("tank.pvr", mippedPvr(greyTexel)); // what the team colours are made from
    put("tank_mask.pvr", mippedPvr(topRowMask));
    put("crate.pvr", mippedPvr(greyTexel));
    collada::CResFileManager* manager = new collada::CResFileManager(m_fs);
    manager->setTextureManager(m_textures);
    manager->setResFactory(&m_factory);

    m_factory.SetPlayerId(2);
    collada::CResFile* tank = manager->get("tank.bdae");
    ASSERT_TRUE(tank);
    video::ITexture* teamTank = tank->getTexture(0);
    ASSERT_TRUE(teamTank);
    EXPECT_EQ(m_textures->getRegistry().getId("tank.tga5"), teamTank->getId());
    EXPECT_EQ(-1.0f, teamTank->getLODBias());
    EXPECT_NE(0, teamTank->getChangedBits() & video::ITexture::ECB_LOD_BIAS);
    EXPECT_EQ(u32(GamePlayer::player_colors[5]) != 0, texelOf(teamTank, 0, 0) != Grey);

    // Without a player: the engine's lookup, and one level keeps its bias.
    m_factory.SetPlayerId(CCustomResFactory::NO_PLAYER);
    manager->updateExternalResources(*tank, nullptr);
    video::ITexture* plainTank = tank->getTexture(0);
    ASSERT_TRUE(plainTank);
    EXPECT_EQ(1u, plainTank->getLevelCount());
    EXPECT_EQ(0.0f, plainTank->getLODBias());
    // No mask for the crate: the engine's lookup, mipmapped, biased.
    collada::CResFile* crate = manager->get("crate.bdae");
    ASSERT_TRUE(crate && crate->getTexture(0));
    EXPECT_GT(crate->getTexture(0)->getLevelCount(), 1u);
    EXPECT_EQ(-1.0f, crate->getTexture(0)->getLODBias());

    // The game's Collada factory builds the model's scene.
    collada::CColladaDatabase database(tank, &g_customColladaFactory);
    EXPECT_EQ(&g_customColladaFactory, database.getFactory());
    manager->setResFactory(nullptr);
    manager->drop();
}

// PVRTC: only the two block colours change, each by the weight of the
// mask block's colour of the same place, keeping its form and alpha.
TEST(AlterTextureColor, PvrtcBlocksBlendTheirColoursByTheMaskBlocksAlpha) {
    kvwriters::PvrFileFields pvr;
    pvr.width = pvr.height = 8; // four 4 x 4 blocks at 4 bpp
    pvr.flags = 25;             // PVRTC 4 bpp
    pvr.bitsPerPixel = 4;
    // Colour A opaque R5 G5 B4 = (16, 16, 8); colour B translucent alpha 7,
    // A3 R4 G4 B4 = (7, 8, 8, 8); mode bit set; modulation bits 0x55555555.
    const u32 colourA = 0x8000u | (16u << 10) | (16u << 5) | (8u << 1);
    const u32 colourB = (7u << 12) | (8u << 8) | (8u << 4) | 8u;
    const u32 word = colourA | 1u | (colourB << 16);
    for (int b = 0; b < 4; ++b)
        for (u32 v : {0x55555555u, word})
            for (int shift : {0, 8, 16, 24})
                pvr.data.push_back(u8(v >> shift));
    Bytes data = kvwriters::makePvr(pvr);
    // The mask: A fully opaque (weight 255), B translucent with alpha 0.
    kvwriters::PvrFileFields maskFields = pvr;
    const u32 maskWord = 0x8000u | ((0u << 12) << 16);
    for (size_t i = 0; i < maskFields.data.size(); i += 8)
        for (int k = 0; k < 4; ++k)
            maskFields.data[i + 4 + size_t(k)] = u8(maskWord >> (8 * k));
    const Bytes mask = kvwriters::makePvr(maskFields);
    const u32 red = 0xFFFF0000;

    Bytes copy = data;
    ASSERT_TRUE(CAlterTextureColor::ApplyColorPVR(copy.data(), copy.size(), mask.data(), mask.size(), red));
    for (size_t block = 0; block < 4; ++block) {
        const u8* b = copy.data() + 52 + 8 * block;
        const u32 modulation = u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
        const u32 out = u32(b[4]) | u32(b[5]) << 8 | u32(b[6]) << 16 | u32(b[7]) << 24;
        EXPECT_EQ(0x55555555u, modulation);
        EXPECT_EQ(word >> 16, out >> 16) << "B has weight 0";
        EXPECT_EQ(1u, out & 1u) << "the mode bit";
        EXPECT_EQ(0x8000u, out & 0x8000u) << "A stays opaque";
        const u32 r = (out >> 10) & 31, g = (out >> 5) & 31, blue = (out >> 1) & 15;
        const u8 grey5 = u8((16 << 3) | (16 >> 2)), grey4 = u8(8 * 17);
        EXPECT_EQ((u32(CAlterTextureColor::blendChannel(grey5, 0xFF, 255)) * 31 + 127) / 255, r);
        EXPECT_EQ((u32(CAlterTextureColor::blendChannel(grey5, 0x00, 255)) * 31 + 127) / 255, g);
        EXPECT_EQ((u32(CAlterTextureColor::blendChannel(grey4, 0x00, 255)) * 15 + 127) / 255, blue);
    }

    // A mask of another pixel type or size is refused and nothing changes.
    kvwriters::PvrFileFields other = maskFields;
    other.flags = 24;
    const Bytes otherMask = kvwriters::makePvr(other);
    copy = data;
    EXPECT_FALSE(CAlterTextureColor::ApplyColorPVR(copy.data(), copy.size(), otherMask.data(), otherMask.size(), red));
    EXPECT_EQ(data, copy);
    EXPECT_FALSE(CAlterTextureColor::ApplyColorPVR(copy.data(), copy.size(), mask.data(), mask.size() - 8, red));
    EXPECT_EQ(data, copy);
    // A pixel type it does not know (RGB 565) is refused.
    kvwriters::PvrFileFields rgb565 = pvr;
    rgb565.flags = 19;
    Bytes plain = kvwriters::makePvr(rgb565);
    const Bytes before = plain;
    EXPECT_FALSE(CAlterTextureColor::ApplyColorPVR(plain.data(), plain.size(), nullptr, 0, red));
    EXPECT_EQ(before, plain);
}

TEST(AlterTextureColor, BlendChannelOverlaysTheColourByWeight) {
    const struct {
        u8 base, colour, weight, expected;
    } cases[] = {
        {200, 10, 0, 200},    // no weight: the base
        {0, 255, 255, 0},     // overlay keeps black
        {255, 0, 255, 255},   // and white
        {64, 255, 255, 128},  // dark half: 2 b c / 255
        {192, 0, 255, 129},   // light half: 255 - 2 (255 - b) (255 - c) / 255
        {64, 255, 128, 96},   // half weight: half way
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CAlterTextureColor::blendChannel(c.base, c.colour, c.weight))
            << int(c.base) << " " << int(c.colour) << " " << int(c.weight);
}

} // namespace
