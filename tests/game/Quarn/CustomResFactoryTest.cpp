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
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/image/CImage.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/texture/CTextureManager.h"
#include "support/ImageFileWriters.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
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

// A node of one material whose renderer has two texture parameters.
class CTexturedNode : public scene::ISceneNode {
public:
    explicit CTexturedNode(const boost::intrusive_ptr<video::CMaterial>& material)
        : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
          m_material(material) {}
    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32) const override { return m_material; }
    u32 getMaterialCount() const override { return 1; }

private:
    boost::intrusive_ptr<video::CMaterial> m_material;
    core::aabbox3df m_box;
};

u16 buildTwoTextures(void*, video::IVideoDriver* driver, const char* effectName) {
    using namespace video;
    IShaderManager* shaders = driver->getShaderManager();
    intrusive_ptr<IShader> shader(new kvtest::CFixedShader(
        shaders->getNextId(), effectName,
        {{"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}, {"uTexture1", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}}));
    shaders->insert(effectName, shader);
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                               {{"Main", {{shader, detail::renderpass::SRenderState(), {}}}}});
}

// Player 1 has the colour index 2: its digit variants end in '2'.
TEST_F(CustomResFactoryTest, ANodeTakesHeldDigitVariantsFirstThenMaskedTextures) {
    put("jeep.pvr", tga(greyTexel));
    put("jeep_mask.pvr", tga(topRowMask));
    put("crate.pvr", tga(greyTexel));
    put("crate_mask.pvr", tga(topRowMask));
    m_driver->getMaterialRendererManager()->setEffectBuilder(&buildTwoTextures, 0);
    const auto texture = [this](const char* name) {
        intrusive_ptr<video::CImage> image(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<s32>(4, 4)));
        return m_textures->addTexture(name, image, true);
    };
    const auto material = [this] {
        return m_driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
    };
    const intrusive_ptr<video::ITexture> own = texture("tank.tga2"), other = texture("tank.tga5"),
                                         jeep = texture("jeep.tga5"), crate = texture("crate.tga"),
                                         rock = texture("rock.tga");
    const intrusive_ptr<video::CMaterial> top = material(), below = material();
    ASSERT_TRUE(top && below);
    const u16 first = top->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    const u16 second = top->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, u16(first + 1));
    ASSERT_NE(0xFFFF, second);
    top->setParameter(first, 0, own);    // already in the colour: kept
    top->setParameter(second, 0, other); // another digit, the variant held
    below->setParameter(first, 0, jeep);  // another digit, no variant: the masked texture
    below->setParameter(second, 0, crate); // no digit: the masked texture of the whole name
    intrusive_ptr<CTexturedNode> root(new CTexturedNode(top), false);
    CTexturedNode* child = new CTexturedNode(below);
    root->addChild(child);
    child->drop();

    m_factory.ChangeTextureColor(root.get(), 1, m_textures);
    const auto boundName = [](const intrusive_ptr<video::CMaterial>& m, u16 id) {
        intrusive_ptr<video::ITexture> t;
        m->getParameter(id, 0, t);
        return std::string(t ? t->getName().c_str() : "");
    };
    EXPECT_EQ("tank.tga2", boundName(top, first));
    EXPECT_EQ("tank.tga2", boundName(top, second));
    EXPECT_EQ("jeep.tga2", boundName(below, first));
    EXPECT_EQ("crate.tga2", boundName(below, second));

    // No mask and no variant: the texture stays; an unknown player changes nothing.
    below->setParameter(first, 0, rock);
    m_factory.ChangeTextureColor(root.get(), 1, m_textures);
    EXPECT_EQ("rock.tga", boundName(below, first));
    m_factory.ChangeTextureColor(root.get(), 9, m_textures);
    EXPECT_EQ("tank.tga2", boundName(top, second));
    m_factory.ChangeTextureColor(nullptr, 1, m_textures);
    top->setParameter(first, 0, intrusive_ptr<video::ITexture>());
    top->setParameter(second, 0, intrusive_ptr<video::ITexture>());
    below->setParameter(first, 0, intrusive_ptr<video::ITexture>());
    below->setParameter(second, 0, intrusive_ptr<video::ITexture>());
}

// PVRTC files of 4-byte modulation words and 16-bit colours A and B.
struct SBlock {
    u16 a, b;
};

Bytes pvrtc(u32 format, u32 bits, u32 side, u32 mipMaps, const std::vector<SBlock>& blocks, bool btex = false) {
    kvwriters::PvrFileFields pvr;
    pvr.width = pvr.height = side;
    pvr.flags = format;
    pvr.bitsPerPixel = bits;
    pvr.mipMapCount = mipMaps;
    pvr.btex = btex;
    for (const SBlock& block : blocks)
        for (u32 v : {0x55555555u, u32(block.a) | u32(block.b) << 16})
            for (int shift : {0, 8, 16, 24})
                pvr.data.push_back(u8(v >> shift));
    return kvwriters::makePvr(pvr);
}

SBlock blockAt(const Bytes& file, size_t index, size_t start = 52) {
    const u8* b = file.data() + start + 8 * index;
    EXPECT_EQ(0x55555555u, u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24) << "modulation";
    return SBlock{u16(b[4] | b[5] << 8), u16(b[6] | b[7] << 8)};
}

const u32 Red = 0xFFFF0000;
// Opaque grey 128 with the mode bit; translucent grey 128 of alpha 96.
const u16 GreyA = 0x8000 | 16 << 10 | 16 << 5 | 16 | 1;
const u16 GreyB = 3 << 12 | 8 << 8 | 8 << 4 | 8;
// Opaque mask words whose red is 8 r.
u16 maskRed(u16 r5) { return u16(0x8000 | r5 << 10); }

TEST(AlterTextureColor, OverlayTakesMidGreyToTheColour) {
    const struct {
        float base, colour, weight;
        u8 expected;
    } cases[] = {
        {127, 200, 1, 199},   // the lower line: 200 * 127 / 127.5
        {128, 200, 1, 200},   // the upper: 1 + 200 * 127 / 127.5, truncated
        {0, 200, 1, 0},       // black stays black
        {255, 0, 1, 255},     // white stays white
        {255, 200, 0.5f, 255},
        {128, 200, 0.5f, 100}, // 1 + 100 * 127 / 127.5
        {64, 255, 0, 0},      // a dark base without weight goes to black
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, OverlayAlpha(c.base, c.colour, c.weight)) << c.base << " " << c.colour << " " << c.weight;
    EXPECT_EQ(OverlayAlpha(128, 200, 1), OverlayOpaque(128, 200));
    // The byte helper keeps a base of weight 0 and blends by weight / 255.
    EXPECT_EQ(200, CAlterTextureColor::blendChannel(200, 10, 0));
    EXPECT_EQ(200, CAlterTextureColor::blendChannel(128, 200, 255));
}

TEST(AlterTextureColor, AnImageIsWeightedByTheMaskRedOrItsOwnAlpha) {
    intrusive_ptr<video::CImage> image(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<s32>(2, 1)));
    image->setPixel(0, 0, video::SColor(128, 128, 128, 0));
    image->setPixel(1, 0, video::SColor(128, 128, 128, 255));
    ASSERT_TRUE(CAlterTextureColor::ApplyColorTGA(image.get(), nullptr, Red));
    EXPECT_EQ(video::SColor(128, 128, 128, 0), image->getPixel(0, 0)) << "weight 0: untouched";
    EXPECT_EQ(video::SColor(255, 1, 1, 255), image->getPixel(1, 0)) << "weight 255: the full overlay, alpha kept";

    intrusive_ptr<video::CImage> mask(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<s32>(2, 1)));
    mask->setPixel(0, 0, video::SColor(255, 0, 0, 0));
    mask->setPixel(1, 0, video::SColor(0, 255, 255, 255));
    image->setPixel(1, 0, video::SColor(128, 128, 128, 255));
    ASSERT_TRUE(CAlterTextureColor::ApplyColorTGA(image.get(), mask.get(), Red));
    EXPECT_EQ(video::SColor(255, 1, 1, 0), image->getPixel(0, 0)) << "the mask's red weighs, not its alpha";
    EXPECT_EQ(video::SColor(128, 128, 128, 255), image->getPixel(1, 0));

    intrusive_ptr<video::CImage> small(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<s32>(1, 1)));
    EXPECT_FALSE(CAlterTextureColor::ApplyColorTGA(image.get(), small.get(), Red));
}

TEST(AlterTextureColor, PvrtcColoursAboveTheThresholdAreRecolouredInTheirOwnForm) {
    // 4 bpp, 8 x 8: four blocks. Mask weights (red of A, red of B): 56 and
    // 0 (A below the threshold), 64 and 0, 248 and 248, 0 and 0 (skipped).
    const std::vector<SBlock> texture(4, SBlock{GreyA, GreyB});
    const Bytes mask = pvrtc(25, 4, 8, 0,
                             {{maskRed(7), 0x8000}, {maskRed(8), 0x8000}, {maskRed(31), maskRed(31)}, {0x8000, 0x8000}});
    Bytes data = pvrtc(25, 4, 8, 0, texture);
    ASSERT_TRUE(CAlterTextureColor::ApplyColorPVR(data.data(), data.size(), mask.data(), mask.size(), Red));
    const struct {
        u16 a, b;
    } expected[] = {
        {GreyA, GreyB},
        {0x8000 | 8 << 10 | 1, GreyB},   // red 1 + 64 * 127 / 127.5 = 64, green and blue 1
        {0x8000 | 31 << 10 | 1, 3 << 12 | 15 << 8}, // opaque A, translucent B keeps alpha 96
        {GreyA, GreyB},
    };
    for (size_t i = 0; i < 4; ++i) {
        const SBlock out = blockAt(data, i);
        EXPECT_EQ(expected[i].a, out.a) << "block " << i;
        EXPECT_EQ(expected[i].b, out.b) << "block " << i;
    }

    // Without a mask the colours weigh by their own alpha: an opaque one
    // 255, translucent ones of alpha 0 not at all; a prefixed file alike.
    const u16 clearA = 0x0888 | 1, clearB = 0x0888;
    Bytes own = pvrtc(25, 4, 8, 0, {{GreyA, clearB}, {clearA, clearB}, {clearA, clearB}, {clearA, clearB}}, true);
    ASSERT_TRUE(CAlterTextureColor::ApplyColorPVR(own.data(), own.size(), nullptr, 0, Red));
    EXPECT_EQ(0x8000 | 31 << 10 | 1, blockAt(own, 0, 60).a);
    EXPECT_EQ(clearB, blockAt(own, 0, 60).b);
    EXPECT_EQ(clearA, blockAt(own, 1, 60).a);

    EXPECT_EQ(GreyA & 0xFFFE, CAlterTextureColor::Encode(CAlterTextureColor::Decode(GreyA, true), true, true));
    EXPECT_EQ(GreyB, CAlterTextureColor::Encode(CAlterTextureColor::Decode(GreyB, false), false, false));
}

TEST(AlterTextureColor, EveryLevelIsWalkedAndOneThatDoesNotFitIsRefused) {
    const struct {
        u32 format, bits, side, mipMaps;
        size_t blocks; // over all levels
    } cases[] = {
        {24, 2, 8, 1, 8},  // 2 bpp: 8 x 16 texels a level, 2 rows of 2 blocks; the 4 x 4 level alike
        {25, 4, 4, 2, 12}, // 4 bpp: 8 x 8 texels a level, 2 rows of 2 blocks; 4, 1 and 1 texels wide
    };
    for (const auto& c : cases) {
        const Bytes whole = pvrtc(c.format, c.bits, c.side, c.mipMaps, std::vector<SBlock>(c.blocks, {GreyA, GreyB}));
        Bytes data = whole;
        ASSERT_TRUE(CAlterTextureColor::ApplyColorPVR(data.data(), data.size(), nullptr, 0, Red)) << c.format;
        for (size_t i = 0; i < c.blocks; ++i)
            EXPECT_NE(GreyA, blockAt(data, i).a) << c.format << " block " << i;
        // One block short: nothing changes.
        Bytes shortFile(whole.begin(), whole.end() - 8);
        const Bytes before = shortFile;
        EXPECT_FALSE(CAlterTextureColor::ApplyColorPVR(shortFile.data(), shortFile.size(), nullptr, 0, Red));
        EXPECT_EQ(before, shortFile);
        // A mask one block short is refused too.
        data = whole;
        EXPECT_FALSE(CAlterTextureColor::ApplyColorPVR(data.data(), data.size(), shortFile.data(), shortFile.size(), Red));
        EXPECT_EQ(whole, data);
    }
    // A pixel type it does not know (RGB 565) is refused.
    Bytes plain = pvrtc(19, 16, 8, 0, std::vector<SBlock>(4, {GreyA, GreyB}));
    const Bytes before = plain;
    EXPECT_FALSE(CAlterTextureColor::ApplyColorPVR(plain.data(), plain.size(), nullptr, 0, Red));
    EXPECT_EQ(before, plain);
}

// Every header field and length of a texture and of its mask, mutated, is
// refused or recoloured within the bytes held (the address sanitizer
// watches the walk); the buffers are exactly as long as the file.
TEST(AlterTextureColor, MutatedFilesAreNeverWalkedOutOfBounds) {
    const Bytes good = pvrtc(25, 4, 8, 2, std::vector<SBlock>(12, {GreyA, GreyB}));
    u32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 600; ++round) {
        Bytes file = good, mask = good;
        Bytes& target = (round & 1) ? mask : file;
        const size_t at = next() % 60;
        const u32 values[] = {0, 1, 0xFF, 0x7F, next() & 0xFF};
        target[at] = u8(values[next() % 5]);
        if (round % 3 == 0)
            target.resize(next() % target.size());
        std::vector<u8> fileCopy(file.begin(), file.end()), maskCopy(mask.begin(), mask.end());
        CAlterTextureColor::ApplyColorPVR(fileCopy.data(), fileCopy.size(), maskCopy.empty() ? nullptr : maskCopy.data(),
                                          maskCopy.size(), Red);
    }
}

TEST(AlterTextureColor, ThePvrHeaderIsFoundBehindItsPrefixAndNeedsItsSize) {
    intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    const struct {
        bool btex;
        u32 headerSize;
        const char* magic;
        bool valid;
    } cases[] = {
        {false, 52, "PVR!", true}, {true, 52, "PVR!", true}, {false, 51, "PVR!", false},
        {true, 53, "PVR!", false}, {false, 52, "PVR?", false},
    };
    for (const auto& c : cases) {
        kvwriters::PvrFileFields pvr;
        pvr.width = pvr.height = 8;
        pvr.flags = 25;
        pvr.bitsPerPixel = 4;
        pvr.headerSize = c.headerSize;
        pvr.magic = c.magic;
        pvr.btex = c.btex;
        pvr.data.assign(32, 0);
        Bytes bytes = kvwriters::makePvr(pvr);
        io::IReadFile* file = fs->createMemoryReadFile(bytes.data(), s32(bytes.size()), "t.pvr");
        CAlterTextureColor::SPVRHeader header;
        bool prefixed = !c.btex;
        EXPECT_EQ(c.valid, CAlterTextureColor::readPVRHeader(file, header, prefixed)) << c.headerSize << c.magic;
        if (c.valid) {
            EXPECT_EQ(c.btex, prefixed);
            EXPECT_EQ(8u, header.width);
            EXPECT_EQ(c.btex ? 60u : 52u, header.dataStart);
        }
        file->drop();
        // Cut inside the header: no PVR file.
        io::IReadFile* cut = fs->createMemoryReadFile(bytes.data(), c.btex ? 59 : 51, "cut.pvr");
        EXPECT_FALSE(CAlterTextureColor::readPVRHeader(cut, header, prefixed));
        cut->drop();
    }
}

} // namespace
