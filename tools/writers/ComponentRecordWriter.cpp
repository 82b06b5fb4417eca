/*
 * Appends the bodies of component records to a ByteWriter that the caller owns, multi-byte values
 * big-endian. The methods keep no state of their own, so the bytes land exactly in the order of
 * calls and fields, and that order is the format. No type number or record length is written here;
 * a caller that needs them must write them itself. Signed integers are cast to uint32_t, which
 * keeps their two's complement bits.
 */
#include "writers/ComponentRecordWriter.h"

namespace kvwriters {

// The count is in bytes, not characters, and has 16 bits, so s must stay within 65535 bytes.
void ComponentRecordWriter::text(ByteWriter& w, const std::string& s) { w.u16be(uint32_t(s.size())).text(s); }

void ComponentRecordWriter::base(ByteWriter& w, const SBaseRecord& r) {
    w.u32be(uint32_t(r.id));
    for (float f : r.position)
        w.f32be(f);
    for (float f : r.rotation)
        w.f32be(f);
    for (float f : r.scale)
        w.f32be(f);
    w.u8(r.visible);
}

// The zero byte between device and layer is a fixed part of the 10: 1 + 4 + 1 + 4.
void ComponentRecordWriter::visibility(ByteWriter& w, bool exempt, int device, int layer) {
    w.u8(exempt).u32be(uint32_t(device)).u8(0).u32be(uint32_t(layer));
}

// Takes 42 bytes plus the two strings, each with its 2-byte count: strings of 3 and 5 bytes give
// 42 + 5 + 7 = 54. The default delay of -1 goes out as FF FF FF FF.
void ComponentRecordWriter::trigger(ByteWriter& w, const STriggerRecord& r) {
    w.u32be(uint32_t(r.id));
    for (float f : r.position)
        w.f32be(f);
    for (float f : r.size)
        w.f32be(f);
    w.u32be(uint32_t(r.kind)).u8(r.active);
    text(w, r.script);
    text(w, r.watched);
    w.u32be(uint32_t(r.perEntity)).u8(r.once).u32be(uint32_t(r.delay));
}

void ComponentRecordWriter::wayPoint(ByteWriter& w, int id, float x, float y, float z, int next, bool base, int team) {
    w.u32be(uint32_t(id)).f32be(x).f32be(y).f32be(z).u32be(uint32_t(next)).u8(base).u32be(uint32_t(team));
}

void ComponentRecordWriter::cameraWayPoint(ByteWriter& w, int id, float x, float y, float z, int next, int target,
                                           const std::string& name, int duration, int value) {
    w.u32be(uint32_t(id)).f32be(x).f32be(y).f32be(z).u32be(uint32_t(next)).u32be(uint32_t(target));
    text(w, name);
    w.u32be(uint32_t(duration)).u32be(uint32_t(value));
}

void ComponentRecordWriter::animated(ByteWriter& w, const std::string& file, const std::string& animation, float speed,
                                     bool loop) {
    text(w, file);
    text(w, animation);
    w.f32be(speed).u8(loop).u8(0).u8(0);
}

void ComponentRecordWriter::entityProps(ByteWriter& w, float health, int player) {
    w.f32be(health).u32be(uint32_t(player));
}

// Repeats one type and colour for the six faces, giving the same bytes as the SFace overload with
// six equal faces: 12 + 6 * 8 = 60.
void ComponentRecordWriter::box(ByteWriter& w, float sx, float sy, float sz, int faceType, const unsigned char rgba[4]) {
    w.f32be(sx).f32be(sy).f32be(sz);
    for (int face = 0; face < 6; ++face)
        w.u32be(uint32_t(faceType)).u8(rgba[0]).u8(rgba[1]).u8(rgba[2]).u8(rgba[3]);
}

namespace {
void colour(ByteWriter& w, const unsigned char rgba[4]) { w.u8(rgba[0]).u8(rgba[1]).u8(rgba[2]).u8(rgba[3]); }
} // namespace

void ComponentRecordWriter::box(ByteWriter& w, float sx, float sy, float sz, const SFace faces[6]) {
    w.f32be(sx).f32be(sy).f32be(sz);
    for (int face = 0; face < 6; ++face) {
        w.u32be(uint32_t(faces[face].type));
        colour(w, faces[face].rgba);
    }
}

void ComponentRecordWriter::plane(ByteWriter& w, float sx, float sy, const SFace& face) {
    w.f32be(sx).f32be(sy).u32be(uint32_t(face.type));
    colour(w, face.rgba);
}

// The 45 bytes are 9 for the shape, 8 for each cap, 12 for the sector numbers and 4 for each of
// the two sector colours.
void ComponentRecordWriter::cylinder(ByteWriter& w, const SCylinderRecord& r) {
    w.f32be(r.radius).f32be(r.height).u8(r.closed ? 1 : 0);
    w.u32be(uint32_t(r.top.type));
    colour(w, r.top.rgba);
    w.u32be(uint32_t(r.bottom.type));
    colour(w, r.bottom.rgba);
    w.u32be(uint32_t(r.sectors)).u32be(uint32_t(r.sectorsDrawn)).u32be(uint32_t(r.sectorsType));
    colour(w, r.even);
    colour(w, r.odd);
}

void ComponentRecordWriter::effect(ByteWriter& w, const std::string& name, int value, bool flag) {
    text(w, name);
    w.u32be(uint32_t(value)).u8(flag ? 1 : 0);
}

void ComponentRecordWriter::terrainHeader(ByteWriter& w, int width, int height, int playWidth, int playHeight,
                                          float tile, const std::string& name) {
    w.u32be(uint32_t(width)).u32be(uint32_t(height)).u32be(uint32_t(playWidth)).u32be(uint32_t(playHeight)).f32be(tile);
    text(w, name);
}

// Fills the points with a pattern: point i holds the floats i to i + 5, then flags 1 and 0. A
// point takes 26 bytes, so a count of 2 gives 4 + 52 = 56.
void ComponentRecordWriter::cover(ByteWriter& w, int count) {
    w.u32be(uint32_t(count));
    for (int i = 0; i < count; ++i) {
        for (int f = 0; f < 6; ++f)
            w.f32be(float(i + f));
        w.u8(1).u8(0);
    }
}

} // namespace kvwriters
