// Sprite sheets from arbitrary bytes: loaded with none, one or several
// textures (the first byte picks how many, and the scale and paint flags),
// then every module, frame-module, frame and anim-frame the sheet holds is
// painted and measured, with indices one past each table as well, so that
// an index the loader let through shows up under the sanitizers.
#include "SheetFuzzRig.h"

#include "Interface/CSprite.h"

#include "driver/FuzzSeeds.h"
#include "writers/SpriteSheet.h"

using namespace quarn;

namespace {

const size_t MAX_SHEET = 1 << 16;

void paintAll(const CSprite& sprite, u32 flags) {
    CSprite::TRect16 rect;
    for (s32 m = -1; m <= sprite.GetModuleCount(); ++m)
        sprite.PaintModule(m, 3, 4, flags, 128, -1);
    for (s32 f = -1; f <= sprite.GetFrameCount(); ++f) {
        sprite.PaintFrame(f, 10, 20, flags, 1, 2, 255);
        sprite.GetFrameRect(rect, f, 10, 20, flags, 1, 2);
        for (s32 fm = -1; fm <= sprite.GetFrameFModuleCount(f); ++fm) {
            sprite.PaintFModule(f, fm, 5, 5, flags, 0, 0, 200, 0);
            sprite.GetFModuleRect(rect, f, fm, 5, 5, flags);
        }
    }
    for (s32 a = -1; a <= sprite.GetAnimCount(); ++a) {
        sprite.GetAnimDuration(a);
        for (s32 af = -1; af <= sprite.GetAnimAFrameCount(a); ++af) {
            sprite.PaintAFrame(a, af, 0, 0, flags, 0, 0, 255);
            sprite.GetAFrameRect(rect, a, af, 0, 0, flags, 0, 0);
        }
    }
    for (s32 r = -1; r <= sprite.GetRectCount(); ++r)
        sprite.GetRectField(r, r & 3);
}

} // namespace

// Sheets of the shapes the game uses: a grid with its animation, nested
// frames with mirrored frame-modules, fills and markers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvwriters::SGridSheet grid;
    grid.columns = 4;
    grid.rows = 2;
    grid.cellWidth = 16;
    grid.cellHeight = 8;
    grid.ticks = 2;
    kvwriters::SSpriteSheet sheet;
    if (kvwriters::makeGridSheet(grid, sheet) == kvwriters::ESS_OK)
        kvfuzz::writeSeed("grid", 0x01, kvwriters::writeSpriteSheet(sheet));

    kvwriters::SSpriteSheet nested;
    nested.modules = {{0, 0, 0, 0, 0, 10, 10}, {254, 0, 0x80FF0000u, 0, 0, 4, 4}, {253, 0, 0, 0, 0, 0, 0},
                      {0, 1, 0, 10, 0, 6, 6},  {255, 0, 0, 0, 0, 2, 2}};
    nested.fmodules = {{0, 0x01, -4, 0}, {1, 0x02, 10, 3}, {2, 0, 0, 0}, {0, 0x10, 5, 5}, {3, 0x04, 0, 0},
                       {1, 0x13, 2, 2}, {4, 0, 1, 1}};
    nested.frames = {{3, 0, 2}, {2, 3, 1}, {2, 5, 0}};
    nested.rects = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    nested.aframes = {{0, 2, 0, 1, 1}, {1, 0, 0x01, -2, 3}, {2, 5, 0x20, 0, 0}};
    nested.anims = {{3, 0}, {1, 2}};
    nested.imageCount = 2;
    kvfuzz::writeSeed("nested", 0x02 | 0x08, kvwriters::writeSpriteSheet(nested));
    nested.writeImageCount = false;
    kvfuzz::writeSeed("nested-no-images", 0x00, kvwriters::writeSpriteSheet(nested));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > MAX_SHEET)
        return 0;
    static sheetfuzz::SRig rig;
    const u8 options = data[0];
    CSprite sprite(rig.driver);
    io::IReadFile* file = sheetfuzz::memoryFile(data + 1, size - 1, "fuzz.bsprite");
    const bool loaded = sprite.LoadSprite(file, rig.first(options & 3)) == 0;
    file->drop();
    if (!loaded)
        return 0;
    sprite.SetScale((options & 0x04) ? 1.5f : 1.0f);
    sprite.SetTexCoordDivisor((options & 0x40) ? 2.0f : 1.0f);
    sprite.SetPalette(options >> 7);
    paintAll(sprite, (options >> 3) & 0x07);
    return 0;
}
