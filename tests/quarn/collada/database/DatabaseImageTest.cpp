/*
 * Checks that a database image reads back what was stored and refuses damaged input. Scenes go
 * from a fixture through the writer to bytes, from there to a container that views those bytes,
 * and then to CDatabaseImage::create, whose typed records are compared with the fixture. The
 * refusal tests overwrite one spot of a good scene before that path starts, then expect no image,
 * a given error code and a log line naming the record. One chunked file is laid out by hand, so
 * that writer and reader cannot agree on a shared mistake.
 */
#include "quarn/collada/database/CDatabaseImage.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "support/CCaptureLogger.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using namespace quarn::collada::db;
using kvwriters::ColladaDbWriter;
using kvwriters::ResContainerWriter;
using kvwriters::SStaticSceneFixture;

namespace {

typedef std::vector<unsigned char> Bytes;

// Keeps together what one opened database needs. The container is a view over bytes, so bytes
// comes first: members are destroyed in reverse order, the image, then the container, then the
// memory below them. Do not change or resize bytes once the database is open.
struct SLoaded {
    Bytes bytes;
    boost::intrusive_ptr<res::CContainer> container;
    boost::intrusive_ptr<CDatabaseImage> image;
    CDatabaseImage::E_DATABASE_ERROR error = CDatabaseImage::EDE_NONE;
};

// The result goes through a parameter because ASSERT_TRUE needs a function returning void. A
// failed assertion leaves only this function, not the calling test, so callers still have to check
// out.image. If the container itself is refused, image stays null and error stays EDE_NONE.
void open(const ColladaDbWriter& db, SLoaded& out) {
    out.bytes = db.build();
    out.container = res::CContainer::view(out.bytes.data(), static_cast<u32>(out.bytes.size()), "scene.bdae", 0);
    ASSERT_TRUE(out.container);
    out.image = CDatabaseImage::create(out.container, &out.error);
}

// Copies the bytes instead of casting the pointer, since a value inside raw vertex or key data
// need not lie at an address aligned for its type.
s16 readS16(const void* p) {
    s16 v;
    std::memcpy(&v, p, 2);
    return v;
}

f32 readF32(const void* p) {
    f32 v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// Runs the same scene through both vertex layouts. The records around the geometry must read the
// same either way; only the way to a vertex value differs.
TEST(DatabaseImage, StaticSceneReadsBackFieldByField) {
    for (bool interleaved : {false, true}) {
        SCOPED_TRACE(interleaved ? "interleaved, quantised" : "one source per attribute");
        SStaticSceneFixture fixture;
        fixture.interleaved = interleaved;
        SLoaded db;
        open(fixture.write(), db);
        ASSERT_TRUE(db.image) << CDatabaseImage::getErrorName(db.error);
        const CDatabaseImage& image = *db.image;
        EXPECT_STREQ(image.getVersion(), "0,0,0,777");
        EXPECT_EQ(image.getUpAxis(), 1u);

        // Effect: the null driver's block and the GL ES 2 block.
        const SEffectRecord effect = image.get<SEffectRecord>(EL_EFFECTS, 0);
        ASSERT_TRUE(effect);
        EXPECT_STREQ(effect.id(), "fx");
        const SRecordArray nullTechniques = effect.profile(SEffectRecord::EP_NULL).techniques();
        ASSERT_EQ(nullTechniques.count, 1u);
        STechniqueRecord technique;
        // Arrays hand out plain SRecord values. Assigning to the base part of a typed record
        // points that record at the element, after which its named accessors can be used. The same
        // step recurs wherever an array element is read below.
        static_cast<SRecord&>(technique) = nullTechniques[0];
        EXPECT_STREQ(technique.name(), "default");
        // The size of a pass is looked up by profile and handed in, so the profile named here must
        // be the one the technique was taken from; another size would step wrongly through the
        // pass array.
        EXPECT_EQ(technique.passes(SEffectRecord::passSize(SEffectRecord::EP_NULL)).count, 1u);
        const SProfileRecord gl = effect.profile(SEffectRecord::EP_GLES2);
        ASSERT_EQ(gl.techniques().count, 1u);
        static_cast<SRecord&>(technique) = gl.techniques()[0];
        const SRecordArray passes = technique.passes(SEffectRecord::passSize(SEffectRecord::EP_GLES2));
        ASSERT_EQ(passes.count, 1u);
        SPassRecord pass;
        static_cast<SRecord&>(pass) = passes[0];
        EXPECT_STREQ(pass.vertexShader(), "test.vsh");
        EXPECT_STREQ(pass.fragmentShader(), "test.fsh");
        // A string that was not stored reads as nullptr, not as an empty string, so callers have
        // to test for it.
        EXPECT_EQ(pass.vertexDefines(), nullptr);
        EXPECT_EQ(pass.u8At(28), 0x54);
        EXPECT_EQ(pass.f32At(68), 1.0f);
        EXPECT_EQ(pass.binds().count, 0u);
        ASSERT_EQ(gl.parameters().count, 1u);
        SNewParamRecord parameter;
        static_cast<SRecord&>(parameter) = gl.parameters()[0];
        EXPECT_STREQ(parameter.name(), "diffuse");
        EXPECT_EQ(parameter.valueType(), SParameterValuesRecord::FIRST_SAMPLER_TYPE);
        EXPECT_EQ(parameter.dimensions(), 1u);
        ASSERT_EQ(parameter.elementCount(), 1u);
        // A sampler's value is an index into the image library, which is why image 0 is looked up
        // next.
        EXPECT_EQ(parameter.samplerImage(0), 0);
        const SImageRecord texture = image.get<SImageRecord>(EL_IMAGES, 0);
        EXPECT_STREQ(texture.id(), "tex");
        EXPECT_STREQ(texture.fileName(), "tex.png");
        EXPECT_EQ(texture.kind(), 0u);

        const SMaterialRecord material = image.get<SMaterialRecord>(EL_MATERIALS, 0);
        EXPECT_STREQ(material.id(), "mat");
        EXPECT_STREQ(material.effectUrl(), "#fx");
        // The material refers to its effect twice, by URL and by index, and both have to lead to
        // the same library entry.
        EXPECT_EQ(material.effectIndex(), image.findIndexByUrl(EL_EFFECTS, material.effectUrl()));
        ASSERT_EQ(material.setParameters().count, 1u);
        SSetParamRecord set;
        static_cast<SRecord&>(set) = material.setParameters()[0];
        EXPECT_STREQ(set.name(), "diffuse");
        EXPECT_EQ(set.valueType(), SParameterValuesRecord::FIRST_SAMPLER_TYPE);
        ASSERT_EQ(set.elementCount(), 1u);
        EXPECT_EQ(set.samplerImage(0), 0);

        // Geometry, through the mesh records of its side table.
        const SGeometryRecord geometry = image.get<SGeometryRecord>(EL_GEOMETRIES, 0);
        EXPECT_STREQ(geometry.id(), "box");
        EXPECT_EQ(image.findIndex(EL_GEOMETRIES, "box"), 0);
        const SMesh* mesh = image.getMesh(0);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->isInterleaved, interleaved);
        for (int v = 0; v < 4; ++v) {
            for (int k = 0; k < 3; ++k) {
                f32 value;
                if (interleaved) {
                    // A quantised value lies at stride * v + offset + 2 * k and becomes a position
                    // as stored * scale[k] + offset[k], with a scale and an offset for each
                    // component.
                    const SMesh::SInterleavedStream& column = mesh->interleaved.streams[0];
                    const u8* at = static_cast<const u8*>(mesh->interleaved.data) + mesh->interleaved.stride * v;
                    value = readS16(at + column.offset + 2 * k) * column.dequantization->scale[k] +
                            column.dequantization->offset[k];
                } else {
                    // Separate sources are packed floats, three to a vertex: component 1 of vertex
                    // 2 is value 7, at byte 28.
                    value = readF32(static_cast<const u8*>(mesh->streams[0].data) + 4 * (3 * v + k));
                }
                // The tolerance is for the interleaved case, where rounding to 16 bits loses a
                // little of the position.
                EXPECT_NEAR(value, fixture.positions[v][k], 1e-4f);
            }
        }
        if (interleaved) {
            EXPECT_EQ(mesh->vertexCount, 4u);
            // Texture coordinates start at byte 6, the size of three shorts, and their own two
            // shorts end at byte 10, so two bytes of each 12-byte vertex are left over.
            EXPECT_EQ(mesh->interleaved.stride, 12u);
            ASSERT_EQ(mesh->interleaved.streamCount, 2u);
            const SMesh::SInterleavedStream& uv = mesh->interleaved.streams[1];
            EXPECT_EQ(uv.offset, 6u);
            EXPECT_EQ(uv.valueType, video::EVAVT_SHORT);
            EXPECT_EQ(uv.componentCount, 2u);
            ASSERT_TRUE(uv.dequantization);
            EXPECT_EQ(uv.dequantization->scale[0], fixture.texcoordScale);
            // The first texture coordinate of vertex 2, at byte 12 * 2 + 6 = 30. Only the scale is
            // applied below, so the comparison holds as long as the offset of this stream is 0.
            const u8* last = static_cast<const u8*>(mesh->interleaved.data) + 12 * 2 + 6;
            EXPECT_NEAR(readS16(last) * uv.dequantization->scale[0], fixture.texcoords[2][0], 1e-4f);
        } else {
            ASSERT_EQ(mesh->streamCount, 2u);
            EXPECT_EQ(mesh->streams[1].valueType, video::EVAVT_FLOAT);
            EXPECT_EQ(mesh->streams[1].componentCount, 2u);
            EXPECT_EQ(mesh->streams[1].valueCount, 8u);
            // Two floats per vertex make value 5 the second coordinate of vertex 2, 2 * 2 + 1.
            EXPECT_EQ(readF32(static_cast<const u8*>(mesh->streams[1].data) + 4 * 5), fixture.texcoords[2][1]);
        }
        ASSERT_EQ(mesh->groupCount, 1u);
        const SMeshBuffer& group = mesh->groups[0];
        EXPECT_EQ(group.primitiveKind, u32(SMeshBuffer::EPK_TRIANGLES));
        // Each attribute slot of a group holds the number of the source that feeds it, so
        // positions come from stream 0 and texture coordinates from stream 1. A slot without data
        // holds NO_SOURCE.
        EXPECT_EQ(group.sources[SMeshBuffer::ES_POSITION], 0);
        EXPECT_EQ(group.sources[SMeshBuffer::ES_TEXCOORD0], 1);
        EXPECT_EQ(group.sources[SMeshBuffer::ES_NORMAL], SMeshBuffer::NO_SOURCE);
        EXPECT_EQ(group.highestIndex, 3u);
        ASSERT_EQ(group.indexCount, 6u);
        EXPECT_EQ(0, std::memcmp(group.indices, fixture.indices, sizeof(fixture.indices)));

        // Visual scene, node and instance, and the root's scene entry.
        const SVisualSceneRecord scene = image.get<SVisualSceneRecord>(EL_VISUAL_SCENES, 0);
        EXPECT_STREQ(scene.id(), "scene");
        EXPECT_STREQ(scene.name(), "Scene");
        // Nodes are found by id, "n0", not by their name "node0".
        const SNodeRecord node = image.findNode("n0");
        ASSERT_TRUE(node);
        EXPECT_STREQ(node.name(), "node0");
        EXPECT_EQ(node.scopeId(), nullptr);
        EXPECT_EQ(node.position(2), 3.0f);
        EXPECT_EQ(node.rotation(3), 1.0f);
        EXPECT_EQ(node.scale(0), 1.0f);
        EXPECT_TRUE(node.visible());
        EXPECT_FALSE(node.hasBillboard());
        EXPECT_EQ(node.children().count, 0u);
        ASSERT_EQ(node.instances().count, 1u);
        SInstanceEntry entry;
        static_cast<SRecord&>(entry) = node.instances()[0];
        EXPECT_EQ(entry.kind(), u32(EIK_GEOMETRY));
        const SInstanceRecord instance = entry.record();
        EXPECT_EQ(instance.externalFile(), nullptr);
        EXPECT_EQ(image.findIndexByUrl(EL_GEOMETRIES, instance.url()), 0);
        EXPECT_EQ(instance.layer(), 2);
        ASSERT_EQ(instance.materials().count, 1u);
        SInstanceMaterialRecord used;
        static_cast<SRecord&>(used) = instance.materials()[0];
        EXPECT_STREQ(used.url(), "#mat");
        EXPECT_EQ(used.materialIndex(), 0);
        // An unknown id gives an empty record that tests false, so the result must be tested
        // before its fields are read.
        EXPECT_FALSE(image.findNode("nowhere"));
        ASSERT_EQ(image.getScene().count, 1u);
        // The root's scene list uses the same entry form as a node's instances, a kind and a
        // record, so the variable serves again. The kind tells in which library the URL has to be
        // looked up.
        static_cast<SRecord&>(entry) = image.getScene()[0];
        EXPECT_EQ(entry.kind(), u32(EIK_VISUAL_SCENE));
        EXPECT_EQ(image.findIndexByUrl(EL_VISUAL_SCENES, entry.record().url()), 0);
    }
}

// Reads the skin's tables for joints, matrices, influences and boxes by joint or vertex number.
// Looking at the second joint as well as the first shows that the step from one element to the
// next is right.
TEST(DatabaseImage, SkinnedVariantReadsBackFieldByField) {
    SStaticSceneFixture fixture;
    fixture.skinned = true;
    SLoaded db;
    open(fixture.write(), db);
    ASSERT_TRUE(db.image) << CDatabaseImage::getErrorName(db.error);
    const CDatabaseImage& image = *db.image;
    EXPECT_EQ(image.findIndex(EL_CONTROLLERS, "skin"), 0);
    const SControllerRecord controller = image.get<SControllerRecord>(EL_CONTROLLERS, 0);
    EXPECT_EQ(controller.kind(), u32(SControllerRecord::EK_SKIN));
    const SSkinRecord skin = controller.skin();
    ASSERT_TRUE(skin);
    EXPECT_STREQ(skin.sourceUrl(), "#box");
    EXPECT_EQ(image.findIndexByUrl(EL_GEOMETRIES, skin.sourceUrl()), 0);
    ASSERT_EQ(skin.jointCount(), 2u);
    EXPECT_STREQ(skin.jointName(0), "j0");
    EXPECT_STREQ(skin.jointName(1), "j1");
    // Element 12 holds the x translation. Joint j1 sits at x = 1, as its node shows further down,
    // so its inverse bind matrix moves by -1, while joint 0 has no shift.
    EXPECT_EQ(skin.inverseBindMatrix(1, 12), -1.0f);
    EXPECT_EQ(skin.inverseBindMatrix(1, 15), 1.0f);
    EXPECT_EQ(skin.inverseBindMatrix(0, 12), 0.0f);
    EXPECT_EQ(skin.bindShapeMatrix(0), 1.0f);
    EXPECT_EQ(skin.bindShapeMatrix(1), 0.0f);
    ASSERT_EQ(skin.influencesPerVertex(), 2u);
    for (u32 v = 0; v < 4; ++v) {
        for (u32 k = 0; k < 2; ++k) {
            EXPECT_EQ(skin.influenceJoint(v, k), fixture.joints[v][k]);
            EXPECT_EQ(skin.influenceWeight(v, k), fixture.weights[v][k]);
        }
    }
    ASSERT_TRUE(skin.hasJointBoxes());
    EXPECT_EQ(skin.jointBox(1, 0), -0.5f);
    EXPECT_EQ(skin.jointBox(1, 5), 0.5f);
    // The node instances the controller and holds the joints' nodes.
    const SNodeRecord node = image.findNode("n0");
    SInstanceEntry entry;
    static_cast<SRecord&>(entry) = node.instances()[0];
    // Instancing the controller changes the kind, and with it the library for the URL: controllers
    // here, geometries in the static scene.
    EXPECT_EQ(entry.kind(), u32(EIK_CONTROLLER));
    EXPECT_EQ(image.findIndexByUrl(EL_CONTROLLERS, entry.record().url()), 0);
    ASSERT_EQ(node.children().count, 2u);
    // The joint's node carries a scope id equal to the name in the skin's joint list, while the
    // plain node of the static scene has none.
    const SNodeRecord joint = image.findNode("j1");
    ASSERT_TRUE(joint);
    EXPECT_STREQ(joint.scopeId(), "j1");
    EXPECT_EQ(joint.position(0), 1.0f);
}

// Follows one animation from its sampler and channel to the keys in the segment, and reads the
// clips and the events track beside it.
TEST(DatabaseImage, AnimationClipVariantReadsBackFieldByField) {
    SStaticSceneFixture fixture;
    fixture.animated = true;
    SLoaded db;
    open(fixture.write(), db);
    ASSERT_TRUE(db.image) << CDatabaseImage::getErrorName(db.error);
    const CDatabaseImage& image = *db.image;
    ASSERT_EQ(image.getLibrary(EL_CLIPS).count, 2u);
    const SAnimationClipRecord run = image.get<SAnimationClipRecord>(EL_CLIPS, 1);
    EXPECT_STREQ(run.name(), "run");
    EXPECT_EQ(run.start(), 1000);
    EXPECT_EQ(run.end(), 2000);
    EXPECT_EQ(image.findIndex(EL_CLIPS, "walk"), 0);
    // The clip over the whole range is kept apart from the library: it is not among the two clips
    // counted above and has its own accessor.
    EXPECT_STREQ(image.getWholeRangeClip().name(), "all");
    EXPECT_EQ(image.getWholeRangeClip().end(), 2000);

    const SAnimationRecord animation = image.get<SAnimationRecord>(EL_ANIMATIONS, 0);
    EXPECT_STREQ(animation.id(), "n0-move");
    ASSERT_EQ(animation.samplers().count, 1u);
    SSamplerRecord sampler;
    static_cast<SRecord&>(sampler) = animation.samplers()[0];
    EXPECT_EQ(sampler.interpolation(), 1);
    EXPECT_EQ(sampler.timeFormat(), 4);
    EXPECT_EQ(sampler.componentType(), 6);
    EXPECT_EQ(sampler.componentCount(), 3);
    // A sampler holds no keys. Its input and output are source numbers, used below to find the
    // times and values in a segment's key data.
    EXPECT_EQ(sampler.output(), 1);
    ASSERT_EQ(animation.channels().count, 1u);
    SChannelRecord channel;
    static_cast<SRecord&>(channel) = animation.channels()[0];
    EXPECT_STREQ(channel.target(), "n0");
    EXPECT_EQ(channel.type(), 1u);
    EXPECT_EQ(channel.subTargetName(), nullptr);
    EXPECT_TRUE(animation.hasDefaultValue());
    // One bit per component: 7 sets bits 0 to 2, so the default value covers all three components.
    EXPECT_EQ(animation.defaultComponentMask(), 7u);
    EXPECT_EQ(animation.defaultComponentCount(), 3u);
    EXPECT_EQ(animation.defaultFloat(2), 3.0f);
    // The stored keys are 16-bit although the sampler names component type 6 with three
    // components; the scale and offset that follow turn them back into floats.
    EXPECT_EQ(animation.keyFormat(), u32(SAnimationRecord::EKF_S16));
    EXPECT_EQ(animation.scale(1), 0.01f);
    EXPECT_EQ(animation.offset(2), -5.0f);

    const SEventsTrackRecord events = image.getEventsTrack();
    ASSERT_TRUE(events);
    EXPECT_EQ(events.timeFormat(), 4);
    ASSERT_EQ(events.keyCount(), 2u);
    EXPECT_EQ(events.keyTime(1), 500);
    EXPECT_EQ(events.eventCount(0), 1u);
    EXPECT_STREQ(events.eventName(0, 0), "step");
    // Each key has its own list of events, so the names are addressed by key and then by place in
    // the list: the key at 500 has two.
    ASSERT_EQ(events.eventCount(1), 2u);
    EXPECT_STREQ(events.eventName(1, 1), "dust");
    ASSERT_EQ(image.getSegments().count, 1u);
    SSegmentRecord segment;
    static_cast<SRecord&>(segment) = image.getSegments()[0];
    EXPECT_EQ(segment.start(), 0);
    EXPECT_EQ(segment.end(), 2000);
    ASSERT_TRUE(segment.isEmbedded());
    const SKeyDataRecord keys = segment.embeddedData();
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys.sourceCount(), 2u);
    // Two keys give two times but six values, three components for each key. The second argument
    // of elements is the number of bytes wanted: 2 * 4 = 8 for the times and 6 * 2 = 12 for the
    // values.
    ASSERT_EQ(keys.elementCount(u32(sampler.input())), 2u);
    const u8* times = keys.elements(u32(sampler.input()), 8);
    ASSERT_TRUE(times);
    EXPECT_EQ(core::readLE32(times + 4), 2000u);
    ASSERT_EQ(keys.elementCount(u32(sampler.output())), 6u);
    const u8* values = keys.elements(u32(sampler.output()), 12);
    ASSERT_TRUE(values);
    // Byte 10 is the sixth 16-bit value, the last component of the second key.
    EXPECT_EQ(readS16(values + 10), 600);
    // Positions are resolved, not rewritten: the stored one is still relative.
    EXPECT_EQ(keys.u32At(8), 12u);
}

namespace {

// Writes the low byte first whatever the host's byte order. The checked access throws if an offset
// of the layout lies outside the file, instead of writing past the buffer.
void put32(Bytes& f, u32 at, u32 value) {
    for (u32 i = 0; i < 4; ++i)
        f.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

// Carries the float over bit by bit; converting it to an integer would drop its fraction.
void putF32(Bytes& f, u32 at, f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    put32(f, at, bits);
}

// A chunked database laid out byte by byte from the container's and the
// database's layouts, independent of the writers: one geometry (positions
// and indices), one animation of 16-bit keys and one segment whose
// embedded key data holds the same values as SStaticSceneFixture's.
//
//   0    header           60
//   60   offset table     20 entries: the root, then 19 slots
//   140  strings          "0,0,0,777" "box" "n0-move" "n0" (texts at 144, 160, 168, 180)
//   184  data             records at D + the offsets below, the dependency block last
//   656  chunk table      3 entries
//   680  chunk 0          flags 1, 12 position floats          (52 bytes)
//   732  chunk 1          flags 1, 6 16-bit indices            (16 bytes)
//   748  chunk 2          flags 0, the key data block          (44 bytes)
//   792  end
Bytes handLaidChunkedDatabase() {
    const u32 D = 184, E = 656, End = 792;
    // These are the addresses of the texts, 4 bytes behind the length words, because a string
    // pointer leads to the first character.
    const u32 Version = 144, Box = 160, Move = 168, N0 = 180;
    const u32 Chunk0 = 680, Chunk1 = 732, Chunk2 = 748;
    // Each record starts where the one before ends, so the gaps are the record sizes: the mesh
    // takes 44 bytes, from 204 to 248, and the group 56, from 268 to 324. The dependency block at
    // 468 fills the last 4 of the 472 data bytes. Changing one size means moving all records
    // behind it.
    const u32 Root = D + 0, Geometry = D + 188, Mesh = D + 204, Source = D + 248, Group = D + 268,
              Animation = D + 324, Sampler = D + 356, Channel = D + 384, Scaling = D + 400, Scales = D + 412,
              Offsets = D + 424, Vector = D + 436, Segment = D + 444, Dependency = D + 468;
    // The fill with zeros matters: counts, null pointers, string terminators and padding that are
    // not written below rely on it.
    Bytes f(End, 0);
    f[0] = 'B', f[1] = 'R', f[2] = 'E', f[3] = 'S';
    // Thirteen words, from byte 8 to the header's end at 60. The word with i = 11 lies at byte 52;
    // the loading test overwrites it to choose between one block and chunk by chunk.
    const u32 header[] = {60, End, 20, 0, 60, 140, D, Dependency, 0, End - E, 3, 0, 0};
    for (u32 i = 0; i < 13; ++i)
        put32(f, 8 + 4 * i, header[i]);
    // (slot, value) pairs; entry 0 is the root.
    const u32 slots[][2] = {
        {Root + 0, Version},      {Root + 40, Animation},  {Root + 48, Vector},      {Root + 104, Geometry},
        {Geometry + 0, Box},      {Geometry + 12, Mesh},   {Mesh + 8, Source},       {Mesh + 16, Group},
        {Source + 12, Chunk0},    {Group + 44, Chunk1},    {Animation + 0, Move},    {Animation + 8, Sampler},
        {Animation + 16, Channel}, {Animation + 28, Scaling}, {Channel + 4, N0},     {Scaling + 4, Scales},
        {Scaling + 8, Offsets},   {Vector + 4, Segment},   {Segment + 20, Chunk2},
    };
    put32(f, 60, Root);
    // Each pointer field is written twice: its address goes into the offset table and its target
    // into the field itself. The last entry lies at 64 + 4 * 18 = 136, so the table ends at 140,
    // where the strings begin. A new pointer needs a new entry, and everything behind the table
    // then moves.
    for (u32 i = 0; i < 19; ++i) {
        put32(f, 64 + 4 * i, slots[i][0]);
        put32(f, slots[i][0], slots[i][1]);
    }
    const struct {
        u32 at;
        const char* text;
    } strings[] = {{140, "0,0,0,777"}, {156, "box"}, {164, "n0-move"}, {176, "n0"}};
    // The address given is that of the length word. The space up to the next string stays zero and
    // ends the text: "box" fills 160 to 162, byte 163 is its terminator, and the next length
    // follows at 164.
    for (const auto& s : strings) {
        put32(f, s.at, static_cast<u32>(std::strlen(s.text)));
        std::memcpy(&f[s.at + 4], s.text, std::strlen(s.text));
    }
    put32(f, Root + 12, 1);  // up axis y
    put32(f, Root + 36, 1);  // one animation
    put32(f, Root + 100, 1); // one geometry
    put32(f, Mesh + 4, 1);   // one source
    put32(f, Mesh + 12, 1);  // one group
    // Component type 6, three components and twelve values, which is four vertices. The pointer to
    // the values, at byte 12 of the source, is already set through the slots.
    const u32 source[] = {6, 3, 12};
    for (u32 i = 0; i < 3; ++i)
        put32(f, Source + 4 * i, source[i]);
    // Bytes 12 to 29 of the group are its attribute slots, and 0xFF marks a slot without a source.
    // Left at zero, each attribute would claim source 0.
    for (u32 s = 12; s < 30; ++s)
        f[Group + s] = 0xFF;
    f[Group + 12] = 0; // positions from source 0
    // The highest index, 3 for four vertices, followed by the number of indices.
    put32(f, Group + 36, 3);
    put32(f, Group + 40, 6);
    put32(f, Animation + 4, 1);
    put32(f, Animation + 12, 1);
    // The same sampler the animation test reads back: interpolation 1, time format 4, and at the
    // end component type 6, three components and output source 1.
    const u32 sampler[] = {1, 4, 0, 0, 6, 3, 1};
    for (u32 i = 0; i < 7; ++i)
        put32(f, Sampler + 4 * i, sampler[i]);
    put32(f, Channel + 8, 1);
    // Key format 1, 16-bit keys.
    put32(f, Scaling, 1);
    // With this scale and offset a stored 100 stands for 100 * 0.01 - 5 = -4 and a stored 600 for
    // 1.
    for (u32 k = 0; k < 3; ++k) {
        putF32(f, Scales + 4 * k, 0.01f);
        putF32(f, Offsets + 4 * k, -5.0f);
    }
    put32(f, Vector, 1);
    put32(f, Segment + 4, 2000);
    put32(f, Segment + 8, 1); // embedded
    // The chunk table, then each chunk: its flags word, then its bytes.
    const u32 chunks[][3] = {{52, Chunk0, 1}, {16, Chunk1, 1}, {44, Chunk2, 0}};
    // A chunk's size includes its flags word: 4 + 48 bytes of positions make 52, 4 + 12 bytes of
    // indices 16, and 4 + 40 bytes of key data 44. The pointers set above lead to the flags word,
    // while the contents go 4 bytes further on.
    for (u32 j = 0; j < 3; ++j) {
        put32(f, E + 8 * j, chunks[j][0]);
        put32(f, E + 8 * j + 4, chunks[j][1]);
        put32(f, chunks[j][1], chunks[j][2]);
    }
    const SStaticSceneFixture fixture;
    for (u32 v = 0; v < 4; ++v)
        for (u32 k = 0; k < 3; ++k)
            putF32(f, Chunk0 + 4 + 4 * (3 * v + k), fixture.positions[v][k]);
    for (u32 i = 0; i < 6; ++i) {
        f[Chunk1 + 4 + 2 * i] = static_cast<unsigned char>(fixture.indices[i]);
        f[Chunk1 + 4 + 2 * i + 1] = static_cast<unsigned char>(fixture.indices[i] >> 8);
    }
    // Two sources (times at 20, values at 28 of the block), positions counted from their fields.
    const u32 keys = Chunk2 + 4;
    // Two sources, each given by a count and a position, then the two key times. The field at byte
    // 8 holds 12 and leads to the times at 20; the field at byte 16 holds 12 and leads to the
    // values at 28. The header and times fill 28 bytes, and the six values the remaining 12.
    const u32 head[] = {2, 2, 20 - 8, 6, 28 - 16, 0, 2000};
    for (u32 i = 0; i < 7; ++i)
        put32(f, keys + 4 * i, head[i]);
    for (u32 k = 0; k < 6; ++k) {
        f[keys + 28 + 2 * k] = static_cast<unsigned char>(100 * (k + 1));
        f[keys + 28 + 2 * k + 1] = static_cast<unsigned char>((100 * (k + 1)) >> 8);
    }
    return f;
}

// What a chunked database holds in its chunks, read through the database.
struct SChunkedValues {
    std::vector<f32> positions;
    std::vector<u32> indices, keyTimes;
    std::vector<s16> keyValues;
};

// Whatever is missing leaves its vector empty, so a broken database shows up as a failed
// comparison instead of a read through a null pointer. Positions and indices are collected first
// and are returned even when there is no segment.
SChunkedValues readChunkedValues(const CDatabaseImage& image) {
    SChunkedValues out;
    const SMesh* mesh = image.getMesh(0);
    if (!mesh || mesh->streamCount == 0 || mesh->groupCount == 0)
        return out;
    const u8* values = static_cast<const u8*>(mesh->streams[0].data);
    const u8* indices = static_cast<const u8*>(mesh->groups[0].indices);
    for (u32 i = 0; i < mesh->streams[0].valueCount; ++i)
        out.positions.push_back(readF32(values + 4 * i));
    for (u32 i = 0; i < mesh->groups[0].indexCount; ++i)
        out.indices.push_back(core::readLE16(indices + 2 * i));
    if (image.getSegments().count == 0)
        return out;
    SSegmentRecord segment;
    static_cast<SRecord&>(segment) = image.getSegments()[0];
    const SKeyDataRecord keys = segment.embeddedData();
    // Source 0 holds the times and source 1 the values, in the file laid out by hand as in the
    // written one.
    const u8* times = keys.elements(0, 8);
    const u8* keyValues = keys.elements(1, 12);
    // The pointer is tested in the loop condition: if the block does not hold the bytes asked for,
    // the loop does not run and the vector stays empty.
    for (u32 k = 0; times && k < 2; ++k)
        out.keyTimes.push_back(core::readLE32(times + 4 * k));
    for (u32 k = 0; keyValues && k < 6; ++k)
        out.keyValues.push_back(readS16(keyValues + 2 * k));
    return out;
}

} // namespace

// A pointer to a chunk's start addresses the byte behind the chunk's flags
// word: the writer's chunked output and a file laid out by hand load the
// same values, in one block and chunk by chunk, from a file and in place.
TEST(DatabaseImage, ChunkedDatabasesLoadTheValuesBehindEachChunksFlagsWord) {
    // Both switches are needed: the chunks under test hold geometry, and the last one holds the
    // key data that comes with the animation.
    SStaticSceneFixture chunked;
    chunked.chunked = true;
    chunked.animated = true;
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {{"laid out by hand", handLaidChunkedDatabase()}, {"written", chunked.write().build()}};
    // The expected values come from the fixture and from literals, not from one of the two files,
    // so an error common to both would still be found.
    SChunkedValues expected;
    const SStaticSceneFixture fixture;
    for (u32 v = 0; v < 4; ++v)
        for (u32 k = 0; k < 3; ++k)
            expected.positions.push_back(fixture.positions[v][k]);
    expected.indices.assign(fixture.indices, fixture.indices + 6);
    expected.keyTimes = {0, 2000};
    expected.keyValues = {100, 200, 300, 400, 500, 600};
    for (const auto& file : files) {
        for (u32 separate : {0u, 1u}) {
            SCOPED_TRACE(std::string(file.name) + (separate ? ", chunk by chunk" : ", one block"));
            // A copy for each round, because the header word is patched in it. The viewed
            // container reads straight from this memory, so the copy has to outlive both
            // containers and the images made from them.
            Bytes bytes = file.bytes;
            put32(bytes, 52, separate);
            io::IReadFile* read =
                io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "chunked.bdae", false);
            const boost::intrusive_ptr<res::CContainer> loaded = res::CContainer::load(read, 0);
            // Gives back the reference from creating the file. The loaded container is used after
            // this, so it must not depend on it.
            read->drop();
            const boost::intrusive_ptr<res::CContainer> viewed =
                res::CContainer::view(bytes.data(), static_cast<u32>(bytes.size()), "chunked.bdae", 0);
            for (const boost::intrusive_ptr<res::CContainer>& container : {loaded, viewed}) {
                ASSERT_TRUE(container);
                // Stops here when the chunk list is empty, since the first and the last chunk are
                // read next.
                ASSERT_FALSE(container->getChunks().empty());
                // The vertex data in the first chunk carries flags 1 and the key data in the last
                // one flags 0; the values must come out right for both.
                EXPECT_EQ(container->getChunks()[0].flags, 1u);
                EXPECT_EQ(container->getChunks().back().flags, 0u);
                CDatabaseImage::E_DATABASE_ERROR error = CDatabaseImage::EDE_NONE;
                const boost::intrusive_ptr<CDatabaseImage> image = CDatabaseImage::create(container, &error);
                ASSERT_TRUE(image) << CDatabaseImage::getErrorName(error);
                const SChunkedValues values = readChunkedValues(*image);
                EXPECT_EQ(values.positions, expected.positions);
                EXPECT_EQ(values.indices, expected.indices);
                EXPECT_EQ(values.keyTimes, expected.keyTimes);
                EXPECT_EQ(values.keyValues, expected.keyValues);
            }
        }
    }
}

TEST(DatabaseImage, MorphVariantReadsBackFieldByField) {
    for (bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "after a skin" : "alone");
        SStaticSceneFixture fixture;
        fixture.morphed = true;
        fixture.skinned = skinned;
        SLoaded db;
        open(fixture.write(), db);
        ASSERT_TRUE(db.image) << CDatabaseImage::getErrorName(db.error);
        const s32 index = db.image->findIndex(EL_CONTROLLERS, "morph");
        // Skins and morphs share the controller library. With a skin present the morph comes
        // second, so its index is 1 instead of 0, and code must go by the controller's kind rather
        // than by its place.
        ASSERT_EQ(index, skinned ? 1 : 0);
        const SControllerRecord controller = db.image->get<SControllerRecord>(EL_CONTROLLERS, u32(index));
        EXPECT_EQ(controller.kind(), u32(SControllerRecord::EK_MORPH));
        const SMorphRecord morph = controller.morph();
        ASSERT_TRUE(morph);
        EXPECT_STREQ(morph.baseUrl(), "#box");
        EXPECT_EQ(morph.method(), 0);
        ASSERT_EQ(morph.targetCount(), 1u);
        // Targets are indices into the geometry library; in this scene the only target is the box
        // itself.
        EXPECT_EQ(morph.targetGeometry(0), 0);
        EXPECT_EQ(morph.initialWeight(0), 0.5f);
    }
}

namespace {

// One fault written into the static scene, the reason and the record named.
struct SDatabaseFault {
    const char* name;
    // Runs after the complete scene has been written and overwrites fields at the offsets recorded
    // while writing. The lambdas capture nothing, which is what lets them convert to a plain
    // function pointer.
    void (*apply)(ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at);
    CDatabaseImage::E_DATABASE_ERROR error;
    // The text the log line has to give between the file name and the error's name. Where it ends
    // in a number, that is the index of the record concerned.
    const char* record;
};

// Faults for the plain static scene. The count 0x08000000 is 2^27: for records of 32 bytes or
// more, count times size no longer fits 32 bits, so a check has to multiply in a wider type or
// divide. The sampler image 0xFFFFFFFE reads as -2, one below the -1 that means no image.
const SDatabaseFault Faults[] = {
    {"wrong version", [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets&) { db.text(db.root(), "0,0,0,776"); },
     CDatabaseImage::EDE_BAD_VERSION, "root"},
    {"up axis", [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets&) { db.u32(db.root() + 12, 3); },
     CDatabaseImage::EDE_BAD_VALUE, "root up axis"},
    {"library past the image",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets&) { db.u32(db.root() + 100, 0x1000); },
     CDatabaseImage::EDE_BAD_ARRAY, "geometry"},
    {"library count that wraps",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets&) { db.u32(db.root() + 92, 0x08000000u); },
     CDatabaseImage::EDE_BAD_ARRAY, "material"},
    {"material's effect index",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.material + 24, 1); },
     CDatabaseImage::EDE_BAD_INDEX, "material effect 0"},
    {"instance material index",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.instanceMaterial + 8, 1); },
     CDatabaseImage::EDE_BAD_INDEX, "instance material of node 0"},
    {"string field holding a record",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.pointer(at.node + 8, at.node); },
     CDatabaseImage::EDE_BAD_STRING, "node scope id 0"},
    {"pointer the offset table does not list",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) {
         // The target is a real record, so the missing entry in the offset table is all that is
         // wrong with this pointer.
         db.container().unlistedPointer(at.node + 76, ResContainerWriter::data(at.node));
     },
     CDatabaseImage::EDE_BAD_POINTER, "node billboard 0"},
    {"node that is its own child",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.counted(at.node + 56, 1, at.node); },
     CDatabaseImage::EDE_TOO_DEEP, "node visits"},
    {"instance URL missing",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) {
         // Writes a null pointer over the URL, a string that an instance cannot do without.
         db.container().pointer(at.instance + 4, ResContainerWriter::null());
     },
     CDatabaseImage::EDE_BAD_STRING, "instance URL 0"},
    {"effect sampler's image past the images",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.effectSampler, 1); },
     CDatabaseImage::EDE_BAD_INDEX, "effect sampler image 0"},
    {"material sampler's image below none",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.materialSampler, 0xFFFFFFFEu); },
     CDatabaseImage::EDE_BAD_INDEX, "material sampler image 0"},
};

// Faults of the morph variant.
const SDatabaseFault MorphFaults[] = {
    {"morph target past the geometries",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.morphTargets, 1); },
     CDatabaseImage::EDE_BAD_INDEX, "morph target 0"},
    // -1 means "none" for images only; a morph target is always a geometry.
    {"morph target of -1",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.morphTargets, 0xFFFFFFFFu); },
     CDatabaseImage::EDE_BAD_INDEX, "morph target 0"},
    {"more targets than weights",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.morph + 16, 0x4000); },
     CDatabaseImage::EDE_BAD_ARRAY, "morph targets 0"},
};

// Faults of the skinned variant.
const SDatabaseFault SkinFaults[] = {
    {"joint index past the joints",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u8(at.influences + 12 * 2 + 1, 2); },
     CDatabaseImage::EDE_BAD_INDEX, "skin joint index 0"},
    {"too many influences per vertex",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u8(at.skin + 152, 5); },
     CDatabaseImage::EDE_BAD_VALUE, "skin counts 0"},
    {"more joints than names",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.skin + 116, 40); },
     CDatabaseImage::EDE_BAD_POINTER, "skin inverse bind matrices 0"},
};

// Faults of the animation clip variant.
const SDatabaseFault AnimationFaults[] = {
    {"events track without keys",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) {
         // Both counts go to zero, the keys and the lists, so that they still agree and the lack
         // of keys is the only thing to complain about.
         db.u32(at.eventsTrack + 8, 0);
         db.u32(at.eventsTrack + 16, 0);
     },
     CDatabaseImage::EDE_BAD_VALUE, "events track without keys"},
    {"events track lists fewer than its keys",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.eventsTrack + 16, 1); },
     CDatabaseImage::EDE_BAD_INDEX, "events track lists"},
    {"events track time format",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.eventsTrack, 2); },
     CDatabaseImage::EDE_BAD_VALUE, "events track time format"},
    {"animation without channels",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.animation + 12, 0); },
     CDatabaseImage::EDE_BAD_VALUE, "animation without channels 0"},
    {"clip ending before it starts",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets&) { db.u32(db.root() + 32, 0xFFFFFFFFu); },
     CDatabaseImage::EDE_BAD_VALUE, "clip times"},
    // A record whose component count reads as 0.
    {"default value without components",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) {
         // A listed pointer to an existing record passes the pointer check, so the test reaches
         // the check of the component count.
         db.container().pointer(at.animation + 24, ResContainerWriter::data(at.eventsTrack));
     },
     CDatabaseImage::EDE_BAD_VALUE, "animation default value 0"},
    {"key times without keys", [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.keyData + 4, 0); },
     CDatabaseImage::EDE_BAD_VALUE, "key times of segment 0, animation 0"},
    {"key values without keys",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.keyData + 12, 0); },
     CDatabaseImage::EDE_BAD_VALUE, "key values of segment 0, animation 0"},
    {"fewer key values than keys",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.keyData + 12, 1); },
     CDatabaseImage::EDE_BAD_ARRAY, "key values of segment 0, animation 0"},
    {"sampler output past the sources",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.keyData, 1); },
     CDatabaseImage::EDE_BAD_INDEX, "key values of segment 0, animation 0"},
    {"key times past the image",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.keyData + 8, 0x100000); },
     CDatabaseImage::EDE_BAD_ARRAY, "key times of segment 0, animation 0"},
    {"source table past the image",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.keyData, 0x10000000); },
     CDatabaseImage::EDE_BAD_ARRAY, "segment key data 0"},
    {"embedded key data with a file offset",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.segment + 12, 64); },
     CDatabaseImage::EDE_BAD_VALUE, "segment key data 0"},
    {"on-demand key data with an image pointer",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.segment + 8, 0); },
     CDatabaseImage::EDE_BAD_VALUE, "segment key data 0"},
};

// Offsets count from the group: byte 16 is the fifth attribute slot, set to source 5 where the
// scene has two. A highest index of 4 is one too many for four vertices. Byte 4 of the indices is
// the third one, and its 7 lies above the stored highest index of 3.
const SDatabaseFault GeometryFaults[] = {
    {"group source past the sources",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u8(at.group + 16, 5); },
     CDatabaseImage::EDE_BAD_INDEX, "geometry group source 0"},
    {"group without positions",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u8(at.group + 12, 0xFF); },
     CDatabaseImage::EDE_BAD_INDEX, "geometry group without positions 0"},
    {"highest index past the vertices",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.group + 36, 4); },
     CDatabaseImage::EDE_BAD_INDEX, "geometry group index range 0"},
    {"index above the highest",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.container().put16(at.indices + 4, 7); },
     CDatabaseImage::EDE_BAD_INDEX, "geometry group index 0"},
    {"index count past the data",
     [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.group + 40, 100000); },
     CDatabaseImage::EDE_BAD_POINTER, "geometry group indices 0"},
    {"primitive kind", [](ColladaDbWriter& db, const SStaticSceneFixture::Offsets& at) { db.u32(at.group, 5); },
     CDatabaseImage::EDE_BAD_VALUE, "geometry primitive kind 0"},
};

// Writes the variant the fault belongs to, applies the fault, opens the result and checks all
// three signs of a refusal: no image, the error code and the log line. The variant flags must fit
// the fault table, as offsets such as those of the skin or the key data have a meaning only when
// that part was written.
void expectRefused(const SDatabaseFault& fault, bool skinned, bool animated = false, bool morphed = false) {
    SCOPED_TRACE(fault.name);
    SStaticSceneFixture fixture;
    fixture.skinned = skinned;
    fixture.animated = animated;
    fixture.morphed = morphed;
    SStaticSceneFixture::Offsets at;
    ColladaDbWriter db = fixture.write(&at);
    fault.apply(db, at);
    // Has to exist before the database is opened, or the refusal would be logged before anything
    // captures it.
    CCaptureLogger log;
    SLoaded loaded;
    open(db, loaded);
    EXPECT_FALSE(loaded.image);
    EXPECT_EQ(loaded.error, fault.error) << CDatabaseImage::getErrorName(loaded.error);
    // The file name is the one open gives to the container. For the looped node the line starts
    // "scene.bdae refused: node visits: " and ends with the error's name.
    const std::string line =
        std::string("scene.bdae refused: ") + fault.record + ": " + CDatabaseImage::getErrorName(fault.error);
    EXPECT_TRUE(log.contains(line.c_str(), ELL_ERROR)) << line;
}

} // namespace

TEST(DatabaseImage, FaultyRecordsAreRefusedNamingTheRecord) {
    for (const SDatabaseFault& fault : Faults)
        expectRefused(fault, false);
    // A broken geometry refuses the file whole, like any other record.
    for (const SDatabaseFault& fault : GeometryFaults)
        expectRefused(fault, false);
    // The flags after the fault stand for skinned, animated and morphed, in that order, and choose
    // the scene each table was written for.
    for (const SDatabaseFault& fault : SkinFaults)
        expectRefused(fault, true);
    for (const SDatabaseFault& fault : AnimationFaults)
        expectRefused(fault, false, true);
    for (const SDatabaseFault& fault : MorphFaults)
        expectRefused(fault, false, false, true);
}

namespace {

// A geometry of one position source of `vertices` vertices and one group of
// `count` indices, all `good` but the one at `bad` (when bad < count), which
// holds `badValue`. Indices are 16-bit below 65536 vertices, else 32-bit.
ColladaDbWriter indexedGeometry(u32 vertices, u32 count, u32 lowest, u32 good, u32 bad, u32 badValue) {
    // Only the indices matter here, so the position values are never set. Passing bad equal to
    // count leaves no index replaced and gives a valid geometry.
    ColladaDbWriter db;
    const uint32_t geometry = db.library(ColladaDbWriter::GEOMETRIES, 1, 16);
    db.text(geometry, "indexed");
    const uint32_t mesh = db.array(1, 44);
    db.pointer(geometry + 12, mesh);
    const uint32_t source = db.array(1, 20);
    const uint32_t values = db.array(3 * vertices, 4);
    db.u32(source, 6);
    db.u32(source + 4, 3);
    db.u32(source + 8, 3 * vertices);
    db.pointer(source + 12, values);
    db.counted(mesh + 4, 1, source);
    const uint32_t group = db.array(1, 56);
    // The highest index decides the width: 65536 vertices end at index 65535, which still fits 16
    // bits, so 65537 vertices are the first to need 32.
    const bool wide = vertices - 1 >= 65536;
    const uint32_t indices = db.array(count, wide ? 4 : 2);
    for (u32 i = 0; i < count; ++i) {
        // A replacement above 0xFFFF would be cut to its low 16 bits in a narrow geometry, so the
        // caller has to leave such values out.
        const u32 index = i == bad ? badValue : good;
        if (wide)
            db.u32(indices + 4 * i, index);
        else
            db.container().put16(indices + 2 * i, static_cast<u16>(index));
    }
    // Marks the eighteen attribute slots as unused before the first one, positions, is given
    // source 0.
    for (uint32_t s = 12; s < 30; ++s)
        db.u8(group + s, 0xFF);
    db.u8(group + 12, 0);
    // The lowest and highest index the group declares; the check under test holds each index
    // against these two.
    db.u32(group + 32, lowest);
    db.u32(group + 36, vertices - 1);
    db.u32(group + 40, count);
    db.pointer(group + 44, indices);
    db.counted(mesh + 12, 1, group);
    return db;
}

} // namespace

// Group indices are checked in steps of 32 and blocks of 16 bytes with a
// one-by-one tail: an index out of range is refused wherever it lies, in a
// step, a block or the tail, below the lowest or above the highest, for
// both index widths.
TEST(DatabaseImage, EveryGroupIndexIsCheckedInBlocksAndTail) {
    const u32 count = 45; // 16-bit: a step of 32, a block of 8 and 5 more; 32-bit: eleven blocks of 4 and 1 more
    // One count for each width: 1000 vertices give 16-bit indices, and 70000, whose highest index
    // is 69999, give 32-bit ones.
    for (const u32 vertices : {1000u, 70000u}) {
        SCOPED_TRACE(vertices);
        // A lowest index of 2 leaves room below the range, so that the value 1 can test the lower
        // bound.
        const u32 lowest = 2, highest = vertices - 1;
        {
            SLoaded loaded;
            // The counter-check: with the bad place equal to count, each index is 3 and the file
            // must load. Without it, a check that refuses everything would pass the loops below.
            open(indexedGeometry(vertices, count, lowest, lowest + 1, count, 0), loaded);
            ASSERT_TRUE(loaded.image);
            EXPECT_EQ(loaded.image->getMesh(0)->groups[0].indexCount, count);
        }
        // The places lie at the edges of the steps. For 16-bit indices 0 to 31 are the large step,
        // 32 to 39 the block and 40 to 44 the tail; for 32-bit ones 40 to 43 are the last block
        // and 44 is the tail.
        for (const u32 at : {0u, 3u, 7u, 8u, 15u, 31u, 32u, 35u, 39u, 40u, 43u, 44u}) {
            for (const u32 value : {lowest - 1, highest + 1, 0xFFFFu, 0xFFFFFFFFu}) {
                // Not every value is a fault for both widths. With 70000 vertices 0xFFFF is a
                // valid index and is skipped; with 1000 vertices it is out of range and tested,
                // while 0xFFFFFFFF is skipped because it does not fit 16 bits.
                const bool inRange = value >= lowest && value <= highest;
                if (inRange || (vertices < 65536 && value > 0xFFFFu))
                    continue;
                SCOPED_TRACE(testing::Message() << "index " << at << " = " << value);
                CCaptureLogger log;
                SLoaded loaded;
                open(indexedGeometry(vertices, count, lowest, highest, at, value), loaded);
                EXPECT_FALSE(loaded.image);
                EXPECT_EQ(loaded.error, CDatabaseImage::EDE_BAD_INDEX);
                EXPECT_TRUE(log.contains("geometry group index 0", ELL_ERROR));
            }
        }
    }
}

namespace {

// A visual scene whose nodes form one chain of `levels` nodes, each the only
// child of the one before; the deepest is a leaf with just its id.
ColladaDbWriter nodeChain(u32 levels) {
    // Builds the chain from the top down, hanging each new node into the one written before it.
    // The ids carry the level, so they stay unique.
    ColladaDbWriter db;
    const uint32_t scene = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "scene");
    uint32_t parent = 0;
    for (u32 level = 0; level < levels; ++level) {
        const uint32_t node = db.array(1, ERS_NODE);
        db.text(node, "node" + std::to_string(level));
        // The first node goes into the scene's list at byte 8, later ones into the child list at
        // byte 56 of their parent. parent is therefore not read before it has been set at the end
        // of the first round.
        if (level == 0)
            db.counted(scene + 8, 1, node);
        else
            db.counted(parent + 56, 1, node);
        parent = node;
    }
    return db;
}

} // namespace

// The nesting limit counts the levels a leaf sits on as well: leaves take a
// shorter path through the check than nodes with children.
TEST(DatabaseImage, NodesNestUpToTheLimitAndNoDeeper) {
    // Tests both sides of the border: a chain one node shorter than the limit loads, and one node
    // more is refused.
    const u32 limit = CDatabaseImage::MAX_NODE_DEPTH;
    {
        SLoaded loaded;
        open(nodeChain(limit - 1), loaded);
        EXPECT_TRUE(loaded.image) << CDatabaseImage::getErrorName(loaded.error);
    }
    // Created after the good load, so the captured lines belong to the refused chain alone.
    CCaptureLogger log;
    SLoaded loaded;
    open(nodeChain(limit), loaded);
    EXPECT_FALSE(loaded.image);
    EXPECT_EQ(loaded.error, CDatabaseImage::EDE_TOO_DEEP);
    // The record named in the log carries the depth at which the check gave up, which is the limit
    // itself.
    EXPECT_TRUE(log.contains(("node depth " + std::to_string(limit)).c_str(), ELL_ERROR));
}
