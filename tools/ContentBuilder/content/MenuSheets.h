#pragma once

#include "fontsheet/CFontSheetGenerator.h"
#include "writers/SpriteSheet.h"

#include <cstdint>
#include <string>

namespace kvcontent {

// The front end's two sheets, laid out the way the screens draw them: a
// frame's rectangle is given from the point its screen draws it from (the
// column's frames stacked from the column's top-left corner, a button
// built at (0, 0) at its place on the screen, a button built at a point
// around that point, the pieces of a stretchable button from their own
// left edge). The art is placeholder: bevelled panels, with a letter or a
// symbol where a button has no caption. Glyphs come from the package's
// label font, whose texture the sheets share; frames no screen draws are
// empty.
struct SMenuSheetSize {
    int width, height;
};

// "rts_menu.bsprite": the menu buttons sheet.
kvwriters::SSpriteSheet menuButtonsSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size);
// "rts_menu_in_game.bsprite": the backdrops and the confirmation buttons.
kvwriters::SSpriteSheet inGameMenuSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size);

// "rts_interface.bsprite": the grid sheet with the HUD's buttons drawn at
// their screen places, each frame anchored to the screen's edge it keeps
// to (menu top left, objectives top right, the select and event buttons
// along the right edge, follow bottom left, skip bottom right).
kvwriters::SSpriteSheet interfaceSheetWithHudButtons(const kvwriters::SSpriteSheet& grid,
                                                     const SMenuSheetSize& size);

// "rts_dialog.bsprite": the level message's dialogue box behind the text
// box (frame module 311 of the interface sheet, which the interface sheet
// places right of the portraits): animations 0, 2 and 4 open it for the
// three portrait kinds, 1, 3 and 5 close it; the opening's last frame ends
// with the speaker name's marker.
kvwriters::SSpriteSheet dialogSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size);
// "icons_units_<race>.bsprite": a race's unit icons around their centre
// (0 the icon, 1 unavailable, 2 small, 3 to 5 research levels), marked
// with the race's letter.
kvwriters::SSpriteSheet unitIconSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size,
                                      const std::string& race);

// An achievement's icon (frame 0, from its top-left corner): a badge in
// the achievement's colour, or grey while locked, whose six lamps spell
// the id in binary.
kvwriters::SSpriteSheet achievementIconSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size, int id,
                                             bool unlocked);

// "flag.bsprite": the leaderboard's country flags, frames 1 to FLAG_COUNT,
// each FLAG_WIDTH x FLAG_HEIGHT reference pixels from the frame's origin.
enum { FLAG_COUNT = 85, FLAG_WIDTH = 30, FLAG_HEIGHT = 20 };
kvwriters::SSpriteSheet flagSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size);

// "loading_objects.bsprite": the loading screen's bar, veil, race icons and
// player rows.
kvwriters::SSpriteSheet loadingSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size);

// The places the screens rely on, in screen pixels of the package, so that
// tests can name them: the column's buttons (frame 6 + i, pressed 10 + i)
// from the column's top-left corner.
struct SMenuLayout {
    int columnWidth, columnHeight, columnGap;
};
SMenuLayout menuLayout(const SMenuSheetSize& size);

} // namespace kvcontent
