#include "writers/SpriteSheet.h"

#include "writers/ByteWriter.h"

namespace kvwriters {

namespace {

// One column of a table: the field of every row, in row order.
template <typename Row, typename Put>
void column(ByteWriter& out, const std::vector<Row>& rows, Put put) {
    for (const Row& row : rows)
        put(out, row);
}

} // namespace

std::vector<unsigned char> writeSpriteSheet(const SSpriteSheet& s) {
    typedef SSpriteSheet S;
    ByteWriter out;
    out.u16le(s.unused).u16le(s.word2);
    out.u16le(uint16_t(s.modules.size())).u16le(uint16_t(s.fmodules.size())).u16le(uint16_t(s.frames.size()));
    out.u16le(uint16_t(s.rects.size())).u16le(uint16_t(s.aframes.size())).u16le(uint16_t(s.anims.size()));

    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u8(m.type); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u8(m.image); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u32le(m.color); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u16le(uint16_t(m.x)); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u16le(uint16_t(m.y)); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u16le(uint16_t(m.width)); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u16le(uint16_t(m.height)); });

    column(out, s.fmodules, [](ByteWriter& o, const S::SFModule& f) { o.u16le(f.index); });
    column(out, s.fmodules, [](ByteWriter& o, const S::SFModule& f) { o.u8(f.flags); });
    column(out, s.fmodules, [](ByteWriter& o, const S::SFModule& f) { o.u16le(uint16_t(f.offsetX)); });
    column(out, s.fmodules, [](ByteWriter& o, const S::SFModule& f) { o.u16le(uint16_t(f.offsetY)); });

    column(out, s.frames, [](ByteWriter& o, const S::SFrame& f) { o.u8(f.fmoduleCount); });
    column(out, s.frames, [](ByteWriter& o, const S::SFrame& f) { o.u16le(f.firstFModule); });
    column(out, s.frames, [](ByteWriter& o, const S::SFrame& f) { o.u8(f.rectCount); });

    column(out, s.rects, [](ByteWriter& o, const S::SRect& r) { o.u16le(r.a); });
    column(out, s.rects, [](ByteWriter& o, const S::SRect& r) { o.u16le(r.b); });
    column(out, s.rects, [](ByteWriter& o, const S::SRect& r) { o.u16le(r.c); });
    column(out, s.rects, [](ByteWriter& o, const S::SRect& r) { o.u16le(r.d); });

    column(out, s.aframes, [](ByteWriter& o, const S::SAFrame& a) { o.u16le(a.frame); });
    column(out, s.aframes, [](ByteWriter& o, const S::SAFrame& a) { o.u8(a.duration); });
    column(out, s.aframes, [](ByteWriter& o, const S::SAFrame& a) { o.u8(a.flags); });
    column(out, s.aframes, [](ByteWriter& o, const S::SAFrame& a) { o.u16le(uint16_t(a.offsetX)); });
    column(out, s.aframes, [](ByteWriter& o, const S::SAFrame& a) { o.u16le(uint16_t(a.offsetY)); });

    column(out, s.anims, [](ByteWriter& o, const S::SAnim& a) { o.u8(a.aframeCount); });
    column(out, s.anims, [](ByteWriter& o, const S::SAnim& a) { o.u16le(a.firstAFrame); });

    if (s.writeImageCount)
        out.u16le(s.imageCount);
    return out.bytes;
}

} // namespace kvwriters
