// The factory's defaults (buffer policy, mesh-buffer sharing, lights found
// outside the scene) and the scene manager's built-in loader of databases,
// which a resource file manager installs.

#include "quarn/collada/CColladaBinaryFileLoader.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/IMeshLoader.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "NodeTestSupport.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::SStaticSceneFixture;

namespace {

// A light whose unique id is fixed by the test. The pointer is stored, not the text, so the string
// must outlive the node; the tests pass string literals.
class CNamedLight : public scene::CLightSceneNode {
public:
    explicit CNamedLight(const char* uid) : m_uid(uid) {}
    const c8* getUID() const override { return m_uid; }

private:
    const char* m_uid;
};

// Has a unique id like CNamedLight but is no light, so a lookup that finds it by id must still
// turn it down.
class CNamedEmpty : public scene::CEmptySceneNode {
public:
    explicit CNamedEmpty(const char* uid) : CEmptySceneNode(-1), m_uid(uid) {}
    const c8* getUID() const override { return m_uid; }

private:
    const char* m_uid;
};

// Answers every light query with one node, to show the handle asks its own factory.
class CFixedLightFactory : public CColladaFactory {
public:
    // The node is kept as a plain pointer with no reference taken, so something else, here the
    // scene root, must keep it alive.
    explicit CFixedLightFactory(scene::ISceneNode* node) : m_node(node) {}
    scene::ISceneNode* getExternalLightSceneNode(const CColladaDatabase&,
                                                 const boost::intrusive_ptr<const video::CMaterial>&, u16, u32,
                                                 const char*) override {
        return m_node;
    }

private:
    scene::ISceneNode* m_node;
};

class ColladaSceneTest : public kvtest::TempDataDirTest {
protected:
    // m_driver's initializer reads m_fs, which works because m_fs is declared first and members
    // are built in declaration order. The false argument makes the pointer take over the reference
    // from new instead of adding one.
    ColladaSceneTest()
        : m_fs(new io::CFileSystem()), m_driver(new video::CNullDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_manager = new CResFileManager(m_fs.get());
        // Made after the resource file manager: its loader is the real one.
        m_scenes = boost::intrusive_ptr<scene::CSceneManager>(new scene::CSceneManager(m_driver.get(), m_fs), false);
        // Light lookups go through this link: once it is set to null, even an id that was found
        // before gives null.
        m_manager->setSceneManager(m_scenes.get());
    }
    ~ColladaSceneTest() override {
        // m_manager is a plain pointer, so its reference is given up by hand. The scene manager is
        // then reset here in the body, ahead of the driver and file system, which go when the
        // members are destroyed.
        m_manager->drop();
        m_scenes.reset();
    }
    // Writes the fixture scene below app/native/data/, while the tests open it by the name without
    // that prefix. A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    static void put(const std::string& name) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, SStaticSceneFixture().write().build()));
    }
    // Hands the node over to the scene root: the creator's reference is dropped once the root has
    // the child. The returned pointer is borrowed and good only while the node stays in the scene.
    template <class TNode>
    TNode* add(TNode* node) {
        m_scenes->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    CResFileManager* m_manager;
    boost::intrusive_ptr<scene::CSceneManager> m_scenes;
};

// Tells the real loader from any other by its dynamic type and returns the first match, or 0 if
// there is none. The scene manager keeps ownership.
CColladaBinaryFileLoader* colladaLoader(const scene::CSceneManager& scenes) {
    for (u32 i = 0; i < scenes.getMeshLoaderCount(); ++i)
        if (CColladaBinaryFileLoader* loader = dynamic_cast<CColladaBinaryFileLoader*>(scenes.getMeshLoader(i)))
            return loader;
    return 0;
}

TEST_F(ColladaSceneTest, DefaultBufferPolicyKeepsMeshesInClientMemoryAndShared) {
    put("scene.bdae");
    const CColladaDatabase database("scene.bdae");
    const db::SGeometryRecord box = database.getGeometry("box");
    ASSERT_TRUE(box);
    CColladaFactory& factory = *database.getFactory();
    for (const SBufferConfig& config :
         {factory.getVertexBufferConfig(database, box), factory.getIndexBufferConfig(database, box)}) {
        EXPECT_EQ(config.usage, u32(video::IBuffer::USAGE_CLIENT_MEMORY));
        EXPECT_FALSE(config.bindNow);
        EXPECT_FALSE(config.releaseClientCopy);
    }
    EXPECT_TRUE(factory.isSharingMeshBuffers(database, box));
}

TEST_F(ColladaSceneTest, ExternalLightsAreFoundByUniqueIdWhenTheyAreLights) {
    put("scene.bdae");
    scene::ISceneNode* lamp = add(new CNamedLight("lamp"));
    add(new CNamedEmpty("crate"));
    const CColladaDatabase database("scene.bdae");
    const boost::intrusive_ptr<const video::CMaterial> noMaterial;
    const boost::intrusive_ptr<const video::CMaterialRenderer> noRenderer;
    const struct {
        const char* url;
        bool found;
    } cases[] = {
        {"#lamp", true}, {"lamp", true}, {"other.bdae#lamp", true},
        {"#crate", false}, // there, but not a light
        {"#none", false},  {"#", false},
    };
    // Each URL goes through both overloads, picked by the type of the null pointer, and with
    // different numbers, so the result may depend only on the URL. "lamp" and "other.bdae#lamp"
    // both give the node "lamp": the '#' is optional and the file part does not limit the search.
    for (const auto& c : cases) {
        scene::ISceneNode* expected = c.found ? lamp : 0;
        EXPECT_EQ(database.getExternalLightSceneNode(noMaterial, 0, 0, c.url), expected) << c.url;
        EXPECT_EQ(database.getExternalLightSceneNode(noRenderer, 3, 1, c.url), expected) << c.url;
    }
    // The handle asks its own factory.
    CFixedLightFactory fixed(lamp);
    // Same resource file, different factory: "#crate", which gave null above, now gives the lamp.
    // The factory is declared before the handle and so outlives it.
    const CColladaDatabase withFixed(database.getResFile(), &fixed);
    EXPECT_EQ(withFixed.getExternalLightSceneNode(noMaterial, 0, 0, "#crate"), lamp);
    // Without a scene manager nothing is found.
    m_manager->setSceneManager(0);
    EXPECT_EQ(database.getExternalLightSceneNode(noMaterial, 0, 0, "#lamp"), nullptr);
}

TEST_F(ColladaSceneTest, GetMeshLoadsDatabasesThroughTheResourceFileManager) {
    CColladaBinaryFileLoader* loader = colladaLoader(*m_scenes);
    ASSERT_NE(loader, nullptr);
    const struct {
        const char* name;
        bool claimed;
    } names[] = {{"a.bdae", true}, {"a.bdae.zip", true}, {"models/x.bdae", true}, {"a.bda", false}, {"A.BDAE", false}};
    // The match is case-sensitive, as "A.BDAE" is refused, and it also takes "a.bdae.zip".
    for (const auto& n : names)
        EXPECT_EQ(loader->isALoadableFileExtension(n.name), n.claimed) << n.name;

    put("models/Scene.bdae");
    // Keeps the file in the manager whether or not a scene uses it, so the counts below show
    // caching alone.
    m_manager->setAutoUnload(false);
    scene::ISceneNode* top = m_scenes->getRootSceneNode();
    const s32 before = top->getChildren().size();
    // Upper-case names reach the loader lower-cased; no mesh comes back,
    // and the file's scene goes under the root.
    EXPECT_FALSE(m_scenes->getMesh("models/Scene.bdae"));
    ASSERT_EQ(m_manager->getFileCount(), 1u);
    EXPECT_NE(m_manager->get("models/Scene.bdae", false), nullptr);
    // Must stop the test on failure, since back() on the next line needs a child to return.
    ASSERT_EQ(top->getChildren().size(), before + 1);
    scene::ISceneNode* added = top->getChildren().back();
    EXPECT_EQ(added->getType(), asSceneNodeType(ECSNT_ROOT));
    EXPECT_TRUE(added->getSceneNodeFromUID("n0"));
    // The mesh cache remembers nothing: a second request adds a second
    // scene (the file from the manager's cache).
    EXPECT_FALSE(m_scenes->getMesh("models/Scene.bdae"));
    // Still one file after two getMesh calls and a get, so all three used the same entry.
    EXPECT_EQ(m_manager->getFileCount(), 1u);
    EXPECT_EQ(top->getChildren().size(), before + 2);

    // With auto-unload the scenes hold the file, until they go.
    top->removeAll();
    // The scenes go first, then the cached file, so the auto-unload part starts with an empty
    // manager and has to load the file again.
    m_manager->unloadAll();
    m_manager->setAutoUnload(true);
    EXPECT_FALSE(m_scenes->getMesh("models/Scene.bdae"));
    EXPECT_EQ(m_manager->getFileCount(), 1u);
    top->removeAll();
    // The count falls from 1 to 0 just by removing the scene, with no call to unloadAll.
    EXPECT_EQ(m_manager->getFileCount(), 0u);
    // A file that can't be found gives no mesh either, so the empty root is what tells this case
    // from a successful load.
    EXPECT_FALSE(m_scenes->getMesh("models/missing.bdae"));
    EXPECT_TRUE(top->getChildren().empty());
}

TEST(ColladaMeshLoaderSeam, OnlyScenesMadeWhileAManagerLivesGetTheRealLoader) {
    boost::intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    video::SDriverCreationParameters parameters;
    parameters.fileSystem = fs.get();
    boost::intrusive_ptr<video::CNullDriver> driver(new video::CNullDriver(parameters), false);
    {
        // The inner block ends the manager's life at a known point. The scene manager is declared
        // after it and so is destroyed before it.
        CResFileManager manager(fs.get());
        boost::intrusive_ptr<scene::CSceneManager> scenes(new scene::CSceneManager(driver.get(), fs), false);
        EXPECT_NE(colladaLoader(*scenes), nullptr);
    }
    // Driver and file system are the same as before; only the manager is gone, so its lifetime
    // alone decides which loader a new scene manager gets.
    boost::intrusive_ptr<scene::CSceneManager> later(new scene::CSceneManager(driver.get(), fs), false);
    EXPECT_EQ(colladaLoader(*later), nullptr);
}

} // namespace
