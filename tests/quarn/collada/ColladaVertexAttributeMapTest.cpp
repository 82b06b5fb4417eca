// Vertex attribute maps made from instance materials' vertex-input lists:
// the pairs of the list of the renderer's driver family, identity for every
// pass the list leaves out, the map cached on the instance material until
// the file goes, and lists that do not fit in the file logged and skipped.
//
// The renderer is made by hand through the creation protocol (techniques
// "Main" of two passes and "Shadow" of one) on a null driver that reports
// the driver type a case asks for.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/IMesh.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/CNullShaderManager.h"
#include "NodeTestSupport.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SStaticSceneFixture;
using kvwriters::SVertexInputEntry;
using video::CVertexAttributeMap;

namespace {

typedef boost::intrusive_ptr<video::CMaterialVertexAttributeMap> TMaterialMapRef;
typedef std::function<void(ColladaDbWriter&, uint32_t instanceMaterial)> TListWriter;

const u8 None = CVertexAttributeMap::None;

// A null driver of any type code: the family of its renderers' lists.
class CTypedDriver : public video::CNullDriver {
public:
    using CNullDriver::CNullDriver;
    video::E_DRIVER_TYPE getDriverType() const override { return type; }
    video::E_DRIVER_TYPE type = video::EDT_OGLES2_DRIVER;
};

// Every effect gets the one renderer the test made.
class CRendererFactory : public CColladaFactory {
public:
    boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase&, video::IVideoDriver*,
                                                                          const db::SEffectRecord&, const char*,
                                                                          const char*, CRootSceneNode*) override {
        return renderer;
    }
    boost::intrusive_ptr<video::CMaterialRenderer> renderer;
};

// The static scene with the GL ES 2 list: Main pass 0 feeds shader texture
// coordinates 1 from the mesh's coordinates 0 and asks for normals, which
// the mesh lacks; a technique the renderer does not have comes first.
void mainList(ColladaDbWriter& db, uint32_t instanceMaterial) {
    const std::vector<SVertexInputEntry> entries = {
        {"Glow", {{{{video::EVA_TEXCOORD2, video::EVA_TEXCOORD0}}}}},
        {"Main", {{{{video::EVA_TEXCOORD1, video::EVA_TEXCOORD0}, {video::EVA_NORMAL, video::EVA_NORMAL}}}}},
    };
    kvwriters::writeVertexInputs(db, instanceMaterial, kvwriters::VERTEX_INPUTS_GLES2, entries);
}

std::vector<unsigned char> database(const TListWriter& list, uint32_t* secondInstanceMaterial = nullptr) {
    SStaticSceneFixture fixture;
    SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    list(db, at.instanceMaterial);
    if (secondInstanceMaterial) {
        // Listed nowhere: only the factory is asked about it.
        *secondInstanceMaterial = db.array(1, 60);
        db.text(*secondInstanceMaterial + 4, "#mat");
        list(db, *secondInstanceMaterial);
    }
    return db.build();
}

u8 streamOf(const scene::CMeshBuffer& buffer, u32 attribute) {
    const video::CVertexStreams& streams = *buffer.getVertexStreams();
    const video::SVertexStream* found = streams.getStream(attribute);
    return found ? static_cast<u8>(found - streams.begin()) : None;
}

class ColladaVertexAttributeMapTest : public kvtest::TempDataDirTest {
protected:
    struct SBuilt {
        CColladaDatabase database;
        boost::intrusive_ptr<CRootSceneNode> root;
        boost::intrusive_ptr<IMesh> mesh;
        db::SInstanceMaterialRecord instanceMaterial;

        TMaterialMapRef map() const { return mesh->getMaterialVertexAttributeMap(0); }
        TMaterialMapRef ask(bool force, const db::SInstanceMaterialRecord* other = nullptr) const {
            return database.getFactory()->createMaterialVertexAttributeMap(
                database, other ? *other : instanceMaterial, mesh, mesh->getMaterial(0), 0, force);
        }
    };

    ColladaVertexAttributeMapTest() : m_fs(new io::CFileSystem()), m_driver(new CTypedDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_manager = new CResFileManager(m_fs.get());
        m_manager->setAutoUnload(true);
        makeRenderer();
    }
    ~ColladaVertexAttributeMapTest() override {
        m_factory.renderer.reset();
        m_manager->drop();
    }

    void makeRenderer() {
        using namespace video;
        CNullShaderManager* shaders = dynamic_cast<CNullShaderManager*>(m_driver->getShaderManager());
        ASSERT_TRUE(shaders);
        const video::detail::renderpass::SRenderState state;
        CMaterialRendererManager& manager = *m_driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(
            manager, "fx", {},
            {{"Main", {{shaders->createShader("main0"), state, {}}, {shaders->createShader("main1"), state, {}}}},
             {"Shadow", {{shaders->createShader("shadow0"), state, {}}}}});
        m_factory.renderer = manager.get(id);
        ASSERT_TRUE(m_factory.renderer);
    }

    // The fixture's geometry instance built into a root of its own, which
    // asks the factory for the instance material's map.
    SBuilt build(const std::string& name, const std::vector<unsigned char>& bytes) {
        EXPECT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
        SBuilt built;
        built.database = CColladaDatabase(name.c_str(), &m_factory);
        EXPECT_TRUE(built.database.isValid());
        if (!built.database.isValid())
            return built;
        built.root = boost::intrusive_ptr<CRootSceneNode>(m_factory.createScene(built.database), false);
        db::SInstanceEntry entry;
        static_cast<SRecord&>(entry) = built.database.getNode("n0").instances()[0];
        const db::SInstanceRecord instance = entry.record();
        built.mesh = built.database.constructGeometry(m_driver.get(), instance, built.root.get());
        static_cast<SRecord&>(built.instanceMaterial) = instance.materials()[0];
        EXPECT_TRUE(built.mesh && built.mesh->getMaterial(0));
        return built;
    }

    kvtest::SEngineScope m_engine;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<CTypedDriver> m_driver;
    CRendererFactory m_factory;
    CResFileManager* m_manager;
};

TEST_F(ColladaVertexAttributeMapTest, ListedPassesTakeTheirPairsAndTheRestShareAnIdentityMap) {
    const SBuilt built = build("main.bdae", database(mainList));
    const TMaterialMapRef map = built.map();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getMaterialRenderer(), m_factory.renderer);
    const scene::CMeshBuffer& buffer = *built.mesh->getMeshBuffer(0);
    const u8 position = streamOf(buffer, video::EVA_POSITION), texcoord = streamOf(buffer, video::EVA_TEXCOORD0);
    ASSERT_NE(position, None);
    ASSERT_NE(texcoord, None);

    const u8 main = m_factory.renderer->getTechniqueID("Main"), shadow = m_factory.renderer->getTechniqueID("Shadow");
    // Only what the pairs name: the absent normal stays unmapped, and so does
    // everything the list does not mention.
    const CVertexAttributeMap& listed = *map->get(main, 0);
    EXPECT_EQ(listed.getStreamIndex(video::EVA_TEXCOORD1), texcoord);
    EXPECT_EQ(listed.getStreamIndex(video::EVA_NORMAL), None);
    EXPECT_EQ(listed.getStreamIndex(video::EVA_POSITION), None);
    // "Glow" is not a technique of the renderer: its pair reaches no pass.
    EXPECT_EQ(listed.getStreamIndex(video::EVA_TEXCOORD2), None);

    const boost::intrusive_ptr<CVertexAttributeMap> identity = map->get(main, 1);
    ASSERT_TRUE(identity);
    EXPECT_EQ(map->get(shadow, 0), identity);
    EXPECT_EQ(identity->getStreamIndex(video::EVA_POSITION), position);
    EXPECT_EQ(identity->getStreamIndex(video::EVA_TEXCOORD0), texcoord);
    EXPECT_EQ(identity->getStreamIndex(video::EVA_TEXCOORD1), None);
}

TEST_F(ColladaVertexAttributeMapTest, TheFirstMapIsCachedAndForceBuildsAnother) {
    uint32_t second = 0;
    const SBuilt built = build("cache.bdae", database(mainList, &second));
    const TMaterialMapRef first = built.map();
    ASSERT_TRUE(first);
    EXPECT_EQ(built.ask(false), first);
    const TMaterialMapRef forced = built.ask(true);
    ASSERT_TRUE(forced);
    EXPECT_NE(forced, first);
    EXPECT_EQ(built.ask(false), first);

    // A second instance material caches its own map and goes to the head of
    // the file's list; the first stays listed once.
    db::SInstanceMaterialRecord other;
    static_cast<SRecord&>(other) = built.instanceMaterial;
    other.stored = second;
    other.data = other.container->resolve(second, db::ERS_INSTANCE_MATERIAL);
    ASSERT_TRUE(other);
    // A buffer the mesh does not have gives no map and caches none.
    EXPECT_FALSE(m_factory.createMaterialVertexAttributeMap(built.database, other, built.mesh,
                                                            built.mesh->getMaterial(0), 1, false));
    EXPECT_FALSE(built.database.getResFile()->getVertexAttributeMap(other));
    const TMaterialMapRef otherMap = built.ask(false, &other);
    ASSERT_TRUE(otherMap);
    EXPECT_NE(otherMap, first);
    EXPECT_EQ(built.ask(false, &other), otherMap);
    // Listing one again would close the list into a loop: it stays as it was.
    built.database.linkInstanceMaterial(built.instanceMaterial);
    const std::vector<u32> listed = built.database.getResFile()->getLinkedInstanceMaterials();
    EXPECT_EQ(listed, (std::vector<u32>{second, built.instanceMaterial.stored}));

}

TEST_F(ColladaVertexAttributeMapTest, TheDriverFamilyPicksTheList) {
    // Each family's list feeds a different shader slot from texture coordinates 0.
    const TListWriter lists = [](ColladaDbWriter& db, uint32_t instanceMaterial) {
        const struct {
            kvwriters::VertexInputFamily family;
            uint8_t slot;
        } families[] = {{kvwriters::VERTEX_INPUTS_TYPES_20_40, video::EVA_TEXCOORD2},
                        {kvwriters::VERTEX_INPUTS_TYPES_1_2_4, video::EVA_TEXCOORD3},
                        {kvwriters::VERTEX_INPUTS_GLES2, video::EVA_TEXCOORD1},
                        {kvwriters::VERTEX_INPUTS_TYPES_100_200, video::EVA_TEXCOORD4}};
        for (const auto& f : families)
            kvwriters::writeVertexInputs(db, instanceMaterial, f.family,
                                         {{"Main", {{{{f.slot, video::EVA_TEXCOORD0}}}}}});
    };
    const SBuilt built = build("families.bdae", database(lists));
    const u8 texcoord = streamOf(*built.mesh->getMeshBuffer(0), video::EVA_TEXCOORD0);
    const struct {
        u32 type;
        u32 slot; // the one mapped, EVA_COUNT for no map at all
    } cases[] = {
        {video::EDT_NULL, video::EVA_COUNT},
        {0x1, video::EVA_TEXCOORD3},
        {0x4, video::EVA_TEXCOORD3},
        {video::EDT_OGLES2_DRIVER, video::EVA_TEXCOORD1},
        {0x10, video::EVA_TEXCOORD1},
        {0x40, video::EVA_TEXCOORD2},
        {video::EDT_PROGRAMMABLE_GL, video::EVA_TEXCOORD1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        m_driver->type = static_cast<video::E_DRIVER_TYPE>(c.type);
        const TMaterialMapRef map = built.ask(true);
        if (c.slot == video::EVA_COUNT) {
            EXPECT_FALSE(map);
            continue;
        }
        ASSERT_TRUE(map);
        const CVertexAttributeMap& main = *map->get(m_factory.renderer->getTechniqueID("Main"), 0);
        for (u32 slot = video::EVA_TEXCOORD1; slot <= video::EVA_TEXCOORD4; ++slot)
            EXPECT_EQ(main.getStreamIndex(slot), slot == c.slot ? texcoord : None) << slot;
    }
}

TEST_F(ColladaVertexAttributeMapTest, TheNullDriverGetsNoMapAndCachesNone) {
    m_driver->type = video::EDT_NULL;
    const SBuilt built = build("null.bdae", database(mainList));
    EXPECT_FALSE(built.map());
    EXPECT_TRUE(built.database.getResFile()->getLinkedInstanceMaterials().empty());
    m_driver->type = video::EDT_OGLES2_DRIVER;
    EXPECT_TRUE(built.ask(false));
}

TEST_F(ColladaVertexAttributeMapTest, UnloadingTheFileGivesTheCachedMapsBack) {
    SBuilt built = build("unload.bdae", database(mainList));
    ASSERT_TRUE(built.map());
    const std::string key = built.database.getFileName();
    // What is left holding the map is the file's cache alone.
    built.mesh.reset();
    built.root.reset();
    const s32 held = m_factory.renderer->getReferenceCount();
    built.database = CColladaDatabase();
    EXPECT_FALSE(m_manager->findLoaded(key.c_str()));
    EXPECT_EQ(m_factory.renderer->getReferenceCount(), held - 1);

    // The release itself, with the file still loaded: the slot empties and
    // the list with it.
    SBuilt kept = build("kept.bdae", database(mainList));
    const TMaterialMapRef map = kept.map();
    ASSERT_TRUE(map);
    kept.mesh.reset();
    const s32 mapHolders = map->getReferenceCount();
    kept.database.getResFile()->releaseObjects(false);
    EXPECT_EQ(map->getReferenceCount(), mapHolders - 1);
    EXPECT_FALSE(kept.database.getResFile()->getVertexAttributeMap(kept.instanceMaterial));
    EXPECT_TRUE(kept.database.getResFile()->getLinkedInstanceMaterials().empty());
}

TEST_F(ColladaVertexAttributeMapTest, ListsThatDoNotFitAreLoggedAndSkipped) {
    const uint32_t Huge = 0x7FFFFFFF;
    const struct {
        const char* name;
        TListWriter list;
        const char* message;
        bool mainMapped; // Main pass 0 still takes the good pairs
    } cases[] = {
        {"list count",
         [=](ColladaDbWriter& db, uint32_t im) { db.counted(im + 36, Huge, db.array(1, 12)); },
         "vertex-input list does not fit", false},
        {"technique name",
         [](ColladaDbWriter& db, uint32_t im) {
             const uint32_t entry = db.array(1, 12);
             db.u32(entry, 0xFFFFFF00u);
             db.counted(im + 36, 1, entry);
         },
         "without a technique name", false},
        {"pass count",
         [=](ColladaDbWriter& db, uint32_t im) {
             const uint32_t entry = db.array(1, 12);
             db.text(entry, "Main");
             db.counted(entry + 4, Huge, db.array(1, 12));
             db.counted(im + 36, 1, entry);
         },
         "passes do not fit", false},
        {"pair count",
         [=](ColladaDbWriter& db, uint32_t im) {
             const uint32_t entry = db.array(1, 12), pass = db.array(1, 12);
             db.text(entry, "Main");
             db.counted(pass + 4, Huge, db.array(1, 2));
             db.counted(entry + 4, 1, pass);
             db.counted(im + 36, 1, entry);
         },
         "pairs of pass 0 do not fit", false},
        {"more passes than the technique",
         [](ColladaDbWriter& db, uint32_t im) {
             kvwriters::writeVertexInputs(db, im, kvwriters::VERTEX_INPUTS_GLES2,
                                          {{"Main",
                                            {{{{video::EVA_TEXCOORD1, video::EVA_TEXCOORD0}}},
                                             {{}},
                                             {{{video::EVA_TEXCOORD1, video::EVA_TEXCOORD0}}}}}});
         },
         "vertex inputs for 3 passes, the technique has 2", true},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCaptureLogger log(ELL_WARNING);
        const SBuilt built = build("bad" + std::to_string(file++) + ".bdae", database(c.list));
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR));
        const TMaterialMapRef map = built.map();
        ASSERT_TRUE(map);
        const u8 main = m_factory.renderer->getTechniqueID("Main");
        const scene::CMeshBuffer& buffer = *built.mesh->getMeshBuffer(0);
        const CVertexAttributeMap& first = *map->get(main, 0);
        if (c.mainMapped) {
            EXPECT_EQ(first.getStreamIndex(video::EVA_TEXCOORD1), streamOf(buffer, video::EVA_TEXCOORD0));
        } else {
            // What the bad part would have mapped keeps the identity map.
            EXPECT_EQ(map->get(main, 0), map->get(main, 1));
            EXPECT_EQ(first.getStreamIndex(video::EVA_POSITION), streamOf(buffer, video::EVA_POSITION));
        }
    }
}

} // namespace
