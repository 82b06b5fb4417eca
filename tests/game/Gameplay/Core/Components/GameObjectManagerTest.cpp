#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"
#include "support/CGameLogCapture.h"
#include "writers/ComponentRecordWriter.h"
#include "writers/ObjectLibraryWriter.h"

#include <gtest/gtest.h>

using kvwriters::ByteWriter;
using kvwriters::ComponentRecordWriter;
using kvwriters::ObjectLibraryWriter;

namespace {

std::vector<unsigned char> bytesOf(void (*write)(ByteWriter&)) {
    ByteWriter w;
    write(w);
    return w.bytes;
}

// Object 7: custom node, base and mesh listed in that order; base and
// custom node per instance, mesh shared. Object 9: all shared. Object 11:
// a per-instance waypoint, which no run-time component reads.
ObjectLibraryWriter library() {
    ObjectLibraryWriter w;
    ObjectLibraryWriter::SObject seven;
    seven.id = 7, seven.name = "seven";
    seven.components.push_back({ECT_CUSTOM_NODE, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "lib node"); })});
    seven.components.push_back({ECT_BASE, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::base(b, {}); })});
    seven.components.push_back({ECT_MESH, true, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "seven.bdae"); })});
    w.add(seven);
    ObjectLibraryWriter::SObject nine;
    nine.id = 9, nine.name = "nine";
    nine.components.push_back({ECT_MESH, true, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "nine.bdae"); })});
    nine.components.push_back({ECT_POOL, true, {}});
    w.add(nine);
    ObjectLibraryWriter::SObject eleven;
    eleven.id = 11, eleven.name = "eleven";
    eleven.components.push_back({ECT_WAYPOINT, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::wayPoint(b, 1, 0, 0, 0, 2, false, 0); })});
    w.add(eleven);
    return w;
}

} // namespace

TEST(GameObjectManager, ObjectsAreBuiltInTypeOrderFromTheLevelStream) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "offsets out of order" : "offsets in order");
        const std::vector<unsigned char> file = library().build(reversed);
        CGameObjectManager manager;
        ASSERT_TRUE(manager.Load(file.data(), file.size()));
        EXPECT_EQ(3u, manager.GetObjectCount());
        EXPECT_EQ(9, manager.FindObjectId("nine"));

        // The instance data: base record, then the custom node's string.
        ByteWriter instance;
        kvwriters::SBaseRecord base;
        base.id = 501, base.position[1] = 12.f;
        ComponentRecordWriter::base(instance, base);
        ComponentRecordWriter::string(instance, "level node");
        instance.u32be(0x12345678);
        CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
        const auto object = manager.CreateObject(7, &level);
        ASSERT_NE(nullptr, object);
        ASSERT_EQ(3u, object->GetComponents().size());
        EXPECT_EQ(ECT_BASE, object->GetComponents()[0].type);
        EXPECT_EQ(ECT_MESH, object->GetComponents()[1].type);
        EXPECT_EQ(ECT_CUSTOM_NODE, object->GetComponents()[2].type);
        EXPECT_EQ(501, object->GetObjectId());
        EXPECT_EQ("level node", object->GetComponent(ECT_CUSTOM_NODE)->GetString(0));
        EXPECT_EQ("seven.bdae", object->GetComponent(ECT_MESH)->GetString(0));
        // The shared mesh is the library's record itself.
        EXPECT_EQ(manager.GetComponentTemplateFromObject(7, ECT_MESH), object->GetComponent(ECT_MESH));
        EXPECT_EQ(0x12345678, level.ReadInt());
    }
}

TEST(GameObjectManager, SharedAndReaderlessComponentsConsumeNoLevelBytes) {
    const std::vector<unsigned char> file = library().build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    for (int id : {9, 11}) {
        ByteWriter instance;
        instance.u32be(0xCAFE);
        CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
        ASSERT_NE(nullptr, manager.CreateObject(id, &level));
        EXPECT_EQ(0, level.GetPosition()) << id;
    }
}

TEST(GameObjectManager, UnknownObjectIsEmptyAndRecorded) {
    const std::vector<unsigned char> file = library().build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    const auto object = manager.CreateObjectFromLibrary(4242);
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(object->GetComponents().empty());
    EXPECT_EQ(nullptr, manager.GetComponentTemplateFromObject(4242, ECT_BASE));
    EXPECT_EQ(4u, manager.GetObjectCount());

    // From a level record it is refused: its instance data has no known length.
    ByteWriter instance;
    instance.u32be(0xCAFE);
    CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
    CGameLogCapture log;
    EXPECT_EQ(nullptr, manager.CreateObject(4343, &level));
    EXPECT_TRUE(log.contains("Level object 4343 is not in the object library", quarn::ELL_ERROR));
}

TEST(GameObjectManager, LaterDuplicatesReplaceEarlier) {
    ObjectLibraryWriter w;
    for (const char* mesh : {"first.bdae", "second.bdae"}) {
        ObjectLibraryWriter::SObject o;
        o.id = 3, o.name = mesh;
        ByteWriter record;
        ComponentRecordWriter::string(record, mesh);
        o.components.push_back({ECT_MESH, true, record.bytes});
        w.add(o);
    }
    const std::vector<unsigned char> file = w.build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    EXPECT_EQ("second.bdae", manager.GetComponentTemplateFromObject(3, ECT_MESH)->GetString(0));
}

// Damaged libraries are refused whole with a log line and leave nothing.
TEST(GameObjectManager, DamagedLibrariesAreRefusedWhole) {
    const std::vector<unsigned char> good = library().build();
    struct SCase {
        const char* name;
        std::vector<unsigned char> file;
        const char* log;
    };
    std::vector<SCase> cases;
    cases.push_back({"wrong version", library().build(false, 3), "version 3"});
    std::vector<unsigned char> magic = good;
    magic[0] = 'X';
    cases.push_back({"wrong magic", magic, "not an object library"});
    cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.end() - 3), "runs outside"});
    std::vector<unsigned char> offset = good;
    offset[8] = 0x7F; // the first offset far past the end
    cases.push_back({"offset outside", offset, "runs outside"});
    std::vector<unsigned char> count = good;
    count[4] = 0x10; // millions of objects in a few hundred bytes
    cases.push_back({"count too large", count, "do not fit"});
    cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 5), "too short"});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameObjectManager manager;
        ASSERT_TRUE(manager.Load(good.data(), good.size()));
        CGameLogCapture log;
        EXPECT_FALSE(manager.Load(c.file.data(), c.file.size()));
        EXPECT_TRUE(log.contains(c.log, quarn::ELL_ERROR));
        EXPECT_EQ(0u, manager.GetObjectCount());
    }
}

TEST(GameObjectManager, LevelStreamCutShortRefusesTheObject) {
    const std::vector<unsigned char> file = library().build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    ByteWriter instance;
    instance.fill(20);
    CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
    CGameLogCapture log;
    EXPECT_EQ(nullptr, manager.CreateObject(7, &level));
    EXPECT_TRUE(log.contains("runs past the end", quarn::ELL_ERROR));
}
