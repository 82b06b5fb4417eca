/*
 * Writes small object libraries in memory, loads them into a CGameObjectManager and checks the
 * objects made from them. Each library entry is either shared, and then used from the library
 * itself, or per instance, and then read from the level stream in type order. ReadObjectRecords
 * yields only the records, while CreateObject goes on to build a game object through the component
 * factory. A known int behind the level data, or the stream position, shows that no byte too many
 * or too few was taken. The host is global state, so it is set only around the creation that needs
 * it.
 */
#include "Gameplay/Core/Components/CComponentFactory.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"
#include "support/CGameLogCapture.h"
#include "support/sim/RecordingSceneNode.h"
#include "writers/ComponentRecordWriter.h"
#include "writers/ObjectLibraryWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kvwriters::ByteWriter;
using kvwriters::ComponentRecordWriter;
using kvwriters::ObjectLibraryWriter;

namespace {

// Takes a plain function pointer, so only lambdas without captures fit; a record that depends on a
// local variable has to be written by hand.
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
    // The flag in the middle is true for a shared entry. This text differs from the "level node"
    // that the level supplies, so a test can tell which of the two was used.
    seven.components.push_back({ECT_CUSTOM_NODE, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "lib node"); })});
    seven.components.push_back({ECT_BASE, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::base(b, {}); })});
    seven.components.push_back({ECT_MESH, true, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "seven.bdae"); })});
    w.add(seven);
    ObjectLibraryWriter::SObject nine;
    nine.id = 9, nine.name = "nine";
    nine.components.push_back({ECT_MESH, true, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "nine.bdae"); })});
    // A pool has no payload, hence the empty bytes.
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
    // Both file layouts must give the same objects, so loading may not depend on the offsets
    // rising.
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
        // The base comes first although the library lists the custom node first: the level data
        // follows the type order. The mesh is shared and adds nothing here.
        ComponentRecordWriter::base(instance, base);
        ComponentRecordWriter::string(instance, "level node");
        instance.u32be(0x12345678);
        CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
        const auto object = manager.ReadObjectRecords(7, &level);
        ASSERT_NE(nullptr, object);
        ASSERT_EQ(3u, object->GetComponents().size());
        EXPECT_EQ(ECT_BASE, object->GetComponents()[0].type);
        EXPECT_EQ(ECT_MESH, object->GetComponents()[1].type);
        EXPECT_EQ(ECT_CUSTOM_NODE, object->GetComponents()[2].type);
        // The id comes from the level's base record, not from the library, where the object is
        // number 7.
        EXPECT_EQ(501, object->GetObjectId());
        EXPECT_EQ("level node", object->GetComponent(ECT_CUSTOM_NODE)->GetString(0));
        EXPECT_EQ("seven.bdae", object->GetComponent(ECT_MESH)->GetString(0));
        // The shared mesh is the library's record itself.
        EXPECT_EQ(manager.GetComponentTemplateFromObject(7, ECT_MESH), object->GetComponent(ECT_MESH));
        // The marker is next only if the base and the string, and nothing for the mesh, were read.
        EXPECT_EQ(0x12345678, level.ReadInt());
    }
}

TEST(GameObjectManager, SharedAndReaderlessComponentsConsumeNoLevelBytes) {
    const std::vector<unsigned char> file = library().build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    // Object 11's way point is marked per instance and still takes nothing. If its 25 bytes were
    // read, whatever follows in the level would be misread.
    for (int id : {9, 11}) {
        ByteWriter instance;
        instance.u32be(0xCAFE);
        CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
        ASSERT_NE(nullptr, manager.ReadObjectRecords(id, &level));
        EXPECT_EQ(0, level.GetPosition()) << id;
    }
}

TEST(GameObjectManager, UnknownObjectIsEmptyAndRecorded) {
    const std::vector<unsigned char> file = library().build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    // Without a level stream an unknown id gives an empty object instead of null.
    const auto object = manager.ReadObjectRecords(4242, nullptr);
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(object->GetComponents().empty());
    EXPECT_EQ(nullptr, manager.GetComponentTemplateFromObject(4242, ECT_BASE));
    // The library's three objects and the empty one now kept for 4242.
    EXPECT_EQ(4u, manager.GetObjectCount());

    // From a level record it is refused: its instance data has no known length.
    ByteWriter instance;
    instance.u32be(0xCAFE);
    CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
    CGameLogCapture log;
    // A new id is used because 4242 has an entry by now.
    EXPECT_EQ(nullptr, manager.ReadObjectRecords(4343, &level));
    EXPECT_TRUE(log.contains("Level object 4343 is not in the object library", quarn::ELL_ERROR));
}

TEST(GameObjectManager, LaterDuplicatesReplaceEarlier) {
    ObjectLibraryWriter w;
    // Both objects have id 3 and differ in name and mesh, so the mesh found at the end tells which
    // one was kept.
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
    // The second argument is the version written to the header.
    cases.push_back({"wrong version", library().build(false, 3), "version 3"});
    std::vector<unsigned char> magic = good;
    magic[0] = 'X';
    cases.push_back({"wrong magic", magic, "not an object library"});
    // With three bytes gone from the end, the table is still whole but the last data it leads to
    // is not.
    cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.end() - 3), "runs outside"});
    std::vector<unsigned char> offset = good;
    offset[8] = 0x7F; // the first offset far past the end
    cases.push_back({"offset outside", offset, "runs outside"});
    std::vector<unsigned char> count = good;
    // This is the top byte of the count, so 3 becomes 0x10000003, or 268,435,459 objects.
    count[4] = 0x10; // millions of objects in a few hundred bytes
    cases.push_back({"count too large", count, "do not fit"});
    // Five bytes end inside the object count, which starts at byte 4.
    cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 5), "too short"});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameObjectManager manager;
        // A good library is loaded first, so the count of zero at the end shows that a refused
        // load also drops what the manager held before.
        ASSERT_TRUE(manager.Load(good.data(), good.size()));
        // Started after the good load, so that it holds only what the damaged file causes to be
        // logged.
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
    // The base record comes first and needs 41 bytes, so 20 end in the middle of it.
    instance.fill(20);
    CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
    CGameLogCapture log;
    // The whole object is refused, even though its shared mesh needs nothing from the level.
    EXPECT_EQ(nullptr, manager.ReadObjectRecords(7, &level));
    EXPECT_TRUE(log.contains("runs past the end", quarn::ELL_ERROR));
}

namespace {

// A camera class of the presentation's kind: a game object by another name.
class TestCamera : public CGameObject {};

// Object 20: base, visibility and animation per instance; run-script and
// mesh shared; a per-instance way point, which makes no component.
ObjectLibraryWriter componentLibrary() {
    ObjectLibraryWriter w;
    ObjectLibraryWriter::SObject twenty;
    twenty.id = 20, twenty.name = "twenty";
    // The entries are listed out of type order on purpose: the level data in the test below runs
    // base, visibility, animation, and has nothing for the way point.
    twenty.components.push_back({ECT_WAYPOINT, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::wayPoint(b, 1, 0, 0, 0, 2, false, 0); })});
    // File, clip, speed and loop flag all differ from the level's record in the test below, so a
    // mix-up of the two sources would show.
    twenty.components.push_back({ECT_ANIMATED, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::animated(b, "lib.anim", "idle", 1.f, true); })});
    twenty.components.push_back({ECT_RUN_SCRIPT, true, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "run"); })});
    twenty.components.push_back({ECT_VISIBILITY, false, bytesOf([](ByteWriter& b) { ComponentRecordWriter::visibility(b, false, 0, 0); })});
    twenty.components.push_back({ECT_MESH, true, bytesOf([](ByteWriter& b) { ComponentRecordWriter::string(b, "twenty.bdae"); })});
    twenty.components.push_back({ECT_BASE, false, bytesOf([](ByteWriter& b) {
                                     kvwriters::SBaseRecord r;
                                     // Seen when an object is made without a level stream, as the
                                     // camera test does.
                                     r.id = 20;
                                     ComponentRecordWriter::base(b, r);
                                 })});
    w.add(twenty);
    return w;
}

} // namespace

// A level object is a game object: base, mesh and the factory's components,
// each working from the level's own record where the entry is not shared;
// the animation component is the host's, so headless there is none.
TEST(GameObjectManager, GameObjectsAreBuiltFromTheirRecordsByTheFactory) {
    const std::vector<unsigned char> file = componentLibrary().build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    for (bool presented : {false, true}) {
        SCOPED_TRACE(presented ? "with a host" : "headless");
        // Made anew for each pass, so the recorded file lists start empty. It is declared before
        // the object and therefore outlives it.
        RecordingGameObjectHost host;
        host.nodes.push_back(std::make_unique<RecordingSceneNode>("twenty"));
        if (presented)
            CGameObject::SetHost(&host);
        ByteWriter instance;
        kvwriters::SBaseRecord base;
        base.id = 601, base.position[0] = 75.f;
        ComponentRecordWriter::base(instance, base);
        ComponentRecordWriter::visibility(instance, true, 2, 5);
        // Written for the headless pass too: the animation record must be consumed even when no
        // component is made from it, or the marker would not be reached.
        ComponentRecordWriter::animated(instance, "level.anim", "wave", 2.f, false);
        instance.u32be(0x12345678);
        CMemoryStream level(instance.bytes.data(), unsigned(instance.size()), false);
        std::unique_ptr<CGameObject> object(manager.CreateObject(20, &level));
        // Cleared before the first assertion, since a failing one returns at once and would leave
        // the global pointer on a host that no longer exists.
        CGameObject::SetHost(nullptr);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(0x12345678, level.ReadInt()) << "the level's records, in type order, and nothing else";

        EXPECT_EQ(601, object->GetID());
        EXPECT_FLOAT_EQ(75.f, object->GetPosition().X);
        // The record type is the library id, 20, while GetID gives the 601 of the level's base
        // record.
        EXPECT_EQ(20, object->GetRecordType());
        const auto* visibility = dynamic_cast<const CRecordComponent*>(object->GetComponent(ECT_VISIBILITY));
        ASSERT_NE(nullptr, visibility);
        EXPECT_EQ(2, visibility->GetTemplate()->GetInt(ComponentField::VISIBILITY_DEVICE));
        EXPECT_EQ(5, visibility->GetTemplate()->GetInt(ComponentField::VISIBILITY_LAYER));
        const auto* script = dynamic_cast<const CRecordComponent*>(object->GetComponent(ECT_RUN_SCRIPT));
        ASSERT_NE(nullptr, script);
        // The same pointer, not an equal copy: a shared entry's component works on the library's
        // record.
        EXPECT_EQ(manager.GetComponentTemplateFromObject(20, ECT_RUN_SCRIPT), script->GetTemplate());
        EXPECT_EQ(nullptr, object->GetComponent(ECT_WAYPOINT));
        if (!presented) {
            EXPECT_EQ(nullptr, object->GetAnimation());
            EXPECT_EQ(nullptr, object->GetSceneNode());
            // The remaining checks concern what the host supplied.
            continue;
        }
        ASSERT_NE(nullptr, object->GetAnimation());
        // The level's file name, not the library's "lib.anim".
        EXPECT_EQ(std::vector<std::string>{"level.anim"}, host.animationFiles);
        EXPECT_EQ(std::vector<std::string>{"twenty.bdae"}, host.meshFiles);
        EXPECT_EQ(host.nodes[0].get(), object->GetSceneNode());
        // The object goes while the host, which owns its scene node, is still there.
        object.reset();
    }
}

TEST(GameObjectManager, FactoryMakesOnlyTheRunTimeComponents) {
    // One record serves for all types, so the type argument alone decides what is made. No host is
    // set, so the animated type gives null as well.
    CComponentTemplate record(ECT_VISIBILITY);
    for (int type = 0; type < E_COMPONENT_TYPE_COUNT; ++type) {
        SCOPED_TRACE(type);
        std::unique_ptr<IComponent> made(CComponentFactory::CreateComponent(type, nullptr, &record));
        // These seven types get a component that reports the type asked for; every other number in
        // the range must give null.
        const bool carrier = type == ECT_VISIBILITY || type == ECT_RUN_SCRIPT || type == ECT_TRIGGER || type == ECT_POOL ||
                             type == ECT_BUILTIN_BOX || type == ECT_BUILTIN_PLANE || type == ECT_BUILTIN_CYLINDER;
        EXPECT_EQ(carrier, made != nullptr);
        if (made) {
            EXPECT_EQ(type, made->GetType());
        }
    }
}

TEST(GameObjectManager, CameraObjectsAreBuiltLikeAnyObject) {
    const std::vector<unsigned char> file = componentLibrary().build();
    CGameObjectManager manager;
    ASSERT_TRUE(manager.Load(file.data(), file.size()));
    // No level stream is passed, so the entries marked per instance are filled from the library's
    // own records; that is where the id 20 below comes from.
    std::unique_ptr<TestCamera> camera(manager.CreateCameraObjectFromLibrary<TestCamera>(20));
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(20, camera->GetID());
    EXPECT_NE(nullptr, camera->GetComponent(ECT_VISIBILITY));
    // An unknown id still gives a camera, only without components such as visibility, whereas a
    // read from a level stream refuses it.
    std::unique_ptr<TestCamera> unknown(manager.CreateCameraObjectFromLibrary<TestCamera>(4242));
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ(nullptr, unknown->GetComponent(ECT_VISIBILITY));
}
