/*
 * Checks the XML text a CTweakable writes for its registered variables. CTestRegistry registers
 * its own members under nested groups while it is constructed; the tests then change those
 * members, and writeToText runs writeValues into a memory file and narrows the result for
 * comparison. Because the registry reads the variables at write time, one registry can be written
 * again with new values.
 */
#include "XMLTestSupport.h"

#include "quarn/io/xml/CTweakable.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace xmltest;

namespace {

class CTestRegistry : public debugger::CTweakable {
public:
    CTestRegistry() : debugger::CTweakable(nullptr), count(7), ratio(0.5f), again(0.f), label("x"), flag(true) {
        m_instanceName = "Test";
        pushGroup("A");
        registerVariable("shared", count);
        // This range and description belong to the first binding only. Registering "shared" again
        // below clears both, so the golden text shows them empty, with the type and value of
        // again.
        setRangeDesc("shared", "[0, 9]", "first registration");
        registerVariable("ratio", ratio);
        setRangeDesc("ratio", "[0.0, 1.0]", "a & b");
        popGroup();
        pushGroup("B");
        // Same name again: the mapping is replaced, the listing stays in A.
        registerVariable("shared", again);
        registerVariable("label", label);
        pushGroup("Inner");
        registerVariable("flag", flag);
        popGroup();
        popGroup();
        pushGroup("Empty");
        popGroup();
        // Groups with equal names are not merged: this one appears as a second, empty B after
        // Empty.
        pushGroup("B");
        popGroup();
        // A name that was never registered must leave no trace in the output.
        setRangeDesc("unknown", "r", "d");
        popGroup(); // at the root: ignored
    }

    s32 count;
    f32 ratio;
    f32 again;
    core::stringc label;
    bool flag;
};

// The buffer belongs to the file, so the text is copied out before drop. The four skipped bytes
// are the UTF-32LE byte order mark, FF FE 00 00.
std::string writeToText(debugger::CTweakable& registry) {
    io::CMemoryWriteFile* file = new io::CMemoryWriteFile();
    registry.writeValues(file);
    const u8* bytes = file->getBuffer();
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xFE, bytes[1]);
    std::string text = utf32leToNarrow(bytes + 4, file->getBufferSize() - 4);
    file->drop();
    return text;
}

TEST(Tweakable, GoldenDocument) {
    CTestRegistry registry;
    // Values are taken when writing, not when registering.
    registry.again = 330.f;
    registry.ratio = 0.33f;
    registry.label = "<v>";
    EXPECT_EQ("Test", registry.getInstanceName());
    EXPECT_EQ("", registry.getXML());

    // Group tags end with a line break but variable elements do not, so the tabs of the next tag
    // follow on the same line.
    const std::string expected =
        "<?xml version=\"1.0\"?>\n"
        "<attributes>\n"
        "\t<group name=\"A\">\n"
        "\t\t<float name=\"shared\" value=\"330\" range=\"\" desc=\"\" />"
        "\t\t<float name=\"ratio\" value=\"0.33\" range=\"[0.0, 1.0]\" desc=\"a &amp; b\" />"
        "\t</group>\n"
        "\t<group name=\"B\">\n"
        "\t\t<string name=\"label\" value=\"&lt;v&gt;\" range=\"\" desc=\"\" />"
        "\t\t<group name=\"Inner\">\n"
        "\t\t\t<bool name=\"flag\" value=\"true\" range=\"\" desc=\"\" />"
        "\t\t</group>\n"
        "\t</group>\n"
        "\t<group name=\"Empty\">\n"
        "\t</group>\n"
        "\t<group name=\"B\">\n"
        "\t</group>\n"
        "</attributes>\n";
    EXPECT_EQ(expected, writeToText(registry));

    registry.flag = false;
    registry.again = -1.5e-7f;
    std::string text = writeToText(registry);
    EXPECT_NE(std::string::npos, text.find("<bool name=\"flag\" value=\"false\""));
    EXPECT_NE(std::string::npos, text.find("value=\"-1.5e-07\""));
}

TEST(Tweakable, IntegerValueAndRangeAfterReRegistration) {
    class CRegistry : public debugger::CTweakable {
    public:
        CRegistry() : debugger::CTweakable(nullptr), first(1.f), second(-42) {
            registerVariable("v", first);
            registerVariable("v", second);
            // Set after the second registration, so this range stays.
            setRangeDesc("v", "[-50, 50]", "again");
        }
        f32 first;
        s32 second;
    } registry;
    EXPECT_EQ("<?xml version=\"1.0\"?>\n<attributes>\n"
              "\t<int name=\"v\" value=\"-42\" range=\"[-50, 50]\" desc=\"again\" /></attributes>\n",
              writeToText(registry));
    // Two registrations of one name leave a single listing.
    ASSERT_EQ(1u, registry.getRootGroup().names.size());
}

} // namespace
