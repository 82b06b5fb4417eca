#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// The selection markers' files: "Selections_white.tga", a 512 x 512 sheet
// of white rings on a clear ground (run-length packed), and
// "Selections.bsprite", one module a ring, 128 pixels a side, four to a row.
extern const char* const SELECTION_MARKER_TEXTURE; // "Selections_white.tga"
extern const char* const SELECTION_MARKER_SHEET;   // "Selections.bsprite"
const int SELECTION_MARKER_SIDE = 512;
const int SELECTION_MARKER_MODULE = 128;
const int SELECTION_MARKER_MODULES = 8;

std::vector<std::pair<std::string, std::vector<unsigned char> > > selectionMarkerFiles();

} // namespace kvwriters
