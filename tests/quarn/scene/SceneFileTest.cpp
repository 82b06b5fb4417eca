/*
 * Saves a scene built in memory, loads the bytes into a scene manager and compares the two trees
 * through the attributes their nodes and animators serialize. The fixture builds the source scene
 * and supplies the save and load helpers, while a custom animator factory and a user data
 * serializer let the tests see what the scene file code asks of its callers. Other tests feed
 * hand-written documents to the same loader and check the nodes that remain along with the
 * captured log. A manager must have the animator factory registered before it loads, or "spin"
 * cannot be turned back into an animator.
 */
#include "SceneNodeFixture.h"
#include "sceneFile.h"

#include "support/CCaptureLogger.h"
#include "support/TempDataDir.h"

#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CBillboardSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "quarn/scene/ISceneNodeAnimator.h"
#include "quarn/scene/ISceneNodeAnimatorFactory.h"
#include "quarn/scene/ISceneUserDataSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace {

// An animator with one setting, of a kind the default factory does not make
// (the unused value 9), named "spin" by its own factory.
const E_SCENE_NODE_ANIMATOR_TYPE SpinType = (E_SCENE_NODE_ANIMATOR_TYPE)9;

// Serializes its speed and nothing else, so the "Type" entry found in the saved text has to be
// written by the saving code, with the name the factory gives for getType().
class CSpinAnimator : public ISceneNodeAnimator {
public:
    void animateNode(ISceneNode*, u32) override {}
    ISceneNodeAnimator* createClone() override { return 0; }
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return m_type; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const override {
        out->addFloat("Speed", speed, false);
    }
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) override {
        // The key must match the one written by serializeAttributes, or the speed would not
        // survive the round trip.
        speed = in->getFloat("Speed");
    }

    f32 speed = 0;
    E_SCENE_NODE_ANIMATOR_TYPE m_type = SpinType;
};

// Creates animators by name only; the overload that takes a type gives null. The type and name
// lookups are what link SpinType with "spin".
class CSpinAnimatorFactory : public ISceneNodeAnimatorFactory {
public:
    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE, ISceneNode*) override { return 0; }
    u32 getCreatableSceneNodeAnimatorTypeCount() const override { return 1; }
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 index) const override {
        return index == 0 ? SpinType : ESNAT_UNKNOWN;
    }
    const c8* getCreateableSceneNodeAnimatorTypeName(u32 index) const override {
        // Index 0 is the one valid index. It goes through the overload that takes a type, so the
        // name is spelled the same for both lookups.
        return index == 0 ? getCreateableSceneNodeAnimatorTypeName(SpinType) : 0;
    }
    // The caller receives the reference from new, in addition to the one the node takes in
    // addAnimator, and has to drop it. An unknown name gives null and leaves the node untouched.
    // typeName must not be null, because a std::string is built from it.
    ISceneNodeAnimator* createSceneNodeAnimator(const c8* typeName, ISceneNode* node) override {
        if (std::string(typeName) != "spin")
            return 0;
        CSpinAnimator* animator = new CSpinAnimator();
        if (node)
            node->addAnimator(animator);
        return animator;
    }
    const c8* getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const override {
        return type == SpinType ? "spin" : 0;
    }
};

// Gives every node a "Tag" made from its name and records what comes back.
class CTagSerializer : public ISceneUserDataSerializer {
public:
    void onNodeLoaded(ISceneNode* node) override { loaded.push_back(node->getName()); }
    // Stores "name=tag", so a tag delivered to the wrong node shows up: "lamp" has to come back as
    // "lamp=#lamp". The node's name must already be loaded at this point.
    void onUserDataLoaded(ISceneNode* node, const io::IAttributes* userData) override {
        tags.push_back(std::string(node->getName()) + "=" + userData->getString("Tag").c_str());
    }
    // Returns a new attribute object without dropping it, so its reference passes to the caller.
    io::IAttributes* buildUserData(ISceneNode* node) override {
        io::IAttributes* attributes = io::createAttributes();
        attributes->addString("Tag", (std::string("#") + node->getName()).c_str(), false);
        return attributes;
    }

    // Names in the order the nodes were reported complete, which puts children before their
    // parent.
    std::vector<std::string> loaded;
    // Entries in the order user data arrived, which puts a parent before its children.
    std::vector<std::string> tags;
};

// Every attribute of the current group and the groups below it, as text.
std::string describe(io::IAttributes& attributes) {
    // A group G holding B=2 beside an attribute A=1 becomes "A=1;[G:B=2;]". Order is part of the
    // text, so two objects match only if they write the same attributes in the same sequence.
    std::string text;
    for (s32 i = 0; i < attributes.getAttributeCount(); ++i)
        text += std::string(attributes.getAttributeName(i)) + "=" + attributes.getString(i).c_str() + ";";
    for (s32 g = 0; g < attributes.getGroupsCount(); ++g) {
        // The group has to be entered before its name is read and its content described, since
        // those calls work on the current group.
        attributes.setGroup((u32)g);
        text += "[" + std::string(attributes.getGroupName().c_str()) + ":" + describe(attributes) + "]";
        // Steps back out, so that the next index counts the groups of this level again and the
        // caller finds the attributes where it left them.
        attributes.pop();
    }
    return text;
}

std::string describe(const io::IAttributeExchangingObject& object) {
    io::IAttributes* attributes = io::createAttributes();
    object.serializeAttributes(attributes);
    // The text is a copy, which lets the attributes be dropped before it is returned.
    const std::string text = describe(*attributes);
    attributes->drop();
    return text;
}

// Type, attributes and animators of a node, then its children, in order.
void expectSameTree(const ISceneNode& expected, const ISceneNode& actual) {
    // Traces stack up through the recursion, so a failure deep in the tree prints the names of the
    // nodes leading to it.
    SCOPED_TRACE(expected.getName());
    EXPECT_EQ(actual.getType(), expected.getType());
    EXPECT_EQ(describe(actual), describe(expected));
    // Equal sizes must be certain before the loop, which advances the second iterator without an
    // end check. A fatal failure leaves only this call; the caller goes on with the next sibling.
    ASSERT_EQ(actual.getAnimators().size(), expected.getAnimators().size());
    auto animator = actual.getAnimators().begin();
    for (const ISceneNodeAnimator* source : expected.getAnimators())
        EXPECT_EQ(describe(**animator++), describe(*source));
    // The same guard for the children, whose iterator also moves in step with the source.
    ASSERT_EQ(actual.getChildren().size(), expected.getChildren().size());
    auto child = actual.getChildren().begin();
    for (const ISceneNode* source : expected.getChildren()) {
        expectSameTree(*source, **child);
        ++child;
    }
}

class SceneFileTest : public test::SceneNodeTest {
protected:
    // The false adopts the reference from new instead of adding a second one. The base fixture is
    // constructed first, so m_smgr exists when the body registers the factory.
    SceneFileTest() : m_animators(new CSpinAnimatorFactory(), false) {
        m_smgr->registerSceneNodeAnimatorFactory(m_animators.get());
    }

    // An empty manager with its own root, sharing the driver and file system of the fixture. It
    // needs its own registration of the animator factory to read "spin".
    boost::intrusive_ptr<CSceneManager> newManager() {
        boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(m_driver.get(), m_fileSystem), false);
        manager->registerSceneNodeAnimatorFactory(m_animators.get());
        return manager;
    }
    CSpinAnimator* addSpin(ISceneNode* node, f32 speed) {
        CSpinAnimator* animator = new CSpinAnimator();
        animator->speed = speed;
        node->addAnimator(animator);
        // The node holds its own reference after addAnimator, so the returned pointer is borrowed
        // and lasts as long as the node keeps the animator.
        animator->drop();
        return animator;
    }
    // A null parent puts the node directly under the root; the root child counts in the tests
    // depend on that.
    ISceneNode* add(const c8* type, const c8* name, ISceneNode* parent = 0) {
        ISceneNode* node = m_smgr->addSceneNode(type, parent);
        node->setName(name);
        return node;
    }
    // A root, three levels of nodes of several kinds with settings off their
    // defaults, two animators, and a debug subtree.
    void buildScene() {
        m_smgr->getRootSceneNode()->setName("world");
        m_smgr->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1));
        ISceneNode* group = add("empty", "group");
        group->setPosition(core::vector3df(1, 2, 3));
        group->setScale(core::vector3df(2, 2, 2));
        // Two animators of the same kind with different speeds, so that a swapped order or a lost
        // one is noticed.
        addSpin(group, 1.5f);
        addSpin(group, -4);
        CLightSceneNode* lamp = static_cast<CLightSceneNode*>(add("light", "lamp", group));
        lamp->setID(7);
        // A unit quaternion, as 0.36 + 0.64 = 1, so normalizing it would not change the values to
        // compare.
        lamp->setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
        lamp->setVisible(false);
        CBillboardSceneNode* sign = static_cast<CBillboardSceneNode*>(add("billBoard", "sign", lamp));
        sign->setSize(core::dimension2df(3, 4));
        sign->setColor(video::SColor(0xFF0000FFu), video::SColor(0x00FF00FFu));
        // Layer and camera offset are moved off zero because the round trip test checks that they
        // do not reach the file.
        sign->setRenderingLayer(5);
        sign->setCameraOffset(2.5f);
        add("dummyTransformation", "pivot", group);
        add("camera", "eye")->setPosition(core::vector3df(0, 10, -20));
        ISceneNode* debug = add("empty", "debug");
        // Only the parent is flagged. The light below it is unflagged and must be left out because
        // of where it hangs.
        debug->setIsDebugObject(true);
        add("light", "debugLamp", debug);
    }
    // The scene saved into memory, as the wide text after the byte-order mark.
    std::vector<u8> save(CTagSerializer* serializer) {
        boost::intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
        // An EXPECT, because the fatal form returns without a value and cannot be used in a
        // function that returns the bytes.
        EXPECT_TRUE(m_smgr->saveScene(file.get(), serializer));
        // Copied out here, since the file and its buffer go away on return.
        return std::vector<u8>(file->getBuffer(), file->getBuffer() + file->getBufferSize());
    }
    static std::wstring textOf(const std::vector<u8>& bytes) {
        std::wstring text;
        // Starts after the four-byte mark and joins four bytes, lowest first, into one character:
        // 3C 00 00 00 becomes '<'. An incomplete group at the end is ignored, and input shorter
        // than eight bytes gives an empty text.
        for (size_t i = 4; i + 4 <= bytes.size(); i += 4)
            text += (wchar_t)(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | (u32)bytes[i + 3] << 24);
        return text;
    }
    static bool load(CSceneManager& manager, const void* bytes, size_t size, CTagSerializer* serializer = 0) {
        // The const_cast only satisfies the parameter type. The bytes belong to the caller and
        // outlive the file, which is dropped before returning.
        io::IReadFile* file = manager.getFileSystem()->createMemoryReadFile(const_cast<void*>(bytes), (s32)size,
                                                                             "scene.xml");
        const bool loaded = manager.loadScene(file, serializer);
        file->drop();
        return loaded;
    }
    // Passes the characters as single bytes without a mark, so the loader is exercised on narrow
    // text as well as on the wide text that saving produces.
    static bool load(CSceneManager& manager, const std::string& document) {
        return load(manager, document.data(), document.size());
    }

    boost::intrusive_ptr<CSpinAnimatorFactory> m_animators;
};

TEST_F(SceneFileTest, RoundTripNodeByNode) {
    buildScene();
    CTagSerializer saving;
    const std::vector<u8> bytes = save(&saving);
    // Fatal, because the next check takes an iterator four bytes into the data.
    ASSERT_GT(bytes.size(), 4u);
    // FF FE 00 00 is the UTF-32 little-endian byte-order mark.
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 4), (std::vector<u8>{0xFF, 0xFE, 0, 0}));
    const std::wstring text = textOf(bytes);
    EXPECT_EQ(text.find(L"<?xml version=\"1.0\"?>"), 0u);
    EXPECT_NE(text.find(L"<node type=\"billBoard\">"), std::wstring::npos);
    EXPECT_NE(text.find(L"<materials>"), std::wstring::npos) << "the billboard has a material";
    EXPECT_NE(text.find(L"<string name=\"Type\" value=\"spin\" />"), std::wstring::npos);
    EXPECT_EQ(text.find(L"debug"), std::wstring::npos) << "the debug subtree is left out";
    EXPECT_EQ(text.find(L"Rendering Layer"), std::wstring::npos);
    EXPECT_EQ(text.find(L"Camera Offset"), std::wstring::npos);

    // A separate manager, so whatever is found in it afterwards came from the file.
    boost::intrusive_ptr<CSceneManager> loaded = newManager();
    CTagSerializer loading;
    ASSERT_TRUE(load(*loaded, bytes.data(), bytes.size(), &loading));

    // The source without its debug subtree is what comes back.
    m_smgr->getSceneNodeFromName("debug")->remove();
    expectSameTree(*m_smgr->getRootSceneNode(), *loaded->getRootSceneNode());
    EXPECT_EQ(loaded->getAmbientLight().b, 0.75f);
    EXPECT_EQ(loaded->getActiveCamera(), loaded->getSceneNodeFromName("eye"));

    // The tree comparison sees only what serializeAttributes writes, so the layer of 5 and the
    // offset of 2.5 set on the source need checks of their own here.
    const ISceneNode* sign = loaded->getSceneNodeFromName("sign");
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->getRenderingLayer(), 0) << "layers are not saved";
    EXPECT_EQ(sign->getCameraOffset(), 0.0f);
    EXPECT_EQ(sign->getMaterialCount(), 1u) << "the material the node was made with";

    // User data arrives on the way down and completion on the way up: "world" is first in one list
    // and last in the other.
    EXPECT_EQ(loading.tags, (std::vector<std::string>{"world=#world", "group=#group", "lamp=#lamp", "sign=#sign",
                                                      "pivot=#pivot", "eye=#eye"}));
    EXPECT_EQ(loading.loaded, (std::vector<std::string>{"sign", "lamp", "pivot", "group", "eye", "world"}))
        << "a node is complete after its children";
}

TEST_F(SceneFileTest, LoadingTwiceAddsTheNodesTwice) {
    buildScene();
    // Saved once before loading, so both loads add the same nodes and the second does not pick up
    // those of the first.
    const std::vector<u8> bytes = save(0);
    ASSERT_TRUE(load(*m_smgr, bytes.data(), bytes.size()));
    ASSERT_TRUE(load(*m_smgr, bytes.data(), bytes.size()));
    ISceneNode::NodeArray lights;
    m_smgr->getSceneNodesFromType(ESNT_LIGHT, lights);
    EXPECT_EQ(lights.size(), 4u) << "the original lamp and the debug lamp, then two loaded lamps";
    // Three originals (group, eye, debug), plus group and eye from each of the two loads, make 7.
    // The debug subtree was never in the bytes.
    EXPECT_EQ(m_smgr->getRootSceneNode()->getChildren().size(), 3u + 2u * 2u);
}

TEST_F(SceneFileTest, NamedFilesGoThroughTheFileSystem) {
    // Declared first and therefore destroyed last, after the manager and file system that work
    // inside it.
    kvtest::TempDataDir dir;
    boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(m_driver.get(), fileSystem), false);
    manager->addSceneNode("empty")->setName("saved");
    ASSERT_TRUE(manager->saveScene("scene.xml"));
    // Saving writes below data/ while loading reads below app/native/data/, so the saved file is
    // copied across before it can be loaded by the same name.
    ASSERT_TRUE(kvtest::writeFile("app/native/data/scene.xml", kvtest::readFile("data/scene.xml")));
    ASSERT_TRUE(manager->loadScene("scene.xml"));
    // The node added by hand and its loaded copy.
    EXPECT_EQ(manager->getRootSceneNode()->getChildren().size(), 2u);

    CCaptureLogger log;
    EXPECT_FALSE(manager->loadScene("missing.xml"));
    EXPECT_TRUE(log.contains("Unable to open scene file: missing.xml", ELL_ERROR));
    EXPECT_FALSE(manager->saveScene("../outside.xml"));
    // The cast selects the overload that takes a file; a plain 0 would fit the file name overload
    // too.
    EXPECT_FALSE(manager->saveScene(static_cast<io::IWriteFile*>(0)));
}

// Documents that load partly or not at all, and what each logs.
TEST_F(SceneFileTest, SkippedAndRefusedInput) {
    struct SCase {
        const char* what;
        std::string document;
        bool loads;
        // The root's children afterwards, by name, depth first.
        const char* nodes;
        const char* logged;
        ELOG_LEVEL level;
    };
    // Only a document without the quarn_scene element makes loading fail. Unknown nodes, animators
    // and elements are logged as information and the rest is still loaded, as with "kept" after
    // the teapot.
    const SCase cases[] = {
        {"no scene root", "<node type=\"empty\"/>", false, "", "Scene file has no quarn_scene element", ELL_ERROR},
        {"empty file", "", false, "", "Scene file has no quarn_scene element", ELL_ERROR},
        {"an unknown type skips its subtree",
         "<quarn_scene><node type=\"teapot\"><node type=\"empty\"/></node>"
         "<node type=\"empty\"><attributes><string name=\"Name\" value=\"kept\"/></attributes></node></quarn_scene>",
         true, "kept", "Could not create scene node of unknown type: teapot", ELL_INFORMATION},
        {"an unnamed type", "<quarn_scene><node type=\"\"/><node/></quarn_scene>", true, "",
         "Could not create scene node of unknown type: ", ELL_INFORMATION},
        {"an unknown animator type",
         "<quarn_scene><node type=\"empty\"><animators><attributes><string name=\"Type\" value=\"wobble\"/>"
         "</attributes></animators></node></quarn_scene>",
         true, "", "Could not create scene node animator of unknown type: wobble", ELL_INFORMATION},
        {"an unknown element's content belongs to the node",
         "<quarn_scene><node type=\"empty\"><attributes><string name=\"Name\" value=\"outer\"/></attributes>"
         "<extra><node type=\"empty\"><attributes><string name=\"Name\" value=\"inner\"/></attributes></node>"
         "</extra></node></quarn_scene>",
         true, "outer inner", "Found unknown element in quarn scene file: extra", ELL_INFORMATION},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so names left by an earlier document cannot appear in the
        // list.
        boost::intrusive_ptr<CSceneManager> manager = newManager();
        CCaptureLogger log;
        EXPECT_EQ(load(*manager, c.document), c.loads);
        EXPECT_TRUE(log.contains(c.logged, c.level));
        std::string names;
        ISceneNode::NodeArray all;
        manager->getSceneNodesFromType(ESNT_ANY, all);
        for (const ISceneNode* node : all) {
            // The search for any type also returns the root, which is skipped. A single unnamed
            // node adds an empty string, so the animator case still expects "".
            if (node != manager->getRootSceneNode())
                names += (names.empty() ? "" : " ") + std::string(node->getName());
        }
        EXPECT_EQ(names, c.nodes);
        for (const ISceneNode* node : all)
            EXPECT_TRUE(node->getAnimators().empty());
    }

    CCaptureLogger log;
    // A null file has no name to report, hence the shorter message.
    EXPECT_FALSE(m_smgr->loadScene(static_cast<io::IReadFile*>(0)));
    EXPECT_TRUE(log.contains("Unable to open scene file", ELL_ERROR));
}

// A hostile nesting depth is cut, logged once, and what follows still loads.
TEST_F(SceneFileTest, NestingIsBounded) {
    const int nested = 100000;
    std::string document = "<quarn_scene>";
    for (int i = 0; i < nested; ++i)
        document += "<node type=\"empty\">";
    for (int i = 0; i < nested; ++i)
        document += "</node>";
    document += "<node type=\"empty\"><attributes><string name=\"Name\" value=\"after\"/></attributes></node>"
                "</quarn_scene>";
    CCaptureLogger log;
    ASSERT_TRUE(load(*m_smgr, document));

    // Counts the steps from the root down along first children. The deep branch comes first in the
    // document, so front() follows it and not the node named "after".
    u32 chain = 0;
    for (const ISceneNode* node = m_smgr->getRootSceneNode(); !node->getChildren().empty();
         node = node->getChildren().front())
        ++chain;
    EXPECT_EQ(chain, sceneFile::MaxNodeDepth);
    EXPECT_NE(m_smgr->getSceneNodeFromName("after"), nullptr);
    // The top of the cut branch and "after": once the 100000 end tags are consumed, the loader
    // must be back at the root.
    EXPECT_EQ(m_smgr->getRootSceneNode()->getChildren().size(), 2u);
    // Of the 100000 nested nodes 99744 lie beyond a depth of 256, yet they may produce only one
    // warning between them.
    u32 warnings = 0;
    for (const CCaptureLogger::SEntry& entry : log.entries())
        warnings += entry.level == ELL_WARNING;
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(log.contains("deeper than 256", ELL_WARNING));
}

// A loaded camera takes the current render target's shape, not the stored one.
TEST_F(SceneFileTest, CamerasTakeTheAspectOfTheRenderTarget) {
    const std::string document =
        "<quarn_scene><node type=\"camera\"><attributes><string name=\"Name\" value=\"eye\"/>"
        "<float name=\"Aspect\" value=\"2\"/><float name=\"Fovy\" value=\"1\"/>"
        "<float name=\"ZNear\" value=\"1\"/><float name=\"ZFar\" value=\"500\"/>"
        "<vector3d name=\"UpVector\" value=\"0, 1, 0\"/></attributes></node></quarn_scene>";
    // States the precondition of the expected ratio: 1024 / 600 is about 1.71, clearly apart from
    // the stored 2.
    ASSERT_EQ(m_driver->getCurrentRenderTarget()->getSize(), core::dimension2di(1024, 600));
    ASSERT_TRUE(load(*m_smgr, document));
    const ICameraSceneNode* camera = static_cast<const ICameraSceneNode*>(m_smgr->getSceneNodeFromName("eye"));
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1024.0f / 600.0f);
    EXPECT_EQ(camera->getFarValue(), 500.0f) << "the rest is read as stored";
}

} // namespace
} // namespace scene
} // namespace quarn
