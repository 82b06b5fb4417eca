/*
 * Builds sprite sheets from image grids and lays sheets out as bytes. A grid is checked against
 * the format's field widths, then expanded into tables that refer to each other by row index:
 * animation to anim-frames, anim-frame to frame, frame to fmodules, fmodule to module. The writer
 * stores the row counts first and then each table one column at a time. It narrows values without
 * checking them, so a sheet built by hand should pass the size check first.
 */
#include "writers/SpriteSheet.h"

#include "writers/ByteWriter.h"

#include <utility>

namespace kvwriters {

namespace {

// One column of a table: the field of every row, in row order.
template <typename Row, typename Put>
void column(ByteWriter& out, const std::vector<Row>& rows, Put put) {
    for (const Row& row : rows)
        put(out, row);
}

// The largest values of the signed 16-bit, unsigned 8-bit and row count fields; what exceeds them
// would wrap when narrowed.
const long MAX_I16 = 32767;
const long MAX_U8 = 255;
const size_t MAX_ROWS = 65535;

} // namespace

const char* sheetStatusName(E_SHEET_STATUS status) {
    // Indexed by the status value, so the order must follow the enum. The assertion below catches
    // a missing name but not a swapped pair.
    static const char* const NAMES[] = {
        "ok",                                                          // ESS_OK
        "a grid needs at least one cell of at least 1 x 1 texels",     // ESS_NO_CELLS
        "more than 255 cells, the most one animation can show",        // ESS_TOO_MANY_CELLS
        "a cell is wider or higher than 32767 texels",                 // ESS_CELL_TOO_LARGE
        "a cell's x or y is past 32767, the most a 16-bit edge holds", // ESS_COORDINATE_PAST_16_BITS
        "an anim-frame shows for more than 255 ticks",                 // ESS_TICKS_PAST_8_BITS
        "a table has more than 65535 rows",                            // ESS_TABLE_TOO_LONG
    };
    static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == ESS_COUNT, "one name per sheet status");
    return status >= 0 && status < ESS_COUNT ? NAMES[status] : "unknown status";
}

// Covers the row counts only, not the values inside the rows. Without it 65536 rows would be
// stored as a count of 0.
E_SHEET_STATUS checkSheetFits(const SSpriteSheet& s) {
    const size_t counts[] = {s.modules.size(), s.fmodules.size(), s.frames.size(),
                             s.rects.size(),   s.aframes.size(),  s.anims.size()};
    for (size_t count : counts)
        if (count > MAX_ROWS)
            return ESS_TABLE_TOO_LONG;
    return ESS_OK;
}

// The checks run from the single cell to the whole grid, and each relies on the earlier ones. A
// refusal leaves out untouched.
E_SHEET_STATUS makeGridSheet(const SGridSheet& grid, SSpriteSheet& out) {
    if (grid.columns < 1 || grid.rows < 1 || grid.cellWidth < 1 || grid.cellHeight < 1 || grid.ticks < 0)
        return ESS_NO_CELLS;
    if (grid.cellWidth > MAX_I16 || grid.cellHeight > MAX_I16)
        return ESS_CELL_TOO_LARGE;
    // Before the product, so that it cannot overflow.
    if (grid.columns > MAX_U8 || grid.rows > MAX_U8 || grid.columns * grid.rows > MAX_U8)
        return ESS_TOO_MANY_CELLS;
    // Only the last cell's left and top edges must fit, not its far edges. With cells 4096 wide, 8
    // columns end at 7 * 4096 = 28672 and pass; a ninth would start at 32768. The limits above
    // keep both products within a 32-bit long.
    if ((grid.columns - 1) * grid.cellWidth > MAX_I16 || (grid.rows - 1) * grid.cellHeight > MAX_I16)
        return ESS_COORDINATE_PAST_16_BITS;
    if (grid.ticks > MAX_U8)
        return ESS_TICKS_PAST_8_BITS;

    SSpriteSheet sheet;
    const long cells = grid.columns * grid.rows;
    for (long i = 0; i < cells; ++i) {
        // Cells are numbered row by row: with 4 columns of 32 x 32 cells, cell 5 lies at x 32, y
        // 32.
        const int16_t x = int16_t((i % grid.columns) * grid.cellWidth);
        const int16_t y = int16_t((i / grid.columns) * grid.cellHeight);
        sheet.modules.push_back({0, 0, 0xFFFFFFFFu, x, y, int16_t(grid.cellWidth), int16_t(grid.cellHeight)});
        // Row i of each table points at row i of the table before it, so the four pushes must stay
        // in step.
        sheet.fmodules.push_back({uint16_t(i), 0, 0, 0});
        sheet.frames.push_back({1, uint16_t(i), 0});
        sheet.aframes.push_back({uint16_t(i), uint8_t(grid.ticks), 0, 0, 0});
    }
    // One animation starts at anim-frame 0 and spans every cell; the limit of 255 cells lets the
    // count fit its byte.
    sheet.anims.push_back({uint8_t(cells), 0});
    out = std::move(sheet);
    return ESS_OK;
}

// The order of these calls is the file layout. The header takes 16 bytes, and a row of modules,
// fmodules, frames, rects, aframes and anims takes 14, 7, 4, 8, 8 and 3. A one-cell grid sheet is
// thus 16 + 14 + 7 + 4 + 8 + 3 + 2 = 54 bytes.
std::vector<unsigned char> writeSpriteSheet(const SSpriteSheet& s) {
    typedef SSpriteSheet S;
    ByteWriter out;
    out.u16le(s.unused).u16le(s.word2);
    out.u16le(uint16_t(s.modules.size())).u16le(uint16_t(s.fmodules.size())).u16le(uint16_t(s.frames.size()));
    out.u16le(uint16_t(s.rects.size())).u16le(uint16_t(s.aframes.size())).u16le(uint16_t(s.anims.size()));

    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u8(m.type); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u8(m.image); });
    column(out, s.modules, [](ByteWriter& o, const S::SModule& m) { o.u32le(m.color); });
    // The cast keeps the bit pattern of a signed value, so -1 is stored as 0xFFFF.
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

    // Without the count the file ends straight after the last animation column.
    if (s.writeImageCount)
        out.u16le(s.imageCount);
    return out.bytes;
}

} // namespace kvwriters
