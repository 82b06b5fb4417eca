#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

// The sample levels' sky, the file their sky-box record names: a box seen
// from inside, SAMPLE_SKY_SIDE units a side and centred on the viewer (the
// sky node adds the camera's position), drawn with the models' shaders and
// a texture that runs from a pale blue horizon up to a deep blue zenith.
extern const char* const SAMPLE_SKY_FILE; // "sky.bdae"
const float SAMPLE_SKY_SIDE = 4000.f;
// Colours of the texture's bottom and top rows, 0xAARRGGBB.
const unsigned SAMPLE_SKY_HORIZON = 0xFF8CB4E6u;
const unsigned SAMPLE_SKY_ZENITH = 0xFF2850A0u;

// The sky's files, name and bytes: the scene and its texture.
std::vector<std::pair<std::string, std::vector<unsigned char> > > sampleSkyFiles();

} // namespace kvwriters
