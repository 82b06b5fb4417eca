/*
 * Builds component records byte by byte, passes them to CComponentTemplate::Generate and checks
 * both the fields and the number of bytes taken. Most cases wrap the record in an SRecordStream,
 * which puts a known int behind it; reading that int back shows that Generate stopped exactly at
 * the record's end. The truncation cases open their streams directly, because a marker behind a
 * cut record would supply the bytes meant to be missing.
 */
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"
#include "writers/ComponentRecordWriter.h"

#include <gtest/gtest.h>

using kvwriters::ByteWriter;
using kvwriters::ComponentRecordWriter;

namespace {

// A stream over the bytes, followed by a marker int so that each case can
// check the record ended exactly where it should.
struct SRecordStream {
    // The stream is given a pointer into the member vector, so it is made last: the insert may
    // move the vector's storage.
    explicit SRecordStream(const ByteWriter& record) : bytes(record.bytes) {
        ByteWriter marker;
        marker.u32be(0x5A5A5A5A);
        bytes.insert(bytes.end(), marker.bytes.begin(), marker.bytes.end());
        stream.reset(new CMemoryStream(bytes.data(), unsigned(bytes.size()), false));
    }
    // Good for one call per stream, since it consumes the marker. A record that took too few bytes
    // leaves other data in front of it, and one that took too many leaves less than a whole int.
    bool atMarker() { return stream->ReadInt() == 0x5A5A5A5A && !stream->HasError(); }
    // Declared before the stream so that it is destroyed after it.
    std::vector<unsigned char> bytes;
    std::unique_ptr<CMemoryStream> stream;
};

} // namespace

// Every record type consumes exactly its layout's bytes, whatever follows.
TEST(ComponentTemplate, EachTypeConsumesItsRecord) {
    struct SCase {
        int type;
        int bytes; // fixed-size records; strings are empty here
    } cases[] = {
        {ECT_BASE, 41},        {ECT_MESH, 2},          {ECT_VISIBILITY, 10},     {ECT_WAYPOINT, 25},
        {ECT_LIGHT, 17},       {ECT_ENTITY_PROPS, 8},  {ECT_CINEMATIC, 1},       {ECT_BUILTIN_BOX, 60},
        {ECT_BUILTIN_PLANE, 16}, {ECT_BUILTIN_CYLINDER, 45}, {ECT_BUILTIN_TERRAIN, 22}, {ECT_BUILTIN_EFFECT, 7},
        {ECT_BUILTIN_COLLISION_BOX, 40}, {ECT_BUILTIN_COLLISION_PLANE, 16}, {ECT_BUILTIN_COVER, 4},
        {ECT_TRIGGER, 33 + 2 + 2 + 9}, {ECT_CAMERA_WAYPOINT, 6 * 4 + 2 + 8}, {ECT_ANIMATED, 2 + 2 + 4 + 3},
        {ECT_LEVEL_INFO, 4 + 2 + 4 + 2 + 2 + 4 + 4 + 5 + 4 + 2},
        // No payload at all.
        {ECT_TERRAIN_COLLISION, 0}, {ECT_POOL, 0}, {ECT_BUILTIN_NAVMESH, 0}, {ECT_BUILTIN_NAVMESH_AUTO, 0},
        {ECT_BUILTIN_COLORS, 0}, {ECT_BUILTIN_WAYPOINT_BOX, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        ByteWriter w;
        // Zero bytes make each string length zero and the cover count zero, which is why a mesh is
        // two bytes and a cover four.
        w.fill(size_t(c.bytes), 0);
        SRecordStream s(w);
        const auto record = CComponentTemplate::Generate(c.type, *s.stream);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.type, record->GetType());
        EXPECT_TRUE(s.atMarker());
    }
}

TEST(ComponentTemplate, UnknownTypeReadsNothing) {
    // One number below the range and two above it. The record is empty, so a single byte read
    // would already spoil the marker.
    for (int type : {-1, 29, 1000}) {
        ByteWriter w;
        SRecordStream s(w);
        EXPECT_EQ(nullptr, CComponentTemplate::Generate(type, *s.stream));
        EXPECT_TRUE(s.atMarker());
    }
}

TEST(ComponentTemplate, BaseRecordFields) {
    ByteWriter w;
    kvwriters::SBaseRecord base;
    // A different element is set in each triple, so a shifted or swapped offset shows up. The
    // visible byte is 2 rather than 1 to prove that the test is for non-zero.
    base.id = 77, base.position[0] = 1.5f, base.rotation[2] = 90.f, base.scale[1] = 2.f, base.visible = 2;
    ComponentRecordWriter::base(w, base);
    SRecordStream s(w);
    const auto record = CComponentTemplate::Generate(ECT_BASE, *s.stream);
    ASSERT_NE(nullptr, record);
    using namespace ComponentField;
    EXPECT_EQ(77, record->GetInt(BASE_ID));
    EXPECT_FLOAT_EQ(1.5f, record->GetFloat(BASE_POSITION));
    // The elements of a vector are separate fields with consecutive indices, so + 2 is the third
    // angle.
    EXPECT_FLOAT_EQ(90.f, record->GetFloat(BASE_ROTATION + 2));
    EXPECT_FLOAT_EQ(2.f, record->GetFloat(BASE_SCALE + 1));
    // Any non-zero byte is visible.
    EXPECT_TRUE(record->GetBool(BASE_VISIBLE));
}

TEST(ComponentTemplate, StringsColoursAndCover) {
    // An empty string is its two length bytes; the next field follows.
    ByteWriter trigger;
    kvwriters::STriggerRecord t;
    t.id = 5, t.watched = "PLAYER 2", t.delay = 250;
    ComponentRecordWriter::trigger(trigger, t);
    SRecordStream ts(trigger);
    const auto tr = CComponentTemplate::Generate(ECT_TRIGGER, *ts.stream);
    ASSERT_NE(nullptr, tr);
    EXPECT_EQ("", tr->GetString(9));
    EXPECT_EQ("PLAYER 2", tr->GetString(10));
    // A number behind the eight characters of field 10 comes out right only if both string lengths
    // were honoured.
    EXPECT_EQ(250, tr->GetInt(13));
    EXPECT_TRUE(ts.atMarker());

    // Colours are stored red, green, blue, alpha.
    ByteWriter box;
    const unsigned char grey[4] = {0x80, 0x80, 0x80, 0xFF};
    ComponentRecordWriter::box(box, 1, 2, 3, 4, grey);
    SRecordStream bs(box);
    const auto b = CComponentTemplate::Generate(ECT_BUILTIN_BOX, *bs.stream);
    ASSERT_NE(nullptr, b);
    // The file's 80 80 80 FF becomes 0xFF808080: alpha comes last in the file but sits in the top
    // byte.
    EXPECT_EQ(0xFF808080u, b->GetColour(4));

    // A zero or negative cover count is an empty list of four bytes.
    for (int count : {0, -3, 2}) {
        ByteWriter cover;
        ComponentRecordWriter::cover(cover, count);
        SRecordStream cs(cover);
        const auto c = CComponentTemplate::Generate(ECT_BUILTIN_COVER, *cs.stream);
        ASSERT_NE(nullptr, c);
        // The count is clamped at zero: 0 and -3 give no points, 2 gives two.
        EXPECT_EQ(size_t(count > 0 ? count : 0), c->GetCoverPoints().size());
        EXPECT_TRUE(cs.atMarker());
    }
}

// A record cut short, or a cover count the bytes cannot hold, is refused
// without allocating for it.
TEST(ComponentTemplate, TruncatedRecordsAreRefused) {
    ByteWriter cover;
    // The largest positive int passes any test for a negative count, so it has to be held against
    // the 26 bytes that are left.
    cover.u32be(0x7FFFFFFF).fill(26);
    CMemoryStream huge(cover.bytes.data(), unsigned(cover.size()), false);
    EXPECT_EQ(nullptr, CComponentTemplate::Generate(ECT_BUILTIN_COVER, huge));
    EXPECT_TRUE(huge.HasError());

    ByteWriter base;
    ComponentRecordWriter::base(base, kvwriters::SBaseRecord());
    // One byte short of the 41 a base record takes: a partly filled record must not be returned.
    base.bytes.pop_back();
    CMemoryStream shortBase(base.bytes.data(), unsigned(base.size()), false);
    EXPECT_EQ(nullptr, CComponentTemplate::Generate(ECT_BASE, shortBase));

    ByteWriter text;
    // The length promises ten characters and only three follow.
    text.u16be(10).text("abc");
    CMemoryStream shortText(text.bytes.data(), unsigned(text.size()), false);
    EXPECT_EQ(nullptr, CComponentTemplate::Generate(ECT_MESH, shortText));
}
