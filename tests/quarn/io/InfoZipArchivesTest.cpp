// Archives written by an independent tool (Info-ZIP) in each of its modes,
// read through the engine's zip reader as a user's own archives would be.
#include "support/CCaptureLogger.h"
#include "CMemoryReadFile.h"
#include "CZipReader.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::io;

namespace {

std::string text(size_t size, unsigned seed) {
    std::string out;
    while (out.size() < size)
        out += "line " + std::to_string(out.size() * seed % 9973) + " of the member\n";
    out.resize(size);
    return out;
}

struct SMember {
    const char* lookup; // ignore-paths lookup name
    std::string content;
};

std::vector<SMember> members() {
    return {{"first.txt", text(4053, 7)}, {"second.txt", "short\n"}, {"third.txt", text(70000, 13)}};
}

class InfoZipArchives : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        ASSERT_EQ(0, std::system("command -v zip > /dev/null")) << "Info-ZIP is installed by scripts/install-deps.sh";
        ASSERT_EQ(0, std::system("mkdir -p dir"));
        const std::vector<SMember> all = members();
        ASSERT_TRUE(kvtest::writeFile("first.txt", all[0].content));
        ASSERT_TRUE(kvtest::writeFile("second.txt", all[1].content));
        ASSERT_TRUE(kvtest::writeFile("dir/third.txt", all[2].content));
    }

    // Runs a fixed command line that writes out.zip, then reads it whole.
    std::vector<unsigned char> archive(const std::string& command) {
        std::remove("out.zip");
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        return kvtest::readFile("out.zip");
    }
};

class SReader {
public:
    explicit SReader(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {
        IReadFile* file = createMemoryReadFile(m_bytes.data(), static_cast<long>(m_bytes.size()), "out.zip", false);
        reader = new CZipReader(file, true, true, 0);
        file->drop();
    }
    ~SReader() { reader->drop(); }

    std::string content(const char* name) {
        IReadFile* file = reader->openFile(name);
        if (!file)
            return "<none>";
        std::string out(static_cast<size_t>(file->getSize()), '\0');
        const int got = out.empty() ? 0 : file->read(&out[0], static_cast<unsigned int>(out.size()));
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        file->drop();
        return out;
    }

    CZipReader* reader;

private:
    std::vector<unsigned char> m_bytes;
};

// Streamed output (to a pipe, or with -fd) marks members "sizes in a data
// descriptor" and may leave the compressed size at 0; zip64 modes put
// 0xFFFFFFFF in the local header. Every member must read back.
TEST_F(InfoZipArchives, EveryWriteModeReadsBack) {
    const std::string files = " first.txt second.txt dir/third.txt";
    const struct {
        const char* mode;
        std::string command;
    } cases[] = {
        {"deflated to a file", "zip -q out.zip" + files},
        {"stored to a file", "zip -q -0 out.zip" + files},
        {"data descriptors forced", "zip -q -fd out.zip" + files},
        {"zip64 forced", "zip -q -fz out.zip" + files},
        {"deflated to a pipe", "zip -q -" + files + " | cat > out.zip"},
        {"stored to a pipe", "zip -q -0 -" + files + " | cat > out.zip"},
        {"zip64 forced to a pipe", "zip -q -fz -" + files + " | cat > out.zip"},
    };
    const std::vector<SMember> expected = members();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CCaptureLogger log;
        SReader zip(archive(c.command));
        EXPECT_EQ(3u, zip.reader->getFileCount());
        for (const SMember& m : expected)
            EXPECT_TRUE(m.content == zip.content(m.lookup)) << m.lookup;
        for (const auto& entry : log.entries())
            ADD_FAILURE() << entry.text;
    }
}

// Input from a pipe has no known size: zip names the member "-" and, by
// default, writes it as zip64.
TEST_F(InfoZipArchives, MembersReadFromAPipeReadBack) {
    const struct {
        const char* mode;
        const char* command;
    } cases[] = {
        {"to a file", "cat first.txt | zip -q out.zip -"},
        {"to a pipe", "cat first.txt | zip -q - - | cat > out.zip"},
        {"to a pipe without zip64", "cat first.txt | zip -q -fz- - - | cat > out.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SReader zip(archive(c.command));
        EXPECT_EQ(1u, zip.reader->getFileCount());
        EXPECT_TRUE(members()[0].content == zip.content("-"));
    }
}

TEST_F(InfoZipArchives, EncryptedMembersAreRefusedWithTheirReason) {
    for (const char* command : {"zip -q -P secret out.zip first.txt second.txt",
                                "zip -q -0 -P secret out.zip first.txt second.txt"}) {
        SCOPED_TRACE(command);
        CCaptureLogger log;
        SReader zip(archive(command));
        EXPECT_EQ(2u, zip.reader->getFileCount());
        EXPECT_EQ("<none>", zip.content("first.txt"));
        EXPECT_EQ("<none>", zip.content("second.txt"));
        EXPECT_TRUE(log.contains("encrypted", ELL_ERROR));
        EXPECT_FALSE(log.contains("Error decompressing", ELL_ERROR));
    }
}

} // namespace
