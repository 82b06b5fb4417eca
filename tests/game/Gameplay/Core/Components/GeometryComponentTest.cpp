/*
 * Follows the built-in box, plane and cylinder from record bytes to scene node. A writer lays out
 * the bytes, recordOf reads them into a template, SPlacedObject hands the template to a component
 * on a placed object, and a recording node logs the calls it gets. The tests compare that log from
 * "init" on, which fixes the order of the calls as well as their values. The host has to be
 * installed before the component is created, because the node is made before Init runs.
 */
#include "Gameplay/Core/Components/CComponentFactory.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"
#include "support/sim/RecordingSceneNode.h"
#include "writers/ComponentRecordWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using kvwriters::ByteWriter;
using kvwriters::ComponentRecordWriter;
using kvwriters::SFace;

namespace geometry_component_test {
namespace {

// The position check makes sure the reader consumed exactly the bytes written; a field missing on
// either side would otherwise shift the values after it unnoticed.
std::unique_ptr<CComponentTemplate> recordOf(int type, ByteWriter& w) {
    CMemoryStream stream(w.bytes.data(), unsigned(w.bytes.size()), false);
    std::unique_ptr<CComponentTemplate> record = CComponentTemplate::Generate(type, stream);
    EXPECT_EQ(int(w.bytes.size()), stream.GetPosition());
    return record;
}

// An object placed at (1, 2, 3), scale 4, id 12, with the component of the
// record added as the object manager adds it.
struct SPlacedObject {
    // The base record goes in first, so the object already has its id, position and scale when the
    // component is created. The component is loaded before it is added, and from then on the
    // object owns it.
    explicit SPlacedObject(int type, const CComponentTemplate* record) {
        base.SetInt(ComponentField::BASE_ID, 12);
        for (int axis = 0; axis < 3; ++axis) {
            base.SetFloat(ComponentField::BASE_POSITION + axis, float(axis + 1));
            base.SetFloat(ComponentField::BASE_SCALE + axis, 4.f);
        }
        base.SetBool(ComponentField::BASE_VISIBLE, true);
        object.InitComponentBase(&base, false);
        // The component keeps the pointer to the record rather than a copy, so the record has to
        // outlive this object.
        component = CComponentFactory::CreateComponent(type, &object, record);
        component->Load(nullptr);
        object.AddComponent(component);
    }
    // Declared before the object and therefore destroyed after it, as the object was only lent
    // this record.
    CComponentTemplate base{ECT_BASE};
    CGameObject object;
    IComponent* component = nullptr;
};

struct SHostScope {
    // Hold this before any SPlacedObject in a test, so the objects are destroyed while the host is
    // still there.
    SHostScope() { CGameObject::SetHost(&host); }
    ~SHostScope() { CGameObject::SetHost(nullptr); }
    RecordingGameObjectHost host;
};

// The owner's placement, which closes the expected log of each shape after its own set-up calls.
const std::vector<std::string> PLACEMENT = {"id 12", "position 1 2 3", "scale 4 4 4"};

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The component's calls: the object's own Init places the node first.
std::vector<std::string> fromInit(const std::vector<std::string>& calls) {
    // If "init" was never logged, find gives the end and the result is empty, so the comparison
    // fails cleanly.
    auto first = std::find(calls.begin(), calls.end(), "init");
    return std::vector<std::string>(first, calls.end());
}

// Each face gets its own type and colour, face 0 first; the node is the
// owner's (the owner holds the one reference) and takes its placement.
TEST(GeometryComponents, BoxFacesEachKeepTheirOwnTypeAndColour) {
    SHostScope scope;
    SFace faces[6];
    for (int f = 0; f < 6; ++f) {
        faces[f].type = 10 + f;
        // Red and blue differ from face to face, so swapped faces or channels show. Face 3 is 30
        // 80 03 ff in the record and ff038030 as a colour word.
        faces[f].rgba[0] = uint8_t(0x10 * f), faces[f].rgba[1] = 0x80, faces[f].rgba[2] = uint8_t(f), faces[f].rgba[3] = 0xFF;
    }
    ByteWriter w;
    ComponentRecordWriter::box(w, 5, 6, 7, faces);
    // Three sizes of 4 bytes and six faces of 8, a type and a colour each: 12 + 48 = 60.
    ASSERT_EQ(60u, w.bytes.size());
    std::unique_ptr<CComponentTemplate> record = recordOf(ECT_BUILTIN_BOX, w);
    SPlacedObject placed(ECT_BUILTIN_BOX, record.get());
    EXPECT_EQ(ECT_BUILTIN_BOX, placed.component->GetType());
    ASSERT_EQ(1u, scope.host.boxes.size());
    RecordingBoxNode& node = *scope.host.boxes[0];
    EXPECT_EQ(&node, placed.object.GetSceneNode());
    EXPECT_EQ(1, node.references);
    placed.object.Init();
    std::vector<std::string> expected = {"init", "size 5 6 7"};
    for (int f = 0; f < 6; ++f) {
        char colour[64];
        // The engine's colour word: alpha, blue, green, red from the top.
        std::snprintf(colour, sizeof(colour), "face %d colour ff%02x80%02x", f, f, 0x10 * f);
        expected.push_back("face " + std::to_string(f) + " type " + std::to_string(10 + f));
        expected.push_back(colour);
    }
    EXPECT_EQ(joined(expected, PLACEMENT), fromInit(node.calls));
}

TEST(GeometryComponents, PlaneTakesSizeColourAndFaceType) {
    SHostScope scope;
    SFace face;
    face.type = 3;
    face.rgba[0] = 0x80, face.rgba[1] = 0x80, face.rgba[2] = 0x80, face.rgba[3] = 0xFF;
    ByteWriter w;
    ComponentRecordWriter::plane(w, 50, 60, face);
    ASSERT_EQ(16u, w.bytes.size());
    std::unique_ptr<CComponentTemplate> record = recordOf(ECT_BUILTIN_PLANE, w);
    SPlacedObject placed(ECT_BUILTIN_PLANE, record.get());
    ASSERT_EQ(1u, scope.host.planes.size());
    placed.object.Init();
    // The plane gets its colour before its type, the other way round from a box face.
    EXPECT_EQ(joined({"init", "size 50 60", "colour ff808080", "type 3"}, PLACEMENT), fromInit(scope.host.planes[0]->calls));
}

// The node is made once and set up on every (re)initialisation; the number
// of sectors drawn follows the sector count, so a larger one draws all.
TEST(GeometryComponents, CylinderIsMadeOnceAndSetUpEachTime) {
    SHostScope scope;
    kvwriters::SCylinderRecord cylinder;
    cylinder.radius = 30, cylinder.height = 90, cylinder.closed = false;
    cylinder.top.type = 1, cylinder.bottom.type = 2, cylinder.sectorsType = 3;
    // More sectors are to be drawn than there are, so the expected log says "drawn 12" and not 40.
    cylinder.sectors = 12, cylinder.sectorsDrawn = 40;
    cylinder.top.rgba[0] = 0xFF, cylinder.odd[2] = 0xFF;
    ByteWriter w;
    ComponentRecordWriter::cylinder(w, cylinder);
    // Four colours, three types, two sector counts, radius and height make 44 bytes, and the
    // closed flag adds one.
    ASSERT_EQ(45u, w.bytes.size());
    std::unique_ptr<CComponentTemplate> record = recordOf(ECT_BUILTIN_CYLINDER, w);
    SPlacedObject placed(ECT_BUILTIN_CYLINDER, record.get());
    ASSERT_EQ(1u, scope.host.cylinders.size());
    RecordingCylinderNode& node = *scope.host.cylinders[0];
    placed.object.Init();
    const std::vector<std::string> setUp = joined(
        {"top ff0000ff", "bottom ff000000", "even ff000000", "odd ffff0000", "top type 1", "bottom type 2",
         "sectors type 3", "closed 0", "sectors 12", "drawn 12", "radius 30", "height 90"},
        PLACEMENT);
    EXPECT_EQ(joined({"init"}, setUp), fromInit(node.calls));
    EXPECT_EQ(12, node.drawn);
    // The first pass calls the component's Init directly and the second goes through the object's
    // ReInit. Both must repeat the whole set-up on the same node, without another "init".
    for (int again = 0; again < 2; ++again) {
        node.calls.clear();
        if (again)
            placed.object.ReInit();
        else
            placed.component->Init();
        EXPECT_EQ(setUp, node.calls) << again;
    }
}

// Headless (no host), or without an owner, there is no node; the record is
// still carried for the trigger that reads its area from it.
TEST(GeometryComponents, WithoutHostOrOwnerTheyOnlyCarryTheirRecord) {
    ByteWriter w;
    const unsigned char grey[4] = {128, 128, 128, 255};
    ComponentRecordWriter::box(w, 1, 2, 3, 0, grey);
    std::unique_ptr<CComponentTemplate> record = recordOf(ECT_BUILTIN_BOX, w);
    {
        SPlacedObject placed(ECT_BUILTIN_BOX, record.get());
        placed.object.Init();
        EXPECT_EQ(nullptr, placed.object.GetSceneNode());
        // The cast shows that the component is still a record carrier, which is how other code
        // gets at its template.
        const CRecordComponent* carrier = dynamic_cast<const CRecordComponent*>(placed.component);
        ASSERT_NE(nullptr, carrier);
        EXPECT_EQ(record.get(), carrier->GetTemplate());
    }
    // The host is installed only now, so in the part below the missing owner is the sole reason
    // that no cylinder is made.
    SHostScope scope;
    // There is no object to take ownership here, so the test holds the component itself.
    std::unique_ptr<IComponent> ownerless(CComponentFactory::CreateComponent(ECT_BUILTIN_CYLINDER, nullptr, record.get()));
    ownerless->Init();
    EXPECT_TRUE(scope.host.cylinders.empty());
}

} // namespace
} // namespace geometry_component_test
