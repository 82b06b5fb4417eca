/*
 * Pins the design and debug settings to fixed tables of names, types, defaults, ranges and
 * descriptions. A settings object is written as XML into memory, the document is read back into
 * plain rows, and these are compared with the table in order, so the tests cover the written form
 * as well as the members. They also follow the instance pointer through construction and
 * destruction, which requires that no other object of the class is alive when a test starts. The
 * last test drives the material hook through a recording function and then checks what SaveValues
 * resets.
 */
#include "Application/Settings/CDebugSettings.h"
#include "Application/Settings/CDesignSettings.h"

#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/CMemoryWriteFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One registered setting as its XML form shows it.
struct SSetting {
    // Numbers and ranges stay text, exactly as the XML attributes give them, so a change of number
    // format fails the comparison just as a change of value does.
    std::string group, kind, name, value, range, desc;
    bool operator==(const SSetting& o) const {
        return group == o.group && kind == o.kind && name == o.name && value == o.value && range == o.range &&
               desc == o.desc;
    }
};

// GoogleTest finds this operator through the type's namespace and uses it to print both rows when
// a comparison fails; without it a failure would show only raw bytes.
std::ostream& operator<<(std::ostream& os, const SSetting& s) {
    return os << s.group << "/" << s.kind << " " << s.name << "=" << s.value << " range '" << s.range << "' desc '"
              << s.desc << "'";
}

// Rows stand in the order in which the document lists the settings, because they are compared
// index by index: a setting added in the middle needs its row at the same place. Values use the
// short form of the writer, "330" and not "330.0", while ranges are free text such as "[270.0,
// 359.0]".
const SSetting DesignTable[] = {
    {"Camera", "float", "CAMERA_PITCH", "330", "[270.0, 359.0]", "Camera pitch angle"},
    {"Camera", "float", "CAMERA_YAW", "0", "[0.0, 360.0]", "Camera yaw angle"},
    {"Camera", "float", "CAMERA_HEIGHT", "6105", "[0.0, 10000.0]", "Camera height"},
    {"Camera", "float", "CAMERA_FOV", "40", "[0.0, 180.0]", "Camera FOV"},
    {"Camera", "float", "CAMERA_HEIGHT_IPAD", "8000", "[0.0, 10000.0]", "Camera height iPad"},
    {"Camera", "float", "CAMERA_FOV_IPAD", "32.9", "[0.0, 180.0]", "Camera FOV iPad"},
    {"Camera", "float", "CAMERA_HEIGHT_OPENGL11", "4500", "[0.0, 10000.0]", "Camera height for 2G/3G"},
    {"Camera", "float", "CAMERA_PITCH_ZOOM", "310", "[270.0, 359.0]", "Camera pitch angle for max zoom"},
    {"Camera", "float", "CAMERA_HEIGHT_ZOOM", "3520", "[0.0, 10000.0]", "Camera height for max zoom"},
    {"Camera", "float", "CAMERA_HEIGHT_ZOOM_OPENGL11", "3000", "[0.0, 10000.0]", "Camera height for max zoom on 2G/3G"},
    {"Camera", "float", "CAMERA_FOV_ZOOM", "40", "[0.0, 180.0]", "Camera FOV for max zoom"},
    {"Camera", "float", "CAMERA_DEFAULT_ZOOM", "0.33", "[0.0, 1.0]", "Camera default zoom"},
    {"Camera", "float", "SCROLL_SPEED", "0.15", "[0.5, 5.0]", "Scroll speed"},
    {"Camera", "float", "SCROLL_DECEL", "0.1", "[0.01, 1.0]", "Scroll decel"},
    {"Entities", "int", "FOW_RANGE", "8", "[1, 20]", "Entity FOW range"},
    {"SFX", "float", "SFX_MIN_DISTANCE_CLOSE", "1500", "[500.0, 4000.0]", "Close SFX ref distance - Attack & death"},
    {"SFX", "float", "SFX_MAX_DISTANCE_CLOSE", "2500", "[500.0, 4000.0]", "Close SFX max distance - Attack & death"},
    {"SFX", "float", "SFX_MIN_DISTANCE_FAR", "10000", "[1000.0, 40000.0]", "Far VFX ref distance - Spawn, command & select"},
    {"SFX", "float", "SFX_MAX_DISTANCE_FAR", "25000", "[1000.0, 40000.0]", "Far VFX max distance - Spawn, command & select"},
    {"SFX", "float", "SFX_MIN_DISTANCE_CUTSCENE_DEFAULT", "1000", "[1000.0, 40000.0]", "Default cutscene ref distance"},
    {"SFX", "float", "SFX_MAX_DISTANCE_CUTSCENE_DEFAULT", "10000", "[1000.0, 40000.0]", "Default cutscene max distance"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_0", "2", "", "Resource flow workers num. 0"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_1", "3", "", "Resource flow workers num. 1"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_2", "4", "", "Resource flow workers num. 2"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_3", "5", "", "Resource flow workers num. 3"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_4", "7", "", "Resource flow workers num. 4"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_5", "10", "", "Resource flow workers num. 5"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_6", "13", "", "Resource flow workers num. 6"},
    {"Resource flow speed", "float", "FLOW_SPEED_RES_7", "16", "", "Resource flow workers num. 7"},
    {"Energy flow speed", "float", "FLOW_SPEED_ENERGY_0", "2", "", "Energy flow workers num. 0"},
    {"Energy flow speed", "float", "FLOW_SPEED_ENERGY_1", "3", "", "Energy flow workers num. 1"},
    {"Energy flow speed", "float", "FLOW_SPEED_ENERGY_2", "4", "", "Energy flow workers num. 2"},
    {"Energy flow speed", "float", "FLOW_SPEED_ENERGY_3", "5", "", "Energy flow workers num. 3"},
    {"Touch screen", "float", "TOUCH_SIZE_HI_RES_BIG", "40", "", "Size of hires touch rectangle"},
    {"Touch screen", "float", "TOUCH_SIZE_HI_RES_SMALL", "0", "", "Size of inner hires touch romb"},
    {"Touch screen", "float", "TOUCH_SIZE_LOW_RES", "18", "", "Size of lowres touch rectangle"},
};

// Two groups, Debug and Profile. Bools appear as "true" or "false", and UPDATE_SHADER carries
// "{button}" where numeric settings have their limits. The DISABLE_ALERTS description contains
// double quotes, which have to survive being written as an attribute and read back.
const SSetting DebugTable[] = {
    {"Debug", "bool", "HAVE_AI", "false", "", "Toggle player AI on/off"},
    {"Debug", "bool", "HAVE_GRID", "false", "", "Toggle terrain grid"},
    {"Debug", "bool", "HAVE_FOW", "true", "", "Toggle Fog Of War"},
    {"Debug", "bool", "SHOW_NAME_ID", "false", "", "Toggle show entity name id"},
    {"Debug", "int", "TARGET_FPS", "20", "[1, 60]", "Desired target FPS"},
    {"Debug", "int", "ZOOM", "0", "[0, 100]", "Debug Zoom"},
    {"Debug", "bool", "GOD_MODE", "false", "", "Toggle god mode"},
    {"Debug", "bool", "DEBUG_INFO", "false", "", "Toggle debug info"},
    {"Debug", "bool", "FORCE_SCRIPT_LOW_END_DEVICE", "false", "", "Toggle emulation of low end device for scripts"},
    {"Debug", "bool", "STATIC_BATCHING", "false", "", "Toggle static batching (restart level to see effect"},
    {"Debug", "bool", "DISABLE_ALERTS", "false", "", "Toggle to disable event alerts (\"Units under attack\" etc.)"},
    {"Debug", "bool", "SHOW_TOUCH_RECTS", "false", "", "Toggle to display touch rectangles"},
    {"Debug", "bool", "HIDE_REPLAY_CONTROLS", "false", "", "Toggle to hide the replay control gfx (the touch will continue to work)"},
    {"Debug", "string", "shaderName", "", "", "ShaderName"},
    {"Debug", "string", "shaderVertex", "", "", "shaderVertex"},
    {"Debug", "string", "shaderFragment", "", "", "shaderFragment"},
    {"Debug", "string", "matName", "", "", "matName"},
    {"Debug", "string", "matAttributeName", "", "", "matAttributeName"},
    {"Debug", "string", "matAttributeValue", "", "", "matAttributeValue"},
    {"Debug", "bool", "UPDATE_SHADER", "false", "{button}", "Update shader when value changes"},
    {"Profile", "bool", "TERRAIN_RENDER", "true", "", "Toggle terrain render"},
    {"Profile", "bool", "FOW_RENDER", "true", "", "Toggle FOW render"},
    {"Profile", "bool", "LEVEL_RENDER", "true", "", "Level render"},
    {"Profile", "bool", "RENDER_STATIC", "true", "", "Render static objects"},
    {"Profile", "bool", "RENDER_ANIMATED", "true", "", "Render animated objects"},
    {"Profile", "bool", "RENDER_UNITS", "true", "", "Render units"},
    {"Profile", "bool", "RENDER_EFFECTS", "true", "", "Render effects"},
    {"Profile", "bool", "RENDER_TRIGGERS", "true", "", "Render triggers?!?!?"},
    {"Profile", "bool", "RENDER_INTERFACE", "true", "", "Render interface"},
    {"Profile", "bool", "LEVEL_UPDATE", "true", "", "Level update"},
    {"Profile", "bool", "GAME_UPDATE", "true", "", "Game update"},
    {"Profile", "bool", "PLAY_SOUNDS", "true", "", "Play sounds"},
    {"Profile", "bool", "RED_SHADOWS", "false", "", "Show nodes named -shadow- in red"},
};

// Returns the document as raw bytes. The length comes from the file and not from a terminator,
// since the text has four bytes per character and is therefore full of zero bytes.
std::string writeDocument(quarn::debugger::CTweakable& settings) {
    quarn::io::CMemoryWriteFile* file = new quarn::io::CMemoryWriteFile();
    settings.writeValues(file);
    // The copy has to be made before drop() gives up the only reference held here, as the buffer
    // belongs to the file.
    std::string bytes(reinterpret_cast<const char*>(file->getBuffer()), file->getBufferSize());
    file->drop();
    return bytes;
}

// Reads the settings back from the registry's document with our own reader.
std::vector<SSetting> readSettings(const std::string& document, int* groupCount) {
    // The file works on the memory of document, which the caller keeps alive until this function
    // has returned, longer than the file and the reader are used.
    quarn::io::IReadFile* file =
        quarn::io::createMemoryReadFile(document.data(), static_cast<long>(document.size()), "s.xml", false);
    // The reader hands out char strings although the document has wider characters, so its results
    // can be compared directly with the tables.
    quarn::io::IQuarnXMLReaderUTF8* reader = quarn::io::createIXMLReaderUTF8(file);
    // Gives up only this function's hold on the file; the reader goes on being used below and is
    // released by its own drop() at the end.
    file->drop();
    std::vector<SSetting> settings;
    // Holds the name of the latest group element. Settings that follow belong to it until the next
    // group starts, so a setting before the first group would get an empty group name.
    std::string group;
    *groupCount = 0;
    while (reader->read()) {
        // End tags and text between elements are passed over; the attributes that matter here sit
        // on the opening elements.
        if (reader->getNodeType() != quarn::io::EXNT_ELEMENT)
            continue;
        std::string name = reader->getNodeName();
        if (name == "group") {
            group = reader->getAttributeValueSafe("name");
            // Counts group elements, not distinct names. A group written in two pieces would give
            // the same rows but a higher count, which is how expectTable notices it.
            ++*groupCount;
        } else if (name != "attributes") {
            // The element's own name is the kind of the setting: a float element named
            // CAMERA_PITCH inside group Camera becomes {"Camera", "float", "CAMERA_PITCH", ...}.
            // Only "attributes" is left out, so an unexpected element turns up as an extra row.
            settings.push_back({group, name, reader->getAttributeValueSafe("name"), reader->getAttributeValueSafe("value"),
                                reader->getAttributeValueSafe("range"), reader->getAttributeValueSafe("desc")});
        }
    }
    reader->drop();
    return settings;
}

// N is deduced from the table, so a new row needs no count to be changed; only a new group changes
// the number passed as groups.
template <size_t N>
void expectTable(quarn::debugger::CTweakable& settings, const SSetting (&table)[N], int groups) {
    std::string document = writeDocument(settings);
    int groupCount = 0;
    std::vector<SSetting> actual = readSettings(document, &groupCount);
    EXPECT_EQ(groups, groupCount);
    // Stops here when the sizes differ, because the loop below would otherwise read past the end
    // of actual. The stop leaves this helper only, and the calling test goes on.
    ASSERT_EQ(N, actual.size());
    for (size_t i = 0; i < N; ++i)
        EXPECT_EQ(table[i], actual[i]) << "row " << i;
}

TEST(DesignSettings, DefaultsRangesAndDescriptions) {
    // Without a living object there is no instance; the constructor sets it and the destructor
    // clears it. The inner block ends the object's life before the final check.
    ASSERT_EQ(nullptr, CDesignSettings::instance());
    {
        CDesignSettings settings;
        EXPECT_EQ(&settings, CDesignSettings::instance());
        EXPECT_EQ("Design Settings", settings.getInstanceName());
        EXPECT_EQ(8, settings.FOW_RANGE);
        EXPECT_EQ(32.9f, settings.CAMERA_FOV_IPAD);
        EXPECT_EQ(0.f, settings.TOUCH_SIZE_HI_RES_SMALL);
        EXPECT_EQ(0.33f, settings.CAMERA_DEFAULT_ZOOM);
        expectTable(settings, DesignTable, 6);
        // The reader has already turned escapes back into plain characters, so expectTable cannot
        // show whether the ampersand was escaped. That takes a look at the raw bytes.
        std::string document = writeDocument(settings);
        // The ampersand of the sound descriptions is escaped in the raw text.
        const char32_t amp[] = U"Attack &amp; death";
        std::string needle;
        // Widens each character to four bytes, low byte first, to match the document: 'A' becomes
        // 41 00 00 00 in hexadecimal. The loop ends at the literal's terminating zero, which is
        // not added.
        for (const char32_t* c = amp; *c; ++c)
            needle.append(std::string(1, static_cast<char>(*c)) + std::string(3, '\0'));
        EXPECT_NE(std::string::npos, document.find(needle));
    }
    EXPECT_EQ(nullptr, CDesignSettings::instance());
}

TEST(DebugSettings, DefaultsRangesAndDescriptions) {
    // Same life cycle as for the design settings, with a separate instance pointer for this class.
    ASSERT_EQ(nullptr, CDebugSettings::instance());
    {
        CDebugSettings settings;
        EXPECT_EQ(&settings, CDebugSettings::instance());
        EXPECT_EQ("Debug Settings", settings.getInstanceName());
        EXPECT_TRUE(settings.HAVE_FOW);
        EXPECT_EQ(20, settings.TARGET_FPS);
        EXPECT_FALSE(settings.RED_SHADOWS);
        expectTable(settings, DebugTable, 2);
    }
    EXPECT_EQ(nullptr, CDebugSettings::instance());
}

// Owns copies of the three texts, so a recorded call can still be checked after the pointers given
// to the hook have become invalid.
struct SMaterialCall {
    std::string pattern, name, value;
};
// Global because the hook is a plain function with no object to store its calls in. The test
// empties it first, so that its counts start from zero.
std::vector<SMaterialCall> g_materialCalls;

void recordMaterialCall(const char* pattern, const char* name, const char* value) {
    g_materialCalls.push_back({pattern, name, value});
}

TEST(DebugSettings, MaterialHookAndSaveValues) {
    g_materialCalls.clear();
    CDebugSettings settings;
    // These three members supply the hook's arguments in this order: pattern, name, value. They
    // are set directly, which by itself calls nothing; onSetValue is what reports a change.
    settings.matName = "terrain";
    settings.matAttributeName = "Tint";
    settings.matAttributeValue = "1 0 0";
    settings.UPDATE_SHADER = true;
    settings.shaderName = "s";

    settings.onSetValue("matAttributeValue"); // no scene side yet: logged, nothing applied
    settings.setMaterialParameterSetter(&recordMaterialCall);
    // Only a change of matAttributeValue applies the parameter. Changing the attribute's name does
    // not, and neither does a longer name that merely begins the same way, so the whole name has
    // to match.
    settings.onSetValue("matAttributeName");
    settings.onSetValue("matAttributeValueX");
    EXPECT_TRUE(g_materialCalls.empty());
    settings.onSetValue("matAttributeValue");
    // An assertion and not an expectation, since the lines below index the first entry.
    ASSERT_EQ(1u, g_materialCalls.size());
    EXPECT_EQ("terrain", g_materialCalls[0].pattern);
    EXPECT_EQ("Tint", g_materialCalls[0].name);
    EXPECT_EQ("1 0 0", g_materialCalls[0].value);

    // Clears the material and shader texts checked here and switches the button off. Each of them
    // was given a non-default value above, so that the reset can be seen, while HAVE_FOW keeps its
    // default of true.
    settings.SaveValues();
    EXPECT_TRUE(settings.matName.empty());
    EXPECT_TRUE(settings.matAttributeName.empty());
    EXPECT_TRUE(settings.matAttributeValue.empty());
    EXPECT_TRUE(settings.shaderName.empty());
    EXPECT_FALSE(settings.UPDATE_SHADER);
    EXPECT_TRUE(settings.HAVE_FOW) << "other settings are left alone";
}

} // namespace
