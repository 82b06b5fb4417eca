// The shader registry and shader description files, through the null shader
// manager and the engine file system over a temporary data folder.

#include "support/video/ShaderTestSupport.h"

#include "support/TempDataDir.h"

#include "support/CCaptureLogger.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/shader/CNullShader.h"
#include "quarn/video/shader/CNullShaderManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace shaderTest;

namespace {

// These tests run a null shader manager over description files written below a temporary data
// folder. A load takes a file name, tries the search paths from the last added to the first, reads
// the description and registers the shader under the name inside the file, not under the file's
// name. Shaders can also be created by name or inserted directly, and they share the same ids and
// lookups. The fixture builds the engine, file system and manager in that order and takes them
// down in reverse.
const std::string DataRoot = "app/native/data/";

// Builds the smallest description the tests need, a name and a mask. The name goes into the XML
// unescaped, so it must not contain quotes or markup characters.
std::string description(const std::string& name, int mask) {
    return "<?xml version=\"1.0\"?>\n<attributes>\n"
           "\t<string name=\"Name\" value=\"" + name + "\" />\n"
           "\t<group name=\"Vertex Attributes\" />\n"
           "\t<int name=\"VertexAttributeMask\" value=\"" + std::to_string(mask) + "\" />\n"
           "</attributes>\n";
}

class ShaderManagerTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        m_fileSystem = new io::CFileSystem();
        m_manager = new CNullShaderManager();
        // The last argument makes init add the working directory as a search path; with false the
        // list stays empty, as the first test shows.
        m_manager->init(0, m_fileSystem.get(), true);
    }
    void TearDown() override {
        // The manager was given the file system as a raw pointer, so it goes first. The file
        // system is then reset by hand, since the member would otherwise outlive quarn::exit().
        delete m_manager;
        m_fileSystem.reset();
        quarn::exit();
    }

    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    CNullShaderManager* m_manager = 0;
};

TEST_F(ShaderManagerTest, InitAddsTheWorkingDirectoryOnce) {
    ASSERT_EQ(1u, m_manager->getSearchPaths().size());
    EXPECT_EQ(m_fileSystem->getWorkingDirectory(), m_manager->getSearchPaths()[0]);
    EXPECT_EQ(m_manager->getSearchPaths()[0], m_manager->getSaveFolder());
    // A second init and an explicit add of the same directory must both leave the single entry.
    m_manager->init(0, m_fileSystem.get(), true);
    m_manager->addSearchPath(m_fileSystem->getWorkingDirectory());
    EXPECT_EQ(1u, m_manager->getSearchPaths().size());

    CNullShaderManager fresh;
    EXPECT_TRUE(fresh.getSearchPaths().empty());
    EXPECT_EQ(".", fresh.getSaveFolder());
    fresh.init(0, m_fileSystem.get(), false);
    EXPECT_TRUE(fresh.getSearchPaths().empty());
}

TEST_F(ShaderManagerTest, TheLaterSearchPathHoldingTheFileWins) {
    // The two files called a.shd carry different shader names, so the registered name tells which
    // folder was read.
    kvtest::writeFile(DataRoot + "first/a.shd", description("fromFirst", 1));
    kvtest::writeFile(DataRoot + "second/a.shd", description("fromSecond", 1));
    kvtest::writeFile(DataRoot + "first/only.shd", description("onlyFirst", 1));
    m_manager->addSearchPath("first");
    m_manager->addSearchPath("second");

    EXPECT_TRUE(m_manager->loadShader("a.shd"));
    EXPECT_NE(0xFFFF, m_manager->getId("fromSecond"));
    EXPECT_EQ(0xFFFF, m_manager->getId("fromFirst"));
    // The second folder lacks this file, so the search has to go on to the first.
    EXPECT_TRUE(m_manager->loadShader("only.shd"));
    EXPECT_NE(0xFFFF, m_manager->getId("onlyFirst"));
    EXPECT_FALSE(m_manager->loadShader("missing.shd"));
    EXPECT_EQ(2, m_manager->size());
}

TEST_F(ShaderManagerTest, NullShaderReadBackTakesNameAndMaskWithHashZero) {
    // The mask 0x21 differs from the 1 that a newly created null shader has, so it must have come
    // from the file.
    kvtest::writeFile(DataRoot + "glow.shd", description("glow", 0x21));
    ASSERT_TRUE(m_manager->loadShader("glow.shd"));
    const boost::intrusive_ptr<IShader>& shader = m_manager->get(m_manager->getId("glow"));
    ASSERT_TRUE(shader);
    EXPECT_STREQ("glow", shader->getName().c_str());
    EXPECT_EQ(0x21u, shader->getVertexAttributeMask());
    EXPECT_EQ(0u, shader->getHashValue());
    // createShader finds the loaded shader by name.
    EXPECT_EQ(shader, m_manager->createShader("glow"));
}

TEST_F(ShaderManagerTest, SavedDescriptionsLoadBack) {
    boost::intrusive_ptr<IShader> lit(new CTestShader(
        0, "lit", {{"inPosition", EVA_POSITION, 0}, {"inColor", EVA_COLOR0, 1}},
        {{"uWorldViewProjection", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4, 255}}));
    // With or without the extension, the file is lit.shd in the save folder.
    for (const char* name : {"lit", "lit.shd"}) {
        // Without this the file from the first round would make the second round's existence check
        // pass.
        std::remove("data/lit.shd");
        ASSERT_TRUE(m_manager->serializeShader(lit, name)) << name;
        EXPECT_TRUE(kvtest::fileExists("data/lit.shd")) << name;
        EXPECT_FALSE(kvtest::fileExists("data/lit.shd.shd")) << name;
    }
    // Read back by the same name, from where it was saved.
    ASSERT_FALSE(kvtest::fileExists(DataRoot + "lit.shd"));
    // The file is not under the data root, as just checked, so this load must find it through the
    // save folder.
    ASSERT_TRUE(m_manager->loadShader("lit.shd"));
    const boost::intrusive_ptr<IShader>& back = m_manager->get(m_manager->getId("lit"));
    ASSERT_TRUE(back);
    EXPECT_EQ(lit->getVertexAttributeMask(), back->getVertexAttributeMask());
}

TEST_F(ShaderManagerTest, RefusedDescriptionsRegisterNothing) {
    CCaptureLogger log;
    kvtest::writeFile(DataRoot + "a.xml", description("fromXml", 1));
    kvtest::writeFile(DataRoot + "upper.SHD", description("upper", 1));
    kvtest::writeFile(DataRoot + "nameless.shd", description("", 1));
    // The explicit length keeps all eight bytes regardless of their values.
    kvtest::writeFile(DataRoot + "garbage.shd", std::string("\x01\xff<<>>&&", 8));
    kvtest::writeFile(DataRoot + "twin.shd", description("twin", 1));
    struct SCase {
        const char* file;
        const char* logged; // null: refused without a message
    };
    // The extension check is case-sensitive, and it refuses the empty name too. Unreadable content
    // ends with the same message as an empty name. A file that isn't found is refused silently.
    const SCase cases[] = {
        {"a.xml", "end in .shd"},
        {"upper.SHD", "end in .shd"},
        {"nameless.shd", "without a name"},
        {"garbage.shd", "without a name"},
        {"missing.shd", nullptr},
        {"", "end in .shd"},
    };
    for (const SCase& c : cases) {
        log.clear();
        EXPECT_FALSE(m_manager->loadShader(c.file)) << c.file;
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged, ELL_ERROR)) << c.file;
        else
            EXPECT_TRUE(log.entries().empty()) << c.file;
    }
    // None of the refused files may leave an entry behind, not even an empty one.
    EXPECT_EQ(0, m_manager->size());

    EXPECT_TRUE(m_manager->loadShader("twin.shd"));
    // The name is already taken, so the second load fails and the first shader stays registered;
    // the size remains 1.
    EXPECT_FALSE(m_manager->loadShader("twin.shd"));
    EXPECT_TRUE(log.contains("already registered", ELL_ERROR));
    EXPECT_EQ(1, m_manager->size());

    // A path that does not fit the path buffer is refused, not cut; the
    // earlier search path still serves.
    kvtest::writeFile(DataRoot + "other.shd", description("other", 1));
    // Later paths are tried first, so the 300-character one is met before the path that holds
    // other.shd. The load logs it, skips it and still succeeds.
    m_manager->addSearchPath(std::string(300, 'x').c_str());
    log.clear();
    EXPECT_TRUE(m_manager->loadShader("other.shd"));
    EXPECT_TRUE(log.contains("Shader file path is too long", ELL_ERROR));
    // Saving has no other path to fall back on, so an overlong name makes it fail.
    EXPECT_FALSE(m_manager->serializeShader(m_manager->get(0), std::string(300, 'y').c_str()));
}

TEST_F(ShaderManagerTest, NullShadersAreMadeOncePerName) {
    boost::intrusive_ptr<IShader> a = m_manager->createShader("a");
    // Asking again for a known name returns the same object and uses up no id, which is why b gets
    // 1.
    EXPECT_EQ(a, m_manager->createShader("a"));
    boost::intrusive_ptr<IShader> b = m_manager->createShader("b");
    EXPECT_EQ(1, b->getId());
    EXPECT_EQ(1u, b->getHashValue());
    EXPECT_EQ(1u, b->getVertexAttributeMask());
    EXPECT_EQ(0xFFFF, b->getParameterID(ESPT_TEXTURE, ESS_VERTEX));
    EXPECT_EQ(2, m_manager->size());
    EXPECT_EQ(1, m_manager->getId("b"));
}

TEST_F(ShaderManagerTest, RemovingUnusedShadersKeepsHeldOnesAndReusesIds) {
    // The returned pointer is dropped at once, leaving a and c without a holder outside the
    // manager, while held keeps b in use.
    m_manager->createShader("a");
    boost::intrusive_ptr<IShader> held = m_manager->createShader("b");
    m_manager->createShader("c");
    // The result is the number of shaders removed, here a and c.
    EXPECT_EQ(2, m_manager->removeUnusedShaders());
    EXPECT_EQ(1, m_manager->size());
    // Removal leaves a gap and does not shift ids, so b is still 1.
    EXPECT_EQ(1, m_manager->getId("b"));
    boost::intrusive_ptr<IShader> d = m_manager->createShader("d");
    // Ids 0 and 2 were freed, and the lowest is given out first. The hash follows the new id.
    EXPECT_EQ(0, d->getId());
    EXPECT_EQ(0, m_manager->getId("d"));
    EXPECT_EQ(0u, d->getHashValue());
}

TEST_F(ShaderManagerTest, DriverResourcesAreReleasedForEveryShader) {
    boost::intrusive_ptr<CTestShader> one(new CTestShader(0, "one", {}, {}));
    boost::intrusive_ptr<CTestShader> two(new CTestShader(1, "two", {}, {}));
    // Inserted directly, because these test shaders count their releases.
    m_manager->insert("one", one);
    m_manager->insert("two", two);
    m_manager->clearDriverSpecificResources();
    // One call must reach each shader exactly once; a count of 2 would mean a double release.
    EXPECT_EQ(1, one->m_releases);
    EXPECT_EQ(1, two->m_releases);
}

} // namespace
