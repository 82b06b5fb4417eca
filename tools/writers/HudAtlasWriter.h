#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// The level HUD's pictures for the sample content, as TGA files (top-left
// origin, 32-bit):
//   "life_bar_units_nopvrtc.tga"  the bar atlas: a full bar of 113 pixels in
//       each of nine rows 9 pixels apart and high (health 50-70 %, 30-50 %,
//       below 30 %, 70 % and up; health background; worker fill and
//       background; production fill and background), the same rows 85
//       wide from y 83, 6 apart, for the 480-pixel screen, and the two
//       stealth-energy strips (0, 142)-(20, 149) and (0, 153)-(13, 159);
//   "obj_arrow_nopvrtc.tga", "obj_arrow_nopvrtc+200%.tga"  the objective
//       arrows, seven kinds three a row in cells of 33 x 40 (66 x 80),
//       each an arrow pointing down.
enum { BAR_ROWS = 9 };
// The colour (0xRRGGBB) of an atlas row.
uint32_t BarRowColour(int row);
uint32_t ArrowKindColour(int kind);
std::vector<unsigned char> WriteBarAtlas();
std::vector<unsigned char> WriteArrowAtlas(bool large);
// Every HUD picture with its file name.
std::vector<std::pair<std::string, std::vector<unsigned char>>> HudAtlases();

} // namespace kvwriters
