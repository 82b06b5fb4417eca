// Scene trees built from a database: the tree a visual scene gives (names,
// transforms, visibility, instances before child records, skipped kinds),
// the root's registries (materials shared per record, lights, cameras and
// their targets, images, light parameters resolved after the build) and
// the static entry points, whose temporary handle leaves the file to what
// was built.

#include "quarn/collada/CBillboardSceneNode.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CCameraSceneNode.h"
#include "quarn/collada/CImage.h"
#include "quarn/collada/CLightSceneNode.h"
#include "quarn/collada/CMeshSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/texture/CTextureManager.h"
#include "NodeTestSupport.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SStaticSceneFixture;

namespace {

typedef std::vector<unsigned char> Bytes;

// Instance kinds as the file stores them; 7 and 99 are never built.
enum : uint32_t { CAMERA = 1, GEOMETRY = 3, LIGHT = 4, VISUAL_SCENE = 6, SKIPPED = 7, UNKNOWN = 99 };

struct SInstance {
    uint32_t kind;
    const char* url;
    uint32_t layer;
    bool material; // material 0 of the library
};

void writeInstances(ColladaDbWriter& db, uint32_t node, const std::vector<SInstance>& instances) {
    const uint32_t entries = db.array(static_cast<uint32_t>(instances.size()), 8);
    for (size_t i = 0; i < instances.size(); ++i) {
        const uint32_t entry = entries + 8 * static_cast<uint32_t>(i), record = db.array(1, 24);
        db.u32(entry, instances[i].kind);
        db.pointer(entry + 4, record);
        db.text(record + 4, instances[i].url);
        db.u32(record + 20, instances[i].layer);
        if (instances[i].material) {
            const uint32_t instanceMaterial = db.array(1, 60);
            db.text(instanceMaterial + 4, "#mat");
            db.counted(record + 12, 1, instanceMaterial);
        }
    }
    db.counted(node + 64, static_cast<uint32_t>(instances.size()), entries);
}

void writeNode(ColladaDbWriter& db, uint32_t at, const char* id, const char* name, bool visible) {
    db.text(at, id);
    db.text(at + 4, name);
    db.text(at + 8, std::string("scope-") + id);
    db.f32(at + 36, 1); // rotation w
    for (uint32_t axis = 0; axis < 3; ++axis)
        db.f32(at + 40 + 4 * axis, 1);
    db.u32(at + 52, visible ? 1 : 0);
}

void writeCamera(ColladaDbWriter& db, uint32_t at, const char* id, const char* target) {
    db.text(at, id);
    db.f32(at + 8, 60);
    db.f32(at + 12, 1);
    db.f32(at + 16, 1);
    db.f32(at + 20, 100);
    db.text(at + 24, target);
}

// The static mesh's records (geometry "box", material "mat", image "tex")
// under a tree of its own:
//   visual scene "vs" ("Tree"): a, e; "unused" ("Unused"): u
//   a ("A", at (1, 2, 3), scale 2, user property "prop-a"): box (layer 5),
//     box (layer 6), a kind-7 entry, lamp, cam, a geometry no record has, a
//     kind-99 entry; children b (hidden, box at layer 7), c (a billboard)
//     with child d
//   e: cameras "still" (empty target) and "lost" (target "#nobody")
// The root's scene lists "vs", a geometry entry (ignored there) and a
// visual scene that does not exist. cam looks at d.
// With badIndex the geometry's first index names a vertex it does not have.
Bytes treeDatabase(bool animated = false, bool badIndex = false) {
    SStaticSceneFixture fixture;
    fixture.visualScene = false;
    fixture.animated = animated;
    SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    if (badIndex)
        db.container().put16(at.indices, 99);

    const uint32_t light = db.library(ColladaDbWriter::LIGHTS, 1, 24);
    db.text(light, "lamp");
    db.u32(light + 8, 1);
    db.pointer(light + 20, db.array(1, 20));
    const uint32_t cameras = db.library(ColladaDbWriter::CAMERAS, 3, 28);
    writeCamera(db, cameras, "cam", "#d");
    writeCamera(db, cameras + 28, "still", "");
    writeCamera(db, cameras + 56, "lost", "#nobody");

    const uint32_t scenes = db.library(ColladaDbWriter::VISUAL_SCENES, 2, 16);
    db.text(scenes, "vs");
    db.text(scenes + 4, "Tree");
    db.text(scenes + 16, "unused");
    db.text(scenes + 20, "Unused");
    const uint32_t top = db.array(2, 80), unused = db.array(1, 80);
    db.counted(scenes + 8, 2, top);
    db.counted(scenes + 24, 1, unused);
    writeNode(db, unused, "u", "U", true);

    const uint32_t a = top, e = top + 80;
    writeNode(db, a, "a", "A", true);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        db.f32(a + 12 + 4 * axis, float(axis + 1));
        db.f32(a + 40 + 4 * axis, 2);
    }
    const uint32_t property = db.array(1, 4);
    db.text(property, "prop-a");
    db.pointer(a + 72, property);
    writeInstances(db, a,
                   {{GEOMETRY, "#box", 5, true},
                    {GEOMETRY, "#box", 6, true},
                    {SKIPPED, "#box", 0, false},
                    {LIGHT, "#lamp", 0, false},
                    {CAMERA, "#cam", 0, false},
                    {GEOMETRY, "#nothing", 0, true},
                    {UNKNOWN, "#box", 0, false}});
    const uint32_t children = db.array(2, 80), grandchild = db.array(1, 80);
    writeNode(db, children, "b", "B", false);
    writeInstances(db, children, {{GEOMETRY, "#box", 7, true}});
    writeNode(db, children + 80, "c", "C", true);
    const uint32_t billboard = db.array(1, 32);
    db.f32(billboard + 16, 1); // facing +Z
    db.f32(billboard + 24, 1); // axis +Y
    db.pointer(children + 80 + 76, billboard);
    writeNode(db, grandchild, "d", "D", true);
    db.counted(children + 80 + 56, 1, grandchild);
    db.counted(a + 56, 2, children);

    writeNode(db, e, "e", "E", true);
    writeInstances(db, e, {{CAMERA, "#still", 0, false}, {CAMERA, "#lost", 0, false}});

    const struct {
        uint32_t kind;
        const char* url;
    } entries[] = {{VISUAL_SCENE, "#vs"}, {GEOMETRY, "#box"}, {VISUAL_SCENE, "#missing"}};
    const uint32_t scene = db.array(3, 8);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t instance = db.array(1, 24);
        db.u32(scene + 8 * i, entries[i].kind);
        db.pointer(scene + 8 * i + 4, instance);
        db.text(instance + 4, entries[i].url);
    }
    db.counted(db.root() + ColladaDbWriter::SCENE, 3, scene);
    return db.build();
}

// Gives every effect one renderer, built once, with a light array and a
// texture so that light links and animated images have parameters to set;
// lights outside the scene come from a table by URL.
class CTestFactory : public CColladaFactory {
public:
    boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase&,
                                                                          video::IVideoDriver* driver,
                                                                          const db::SEffectRecord&,
                                                                          const char* effectId, const char*,
                                                                          CRootSceneNode*) override {
        ++renderersAsked;
        lastEffectId = effectId;
        if (!m_renderer) {
            using namespace video;
            IShaderManager* shaders = driver->getShaderManager();
            const boost::intrusive_ptr<IShader> shader(
                new kvtest::CFixedShader(shaders->getNextId(), "scene-test",
                                         {{"uLight", ESPT_LIGHT, ESPVT_LIGHT, 8},
                                          {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}}));
            shaders->insert("scene-test", shader);
            CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
            const u16 id = kvtest::makeRendererThroughProtocol(
                manager, effectId,
                {{"uLight", ESPT_LIGHT, ESPVT_LIGHT, 8}, {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}},
                {{"Main",
                  {{shader,
                    detail::renderpass::SRenderState(),
                    {{"uLight", "uLight"}, {"uTexture0", "uTexture0"}}}}}});
            m_renderer = manager.get(id);
        }
        return m_renderer;
    }
    scene::ISceneNode* getExternalLightSceneNode(const CColladaDatabase&,
                                                 const boost::intrusive_ptr<const video::CMaterial>&, u16, u32,
                                                 const char* url) override {
        return externalNode(url);
    }
    scene::ISceneNode* getExternalLightSceneNode(const CColladaDatabase&,
                                                 const boost::intrusive_ptr<const video::CMaterialRenderer>&, u16,
                                                 u32, const char* url) override {
        return externalNode(url);
    }

    u32 renderersAsked = 0;
    std::string lastEffectId;
    std::map<std::string, scene::ISceneNode*> external;

private:
    scene::ISceneNode* externalNode(const char* url) {
        asked.push_back(url);
        const auto found = external.find(url);
        return found == external.end() ? 0 : found->second;
    }

public:
    std::vector<std::string> asked;

private:
    boost::intrusive_ptr<video::CMaterialRenderer> m_renderer;
};

// Keeps the mesh nodes that register, then registers as usual.
class CMeshRegistrations : public scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;
    bool registerNodeForRendering(scene::ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                  void* renderData, scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const core::vector3df* position, s32 layer) override {
        if (node->getType() == asSceneNodeType(ECSNT_MESH))
            meshes.push_back(node);
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    }
    std::vector<scene::ISceneNode*> meshes;
};

class ColladaSceneBuildTest : public kvtest::TempDataDirTest {
protected:
    ColladaSceneBuildTest()
        : m_fs(new io::CFileSystem()), m_driver(new video::CNullDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_manager = new CResFileManager(m_fs.get());
        m_manager->setAutoUnload(true);
        put("tree.bdae", treeDatabase());
    }
    ~ColladaSceneBuildTest() override { m_manager->drop(); }
    static void put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
    }
    // The scene of tree.bdae, built with factory (default: the default one).
    boost::intrusive_ptr<CRootSceneNode> build(CColladaFactory* factory = 0) {
        return boost::intrusive_ptr<CRootSceneNode>(
            CColladaDatabase::constructScene(m_driver.get(), "tree.bdae", factory), false);
    }
    bool loaded(const std::string& key) const { return m_manager->findLoaded(key.c_str()) != 0; }

    static std::vector<scene::ISceneNode*> children(const scene::ISceneNode* node) {
        std::vector<scene::ISceneNode*> list;
        for (scene::ISceneNode* child : node->getChildren())
            list.push_back(child);
        return list;
    }
    static std::string typeName(const scene::ISceneNode* node) {
        const u32 code = node->getType();
        return std::string{char(code), char(code >> 8), char(code >> 16), char(code >> 24)};
    }
    static std::vector<std::string> childTypes(const scene::ISceneNode* node) {
        std::vector<std::string> types;
        for (const scene::ISceneNode* child : children(node))
            types.push_back(typeName(child));
        return types;
    }

    // Names are interned while the engine runs.
    kvtest::SEngineScope m_engine;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    CResFileManager* m_manager;
};

TEST_F(ColladaSceneBuildTest, TheTreeFollowsTheVisualScene) {
    const boost::intrusive_ptr<CRootSceneNode> root = build();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getType(), asSceneNodeType(ECSNT_ROOT));
    EXPECT_STREQ(root->getName(), "Tree");
    ASSERT_TRUE(root->getUID());
    EXPECT_NE(std::string(root->getUID()).find("tree.bdae"), std::string::npos);
    EXPECT_TRUE(root->isPostLoaded());
    EXPECT_EQ(root->getAutomaticCulling(), scene::ECT_NONE);

    // Only the visual scene instance that finds its scene is built.
    const std::vector<scene::ISceneNode*> top = children(root.get());
    ASSERT_EQ(top.size(), 2u);
    scene::ISceneNode *a = top[0], *e = top[1];
    EXPECT_STREQ(a->getUID(), "a");
    EXPECT_STREQ(e->getUID(), "e");

    // Instances first, in instance order (skipped kinds and a geometry no
    // record has leave nothing), then the child records.
    EXPECT_EQ(childTypes(a), (std::vector<std::string>{"daem", "daem", "lght", "daec", "daen", "daen"}));
    const std::vector<scene::ISceneNode*> inA = children(a);
    EXPECT_EQ(inA[0]->getRenderingLayer(), 5);
    EXPECT_EQ(inA[1]->getRenderingLayer(), 6);
    EXPECT_STREQ(inA[2]->getUID(), "lamp");
    EXPECT_STREQ(inA[3]->getUID(), "cam");

    // The record's name, transform, ids, visibility and user property.
    EXPECT_STREQ(a->getName(), "A");
    EXPECT_STREQ(a->getScopeID(), "scope-a");
    EXPECT_EQ(a->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(a->getScale(), core::vector3df(2, 2, 2));
    EXPECT_EQ(a->getRotation(), core::quaternion(0, 0, 0, 1));
    EXPECT_STREQ(a->getUserPropertyStr(), "prop-a");
    scene::ISceneNode *b = inA[4], *c = inA[5];
    EXPECT_STREQ(b->getName(), "B");
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(dynamic_cast<CBillboardSceneNode*>(c)) << "c has a billboard record";
    EXPECT_FALSE(dynamic_cast<CBillboardSceneNode*>(b));
    ASSERT_EQ(children(c).size(), 1u);
    EXPECT_STREQ(children(c)[0]->getUID(), "d");

    // Transforms are brought up to date after the build.
    EXPECT_EQ(a->getAbsolutePosition(), core::vector3df(1, 2, 3));
    root->onAnimate(1234);
    EXPECT_EQ(root->getLastAnimationTime(), 1234u);
}

TEST_F(ColladaSceneBuildTest, TheVisibleMeshesOfTheTreeRegister) {
    CTestFactory factory;
    const boost::intrusive_ptr<CRootSceneNode> root = build(&factory);
    ASSERT_TRUE(root);
    const boost::intrusive_ptr<CMeshRegistrations> scenes(new CMeshRegistrations(m_driver.get(), m_fs), false);
    scenes->getRootSceneNode()->addChild(root.get());
    scenes->registerSceneNodes();
    // The root registers nothing of its own and lets the walk go on; the
    // hidden node's mesh stays out.
    const std::vector<scene::ISceneNode*> inA = children(root->getSceneNodeFromUID("a"));
    EXPECT_EQ(scenes->meshes, (std::vector<scene::ISceneNode*>{inA[0], inA[1]}));
    EXPECT_EQ(childTypes(root->getSceneNodeFromUID("b")), std::vector<std::string>{"daem"});
    root->remove();
}

// One broken mesh refuses the file: no scene is built from what is left,
// and the refusal names the geometry and its field.
TEST_F(ColladaSceneBuildTest, AMeshWithBadRecordsRefusesTheSceneWhole) {
    put("tree.bdae", treeDatabase(false, true));
    CCaptureLogger log;
    EXPECT_FALSE(build());
    EXPECT_TRUE(log.contains("tree.bdae refused: geometry group index 0", ELL_ERROR));
    EXPECT_FALSE(loaded("tree.bdae"));
}

TEST_F(ColladaSceneBuildTest, TheRootRegistersLightsAndCamerasAndAimsTheCameras) {
    const boost::intrusive_ptr<CRootSceneNode> root = build();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getLights().size(), 1u);
    EXPECT_EQ(root->getLight("lamp"), root->getLights()[0]);
    EXPECT_FALSE(root->getLight("LAMP")) << "light ids compare exactly";
    EXPECT_FALSE(root->getLight("cam"));

    ASSERT_EQ(root->getCameras().size(), 3u);
    const struct {
        const char* camera;
        const char* target; // null: none
    } cases[] = {{"cam", "d"}, {"still", 0}, {"lost", 0}};
    for (const auto& c : cases) {
        CCameraSceneNode* camera = 0;
        for (CCameraSceneNode* candidate : root->getCameras())
            if (std::string(candidate->getUID()) == c.camera)
                camera = candidate;
        ASSERT_TRUE(camera) << c.camera;
        const scene::ISceneNode* target = camera->getTargetNode();
        EXPECT_EQ(target ? target->getUID() : "none", std::string(c.target ? c.target : "none")) << c.camera;
    }

    // A camera with an empty target keeps the target it has.
    scene::ISceneNode* d = root->getSceneNodeFromUID("d");
    CCameraSceneNode* still = static_cast<CCameraSceneNode*>(root->getSceneNodeFromUID("still"));
    ASSERT_TRUE(d && still);
    still->setTargetNode(d);
    root->attachCameras();
    EXPECT_EQ(still->getTargetNode(), d);
}

TEST_F(ColladaSceneBuildTest, MeshesOfOneMaterialRecordShareOneMaterial) {
    CTestFactory factory;
    const boost::intrusive_ptr<CRootSceneNode> root = build(&factory);
    ASSERT_TRUE(root);
    EXPECT_EQ(factory.renderersAsked, 1u);
    EXPECT_EQ(factory.lastEffectId, "fx");
    ASSERT_EQ(root->getMaterialCount(), 1u);
    const boost::intrusive_ptr<video::CMaterial> material = root->getMaterial(0);
    ASSERT_TRUE(material);
    EXPECT_FALSE(root->getMaterial(1));
    EXPECT_EQ(root->hasMaterial("mat"), material);
    EXPECT_FALSE(root->hasMaterial("Mat"));

    const std::vector<scene::ISceneNode*> inA = children(children(root.get())[0]);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(inA[i]->getMaterialCount(), 1u);
        EXPECT_EQ(inA[i]->getMaterial(0), material) << "mesh " << i;
    }

    // getMaterial builds only when it has a driver; addMaterial always asks
    // the database and lists what comes back (the factory's createMaterial
    // answers with the root's material of that id).
    EXPECT_EQ(root->getMaterial("mat", 0), material);
    EXPECT_TRUE(root->addMaterial("mat", m_driver.get()));
    EXPECT_EQ(root->getMaterialCount(), 2u);
    EXPECT_FALSE(root->addMaterial("nothing", m_driver.get()));
    EXPECT_EQ(root->getMaterialCount(), 2u);

    // The default factory builds the effect's renderer from its null-driver block.
    const boost::intrusive_ptr<CRootSceneNode> plain = build();
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->getMaterialCount(), 1u);
    EXPECT_STREQ(plain->getMaterial(0)->getMaterialRenderer()->getName(), "fx");
}

TEST_F(ColladaSceneBuildTest, MaterialsAreBuiltWithTheDatabaseFolderMounted) {
    // Sees whether a file beside the database can be opened by its bare
    // name while the material is made.
    struct CLookingFactory : CColladaFactory {
        io::IFileSystem* files = 0;
        std::vector<bool> seen;
        boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase&, video::IVideoDriver*,
                                                              const db::SMaterialRecord&, CRootSceneNode*) override {
            seen.push_back(files->existFile("beside.txt"));
            return boost::intrusive_ptr<video::CMaterial>();
        }
    } factory;
    factory.files = m_fs.get();
    put("models/tree.bdae", treeDatabase());
    ASSERT_TRUE(kvtest::writeFile("app/native/data/models/beside.txt", std::string("x")));
    ASSERT_FALSE(m_fs->existFile("beside.txt"));
    const boost::intrusive_ptr<CRootSceneNode> root(
        CColladaDatabase::constructScene(m_driver.get(), "models/tree.bdae", &factory), false);
    ASSERT_TRUE(root);
    // Asked again for every mesh: no material was made the first time.
    EXPECT_EQ(factory.seen, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(m_fs->existFile("beside.txt")) << "unmounted afterwards";
}

TEST_F(ColladaSceneBuildTest, LightParametersResolveAfterTheBuild) {
    CTestFactory factory;
    const boost::intrusive_ptr<CRootSceneNode> root = build(&factory);
    ASSERT_TRUE(root);
    const boost::intrusive_ptr<video::CMaterial> material = root->getMaterial(0);
    ASSERT_TRUE(material);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = material->getMaterialRenderer();
    const u16 light = renderer->getParameterID("uLight");
    ASSERT_NE(light, 0xFFFF);

    scene::CLightSceneNode outside;
    scene::CEmptySceneNode notALight(-1);
    factory.external["#outside"] = &outside;
    factory.external["lamp"] = &outside;
    factory.external["#plain"] = &notALight;

    const boost::intrusive_ptr<video::CLight> lamp = root->getLight("lamp")->getLight();
    const struct {
        const char* url;
        const video::CLight* expected; // null: left unset, logged
    } cases[] = {
        {"#lamp", lamp.get()},             // this scene's light
        {"#outside", outside.getLight().get()}, // none here: the factory's
        {"lamp", outside.getLight().get()},     // no '#': only the factory is asked
        {"#plain", 0},                     // the factory's node is no light
        {"#nobody", 0},
    };
    const u32 count = sizeof(cases) / sizeof(cases[0]);
    for (u32 i = 0; i < count; ++i)
        root->addURLToResolve(material.get(), light, i, cases[i].url);
    // And one of the renderer's own defaults.
    root->addURLToResolve(renderer.get(), light, 1, "#lamp");
    EXPECT_EQ(root->getURLsToResolveCount(), count + 1);

    CCaptureLogger log;
    root->resolveURLs();
    EXPECT_EQ(root->getURLsToResolveCount(), 0u);
    for (u32 i = 0; i < count; ++i) {
        boost::intrusive_ptr<video::CLight> value;
        EXPECT_TRUE(material->getParameter(light, i, value));
        EXPECT_EQ(value.get(), cases[i].expected) << cases[i].url;
    }
    boost::intrusive_ptr<video::CLight> rendererValue;
    EXPECT_TRUE(renderer->getParameter(light, 1, rendererValue));
    EXPECT_EQ(rendererValue, lamp);
    EXPECT_EQ(factory.asked, (std::vector<std::string>{"#outside", "lamp", "#plain", "#nobody"}));
    u32 failures = 0;
    for (const auto& entry : log.entries())
        failures += entry.level == ELL_ERROR && entry.text.find("failed to resolve light parameter") == 0;
    EXPECT_EQ(failures, 2u);
}

TEST_F(ColladaSceneBuildTest, ALightLinkHoldsItsMaterialUntilResolved) {
    // A material dropped by everyone else between the build and the
    // resolution is still there to be set (with a plain pointer in the link
    // the address sanitizer reports the write).
    CTestFactory factory;
    const boost::intrusive_ptr<CRootSceneNode> root = build(&factory);
    ASSERT_TRUE(root && root->getMaterial(0));
    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(root->getMaterial(0)->getMaterialRenderer());
    const u16 light = material->getMaterialRenderer()->getParameterID("uLight");
    const s32 before = material->getReferenceCount();
    root->addURLToResolve(material.get(), light, 0, "#lamp");
    EXPECT_EQ(material->getReferenceCount(), before + 1);
    material.reset();
    root->resolveURLs();
    EXPECT_EQ(root->getURLsToResolveCount(), 0u);
}

TEST_F(ColladaSceneBuildTest, ImagesAndAnimatedImageBindings) {
    put("tree.bdae", treeDatabase(true));
    CTestFactory factory;
    const boost::intrusive_ptr<CRootSceneNode> root = build(&factory);
    ASSERT_TRUE(root && root->getMaterial(0));

    CImage* image = root->getImage("tex");
    ASSERT_TRUE(image);
    EXPECT_EQ(root->getImage("tex"), image);
    EXPECT_FALSE(root->getImage("nothing"));

    const db::SAnimationRecord animation = root->getDatabase().getAnimation(0u);
    ASSERT_TRUE(animation);
    const boost::intrusive_ptr<video::CMaterial> material = root->getMaterial(0);
    const u16 texture = material->getMaterialRenderer()->getParameterID("uTexture0");
    const boost::intrusive_ptr<video::ITexture> frame =
        m_driver->getTextureManager()->addTexture(core::dimension2di(2, 2), "frame", video::EPF_R8G8B8A8, false);
    ASSERT_TRUE(frame);
    root->addIFLAnimation(animation, material, texture);
    root->setIFLAnimationValue(animation, frame.get());
    boost::intrusive_ptr<video::ITexture> value;
    EXPECT_TRUE(material->getParameter(texture, 0, value));
    EXPECT_EQ(value, frame);
}

TEST_F(ColladaSceneBuildTest, SerialisedRootsNameTheirSource) {
    const struct {
        bool withFile;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        const boost::intrusive_ptr<CRootSceneNode> root =
            c.withFile ? build() : boost::intrusive_ptr<CRootSceneNode>(new CRootSceneNode(CColladaDatabase()), false);
        ASSERT_TRUE(root);
        io::IAttributes* attributes = m_fs->createEmptyAttributes();
        root->serializeAttributes(attributes);
        EXPECT_TRUE(attributes->existsAttribute("Source"));
        EXPECT_EQ(std::string(attributes->getString("Source").c_str()), c.withFile ? root->getUID() : "");
        attributes->drop();
    }
}

TEST_F(ColladaSceneBuildTest, BuildsByFileLeaveTheFileToWhatWasBuilt) {
    boost::intrusive_ptr<CRootSceneNode> root = build();
    ASSERT_TRUE(root);
    const std::string key = root->getUID();
    EXPECT_TRUE(loaded(key)) << "the scene's handles keep the file";
    root.reset();
    EXPECT_FALSE(loaded(key)) << "auto-unload once nothing built holds it";
    EXPECT_TRUE(m_manager->getAutoUnload());

    // An open file, and a file that is not there.
    io::IReadFile* file = m_fs->createAndOpenFile("tree.bdae");
    ASSERT_TRUE(file);
    root = boost::intrusive_ptr<CRootSceneNode>(CColladaDatabase::constructScene(m_driver.get(), file, false), false);
    file->drop();
    ASSERT_TRUE(root);
    EXPECT_EQ(children(root.get()).size(), 2u);
    root.reset();
    EXPECT_FALSE(CColladaDatabase::constructScene(m_driver.get(), "missing.bdae"));

    // One node under a root of its own, post-load steps run.
    root = boost::intrusive_ptr<CRootSceneNode>(CColladaDatabase::constructNode(m_driver.get(), "tree.bdae", "c", 0),
                                                false);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isPostLoaded());
    ASSERT_EQ(children(root.get()).size(), 1u);
    EXPECT_STREQ(children(root.get())[0]->getUID(), "c");
    EXPECT_STREQ(children(children(root.get())[0])[0]->getUID(), "d");
    root.reset();
    EXPECT_FALSE(CColladaDatabase::constructNode(m_driver.get(), "tree.bdae", "nobody", 0));
    EXPECT_FALSE(loaded(key)) << "nothing built: the temporary handle gave the file back";
}

TEST_F(ColladaSceneBuildTest, VisualScenesBuildIntoANewRootWithoutPostLoad) {
    const CColladaDatabase database("tree.bdae");
    ASSERT_TRUE(database.isValid());
    const boost::intrusive_ptr<CRootSceneNode> root(database.constructVisualScene(m_driver.get(), "unused", 0),
                                                    false);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->getName(), "Unused");
    EXPECT_FALSE(root->isPostLoaded());
    ASSERT_EQ(children(root.get()).size(), 1u);
    EXPECT_STREQ(children(root.get())[0]->getUID(), "u");
    EXPECT_FALSE(database.constructVisualScene(m_driver.get(), "nothing", 0));
    // Into a given root: the same root comes back.
    EXPECT_EQ(database.constructVisualScene(m_driver.get(), 0u, root.get()), root.get());
    EXPECT_STREQ(root->getName(), "Tree");
    EXPECT_EQ(children(root.get()).size(), 3u);

    // A handle without a file builds nothing.
    const CColladaDatabase none;
    EXPECT_FALSE(none.constructScene(m_driver.get()));
}

} // namespace
