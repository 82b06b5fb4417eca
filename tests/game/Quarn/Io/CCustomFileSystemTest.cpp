/*
 * Checks how CCustomFileSystem finds a name among mounted .gla packages and loose files, and how
 * packages are mounted and removed. The fixture gives its tests a new file system; a test writes
 * packages and loose files into one data folder, mounts the packages by name and reads members
 * back through open(). The contents tell where they came from, so a wrong search order shows up as
 * the wrong text. A package has to be written before it is mounted, and the mounting order decides
 * which one answers first.
 */
#include "Quarn/Io/CCustomFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "support/GlaPacker.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>

namespace {

class CCustomFileSystemTest : public kvtest::TempDataDirTest {
protected:
    CCustomFileSystemTest() : m_fs(new CCustomFileSystem()) {}

    // The path is relative to the data folder. A failed ASSERT leaves this helper but not the test
    // that called it, so the test runs on and fails later at its mount.
    static void pack(const std::string& path, const std::vector<std::pair<std::string, std::string> >& members) {
        kvtest::GlaPacker packer;
        for (const auto& member : members)
            ASSERT_TRUE(packer.add(member.first, member.second));
        ASSERT_TRUE(packer.write("app/native/data/" + path));
    }
    // Returns "<null>" for a name that does not open, which keeps a missing file apart from an
    // empty one, read as "".
    std::string open(const char* name) {
        quarn::io::IReadFile* file = m_fs->createAndOpenFile(name);
        if (!file)
            return "<null>";
        std::string text(size_t(file->getSize()), '\0');
        if (!text.empty())
            file->read(&text[0], unsigned(text.size()));
        file->drop();
        return text;
    }

    boost::intrusive_ptr<CCustomFileSystem> m_fs;
};

TEST_F(CCustomFileSystemTest, TextureNamesMapToPvr) {
    pack("first.gla", {{"unit.tga", "pkg unit.tga"}, {"face.pvr", "pkg face.pvr"}, {"shared.txt", "first"},
                       {"a.tga.txt", "pkg a.tga.txt"}});
    pack("second.gla", {{"tank.pvr", "pkg tank.pvr"}, {"shared.txt", "second"}, {"b.pvr", "pkg b.pvr"}});
    ASSERT_TRUE(kvtest::writeFile("app/native/data/disk.pvr", std::string("disk disk.pvr")));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/only.tga", std::string("disk only.tga")));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/face.psd", std::string("disk face.psd")));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/c.pvr", std::string("disk c.pvr")));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/plain.txt", std::string("disk plain")));
    // shared.txt is in both packages, so mounting first.gla before second.gla is what makes
    // "first" the expected content below.
    ASSERT_TRUE(m_fs->addCustomPakArchive("first.gla", true, true));
    ASSERT_TRUE(m_fs->addCustomPakArchive("second.gla", true, true));

    struct {
        const char* request;
        const char* content;
    } cases[] = {
        {"unit.tga", "pkg unit.tga"},             // held under its own name
        {"textures/UNIT.TGA", "pkg unit.tga"},    // found before any mapping
        {"tank.tga", "pkg tank.pvr"},             // second pass in the packages
        {"disk.tga", "disk disk.pvr"},            // the engine sees the .pvr name
        {"only.tga", "<null>"},                   // ... and only that
        {"face.psd", "pkg face.pvr"},             // .psd is never looked up as itself
        {"a.tga.txt", "pkg a.tga.txt"},           // tried unchanged first
        {"c.tga.txt", "disk c.pvr"},              // then from the first ".tga" on
        {"tank.TGA", "pkg tank.pvr"},             // upper-case extension is replaced itself
        {"b.dds", "pkg b.pvr"},
        {"c.dds", "disk c.pvr"},
        {"shared.txt", "first"},                  // first mounted package wins
        {"plain.txt", "disk plain"},
        {"nowhere.txt", "<null>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.content, open(c.request)) << c.request;

    EXPECT_TRUE(m_fs->existFile("unit.tga"));
    EXPECT_FALSE(m_fs->existFile("tank.tga"));  // no mapping for existence
    EXPECT_TRUE(m_fs->existFile("tank.pvr"));
    EXPECT_TRUE(m_fs->existFile(quarn::core::stringc("plain.txt")));
    EXPECT_FALSE(m_fs->existFile("nowhere.txt"));
}

// After the three mounts the list is a, b, a. Removing "a.gla" takes the last copy and leaves a,
// b; removing it again leaves b, and which.txt changes from "from a" to "from b".
TEST_F(CCustomFileSystemTest, MountingAndUnmounting) {
    pack("a.gla", {{"which.txt", "from a"}});
    pack("b.gla", {{"which.txt", "from b"}, {"inner.gla", ""}});
    ASSERT_TRUE(m_fs->addCustomPakArchive("a.gla"));
    ASSERT_TRUE(m_fs->addCustomPakArchive("b.gla"));
    ASSERT_TRUE(m_fs->addCustomPakArchive("a.gla"));
    EXPECT_EQ("from a", open("which.txt"));

    // The copy mounted last goes first.
    EXPECT_TRUE(m_fs->removeFileArchive("a.gla"));
    ASSERT_EQ(2, m_fs->getCustomPakCount());
    EXPECT_STREQ("a.gla", m_fs->getCustomPak(0)->getArchiveFile()->getFileName());
    EXPECT_STREQ("b.gla", m_fs->getCustomPak(1)->getArchiveFile()->getFileName());
    EXPECT_TRUE(m_fs->removeFileArchive("a.gla"));
    EXPECT_EQ("from b", open("which.txt"));
    EXPECT_FALSE(m_fs->removeFileArchive("a.gla"));
    EXPECT_FALSE(m_fs->removeFileArchive("A.GLA"));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_fs->addCustomPakArchive("missing.gla"));
    EXPECT_EQ("Could not open file. CustomPakArchive not added missing.gla\n", testing::internal::GetCapturedStdout());
    // The failed mount left no entry behind: b.gla is still the one package in the list.
    EXPECT_EQ(1, m_fs->getCustomPakCount());
}

// The inner archive is never written to disk, so mounting "inner.gla" can succeed only by reading
// it out of outer.gla, which therefore has to be mounted first.
TEST_F(CCustomFileSystemTest, PackageInsidePackage) {
    kvtest::GlaPacker inner;
    inner.add("deep.txt", "inside inner");
    std::vector<unsigned char> innerBytes = inner.build();
    kvtest::GlaPacker outer;
    outer.add("inner.gla", innerBytes);
    ASSERT_TRUE(outer.write("app/native/data/outer.gla"));
    ASSERT_TRUE(m_fs->addCustomPakArchive("outer.gla"));
    ASSERT_TRUE(m_fs->addCustomPakArchive("inner.gla"));
    EXPECT_EQ("inside inner", open("deep.txt"));
    EXPECT_TRUE(m_fs->removeFileArchive("inner.gla"));
    // outer.gla is still mounted, but it holds inner.gla and not deep.txt itself, so the name is
    // gone with the inner package.
    EXPECT_EQ("<null>", open("deep.txt"));
}

// A count of 1 also means that nothing run earlier in this process kept a reference to the global
// file system.
TEST(CCustomFileSystemGlobalTest, ExistsBeforeMainWithOneReference) {
    ASSERT_TRUE(g_FileSystem);
    EXPECT_EQ(1, g_FileSystem->getReferenceCount());
}

} // namespace
