/*
 * Exercises the resource file manager, which keeps loaded database files in a map under a folded
 * path. The fixture builds a manager over a real file system, and the tests write generated files
 * below app/native/data and ask for them by paths relative to that folder. get finds or loads a
 * file, unload and releaseHandle take it out again, and the reference count decides which of them
 * may succeed: the map holds one reference and each handle adds another. Later tests cover zip
 * archives, dependencies between files and files read in place, where the order of releasing
 * memory matters.
 */
#include "quarn/collada/CResFileManager.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "support/CCaptureLogger.h"

#include <filesystem>
#include "support/TempDataDir.h"
#include "support/ZipBuilder.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::ResContainerWriter;
using kvwriters::SStaticSceneFixture;

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes sceneBytes() { return SStaticSceneFixture().write().build(); }

class ResFileManagerTest : public kvtest::TempDataDirTest {
protected:
    ResFileManagerTest() : m_fs(new io::CFileSystem()) {
        // The fixture's own reference, paired with the drop in the destructor.
        m_fs->grab();
        m_manager = new CResFileManager(m_fs);
    }
    ~ResFileManagerTest() override {
        // The manager was built on the file system, so it goes first.
        m_manager->drop();
        m_fs->drop();
    }

    static void put(const std::string& name, const Bytes& bytes) {
        // ASSERT_TRUE returns from put alone, so after a failed write the calling test still runs
        // on.
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
    }

    io::CFileSystem* m_fs;
    CResFileManager* m_manager;
};

TEST(ResFileManagerKey, FoldsPathsToOneKey) {
    // Folding a path is pure text work, so a null file system is enough here.
    CResFileManager manager(0);
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"models/scene.bdae", "models/scene.bdae"},
        {"./models/x/../scene.bdae", "models/scene.bdae"},
        {"models\\scene.bdae", "models/scene.bdae"},
        {"models//./scene.bdae", "models/scene.bdae"},
        {"/data/a/../../b.bdae", "/b.bdae"},
        {"/../b.bdae", "/b.bdae"},
        {"../up.bdae", "../up.bdae"},
    };
    // In "/data/a/../../b.bdae" the first ".." removes "a" and the second "data", leaving
    // "/b.bdae". A ".." at the root has nothing to remove and vanishes, while a leading ".." of a
    // relative path has to stay.
    for (const auto& c : cases)
        EXPECT_EQ(manager.makeKey(c.path), c.key) << c.path;
    // Constructing a manager publishes it through the static Inst.
    EXPECT_EQ(CResFileManager::Inst, &manager);
}

TEST_F(ResFileManagerTest, TwoRelativePathsGiveOneFile) {
    put("models/scene.bdae", sceneBytes());
    // With false, get only looks in the map: the file is on disk, yet the answer is null.
    EXPECT_EQ(m_manager->get("models/scene.bdae", false), nullptr);

    CResFile* first = m_manager->get("models/scene.bdae");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getDatabase(), nullptr);
    EXPECT_STREQ(first->getDatabase()->getVersion(), "0,0,0,777");
    // The folder "sub" was never created. The path is folded to its key before the lookup, so the
    // cached file is found without it.
    EXPECT_EQ(m_manager->get("models/sub/../scene.bdae"), first);
    EXPECT_EQ(m_manager->get("./models/scene.bdae", false), first);
    EXPECT_EQ(m_manager->getFileCount(), 1u);
    // The map's reference only: lookups add none.
    EXPECT_EQ(first->getReferenceCount(), 1);
}

// A missing file asked for on every frame is said once, in one line; once
// it is there it loads, and a later absence is said again.
TEST_F(ResFileManagerTest, AMissingFileIsReportedOnceInOneLine) {
    const auto lines = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("File not found"); at != std::string::npos; at = text.find("File not found", at + 1))
            ++count;
        return count;
    };
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 100; ++frame)
        EXPECT_EQ(m_manager->get("effects/missing.bdae"), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines(printed), 1u) << printed;
    // The newline right after the path pins the report to a single line.
    EXPECT_NE(printed.find("File not found: effects/missing.bdae\n"), std::string::npos) << printed;

    put("effects/missing.bdae", sceneBytes());
    // The earlier misses must not be remembered as a final answer: this call has to go back to the
    // disk.
    EXPECT_NE(m_manager->get("effects/missing.bdae"), nullptr);
    // The map has to lose the file as well as the disk, or the next get would answer from the
    // cache and report nothing.
    m_manager->unload("effects/missing.bdae", true);
    ASSERT_EQ(m_manager->get("effects/missing.bdae", false), nullptr);
    ASSERT_TRUE(std::filesystem::remove("app/native/data/effects/missing.bdae"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_manager->get("effects/missing.bdae"), nullptr);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines(printed), 1u) << printed;
}

TEST_F(ResFileManagerTest, UnloadResults) {
    put("a.bdae", sceneBytes());
    put("b.bdae", sceneBytes());
    // unloadAll returns how many files it removed, not how many remain. Files that are merely on
    // disk do not count.
    EXPECT_EQ(m_manager->unloadAll(), 0u);
    EXPECT_EQ(m_manager->unload("a.bdae"), CResFileManager::EUR_NOT_LOADED);

    CResFile* a = m_manager->get("a.bdae");
    ASSERT_NE(a, nullptr);
    a->grab(); // a handle
    // The map's reference and the handle make two, so an unforced unload refuses and leaves the
    // entry in place.
    EXPECT_EQ(m_manager->unload("a.bdae"), CResFileManager::EUR_IN_USE);
    EXPECT_EQ(m_manager->get("a.bdae", false), a);
    EXPECT_EQ(m_manager->unload("./a.bdae", true), CResFileManager::EUR_FORCED);
    EXPECT_EQ(m_manager->get("a.bdae", false), nullptr);
    // The handle keeps the forced-out file whole.
    ASSERT_NE(a->getDatabase(), nullptr);
    EXPECT_EQ(a->getDatabase()->findIndex(db::EL_MATERIALS, "mat"), 0);
    // The forced unload gave up the map's reference, so this drop is the last one and the pointer
    // is dead until the next line sets it again.
    a->drop();

    a = m_manager->get("a.bdae");
    // A file can also be named by its database.
    EXPECT_EQ(m_manager->unload(a->getDatabase()), CResFileManager::EUR_UNLOADED);
    // The cast picks the overload that takes a database; null counts as not loaded.
    EXPECT_EQ(m_manager->unload(static_cast<const CDatabaseImage*>(0)), CResFileManager::EUR_NOT_LOADED);

    CResFile* held = m_manager->get("a.bdae");
    ASSERT_NE(m_manager->get("b.bdae"), nullptr);
    held->grab();
    // The 1 counts b.bdae, which only the map held. The held a.bdae is skipped and stays.
    EXPECT_EQ(m_manager->unloadAll(), 1u);
    EXPECT_EQ(m_manager->get("a.bdae", false), held);
    EXPECT_EQ(m_manager->get("b.bdae", false), nullptr);
    held->drop();
}

TEST_F(ResFileManagerTest, ZipProbing) {
    const Bytes zipped = kvtest::ZipBuilder().deflated(CResFileManager::ZIP_ENTRY, sceneBytes()).build();
    // The content is the same valid scene; only the member's name differs, so the name alone
    // causes the refusal.
    const Bytes wrongEntry = kvtest::ZipBuilder().stored("scene.bdae", sceneBytes()).build();
    put("zipped.bdae", zipped);
    put("wrong.bdae", wrongEntry);
    put("plain.bdae", sceneBytes());

    CCaptureLogger log;
    ASSERT_NE(m_manager->get("zipped.bdae"), nullptr);
    // An archive without the database member is no database.
    EXPECT_EQ(m_manager->get("wrong.bdae"), nullptr);
    EXPECT_TRUE(log.contains("without little_endian_not_quantized.bdae", ELL_ERROR));
    // Neither a good archive nor a refused one ends the probing.
    EXPECT_TRUE(m_manager->getProbeZip());

    // The first plain file switches probing off: later archives are read as
    // they are, and refused as containers.
    ASSERT_NE(m_manager->get("plain.bdae"), nullptr);
    EXPECT_FALSE(m_manager->getProbeZip());
    // Without this unload the next get would return the cached file and never read the archive
    // again.
    EXPECT_TRUE(m_manager->unload("zipped.bdae") == CResFileManager::EUR_UNLOADED);
    EXPECT_EQ(m_manager->get("zipped.bdae"), nullptr);
    EXPECT_EQ(m_manager->getFileCount(), 1u);

    // Without the once rule probing stays on.
    CResFileManager* other = new CResFileManager(m_fs);
    other->setProbeZipOnce(false);
    // The plain file comes first on purpose: under the once rule it would have ended probing
    // before the archive is read.
    ASSERT_NE(other->get("plain.bdae"), nullptr);
    EXPECT_NE(other->get("zipped.bdae"), nullptr);
    other->drop();
}

TEST_F(ResFileManagerTest, OtherVersionWarnsAndLoads) {
    ColladaDbWriter writer = SStaticSceneFixture().write();
    // Overwrites the version text at the root, leaving the rest of the scene valid.
    writer.text(writer.root(), "0,0,0,776");
    put("old.bdae", writer.build());
    put("new.bdae", sceneBytes());

    CCaptureLogger log;
    CResFile* file = m_manager->get("old.bdae");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->getDatabase(), nullptr);
    EXPECT_STREQ(file->getDatabase()->getVersion(), "0,0,0,776");
    std::vector<std::string> warnings;
    for (const CCaptureLogger::SEntry& e : log.entries())
        if (e.level == ELL_WARNING)
            warnings.push_back(e.text);
    // The notice arrives as seven separate warnings, with the expected version ahead of the file's
    // name and the version found in it.
    ASSERT_EQ(warnings.size(), 7u);
    EXPECT_EQ(warnings[0], "- Error - Collada binary version check failed -----");
    EXPECT_EQ(warnings[1], "- Expected versions : 0,0,0,777");
    EXPECT_EQ(warnings[2], "old.bdae");
    EXPECT_EQ(warnings[3], "0,0,0,776");
    EXPECT_EQ(warnings[4], "- The file will be loaded\t\t\t\t\t\t\t -");

    // Otherwise the old file's warnings would still match the check below.
    log.clear();
    ASSERT_NE(m_manager->get("new.bdae"), nullptr);
    EXPECT_FALSE(log.contains("version", ELL_WARNING));
}

TEST_F(ResFileManagerTest, HandleReleaseAutoUnloadsAndGetRestoresTheFlag) {
    put("scene.bdae", sceneBytes());
    for (bool autoUnload : {true, false}) {
        SCOPED_TRACE(autoUnload ? "auto-unload" : "kept");
        m_manager->setAutoUnload(autoUnload);
        // Every way out of get restores the flag: missing, loaded, cached.
        EXPECT_EQ(m_manager->get("missing.bdae"), nullptr);
        EXPECT_EQ(m_manager->getAutoUnload(), autoUnload);
        CResFile* file = m_manager->get("scene.bdae");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(m_manager->get("scene.bdae"), file);
        EXPECT_EQ(m_manager->getAutoUnload(), autoUnload);

        file->grab();
        file->grab(); // two handles
        // Map plus two handles make three references. The first release leaves two, so the file
        // stays; the second leaves the map's alone, and then the auto-unload flag decides.
        m_manager->releaseHandle(file);
        EXPECT_EQ(m_manager->get("scene.bdae", false), file) << "another handle still holds it";
        m_manager->releaseHandle(file);
        EXPECT_EQ(m_manager->get("scene.bdae", false) != nullptr, !autoUnload);
        // With the flag off the file is still in the map here; clearing it lets each round start
        // empty.
        m_manager->unloadAll();
    }

    // A handle on a file forced out of the map frees it on release.
    m_manager->setAutoUnload(true);
    CResFile* file = m_manager->get("scene.bdae");
    file->grab();
    EXPECT_EQ(m_manager->unload("scene.bdae", true), CResFileManager::EUR_FORCED);
    m_manager->releaseHandle(file);
    EXPECT_EQ(m_manager->getFileCount(), 0u);
}

TEST_F(ResFileManagerTest, DependencyLoadsThroughTheManager) {
    // A bare container without a database: it loads as a file, but its getDatabase is null.
    ResContainerWriter dependency;
    dependency.setBase(ResContainerWriter::SECOND_BASE);
    dependency.setRoot(dependency.add(16));
    put("shared.bdae", dependency.build());

    ColladaDbWriter main = SStaticSceneFixture().write();
    main.container().setDependency("shared.bdae");
    put("main.bdae", main.build());

    CResFile* file = m_manager->get("main.bdae");
    ASSERT_NE(file, nullptr);
    // Looking without loading proves that loading main.bdae brought the dependency into the same
    // map.
    CResFile* shared = m_manager->get("shared.bdae", false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getDatabase(), nullptr);
    // Both sides share one container object, not two copies of it.
    EXPECT_EQ(file->getContainer()->getDependency(), shared->getContainer());

    // A file naming itself as its dependency is refused, not recursed into.
    ColladaDbWriter self = SStaticSceneFixture().write();
    self.container().setDependency("self.bdae");
    put("self.bdae", self.build());
    CCaptureLogger log;
    EXPECT_EQ(m_manager->get("self.bdae"), nullptr);
    EXPECT_TRUE(log.contains("refers to itself", ELL_ERROR));
    // The refused file must leave no half-loaded entry behind.
    EXPECT_EQ(m_manager->get("self.bdae", false), nullptr);
}

// A dependency read in place from memory that only its file owns: unloading
// it must not free the bytes a main file still reads through it.
TEST_F(ResFileManagerTest, InPlaceDependencyLivesWhileAMainFileViewsIt) {
    ResContainerWriter dependency;
    dependency.setBase(ResContainerWriter::SECOND_BASE);
    const uint32_t root = dependency.add(8);
    dependency.setRoot(root);
    dependency.pointer(root + 4, dependency.string("shared name"));
    const Bytes shared = dependency.build();
    // The memory file takes this block over through its last argument, so the bytes cannot stay in
    // the vector, which frees its own buffer.
    void* memory = ::operator new(shared.size());
    std::copy(shared.begin(), shared.end(), static_cast<unsigned char*>(memory));
    io::IReadFile* file = io::createMemoryReadFile(memory, static_cast<long>(shared.size()), "shared.bdae", true);
    CResFile* dependencyFile = m_manager->get(file, true, true);
    // The loaded file must now keep the memory file alive by itself, since it reads the bytes in
    // place.
    file->drop();
    ASSERT_NE(dependencyFile, nullptr);
    ASSERT_TRUE(dependencyFile->isLoadedInPlace());

    SStaticSceneFixture::Offsets at;
    ColladaDbWriter main = SStaticSceneFixture().write(&at);
    main.container().setDependency("shared.bdae");
    // Points the node's name into the dependency by writing the dependency's own stored pointer
    // value unchanged. Asking for the same text again has to give the place of the string already
    // built above.
    main.container().pointer(at.node + 4,
                             ResContainerWriter::raw(dependency.storedOf(dependency.string("shared name"))));
    put("main.bdae", main.build());
    CResFile* mainFile = m_manager->get("main.bdae");
    ASSERT_NE(mainFile, nullptr);
    ASSERT_NE(mainFile->getDatabase(), nullptr);
    mainFile->grab(); // a handle

    // The main file's use of the dependency does not count as a handle, so the result is unloaded,
    // not in use. The entry goes while the bytes must stay.
    EXPECT_EQ(m_manager->unload("shared.bdae"), CResFileManager::EUR_UNLOADED);
    const db::SNodeRecord node = mainFile->getDatabase()->findNode("n0");
    ASSERT_TRUE(node);
    EXPECT_STREQ(node.name(), "shared name");
    mainFile->drop();
}

// No check is made: the loading pass warns about another version instead.
TEST_F(ResFileManagerTest, CheckVersionChecksNothingAndLoadsNothing) {
    ColladaDbWriter old = SStaticSceneFixture().write();
    old.text(old.root(), "0,0,0,776");
    put("old.bdae", old.build());
    put("new.bdae", sceneBytes());
    for (const char* path : {"old.bdae", "new.bdae", "missing.bdae"}) {
        SCOPED_TRACE(path);
        // The result is false for the right version, another version and a missing file alike, so
        // callers can learn nothing from it.
        EXPECT_FALSE(m_manager->checkVersion(path));
        io::IReadFile* opened = m_fs->createAndOpenFile(path);
        // For missing.bdae the opened file is null, which checkVersion has to accept too.
        EXPECT_FALSE(m_manager->checkVersion(opened));
        if (opened)
            opened->drop();
    }
    EXPECT_FALSE(m_manager->checkVersion(static_cast<const char*>(0)));
    EXPECT_EQ(m_manager->getFileCount(), 0u);
}

TEST_F(ResFileManagerTest, OpenFileInPlaceAndAsynchronousRequests) {
    // This vector dies at the end of the test body, before the fixture's destructor drops the
    // manager. That is why the test ends by unloading the files itself.
    const Bytes bytes = sceneBytes();
    io::IReadFile* memory =
        io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "mem/scene.bdae", false);
    ASSERT_NE(memory, nullptr);
    // An asynchronous request returns null at once, even for a file that is already open.
    EXPECT_EQ(m_manager->load(memory, true, true), nullptr);
    CResFile* file = m_manager->load(memory, false, true);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isLoadedInPlace());
    EXPECT_EQ(file->getName(), "mem/scene.bdae");
    // An open file is looked up by its name, so no path on disk is needed.
    EXPECT_EQ(m_manager->get(memory, false), file);
    memory->drop();
    // The file keeps the memory file alive.
    EXPECT_EQ(file->getDatabase()->findIndex(db::EL_IMAGES, "tex"), 0);

    put("scene.bdae", bytes);
    EXPECT_EQ(m_manager->load("scene.bdae", true), nullptr);
    EXPECT_EQ(m_manager->get("scene.bdae", false), nullptr);
    CResFile* copied = m_manager->load("scene.bdae");
    ASSERT_NE(copied, nullptr);
    // Both files are held by the map alone, so both are removed and counted.
    EXPECT_FALSE(copied->isLoadedInPlace());
    // The in-place file reads the bytes until it goes: before they do.
    EXPECT_EQ(m_manager->unloadAll(), 2u);
}

} // namespace
