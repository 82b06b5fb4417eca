/*
 * Checks the library's file system singleton once an archive has been set on it. The same resource
 * names go to a package and to loose files below the data root, and the tests tell from the
 * content which copy was served. Both OpenFile and the XML sound pack loader are tried, with
 * archive-first and disk-first order, loose and exact name matching, and a package that is absent.
 * The open entry installed in the setup is also called directly, for its path and mode handling.
 */
#include "Sound/CustomFileSystemInterface.h"

#include "Quarn/Io/CCustomPakReader.h"
#include "corva/CorvaSoundPackXML.h"
#include "corva/FileInterface.h"

#include "support/GlaPacker.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace corva;

namespace {

// Builds the smallest pack description with one sound, uid 0. Its label is the marker that shows
// which copy of sounds.xml was parsed.
std::string packText(const char* label) {
    return std::string("<soundpack><sounds size=\"1\"><sound uid=\"0\" label=\"") + label +
           "\"/></sounds><groups size=\"0\"/><banks size=\"0\"/><events size=\"0\"/></soundpack>";
}

// Prefix for writing files from the working directory. Names given to the file system leave it
// out, because they are resolved below the data root.
const char* const DATA = "app/native/data/";

// The library's singleton as the sound manager sets it up: the game's file
// system with "sounds.gla" and the engine's open entry.
class CustomFileSystemTest : public kvtest::TempDataDirTest {
protected:
    // sounds.xml exists twice with different labels, while the other names exist in one place. The
    // old singleton is destroyed first, so GetInstance has to build a fresh one, and the cast
    // proves it is the game's class. No archive is set here; each test picks its own flags.
    void SetUp() override {
        kvtest::GlaPacker packer;
        ASSERT_TRUE(packer.add("sounds.xml", packText("FromPackage")));
        ASSERT_TRUE(packer.add("click.wav", std::string("0123456789")));
        ASSERT_TRUE(packer.add("theme.ogg", std::string("abcdefghijklmnop")));
        ASSERT_TRUE(packer.write(std::string(DATA) + "sounds.gla"));
        ASSERT_TRUE(kvtest::writeFile(std::string(DATA) + "sounds.xml", packText("FromDisk")));
        ASSERT_TRUE(kvtest::writeFile(std::string(DATA) + "loose.wav", std::string("loose")));
        FileSystemInterface::DestroyInstance();
        m_fs = dynamic_cast<CustomFileSystemInterface*>(FileSystemInterface::GetInstance());
        ASSERT_NE(m_fs, nullptr);
        FileSystemInterface::m_IOFunc.open = &_CorvaOpen;
    }
    void TearDown() override { FileSystemInterface::DestroyInstance(); }

    std::string readAll(const char* path, int count = 64) {
        FileInterface* file = m_fs->OpenFile(path, CFAM_RB);
        if (!file)
            return "<none>";
        std::string text(static_cast<std::size_t>(count), '\0');
        text.resize(static_cast<std::size_t>(file->Read(&text[0], 1, count)));
        m_fs->CloseFile(file);
        return text;
    }
    std::string packLabel() {
        CorvaSoundPackXML pack;
        // Loads by bare name, so the search order in force decides whether the packed or the loose
        // description is parsed.
        if (!pack.LoadXML("sounds.xml"))
            return "<not read>";
        DataSourceInfoXML info;
        return pack.GetDataSourceInfo(0, info) ? info.label : "<no sound>";
    }

    CustomFileSystemInterface* m_fs = nullptr;
};

TEST_F(CustomFileSystemTest, ArchiveFirstReadsThePackageOverTheLooseFile) {
    EXPECT_EQ(packLabel(), "FromDisk"); // no package yet
    ASSERT_EQ(m_fs->SetArchive("sounds.gla", true, true, true), 0);
    EXPECT_EQ(packLabel(), "FromPackage");
    EXPECT_EQ(readAll("loose.wav"), "loose"); // not in the package: the disk

    // Disk first: the loose file wins, the package still serves the rest.
    ASSERT_EQ(m_fs->SetArchive("sounds.gla", true, true, false), 0);
    EXPECT_EQ(packLabel(), "FromDisk");
    EXPECT_EQ(readAll("click.wav"), "0123456789");
}

TEST_F(CustomFileSystemTest, NamesIgnoreCaseAndFoldersWhenAsked) {
    ASSERT_EQ(m_fs->SetArchive("sounds.gla", true, true, true), 0);
    EXPECT_EQ(readAll("Sfx/Menu/CLICK.WAV"), "0123456789");
    // A pushed directory prefixes the name; ignoring paths drops it again.
    ASSERT_EQ(m_fs->PushDirectory("music/"), 0);
    // The name asked for is music/Theme.ogg. Without its folder and regardless of case it matches
    // the member theme.ogg.
    EXPECT_EQ(readAll("Theme.ogg"), "abcdefghijklmnop");
    ASSERT_EQ(m_fs->PopDirectory(), 0);

    // With both matching flags off, a difference in case or an added folder is enough to miss the
    // member, and the exact name is still found.
    ASSERT_EQ(m_fs->SetArchive("sounds.gla", false, false, true), 0);
    EXPECT_EQ(readAll("CLICK.WAV"), "<none>");
    EXPECT_EQ(readAll("sfx/click.wav"), "<none>");
    EXPECT_EQ(readAll("click.wav"), "0123456789");
}

TEST_F(CustomFileSystemTest, TwoMembersReadIndependently) {
    ASSERT_EQ(m_fs->SetArchive("sounds.gla", true, true, true), 0);
    FileInterface* click = m_fs->OpenFile("click.wav", CFAM_RB);
    FileInterface* theme = m_fs->OpenFile("theme.ogg", CFAM_RB);
    ASSERT_NE(click, nullptr);
    ASSERT_NE(theme, nullptr);
    // Separate file pointers let the interleaved reads below keep their own positions.
    EXPECT_NE(click->GetFilePtr(), theme->GetFilePtr());
    char a[4] = {}, b[4] = {};
    ASSERT_EQ(click->Read(a, 1, 3), 3);
    ASSERT_EQ(theme->Read(b, 1, 3), 3);
    EXPECT_EQ(std::string(a, 3), "012");
    EXPECT_EQ(std::string(b, 3), "abc");
    ASSERT_EQ(click->Read(a, 1, 3), 3);
    EXPECT_EQ(std::string(a, 3), "345");
    // The member has 16 bytes, so two before its end is offset 14. Asking for 4 bytes there yields
    // the 2 that are left.
    ASSERT_EQ(theme->Seek(-2, CFSO_END), 0);
    ASSERT_EQ(theme->Read(b, 1, 4), 2); // stops at the member's end
    EXPECT_EQ(std::string(b, 2), "op");
    // Two earlier reads of 3 left this file at offset 6, and the work on the other member has not
    // moved it.
    ASSERT_EQ(click->Read(a, 1, 3), 3);
    EXPECT_EQ(std::string(a, 3), "678");
    m_fs->CloseFile(click);
    m_fs->CloseFile(theme);
}

TEST_F(CustomFileSystemTest, AMissingPackageLeavesTheDisk) {
    ASSERT_EQ(m_fs->SetArchive("sounds.gla", true, true, true), 0);
    // A failed call also drops the package set before it, which is why click.wav can no longer be
    // found below.
    EXPECT_EQ(m_fs->SetArchive("absent.gla", true, true, true), -1);
    EXPECT_EQ(m_fs->GetPackage(), nullptr);
    EXPECT_EQ(packLabel(), "FromDisk");
    EXPECT_EQ(readAll("click.wav"), "<none>");
}

TEST_F(CustomFileSystemTest, OpenEntryResolvesThroughTheEngineAndKnowsTwelveModes) {
    void* loose = _CorvaOpen("loose.wav", CFAM_RB); // below the data root, not the working folder
    ASSERT_NE(loose, nullptr);
    // The entry hands back a C stream as a void pointer, and the caller closes it.
    std::fclose(static_cast<FILE*>(loose));
    EXPECT_EQ(_CorvaOpen("loose.wav", static_cast<CorvaFileAccessMode>(12)), nullptr);
    EXPECT_EQ(_CorvaOpen("loose.wav", static_cast<CorvaFileAccessMode>(-1)), nullptr);
    EXPECT_EQ(_CorvaOpen("absent.wav", CFAM_RB), nullptr);
    EXPECT_EQ(_CorvaOpen("../../escape.wav", CFAM_RB), nullptr);
    EXPECT_EQ(_CorvaOpen(nullptr, CFAM_RB), nullptr);
}

} // namespace
