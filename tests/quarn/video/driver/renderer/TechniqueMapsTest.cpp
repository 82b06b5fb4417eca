/*
 * Checks how technique map documents are parsed and which byte tables result. A table belongs to a
 * (map, group) pair and holds a run of bytes per renderer, starting at that renderer's
 * techniqueMapOffset; byte i of the run is the technique used in place of technique i. The fixture
 * registers two renderers, load() passes XML text through a memory file, and range() resolves the
 * names and copies one renderer's run for comparison. A renderer has to be registered before the
 * load to get a run, unless a url in the document builds it. The last test hands a table to a
 * driver and follows it into materials.
 */
#include "support/video/SDriverHolder.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/renderer/IMaterialEffectFactory.h"
#include "support/CCaptureLogger.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace video {
namespace {

// Builds the renderers a "url" names in the file "fx.bdae" and counts the
// files it was asked to open; any other file cannot be opened.
class CEffectFactory : public IMaterialEffectFactory {
public:
    explicit CEffectFactory(CMaterialRendererManager& manager) : m_manager(manager) {}
    bool constructEffect(IVideoDriver*, const char* file, const char* name, u16& id) override {
        // Counted ahead of the name check, so a refused file counts as well.
        ++opened;
        if (std::string(file) != "fx.bdae")
            return false;
        id = 0xFFFF;
        // A refused begin skips only the techniques; the construction is ended either way, and
        // whatever that returns becomes the id.
        if (m_manager.beginMaterialRenderer(name, true))
            for (const char* t : {"Lit", "Unlit"})
                m_manager.createPinkWireFrameTechnique(t);
        id = m_manager.endMaterialRenderer();
        return true;
    }
    int opened = 0;

private:
    CMaterialRendererManager& m_manager;
};

// A null driver's manager with renderers "Alpha" (A, B, C) and "Beta" (B, X);
// their ranges are laid out in name order: Alpha at 0, Beta at 3.
class TechniqueMaps : public ::testing::Test {
protected:
    TechniqueMaps() : manager(driver.get()), factory(manager) {
        alpha = renderer("Alpha", {"A", "B", "C"});
        beta = renderer("Beta", {"B", "X"});
    }
    // Registers a renderer whose techniques are numbered by their place in the list. Those numbers
    // are the values the tables hold, so for Alpha 0, 1 and 2 stand for A, B and C.
    u16 renderer(const char* name, std::vector<const char*> techniques) {
        EXPECT_TRUE(manager.beginMaterialRenderer(name, true));
        for (const char* t : techniques)
            EXPECT_TRUE(manager.createPinkWireFrameTechnique(t));
        return manager.endMaterialRenderer();
    }
    bool load(const std::string& text) {
        // The file reads from text, which the caller keeps alive for the whole call. The reference
        // made here is dropped after the load, whatever its result, and a null file is passed on
        // to the loader rather than dropped.
        io::IReadFile* file = io::createMemoryReadFile(text.data(), (long)text.size(), "maps.xml", false);
        const bool loaded = manager.loadMaterialTechniqueMaps(file, &factory);
        if (file)
            file->drop();
        return loaded;
    }
    // The renderer's bytes of the (map, group) table, empty without one.
    std::vector<u8> range(const char* map, const char* group, u16 id) {
        // Kind 0 looks up map names and kind 1 group names; -1 means unknown. An unknown name or a
        // renderer without a run ends in an empty vector, so a comparison with expected bytes
        // fails instead of reading through a null pointer.
        const s32 m = manager.getNameID(map, 0);
        const s32 g = manager.getNameID(group, 1);
        const u8* bytes = m < 0 || g < 0 ? 0 : manager.getTechniqueMap((u32)m, (u32)g, id);
        return bytes ? std::vector<u8>(bytes, bytes + manager.get(id)->getTechniqueCount()) : std::vector<u8>();
    }
    static std::string document(const std::string& body) {
        return "<?xml version=\"1.0\"?>\n<QUARNTECHNIQUEMAPS>" + body + "</QUARNTECHNIQUEMAPS>";
    }

    // The declaration order matters: manager takes the driver's pointer and factory keeps a
    // reference to manager, so they are built in this order and destroyed in reverse.
    SDriverHolder<CNullDriver> driver;
    CMaterialRendererManager manager;
    CEffectFactory factory;
    CCaptureLogger log;
    u16 alpha;
    u16 beta;
};

typedef std::vector<u8> TBytes;

TEST_F(TechniqueMaps, DocumentLevelFailuresAreTheOnlyFalse) {
    // The cast picks the file overload; a bare 0 would fit the path overload just as well.
    EXPECT_FALSE(manager.loadMaterialTechniqueMaps((io::IReadFile*)0));
    struct SCase {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "empty document"},
        {"<?xml version=\"1.0\"?><OTHER><map id=\"m\"/></OTHER>", "not a Quarn Technique Maps file"},
    };
    for (const SCase& c : cases) {
        // Cleared per case, so a message left by the case before cannot satisfy the check.
        log.clear();
        EXPECT_FALSE(load(c.text)) << c.message;
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR)) << c.message;
    }
}

TEST_F(TechniqueMaps, RootWithoutMapsLeavesNone) {
    // A group at the root declares no pair by itself. Without a map there is no table, and neither
    // "g" nor "default" gets an id, yet the load succeeds and logs nothing.
    ASSERT_TRUE(load(document("<group id=\"g\"/>")));
    EXPECT_EQ(0u, manager.getTechniqueMapNameCount(0));
    EXPECT_EQ(-1, manager.getNameID("g", 1));
    EXPECT_EQ(-1, manager.getNameID("default", 1));
    EXPECT_FALSE(manager.getTechniqueMap(0, 0));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(TechniqueMaps, MapAloneGivesIdentityTablesForTheDefaultGroup) {
    ASSERT_TRUE(load(document("<map id=\"low\"/><map id=\"high\"/>")));
    // Alpha's 3 techniques and Beta's 2 add up to 5, the length of one table.
    EXPECT_EQ(5u, manager.getTotalTechniqueCount());
    EXPECT_EQ(0, manager.getProperties(alpha).techniqueMapOffset);
    EXPECT_EQ(3, manager.getProperties(beta).techniqueMapOffset);
    // Ids in order of first appearance; "default" is group 0.
    EXPECT_EQ(0, manager.getNameID("low", 0));
    EXPECT_EQ(1, manager.getNameID("high", 0));
    EXPECT_EQ(0, manager.getNameID("default", 1));
    EXPECT_EQ(-1, manager.getNameID("medium", 0));
    EXPECT_EQ(-1, manager.getNameID("never interned anywhere 7f3a", 0));
    EXPECT_STREQ("high", manager.getTechniqueMapName(0, 1));
    for (const char* map : {"low", "high"}) {
        EXPECT_EQ(TBytes({0, 1, 2}), range(map, "default", alpha)) << map;
        EXPECT_EQ(TBytes({0, 1}), range(map, "default", beta)) << map;
    }
}

TEST_F(TechniqueMaps, RulesOfARenderer) {
    ASSERT_TRUE(load(document(R"(
        <map id="m"><group ref="g">
            <renderer ref="Alpha"><rule from="*" to="C"/></renderer>
            <renderer url="#Beta"><rule from="X" to="B"/></renderer>
        </group></map>
        <group id="h"><map ref="m"><renderer ref="Alpha"><rule from="A" to="B"/></renderer></map></group>)")));
    // In (m, g) the wildcard sends A, B and C to C, giving 2, 2, 2, and "#Beta", a url without a
    // file part, finds the registered Beta, whose X (1) becomes B (0). In (m, h) only A moves,
    // from 0 to 1. The second group also shows that a pair can be written from the group's side,
    // with the map inside it.
    EXPECT_EQ(TBytes({2, 2, 2}), range("m", "g", alpha));
    EXPECT_EQ(TBytes({0, 0}), range("m", "g", beta));
    EXPECT_EQ(TBytes({1, 1, 2}), range("m", "h", alpha));
    EXPECT_EQ(TBytes({0, 1, 2}), range("m", "default", alpha)) << "declared with the map, untouched";
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(TechniqueMaps, RendererWildcardChangesOnlyRenderersWithBothTechniques) {
    ASSERT_TRUE(load(document(R"(
        <map id="m"><group ref="default">
            <renderer ref="*"><rule from="B" to="X"/><rule from="*" to="A"/></renderer>
        </group></map>)")));
    EXPECT_EQ(TBytes({0, 0, 0}), range("m", "default", alpha)) << "no X; every technique to A";
    EXPECT_EQ(TBytes({1, 1}), range("m", "default", beta)) << "B to X; no A";
    // Under ref="*" a technique that a renderer lacks is passed over silently. With the renderer
    // named outright, the same gap is logged as an unknown technique name.
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(TechniqueMaps, MapAndGroupWildcardsReachDeclaredPairsOnly) {
    ASSERT_TRUE(load(document(R"(
        <map id="m1"/><map id="m2"/>
        <group id="g"><map ref="m1"/></group>
        <map id="*"><group id="g"><renderer ref="Beta"><rule from="B" to="X"/></renderer></group></map>
        <map id="m3"><group ref="*"><renderer ref="Alpha"><rule from="A" to="C"/></renderer></group></map>)")));
    // When the map wildcard is read, m1 is the only map paired with g, so one table changes:
    // Beta's B (0) becomes X (1). The default group of m1 keeps its identity run.
    EXPECT_EQ(TBytes({1, 1}), range("m1", "g", beta));
    EXPECT_EQ(TBytes({0, 1}), range("m1", "default", beta));
    EXPECT_FALSE(manager.getTechniqueMap((u32)manager.getNameID("m2", 0), (u32)manager.getNameID("g", 1)))
        << "(m2, g) was never declared";
    // The group wildcard inside m3 reaches the default group, the one group m3 was declared with.
    // A (0) goes to C (2) there, and m1 is not touched.
    EXPECT_EQ(TBytes({2, 1, 2}), range("m3", "default", alpha));
    EXPECT_EQ(TBytes({0, 1, 2}), range("m1", "default", alpha));
}

TEST_F(TechniqueMaps, ElementErrorsAreLoggedAndSkipped) {
    struct SCase {
        const char* body;
        const char* message;
        // The exact number of log entries the case must produce, so that a follow-on message fails
        // the test. It is 1 unless the case gives its own value.
        size_t lines = 1;
    } cases[] = {
        {R"(<renderer ref="Alpha"><rule from="A" to="B"/></renderer>)", "rule: presence in wrong scope"},
        {R"(<map id="m"><map id="n"/></map>)", "map: presence in wrong scope"},
        {R"(<map/>)", "map: missing id attribute"},
        {R"(<map id=""/>)", "map: empty id attribute"},
        {R"(<map id="m"><group/></map>)", "group: missing ref attribute"},
        {R"(<map id="m"><renderer/></map>)", "renderer: missing url or ref attribute", 2},
        {R"(<map id="m"><renderer ref="Gamma"/></map>)", "renderer: renderer not found:Gamma"},
        {R"(<map id="m"><renderer url="#Gamma"/></map>)", "renderer: renderer not found:Gamma"},
        {R"(<map id="m"><renderer url="missing.bdae#Gamma"/></map>)", "renderer: effect file not found:missing.bdae"},
        {R"(<map id="m"><group ref="g"><renderer ref="Alpha"><rule to="B"/></renderer></group></map>)",
         "rule: missing rule attribute:from"},
        {R"(<map id="m"><group ref="g"><renderer ref="Alpha"><rule from="A"/></renderer></group></map>)",
         "rule: missing rule attribute:to"},
        {R"(<map id="m"><group ref="g"><renderer ref="Alpha"><rule from="A" to="X"/></renderer></group></map>)",
         "rule: unknown technique name:X in renderer Alpha"},
        {R"(<default_group id="*"/>)", "default_group: wildcard not allowed"},
        {R"(<map id="m"/><default_group id="d"/>)", "default_group: misplaced default_group"},
    };
    for (const SCase& c : cases) {
        log.clear();
        // A bad element does not fail the document: the load still returns true, and the log is
        // the only sign of the error.
        EXPECT_TRUE(load(document(c.body))) << c.body;
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR)) << c.body;
        EXPECT_EQ(c.lines, log.entries().size()) << c.body;
    }
}

TEST_F(TechniqueMaps, AfterAnErrorTheNextElementIsRead) {
    // The refused rule, the missing renderer with its rule, and the refused
    // inner map are skipped; the scopes around them stay as they were.
    ASSERT_TRUE(load(document(R"(
        <rule from="A" to="B"/>
        <map id="m"><map id="inner"><group ref="x"/></map><group ref="g">
            <renderer ref="Gamma"><rule from="A" to="B"/><group ref="h"/></renderer>
            <renderer ref="Alpha"><rule from="A" to="B"/></renderer>
        </group></map>)")));
    EXPECT_TRUE(log.contains("rule: presence in wrong scope", ELL_ERROR));
    EXPECT_TRUE(log.contains("map: presence in wrong scope", ELL_ERROR));
    EXPECT_TRUE(log.contains("renderer: renderer not found:Gamma", ELL_ERROR));
    // One message per refused element. What lies inside a refused element is skipped unread, so
    // the group in "inner" and the rule and group under Gamma add no lines of their own.
    EXPECT_EQ(3u, log.entries().size());
    // Alpha's rule comes after the errors and still lands in (m, g): A (0) becomes B (1).
    EXPECT_EQ(TBytes({1, 1, 2}), range("m", "g", alpha));
    // "h" appears only under the missing renderer, so an id for it would mean that skipped content
    // had been read.
    EXPECT_EQ(-1, manager.getNameID("h", 1));
    EXPECT_EQ(-1, manager.getNameID("inner", 0));
}

TEST_F(TechniqueMaps, MisplacedDefaultGroupSkipsTheRest) {
    // A default_group is accepted only ahead of the first map. Here it stops the reading: "m",
    // read before it, stays, "n" after it is lost, and the load still reports true.
    ASSERT_TRUE(load(document(R"(<map id="m"/><default_group id="d"/><map id="n"/>)")));
    EXPECT_EQ(0, manager.getNameID("m", 0));
    EXPECT_EQ(-1, manager.getNameID("n", 0));
    EXPECT_EQ(-1, manager.getNameID("d", 1));
}

TEST_F(TechniqueMaps, DefaultGroupRenamesGroupZero) {
    // The new name replaces "default" instead of joining it, so the old name no longer resolves.
    ASSERT_TRUE(load(document(R"(<default_group id="base"/><map id="m"/>)")));
    EXPECT_EQ(0, manager.getNameID("base", 1));
    EXPECT_EQ(-1, manager.getNameID("default", 1));
    EXPECT_EQ(TBytes({0, 1, 2}), range("m", "base", alpha));
}

TEST_F(TechniqueMaps, EscapedStarIsALiteralName) {
    // Registered before the load so that it gets a run. The technique literally called "*" has
    // index 0 and Plain has index 1.
    const u16 star = renderer("Star", {"*", "Plain"});
    // The raw string carries the backslash unchanged into the XML, where it marks the star as a
    // name.
    ASSERT_TRUE(load(document(R"(<map id="m"><group ref="g"><renderer ref="Star">
        <rule from="\*" to="Plain"/></renderer></group></map>)")));
    EXPECT_EQ(TBytes({1, 1}), range("m", "g", star));
}

TEST_F(TechniqueMaps, RendererBuiltFromAUrlGetsARangeOfItsOwn) {
    ASSERT_TRUE(load(document(R"(
        <map id="m"><group ref="g">
            <renderer url="fx.bdae#Effect"><rule from="Lit" to="Unlit"/></renderer>
            <renderer ref="Beta"><rule from="*" to="X"/></renderer>
        </group></map>)")));
    // The file part of the url goes to the factory because no renderer called Effect is registered
    // yet.
    EXPECT_EQ(1, factory.opened);
    const u16 effect = manager.getId("Effect");
    ASSERT_NE(0xFFFF, effect);
    // Laid out after the renderers that existed when the root was read.
    EXPECT_EQ(5, manager.getProperties(effect).techniqueMapOffset);
    // The 5 techniques known at the root plus Lit and Unlit. Effect's run therefore takes bytes 5
    // and 6 of tables that were already in use, and Alpha's and Beta's runs keep their places and
    // contents.
    EXPECT_EQ(7u, manager.getTotalTechniqueCount());
    EXPECT_EQ(TBytes({1, 1}), range("m", "g", effect));
    EXPECT_EQ(TBytes({0, 1}), range("m", "default", effect)) << "identity in the tables made before it";
    EXPECT_EQ(TBytes({0, 1, 2}), range("m", "g", alpha));
    EXPECT_EQ(TBytes({1, 1}), range("m", "g", beta));
    // A second load finds it registered and opens nothing.
    ASSERT_TRUE(load(document(R"(<map id="m"><group ref="g"><renderer url="fx.bdae#Effect"/></group></map>)")));
    EXPECT_EQ(1, factory.opened);
    // The offset is computed afresh by this load. In name order Effect follows Alpha (3) and Beta
    // (2), which gives 5 once more.
    EXPECT_EQ(5, manager.getProperties(effect).techniqueMapOffset) << "laid out with the others at the root";
    EXPECT_EQ(7u, manager.getTotalTechniqueCount());
}

TEST_F(TechniqueMaps, LoadingReplacesAndLaterRenderersHaveNoRange) {
    ASSERT_TRUE(load(document(R"(<map id="old"/>)")));
    // Registered after the tables were laid out, so the lookup gives null for it until the next
    // load, while Alpha's run stays readable.
    const u16 late = renderer("Late", {"A"});
    EXPECT_FALSE(manager.getTechniqueMap(0, 0, late));
    EXPECT_TRUE(manager.getTechniqueMap(0, 0, alpha));
    ASSERT_TRUE(load(document(R"(<map id="new"/>)")));
    EXPECT_EQ(-1, manager.getNameID("old", 0));
    // Ids start again at 0, so an id kept from an earlier load may name another map afterwards.
    EXPECT_EQ(0, manager.getNameID("new", 0));
    EXPECT_EQ(TBytes({0}), range("new", "default", late));
}

TEST_F(TechniqueMaps, NamesPerKindAreBounded) {
    std::string body;
    // The <= makes one map more than the limit, m0 up to m256. The last one is refused with a
    // message, and the load itself still succeeds.
    for (u32 i = 0; i <= CMaterialRendererManager::MaxTechniqueMapNames; ++i)
        body += "<map id=\"m" + std::to_string(i) + "\"/>";
    ASSERT_TRUE(load(document(body)));
    EXPECT_EQ(CMaterialRendererManager::MaxTechniqueMapNames, manager.getTechniqueMapNameCount(0));
    EXPECT_TRUE(log.contains("map: too many maps:m256", ELL_ERROR));
}

TEST_F(TechniqueMaps, LoadByPathThroughTheDriversFileSystem) {
    kvtest::TempDataDir dir;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/maps.xml", document("<map id=\"m\"/>")));
    boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
    SDriverCreationParameters parameters;
    // A raw pointer goes into the parameters; fileSystem is declared ahead of the driver and so
    // outlives it. In the same way the local manager is destroyed before the driver it was given.
    parameters.fileSystem = fileSystem.get();
    SDriverHolder<CNullDriver> withFiles(parameters);
    CMaterialRendererManager local(withFiles.get());
    EXPECT_FALSE(local.loadMaterialTechniqueMaps("absent.xml"));
    EXPECT_TRUE(local.loadMaterialTechniqueMaps("maps.xml"));
    EXPECT_EQ(0, local.getNameID("m", 0));
    EXPECT_FALSE(manager.loadMaterialTechniqueMaps("maps.xml")) << "a driver without a file system";
}

TEST_F(TechniqueMaps, MaterialsFollowTheActiveMapAtTheirRenderersOffset) {
    // Works on the driver's own manager rather than the fixture's separate one, so that the reload
    // at the end can be seen to clear this driver's selection.
    SDriverHolder<CNullDriver> mapped;
    CMaterialRendererManager& own = *mapped->getMaterialRendererManager();
    u16 ids[2];
    const char* names[2] = {"Alpha", "Beta"};
    const std::vector<std::vector<const char*> > techniques = {{"A", "B", "C"}, {"B", "X"}};
    for (int r = 0; r < 2; ++r) {
        ASSERT_TRUE(own.beginMaterialRenderer(names[r], true));
        for (const char* t : techniques[r])
            ASSERT_TRUE(own.createPinkWireFrameTechnique(t));
        ids[r] = own.endMaterialRenderer();
    }
    const std::string text = document(R"(<map id="m"><group ref="g"><renderer ref="Beta"><rule from="X" to="B"/></renderer></group></map>)");
    io::IReadFile* file = io::createMemoryReadFile(text.data(), (long)text.size(), "maps.xml", false);
    ASSERT_TRUE(own.loadMaterialTechniqueMaps(file));
    file->drop();
    // This is the start of the whole table, not one renderer's run; a material adds its renderer's
    // offset when it reads. The pointer is good only until the next load.
    const u8* const maps[1] = {own.getTechniqueMap((u32)own.getNameID("m", 0), (u32)own.getNameID("g", 1))};
    ASSERT_TRUE(maps[0]);
    mapped->setActiveTechniqueMaps(maps);

    boost::intrusive_ptr<CMaterial> beta = CMaterial::allocate(own.get(ids[1]));
    // Beta's run starts at 3, so base technique 1 reads byte 3 + 1 = 4, which the rule set to 0.
    // Alpha below reads byte 0 + 1 = 1, which still holds 1.
    beta->setBaseTechnique(1);
    EXPECT_EQ(0, beta->getTechnique()) << "Beta's X is remapped to its B, read at Beta's offset";
    boost::intrusive_ptr<CMaterial> alpha = CMaterial::allocate(own.get(ids[0]));
    alpha->setBaseTechnique(1);
    EXPECT_EQ(1, alpha->getTechnique());

    // Made after the load, so the active 5-byte table has no place for it and its base technique
    // has to come through unchanged.
    ASSERT_TRUE(own.beginMaterialRenderer("Late", true));
    ASSERT_TRUE(own.createPinkWireFrameTechnique("L0"));
    ASSERT_TRUE(own.createPinkWireFrameTechnique("L1"));
    boost::intrusive_ptr<CMaterial> late = CMaterial::allocate(own.get(own.endMaterialRenderer()));
    late->setBaseTechnique(1);
    EXPECT_EQ(1, late->getTechnique()) << "a renderer without a range is not remapped";

    // Loading again frees the tables, and with them the driver's selection.
    file = io::createMemoryReadFile(text.data(), (long)text.size(), "maps.xml", false);
    ASSERT_TRUE(own.loadMaterialTechniqueMaps(file));
    file->drop();
    // The same text was loaded, so the new table maps X to B as well. Getting 1 back shows that
    // the driver no longer has a table selected until setActiveTechniqueMaps is called again.
    EXPECT_EQ(1, beta->getTechnique());
}

} // namespace
} // namespace video
} // namespace quarn
