// The scene walkers on a small Collada scene hung under a real scene
// manager's root on the null driver: rendering layers and culling set over
// a whole branch, the first camera found depth first, and material
// parameters set from text on the meshes whose renderer matches.

#include "Quarn/SceneUtils.h"

#include "Application/Application.h"
#include "Application/Settings/CDebugSettings.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/IMesh.h"
#include "quarn/scene/IMeshSceneNode.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/texture/CTextureManager.h"
#include "support/CBareDevice.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quarn;
using kvwriters::ColladaDbWriter;

namespace {

// Kind codes that open the eight-byte entries of a node's instance list and of the database's
// scene record. In writeInstances the code also decides the record's contents, since GEOMETRY
// alone gets a material binding.
enum : uint32_t { CAMERA = 1, GEOMETRY = 3, VISUAL_SCENE = 6 };

// Fills the node's own fields in an 80-byte record the caller has already reserved with db.array.
// The same text goes in as both id and name, so a lookup by either finds the node. Children at
// offset 56 and instances at offset 64 are left to the caller.
void writeNode(ColladaDbWriter& db, uint32_t at, const char* id) {
    db.text(at, id);
    db.text(at + 4, id);
    db.f32(at + 36, 1); // rotation w
    for (uint32_t axis = 0; axis < 3; ++axis)
        db.f32(at + 40 + 4 * axis, 1);
    db.u32(at + 52, 1);
}

// Instances of a node: cameras by id, or the box with material "mat".
void writeInstances(ColladaDbWriter& db, uint32_t node, const std::vector<std::pair<uint32_t, const char*>>& list) {
    // The list is a run of eight-byte entries, a kind code followed by a pointer to a separate
    // 24-byte record. With two instances the entries start at entries + 0 and entries + 8.
    const uint32_t entries = db.array(static_cast<uint32_t>(list.size()), 8);
    for (size_t i = 0; i < list.size(); ++i) {
        const uint32_t entry = entries + 8 * static_cast<uint32_t>(i), record = db.array(1, 24);
        db.u32(entry, list[i].first);
        db.pointer(entry + 4, record);
        db.text(record + 4, list[i].second);
        // Every box is bound to the same "#mat", so a parameter set through one mesh can be read
        // back through another. Camera records end with their reference.
        if (list[i].first == GEOMETRY) {
            const uint32_t instanceMaterial = db.array(1, 60);
            db.text(instanceMaterial + 4, "#mat");
            db.counted(record + 12, 1, instanceMaterial);
        }
    }
    // Count and pointer are written together, once the entries they describe exist.
    db.counted(node + 64, static_cast<uint32_t>(list.size()), entries);
}

// Visual scene "vs":
//   a: box; children b (camera "near"; child c: box) and d (camera "far")
//   e: box
std::vector<unsigned char> sceneDatabase() {
    // The fixture supplies the box and its material. Its own visual scene is switched off because
    // the scene library is written by hand below.
    kvwriters::SStaticSceneFixture fixture;
    fixture.visualScene = false;
    ColladaDbWriter db = fixture.write();
    // Two 28-byte records, "near" at offset 0 and "far" at offset 28. These are ids, not clipping
    // distances, and the camera test compares them with the UID of the node it gets back.
    const uint32_t cameras = db.library(ColladaDbWriter::CAMERAS, 2, 28);
    for (uint32_t i = 0; i < 2; ++i) {
        db.text(cameras + 28 * i, i == 0 ? "near" : "far");
        db.f32(cameras + 28 * i + 8, 60);
        db.f32(cameras + 28 * i + 12, 1);
        db.f32(cameras + 28 * i + 16, 1);
        db.f32(cameras + 28 * i + 20, 100);
        db.text(cameras + 28 * i + 24, "");
    }
    const uint32_t scenes = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scenes, "vs");
    db.text(scenes + 4, "Scene");
    // Siblings have to lie next to each other, because a parent stores just a count and the
    // address of the first. So a is at top and e at top + 80, while b is at children and d at
    // children + 80.
    const uint32_t top = db.array(2, 80), children = db.array(2, 80), grandchild = db.array(1, 80);
    db.counted(scenes + 8, 2, top);
    writeNode(db, top, "a");
    writeInstances(db, top, {{GEOMETRY, "#box"}});
    db.counted(top + 56, 2, children);
    writeNode(db, children, "b");
    writeInstances(db, children, {{CAMERA, "#near"}});
    // Hangs c below b, which makes b's branch deeper than one level. The layer and culling test
    // depends on that to show that the walkers go past direct children.
    db.counted(children + 56, 1, grandchild);
    writeNode(db, grandchild, "c");
    writeInstances(db, grandchild, {{GEOMETRY, "#box"}});
    writeNode(db, children + 80, "d");
    writeInstances(db, children + 80, {{CAMERA, "#far"}});
    writeNode(db, top + 80, "e");
    writeInstances(db, top + 80, {{GEOMETRY, "#box"}});
    // The database root points to one entry of kind VISUAL_SCENE, whose record refers to "#vs",
    // the id given to the scene above.
    const uint32_t scene = db.array(1, 8), instance = db.array(1, 24);
    db.u32(scene, VISUAL_SCENE);
    db.pointer(scene + 4, instance);
    db.text(instance + 4, "#vs");
    db.counted(db.root() + ColladaDbWriter::SCENE, 1, scene);
    return db.build();
}

// Every effect gets one renderer, named by the test, with a parameter of
// each kind the text form sets and one it does not.
class CRendererFactory : public collada::CColladaFactory {
public:
    // Only the pointer is kept, so the text must outlive the factory. The tests pass string
    // literals.
    explicit CRendererFactory(const char* name) : m_name(name) {}
    boost::intrusive_ptr<video::CMaterialRenderer>
    createMaterialRenderer(const collada::CColladaDatabase&, video::IVideoDriver* driver,
                           const collada::db::SEffectRecord&, const char*, const char*,
                           collada::CRootSceneNode*) override {
        // A later request gets the renderer built by the first. The shader is therefore inserted
        // under its name once, and all meshes of one load share a renderer.
        if (m_renderer)
            return m_renderer;
        using namespace video;
        const std::vector<kvtest::SMakerParameter> parameters = {
            {"uAlpha", ESPT_CONSTANT, ESPVT_FLOAT, 1},    {"uOffset", ESPT_CONSTANT, ESPVT_FLOAT2, 1},
            {"uTint", ESPT_CONSTANT, ESPVT_FLOAT4, 1},    {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
            {"uCount", ESPT_CONSTANT, ESPVT_INT, 1}};
        IShaderManager* shaders = driver->getShaderManager();
        // The shader declares the same five names, types and counts as the renderer's parameters.
        // The bindings below pair the two by name, so a parameter added to one list has to be
        // added to the other.
        const boost::intrusive_ptr<IShader> shader(new kvtest::CFixedShader(
            shaders->getNextId(), m_name,
            {{"uAlpha", ESPT_CONSTANT, ESPVT_FLOAT, 1},
             {"uOffset", ESPT_CONSTANT, ESPVT_FLOAT2, 1},
             {"uTint", ESPT_CONSTANT, ESPVT_FLOAT4, 1},
             {"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
             {"uCount", ESPT_CONSTANT, ESPVT_INT, 1}}));
        shaders->insert(m_name, shader);
        std::vector<kvtest::SMakerBinding> bindings;
        for (const kvtest::SMakerParameter& p : parameters)
            bindings.push_back({p.name, p.name});
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(
            manager, m_name, parameters, {{"Main", {{shader, detail::renderpass::SRenderState(), bindings}}}});
        // The protocol hands back an id, which the manager turns into the renderer. Keeping it
        // here is what makes the early return above work.
        m_renderer = manager.get(id);
        return m_renderer;
    }

private:
    const char* m_name;
    boost::intrusive_ptr<video::CMaterialRenderer> m_renderer;
};

// A grouping node that reports the Collada mesh type without being a mesh node.
class CMeshImpostor : public scene::CEmptySceneNode {
public:
    CMeshImpostor() : scene::CEmptySceneNode(-1) {}
    // A check of getType alone would take this node for a mesh, yet it does not derive from
    // IMeshSceneNode, so a static_cast on the strength of the type would be invalid.
    scene::E_SCENE_NODE_TYPE getType() const override { return collada::asSceneNodeType(collada::ECSNT_MESH); }
};

// The program's device as far as the application reads it: the driver and
// the scene manager the fixture made.
class CSceneDevice : public kvtest::CBareDevice {
public:
    CSceneDevice(video::IVideoDriver* videoDriver, scene::CSceneManager* scene) {
        driver = videoDriver;
        m_sceneManager = scene;
    }
};

// Gives each test a null driver, a scene manager and a freshly written scene.bdae. A test calls
// load with a renderer name, then finds its nodes with named and meshNodes.
class SceneUtilsTest : public kvtest::TempDataDirTest {
protected:
    // The initialisers run in the order the members are declared, so the file system exists before
    // the driver and the scene manager use it. Passing false makes the pointer adopt the reference
    // a new object starts with instead of adding a second.
    SceneUtilsTest()
        : m_fs(new io::CFileSystem()), m_driver(new video::CNullDriver(parameters(m_fs.get())), false),
          m_scene(new scene::CSceneManager(m_driver.get(), m_fs), false) {
        // The device's cache of Collada files, which the scene builds read through.
        m_files = new collada::CResFileManager(m_fs.get());
        m_files->setAutoUnload(true);
        EXPECT_TRUE(kvtest::writeFile("app/native/data/scene.bdae", sceneDatabase()));
    }
    // The body runs before the members are destroyed, so the nodes go while driver, scene manager
    // and file cache are all still there. m_files is a plain pointer, and its reference has to be
    // dropped by hand.
    ~SceneUtilsTest() override {
        m_scene->getRootSceneNode()->removeAll();
        m_files->drop();
    }
    // Static because the constructor calls it while the members are still being initialised. The
    // result holds a bare pointer to the file system.
    static video::SDriverCreationParameters parameters(io::IFileSystem* fs) {
        video::SDriverCreationParameters p;
        p.fileSystem = fs;
        return p;
    }
    // The database's scene under the manager's root, its renderer named name.
    collada::CRootSceneNode* load(const char* rendererName) {
        // The factory lives for this one call, so each load builds a renderer of its own under the
        // given name.
        CRendererFactory factory(rendererName);
        collada::CRootSceneNode* root =
            collada::CColladaDatabase::constructScene(m_driver.get(), "scene.bdae", &factory);
        EXPECT_TRUE(root);
        if (root) {
            // The parent takes its own reference, after which the one from construction is
            // dropped. The pointer returned is borrowed from the tree, and is null if the build
            // failed, so callers assert on it.
            m_scene->getRootSceneNode()->addChild(root);
            root->drop();
        }
        return root;
    }
    // Visits a node before its children and the children in order, so b's whole branch comes
    // before d. The node must not be null, and visit must not add or remove children during the
    // walk.
    static void walk(scene::ISceneNode* node, const std::function<void(scene::ISceneNode*)>& visit) {
        visit(node);
        for (scene::ISceneNode* child : node->getChildren())
            walk(child, visit);
    }
    // The cast trusts the reported type, so the branch must not contain a CMeshImpostor. The
    // result is in walk order: from the root, the boxes of a, c and e.
    static std::vector<scene::IMeshSceneNode*> meshNodes(scene::ISceneNode* top) {
        std::vector<scene::IMeshSceneNode*> meshes;
        walk(top, [&](scene::ISceneNode* node) {
            if (node->getType() == collada::asSceneNodeType(collada::ECSNT_MESH))
                meshes.push_back(static_cast<scene::IMeshSceneNode*>(node));
        });
        return meshes;
    }
    // The walk does not stop at a match, so the test on found is what keeps the first one. Nodes
    // without a name are skipped, and null comes back when nothing matches.
    static scene::ISceneNode* named(scene::ISceneNode* top, const char* name) {
        scene::ISceneNode* found = nullptr;
        walk(top, [&](scene::ISceneNode* node) {
            if (!found && node->getName() && std::string(node->getName()) == name)
                found = node;
        });
        return found;
    }

    // Declared first and so destroyed last, after the scene manager, the driver and the file
    // system.
    kvtest::SEngineScope m_engine;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    boost::intrusive_ptr<scene::CSceneManager> m_scene;
    collada::CResFileManager* m_files = nullptr;
};

TEST_F(SceneUtilsTest, LayerAndCullingReachEveryNodeOfTheBranch) {
    collada::CRootSceneNode* root = load("fx");
    ASSERT_TRUE(root);
    scene::ISceneNode* b = named(root, "b");
    ASSERT_TRUE(b);
    // Culling kinds side by side: box culling on all but one node of b's branch.
    walk(root, [](scene::ISceneNode* node) { node->setAutomaticCulling(1); });
    // The odd one out shows that only box culling, 1, is replaced by 2. A node with culling 0 must
    // keep it.
    b->setAutomaticCulling(0);

    SetRenderLayer(b, 7);
    ReplaceBoxAutomaticCullingWithFrustrumBox(b);
    // A null node has to be accepted and do nothing.
    ReplaceBoxAutomaticCullingWithFrustrumBox(nullptr);
    // The count proves that the walk really covered the branch, as the expectations inside it
    // would also hold over too few nodes.
    int inBranch = 0;
    walk(b, [&](scene::ISceneNode* node) {
        ++inBranch;
        EXPECT_EQ(node->getRenderingLayer(), 7);
        EXPECT_EQ(node->getAutomaticCulling(), node == b ? 0 : 2);
    });
    EXPECT_GE(inBranch, 4) << "b, its camera, c and c's mesh";
    // Nothing outside the branch changed.
    scene::ISceneNode* e = named(root, "e");
    ASSERT_TRUE(e);
    EXPECT_NE(e->getRenderingLayer(), 7);
    EXPECT_EQ(e->getAutomaticCulling(), 1);

    // Starting from the manager's root, layer 3 also has to replace the 7 set on b's branch above.
    SetRenderLayer(m_scene->getRootSceneNode(), 3);
    walk(m_scene->getRootSceneNode(), [](scene::ISceneNode* node) { EXPECT_EQ(node->getRenderingLayer(), 3); });
}

TEST_F(SceneUtilsTest, TheCameraIsTheFirstFoundDepthFirst) {
    collada::CRootSceneNode* root = load("fx");
    ASSERT_TRUE(root);
    const struct {
        // The node to search from, by name; null stands for the manager's root.
        const char* from;
        const char* camera; // null: none
    } cases[] = {{nullptr, "near"}, {"a", "near"}, {"d", "far"}, {"e", nullptr}};
    for (const auto& c : cases) {
        scene::ISceneNode* from = c.from ? named(root, c.from) : m_scene->getRootSceneNode();
        ASSERT_TRUE(from) << c.from;
        scene::ISceneNode* camera = GetColladaCameraFromVisualScene(from);
        // Both sides turn null into "none", so a missing camera is compared as text like the
        // others. From a the answer is "near", because b precedes d among a's children; e holds
        // only a box.
        EXPECT_EQ(camera ? std::string(camera->getUID()) : "none", c.camera ? c.camera : "none")
            << (c.from ? c.from : "the manager's root");
    }
    scene::ISceneNode* far = GetColladaCameraFromVisualScene(named(root, "d"));
    EXPECT_EQ(GetColladaCameraFromVisualScene(far), far) << "a camera finds itself";
    EXPECT_EQ(GetColladaCameraFromVisualScene(nullptr), nullptr);
}

TEST_F(SceneUtilsTest, MaterialParametersFromTextOnTheMatchingMeshes) {
    // The pattern "glow" sits in the middle of this name, so the match has to be by substring and
    // not by prefix or whole name.
    collada::CRootSceneNode* root = load("fx_glow_lit");
    ASSERT_TRUE(root);
    const std::vector<scene::IMeshSceneNode*> meshes = meshNodes(root);
    ASSERT_EQ(meshes.size(), 3u);
    video::CTextureManager* textures = m_driver->getTextureManager();
    // Registers a texture under the name the text value uses later, so "glow.tga" can be found
    // without an image file on disk.
    const boost::intrusive_ptr<video::ITexture> glow =
        textures->addTexture(core::dimension2di(4, 4), "glow.tga", video::EPF_A8R8G8B8, false);
    ASSERT_TRUE(glow);

    // Every mesh of the branch whose renderer's name holds the pattern;
    // a pattern the name lacks changes nothing.
    SetNodeMaterialParameter(root, "glow", "uTint", "1 1 1 1", textures);
    // Overwrites the four ones set just before. The result (0.5, 2, 0, 0) shows that components
    // missing from the text become zero rather than keeping their old value of 1.
    SetNodeMaterialParameter(named(root, "c"), "glow", "uTint", "0.5 2", textures);
    SetNodeMaterialParameter(root, "matte", "uAlpha", "9", textures);
    SetNodeMaterialParameter(named(root, "c"), "glow", "uTexture0", "glow.tga", textures);
    // The meshes share the database's one material.
    const boost::intrusive_ptr<video::CMaterial> material = meshNodes(named(root, "c"))[0]->getMesh()->getMaterial(0);
    const video::CMaterialRenderer* renderer = material->getMaterialRenderer().get();
    core::vector4df tint;
    ASSERT_TRUE(material->getParameter(renderer->getParameterID("uTint"), 0, tint));
    EXPECT_EQ(tint, core::vector4df(0.5f, 2, 0, 0)) << "two numbers and two zeros";
    boost::intrusive_ptr<video::ITexture> bound;
    ASSERT_TRUE(material->getParameter(renderer->getParameterID("uTexture0"), 0, bound));
    EXPECT_EQ(bound, glow);

    // The flag tells whether the material has a parameter of that name, not whether its value
    // changed. "missing.tga" and uCount both report true and leave the material as it was.
    const struct {
        const char* name;
        const char* value;
        bool found;
    } cases[] = {{"uAlpha", "0.25", true},     {"uOffset", "3 4 5", true}, {"uTexture0", "missing.tga", true},
                 {"uCount", "12", true},       {"uNothing", "1", false}};
    // Starting at -1 keeps a failed read from passing for the expected 0. The check must come
    // before the loop below, which sets uAlpha to 0.25.
    float alpha = -1;
    material->getParameter(renderer->getParameterID("uAlpha"), 0, alpha);
    EXPECT_EQ(alpha, 0.f) << "no renderer matched the other pattern";

    for (const auto& c : cases)
        EXPECT_EQ(SetMaterialParam(material.get(), c.name, c.value, textures), c.found) << c.name;
    material->getParameter(renderer->getParameterID("uAlpha"), 0, alpha);
    EXPECT_EQ(alpha, 0.25f);
    core::vector2df offset;
    material->getParameter(renderer->getParameterID("uOffset"), 0, offset);
    // The text was "3 4 5"; a two-component parameter takes the first two numbers and ignores the
    // third.
    EXPECT_EQ(offset, core::vector2df(3, 4));
    material->getParameter(renderer->getParameterID("uTexture0"), 0, bound);
    EXPECT_EQ(bound, glow) << "an unknown texture leaves the one there";
    s32 count = -1;
    material->getParameter(renderer->getParameterID("uCount"), 0, count);
    EXPECT_EQ(count, 0) << "other kinds are left alone";
}

// Puts the impostor between the manager's root and the loaded scene, so the walker meets the false
// mesh before any real one. It must neither treat it as a mesh nor stop there.
TEST_F(SceneUtilsTest, ANodeThatOnlyClaimsTheMeshTypeIsPassedOver) {
    collada::CRootSceneNode* root = load("fx_glow");
    ASSERT_TRUE(root);
    const boost::intrusive_ptr<scene::ISceneNode> impostor(new CMeshImpostor(), false);
    // After load the tree holds the scene's reference, so removing the root could destroy it. The
    // extra reference carries it over to the impostor and is dropped once the new parent holds its
    // own.
    root->grab();
    root->remove();
    impostor->addChild(root);
    root->drop();
    m_scene->getRootSceneNode()->addChild(impostor.get());

    // No texture manager is needed here, because uAlpha is a number and its text names no texture.
    SetNodeMaterialParameter(m_scene->getRootSceneNode(), "glow", "uAlpha", "0.75", nullptr);
    // Collected from root and not from the manager's root, since meshNodes would cast the impostor
    // to a mesh node.
    const boost::intrusive_ptr<video::CMaterial> material = meshNodes(root)[0]->getMesh()->getMaterial(0);
    float alpha = -1;
    material->getParameter(material->getMaterialRenderer()->getParameterID("uAlpha"), 0, alpha);
    EXPECT_EQ(alpha, 0.75f) << "the meshes below it are still reached";
}

// The debug settings' material texts reach the meshes of the scene manager
// the program's device holds, through the hook the application installs.
TEST_F(SceneUtilsTest, TheDebugSettingsMaterialTextsReachTheScene) {
    collada::CRootSceneNode* root = load("fx_glow");
    ASSERT_TRUE(root);
    // Declared before the application, so it is still alive when the application is destroyed.
    CSceneDevice device(m_driver.get(), m_scene.get());
    device.grab(); // the application takes over one reference
    Application app;
    app.Init(&device);
    CDebugSettings* settings = CDebugSettings::instance();
    ASSERT_TRUE(settings);
    // Plain assignments notify no one, so onSetValue is called by hand afterwards. All three texts
    // must be in place by then, because that call is what applies them to the scene.
    settings->matName = "glow";
    settings->matAttributeName = "uTint";
    settings->matAttributeValue = "0.5 0.25 1";
    settings->onSetValue("matAttributeValue");

    const boost::intrusive_ptr<video::CMaterial> material = meshNodes(root)[0]->getMesh()->getMaterial(0);
    core::vector4df tint;
    ASSERT_TRUE(material->getParameter(material->getMaterialRenderer()->getParameterID("uTint"), 0, tint));
    // Three numbers were given, so the fourth component is zero, as with the shorter text in the
    // test of the matching meshes.
    EXPECT_EQ(tint, core::vector4df(0.5f, 0.25f, 1, 0));
    // Shuts the application down while the device, the scene manager and the driver it was given
    // still exist.
    app.Quit();
}

} // namespace
