// What the loading pass gives a file and what unloading takes back: textures
// of images through the texture manager (the database's folder first, then
// the bare name), effects of materials in other files, the source path, and
// the release of textures and buffers, sparing those still in use.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CImage.h"
#include "quarn/collada/CResFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/texture/CTextureManager.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/PngFixtures.h"
#include "support/TempDataDir.h"
#include "support/video/CFakeDriverBuffer.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SStaticSceneFixture;

namespace {

typedef std::vector<unsigned char> Bytes;

// The red value is the test's way of telling which file a texture was loaded from, so files that
// compete for one name get different values.
Bytes onePixelPng(u8 red) {
    kvtest::PngFileFields f;
    f.width = f.height = 1;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows = {red, 0, 0, 255};
    return kvtest::makePng(f);
}

// Gives 0 both for a null texture and for one without data, so the tests use non-zero reds
// wherever a texture is expected and 0 can mean that none was found.
u8 redOf(video::ITexture* texture) {
    const u8* texel = texture ? static_cast<const u8*>(texture->getData()) : 0;
    return texel ? texel[0] : 0;
}

// Each test gets its own file system, null driver and resource manager. The databases under test
// are built from a path alone, yet the files they load show up in m_manager's count, so the
// manager has to be set up before any CColladaDatabase is made.
class ResFactoryTest : public kvtest::TempDataDirTest {
protected:
    // The order follows the dependencies: the driver is given the file system, the texture manager
    // comes from the driver, and the resource manager needs both the file system and the texture
    // manager.
    ResFactoryTest() : m_fs(new io::CFileSystem()) {
        m_fs->grab();
        video::SDriverCreationParameters parameters;
        parameters.fileSystem = m_fs;
        m_driver = new video::CNullDriver(parameters);
        m_textures = m_driver->getTextureManager();
        m_manager = new CResFileManager(m_fs);
        m_manager->setTextureManager(m_textures);
    }
    // Goes in reverse of the building order, so the driver and its texture manager are still there
    // while the resource manager goes. m_textures gets no drop of its own, being only fetched from
    // the driver.
    ~ResFactoryTest() override {
        m_manager->drop();
        m_driver->drop();
        m_fs->drop();
    }
    // Names are relative to the data directory, the same form the databases are opened with. A
    // failed ASSERT_TRUE returns from this helper only, so the calling test carries on, with the
    // failure recorded.
    static void put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
    }
    // The key has to be in the registry's own form: an image id when textures are named by id,
    // otherwise what getHashName makes of the path.
    bool registered(const char* key) const {
        return m_textures->getRegistry().getId(key) != video::CTextureManager::TRegistry::InvalidId;
    }

    // Declared first, so it is constructed before the file system is created and destroyed after
    // the destructor body has dropped everything else.
    kvtest::SEngineScope m_engine;
    io::CFileSystem* m_fs;
    video::CNullDriver* m_driver;
    video::CTextureManager* m_textures;
    CResFileManager* m_manager;
};

// Images "a" (a texture), "b" (animated: no texture at load) and "c" (a
// texture whose file is missing), all but "c" naming "a.png".
Bytes threeImages() {
    ColladaDbWriter db;
    const uint32_t images = db.library(ColladaDbWriter::IMAGES, 3, 20);
    const char* ids[] = {"a", "b", "c"};
    const char* files[] = {"a.png", "a.png", "none.png"};
    // Records are 20 bytes apart, with the id at +0, the file name at +8 and the animated flag at
    // +12. For "b" (i = 1) that puts them at 20, 28 and 32 bytes past the start of the library.
    for (u32 i = 0; i < 3; ++i) {
        db.text(images + 20 * i, ids[i]);
        db.text(images + 20 * i + 8, files[i]);
        db.u32(images + 20 * i + 12, i == 1 ? 1 : 0);
    }
    return db.build();
}

TEST_F(ResFactoryTest, TexturesComeFromTheDatabaseFolderThenTheBareName) {
    const struct {
        const char* name;
        bool inFolder, atRoot, byId;
        u8 red; // 0: no texture
    } cases[] = {
        {"folder wins", true, true, false, 200},
        {"bare name", false, true, false, 100},
        {"nowhere", false, false, false, 0},
        {"registered by id", true, false, true, 200},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case (models0, models1 and so on) keeps an earlier case's tex.png
        // from being found beside the scene.
        const std::string models = "models" + std::to_string(folder++) + "/";
        put(models + "scene.bdae", SStaticSceneFixture().write().build());
        if (c.inFolder)
            put(models + "tex.png", onePixelPng(200));
        // The bare name is shared by all cases, so what an earlier case left there is removed
        // first. The result is ignored because the file may not exist.
        std::remove("app/native/data/tex.png");
        if (c.atRoot)
            put("tex.png", onePixelPng(100));
        // Has to be set before the database is opened, since the textures are fetched and named
        // during loading.
        m_manager->setUseImageIdAsTextureName(c.byId);
        const CColladaDatabase database((models + "scene.bdae").c_str());
        ASSERT_TRUE(database.isValid());
        EXPECT_EQ(redOf(database.getTexture(0)), c.red);
        // The key "tex" exists only when textures are named by image id; in the other cases, even
        // with a texture loaded, nothing is registered under it.
        EXPECT_EQ(registered("tex"), c.byId);
        // Both the files and the textures are cleared, so that a texture loaded by one case cannot
        // answer the lookup of the next.
        m_manager->unloadAll();
        m_textures->removeAll(true);
    }
}

TEST_F(ResFactoryTest, OnlyTextureImagesLoadAndAReloadAsksForEveryImage) {
    put("images.bdae", threeImages());
    put("a.png", onePixelPng(50));
    CColladaDatabase database("images.bdae");
    ASSERT_TRUE(database.isValid());
    EXPECT_EQ(redOf(database.getTexture(0)), 50);
    EXPECT_EQ(database.getTexture(1), nullptr) << "an animated image gets none";
    EXPECT_EQ(database.getTexture(2), nullptr) << "a missing file leaves none";

    // Unlike the loading pass, this one also asks for the animated image. "a" and "b" both name
    // a.png, so they end up with the very same texture object, while the missing file still gives
    // none.
    m_manager->updateExternalResources(*database.getResFile(), 0);
    EXPECT_EQ(database.getTexture(1), database.getTexture(0));
    EXPECT_EQ(database.getTexture(2), nullptr);
    // The run-time image object carries the texture and keeps the file.
    CImage* image = database.constructImage("a");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getTexture(), database.getTexture(0));
    EXPECT_EQ(database.constructImage("zzz"), nullptr);
    // constructImage hands its caller a reference, which is given back here.
    image->drop();
}

TEST_F(ResFactoryTest, UnloadRemovesUnusedTexturesAndSparesOnesAMaterialHolds) {
    for (const char* folder : {"a", "b"}) {
        put(std::string(folder) + "/scene.bdae", SStaticSceneFixture().write().build());
        put(std::string(folder) + "/tex.png", onePixelPng(folder[0] == 'a' ? 10 : 20));
    }
    // One texture parameter of one element, so parameter 0, element 0 is the place where the
    // material holds a texture.
    const kvtest::SParameterLayout layout({{"Textures", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 1}});
    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(kvtest::makeParameterRenderer(layout));
    ASSERT_TRUE(material);

    // Both scenes name their image file alike, but the textures are registered by the path where
    // each was found, which gives two separate keys.
    const core::stringc keyA = m_textures->getHashName("a/tex.png"), keyB = m_textures->getHashName("b/tex.png");
    for (bool autoUnload : {true, false}) {
        SCOPED_TRACE(autoUnload ? "auto-unload" : "kept");
        // Set before the databases open, because the setting decides what happens when their last
        // handles go at the end of the inner block.
        m_manager->setAutoUnload(autoUnload);
        {
            const CColladaDatabase a("a/scene.bdae"), b("b/scene.bdae");
            ASSERT_TRUE(a.getTexture(0) && b.getTexture(0));
            // From here the material holds b's texture, while a's has no user outside the loading
            // code. That is the only difference between the two files when they are unloaded.
            ASSERT_TRUE(material->setParameter(0, 0, boost::intrusive_ptr<video::ITexture>(b.getTexture(0))));
        }
        // The handles were the last: both files went.
        EXPECT_EQ(m_manager->getFileCount(), autoUnload ? 0u : 2u);
        m_manager->unloadAll();
        // With auto-unload on, a's texture left the registry along with its file. With it off, the
        // texture stays registered even after unloadAll.
        EXPECT_EQ(registered(keyA.c_str()), !autoUnload);
        ASSERT_TRUE(registered(keyB.c_str()));
        boost::intrusive_ptr<video::ITexture> held;
        ASSERT_TRUE(material->getParameter(0, 0, held));
        EXPECT_EQ(redOf(held.get()), 20);
        EXPECT_EQ(held->getReferenceCount(), 3) << "the registry, the material and this test";
        // The material's reference goes first, then the test's own, taking the count from 3 to 1.
        // Only the registry is left holding the texture when removeAll runs, so the next round
        // starts without it.
        ASSERT_TRUE(material->setParameter(0, 0, boost::intrusive_ptr<video::ITexture>()));
        held.reset();
        m_textures->removeAll(false);
    }
}

TEST_F(ResFactoryTest, MaterialEffectsInOtherFilesAreFoundByKeyAgain) {
    SStaticSceneFixture::Offsets at;
    // The fixture's offsets are needed to patch the material in place: the path of the effect's
    // file goes in at +8 and the field at +24 is overwritten to match.
    ColladaDbWriter referring = SStaticSceneFixture().write(&at);
    referring.text(at.material + 8, "fx/effects.bdae");
    referring.u32(at.material + 24, 0xFFFFFFFFu);
    put("models/scene.bdae", referring.build());
    put("models/fx/effects.bdae", SStaticSceneFixture().write().build());

    const CColladaDatabase database("models/scene.bdae");
    ASSERT_TRUE(database.isValid());
    const db::SEffectRecord effect = database.getMaterialEffect(0);
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect.id(), "fx");
    EXPECT_NE(effect.container, database.getResFile()->getContainer()) << "the other file's record";
    // Opening the scene alone brought in the effects file too, hence two files.
    EXPECT_EQ(m_manager->getFileCount(), 2u);
    // A material looked up in another file: that file stays for the record.
    const db::SMaterialRecord elsewhere = database.getMaterial("fx/effects.bdae", "mat");
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(elsewhere.container, database.getResFile()->getContainer());
    EXPECT_EQ(m_manager->getFileCount(), 2u);
    // The other file stays until unloaded; then the effect is gone, not dangling.
    // Found in the referring file's folder, and keyed by the path found there.
    EXPECT_EQ(m_manager->unload("models/fx/effects.bdae"), CResFileManager::EUR_UNLOADED);
    EXPECT_FALSE(database.getMaterialEffect(0));

    ColladaDbWriter missing = SStaticSceneFixture().write(&at);
    missing.text(at.material + 8, "fx/missing.bdae");
    missing.u32(at.material + 24, 0xFFFFFFFFu);
    put("models/missing.bdae", missing.build());
    // The logger has to exist before the database is opened, since the error is reported during
    // loading. The message quotes the path as the material writes it, without the referrer's
    // folder, and the scene itself stays valid.
    CCaptureLogger log;
    const CColladaDatabase without("models/missing.bdae");
    ASSERT_TRUE(without.isValid());
    EXPECT_TRUE(log.contains("File : [fx/missing.bdae] not found", ELL_ERROR));
    EXPECT_FALSE(without.getMaterialEffect(0));
}

// Files in two folders that each name an "effects.bdae" of their own get
// their own; a name with no file beside the referrer is looked up as written.
TEST_F(ResFactoryTest, PathsInsideDatabasesAreKeyedWhereTheyWereFound) {
    const struct {
        const char* folder;
        const char* effectPath;
        const char* effectKey;
        u32 techniques; // of the effect found: tells the files apart
    } cases[] = {
        {"a", "effects.bdae", "a/effects.bdae", 1},
        {"b", "effects.bdae", "b/effects.bdae", 2},
        {"c", "common.bdae", "common.bdae", 3},
    };
    for (const auto& c : cases) {
        SStaticSceneFixture::Offsets at;
        ColladaDbWriter referring = SStaticSceneFixture().write(&at);
        referring.text(at.material + 8, c.effectPath);
        referring.u32(at.material + 24, 0xFFFFFFFFu);
        put(std::string(c.folder) + "/scene.bdae", referring.build());
        // This write fills the offsets anew for the effects file, so the referring file's patches
        // have to be finished before it.
        ColladaDbWriter effects = SStaticSceneFixture().write(&at);
        // The null driver's block of effect "fx" lists as many techniques as the case says.
        const uint32_t techniques = effects.array(c.techniques, 12);
        for (u32 t = 0; t < c.techniques; ++t)
            effects.text(techniques + 12 * t, "default");
        // Points the effect at the new array: the count and the array's offset replace the
        // fixture's own, so case "b" reads back 2 techniques.
        effects.counted(at.effect + 8, c.techniques, techniques);
        // For "c" the file goes to the root, so nothing lies beside c/scene.bdae and the lookup
        // has to fall back to the name as written.
        put(c.effectKey, effects.build());
    }
    // All three databases stay open together, so both files called "effects.bdae" are loaded at
    // once. Keyed by the written name alone, "b" would be given a's file and show 1 technique
    // instead of 2. The reserve keeps emplace_back from reallocating.
    std::vector<CColladaDatabase> databases;
    databases.reserve(3);
    for (const auto& c : cases)
        databases.emplace_back((std::string(c.folder) + "/scene.bdae").c_str());
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].folder);
        ASSERT_TRUE(databases[i].isValid());
        const db::SEffectRecord effect = databases[i].getMaterialEffect(0);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect.profile(db::SEffectRecord::EP_NULL).techniques().count, cases[i].techniques);
        const CResFile* holder = m_manager->findLoaded(cases[i].effectKey);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(effect.container, holder->getContainer());
    }
    // Three scenes and three effects files, each loaded once.
    EXPECT_EQ(m_manager->getFileCount(), 6u);
}

TEST_F(ResFactoryTest, SourcePathOnlyForFilesWithOnDemandData) {
    ColladaDbWriter streamed = SStaticSceneFixture().write();
    // The 16 trailing bytes are the only difference between the two files, and they are what makes
    // the first one count as having on-demand data.
    streamed.container().setTrailer(Bytes(16, 0xAB));
    put("streamed.bdae", streamed.build());
    put("plain.bdae", SStaticSceneFixture().write().build());
    const CColladaDatabase withData("streamed.bdae"), plain("plain.bdae");
    ASSERT_TRUE(withData.isValid() && plain.isValid());
    // Opened just to learn the full path the file system reports, which the stored source path has
    // to equal.
    io::IReadFile* opened = m_fs->createAndOpenFile("streamed.bdae");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(withData.getResFile()->getSourcePath(), opened->getFullPath());
    opened->drop();
    EXPECT_TRUE(plain.getResFile()->getSourcePath().empty());
}

TEST(ResFileBuffers, ReleasingDetachesBuffersThatLiveOn) {
    using video::IBuffer;
    // Static memory stands in for a loaded file's image: the buffers made over it borrow it and
    // must not free it.
    static u8 image[64];
    const struct {
        const char* name;
        bool shared, driverObject, owned;
        u32 sizeAfter;
        bool dataAfter;
    } releases[] = {
        {"last reference", false, false, false, 0, false},
        {"shared, driver-stored", true, true, false, 64, false},
        {"shared, client memory", true, false, false, 0, false},
    };
    for (const auto& c : releases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<video::test::CFakeDriverBuffer> buffer =
            video::test::createFakeBuffer(video::EBT_VERTEX, video::EBU_STATIC, 64, image, false);
        // Puts the buffer in the driver-stored state. Releasing it then keeps its size of 64,
        // whereas a shared buffer in client memory drops to size 0 because its data was the image.
        if (c.driverObject)
            buffer->bindImpl(false);
        boost::intrusive_ptr<IBuffer> slot(buffer);
        // Releasing empties the slot, so the buffer is inspected through this pointer. It is valid
        // afterwards only in the shared cases, where the local reference keeps the buffer alive;
        // otherwise it must not be read.
        IBuffer* raw = buffer.get();
        if (!c.shared)
            buffer.reset();
        CResFile::releaseBuffer(slot);
        EXPECT_FALSE(slot);
        if (c.shared) {
            EXPECT_EQ(raw->getSize(), c.sizeAfter);
            EXPECT_EQ(raw->getData() != 0, c.dataAfter);
        }
    }
    boost::intrusive_ptr<IBuffer> empty;
    // An empty slot is accepted and stays empty.
    CResFile::releaseBuffer(empty);
    EXPECT_FALSE(empty);

    const struct {
        const char* name;
        bool driverObject, owned;
        bool warned, dataIsImage, hasData;
    } removals[] = {
        {"driver-stored", true, false, false, false, false},
        {"owns its data", false, true, false, false, true},
        {"borrowed client memory", false, false, true, false, true},
    };
    for (const auto& c : removals) {
        SCOPED_TRACE(c.name);
        // A new logger for each case, so a warning from one is not counted in another.
        CCaptureLogger log;
        // With the ownership flag set the buffer takes over this array, so the test does not
        // delete it.
        u8* owned = c.owned ? new u8[64] : 0;
        boost::intrusive_ptr<IBuffer> slot(
            video::test::createFakeBuffer(video::EBT_INDEX, video::EBU_STATIC, 64, owned ? owned : image, c.owned));
        if (c.driverObject)
            static_cast<video::test::CFakeDriverBuffer*>(slot.get())->bindImpl(false);
        CResFile::releaseRemovableBuffer(slot);
        ASSERT_TRUE(slot) << "the buffer stays in its slot";
        EXPECT_EQ(slot->getSize(), 64u);
        // Comparing with the image separates the two cases that still have data: the owning buffer
        // points to its own array, the borrowing one still to the image, and only the latter is
        // warned about.
        EXPECT_EQ(slot->getData() == image, c.dataIsImage);
        EXPECT_EQ(slot->getData() != 0, c.hasData);
        EXPECT_EQ(log.contains("Buffer released is not in VRAM", ELL_WARNING), c.warned);
    }
}

TEST_F(ResFactoryTest, UnloadingDetachesMeshBuffersFromTheImage) {
    put("scene.bdae", SStaticSceneFixture().write().build());
    CResFile* file = m_manager->get("scene.bdae");
    ASSERT_NE(file, nullptr);
    SMesh* mesh = file->getDatabase()->getMesh(0);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GE(mesh->groupCount, 1u);
    // A mesh buffer built from the group still holds its index buffer.
    boost::intrusive_ptr<video::IBuffer> indices(video::test::createFakeBuffer(
        video::EBT_INDEX, video::IBuffer::USAGE_CLIENT_MEMORY, 12, mesh->groups[0].indices, false));
    // The mesh and the local variable now share the buffer, so it outlives the file. Its data
    // points to the group's indices inside the file's image.
    mesh->groups[0].indexBuffer = indices;
    // The file, and with it the mesh pointer, must not be used after this; only the buffer is
    // looked at. It is in client memory and shared, so it ends with null data and size 0, down
    // from 12.
    EXPECT_EQ(m_manager->unload("scene.bdae"), CResFileManager::EUR_UNLOADED);
    EXPECT_EQ(indices->getData(), nullptr) << "it no longer points into the freed image";
    EXPECT_EQ(indices->getSize(), 0u);
}

} // namespace
