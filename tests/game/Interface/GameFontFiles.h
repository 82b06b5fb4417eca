#pragma once

// The four game fonts as files of the data root, for tests that load them
// through the sprite manager (FontHelper::Load): glyph g is 10 pixels wide
// and cut at (16 g, 0), so that a drawn rectangle's source names its
// glyph; lines are 12 pixels high.
#include "InterfaceFixtures.h"

#include "Interface/FontHelper.h"
#include "support/ImageFileWriters.h"
#include "support/TempDataDir.h"

#include <string>
#include <vector>

namespace kvinterface {

inline bool writeGameFontFiles() {
    kvtest::TgaFileFields picture;
    picture.width = picture.height = 2;
    picture.pixels.assign(16, 0xFF);
    for (quarn::s32 n = 0; n < FontHelper::FONT_COUNT; ++n) {
        const std::vector<std::string> palettes = FontHelper::GetPaletteNames(n);
        kvwriters::SSpriteSheet sheet = fontSheet(221, [](int) { return 10; });
        sheet.imageCount = uint16_t(palettes.size());
        if (!kvtest::writeFile(std::string("app/native/data/") + FontHelper::GetFontFileName(n),
                               kvwriters::writeSpriteSheet(sheet)))
            return false;
        for (const std::string& palette : palettes)
            if (!kvtest::writeFile("app/native/data/" + palette, kvtest::makeTga(picture)))
                return false;
    }
    return true;
}

} // namespace kvinterface
