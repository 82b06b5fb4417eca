/*
 * Builds the sky's two files in memory, the box model and its mipmapped texture, whose colours
 * skyTexel works out row by row for makeMippedPvr.
 */
#include "writers/SampleSky.h"

#include "writers/SampleModels.h"

#include <cstdint>

namespace kvwriters {

const char* const SAMPLE_SKY_FILE = "sky.bdae";

namespace {

const int SkyTextureSide = 16;

uint8_t channel(uint32_t colour, int shift) { return uint8_t((colour >> shift) & 0xFF); }

// Row 0 the horizon, the last row the zenith, straight in between.
uint32_t skyTexel(int, int y, void*) {
    const float t = float(y) / float(SkyTextureSide - 1);
    uint32_t texel = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const float low = channel(SAMPLE_SKY_HORIZON, shift), high = channel(SAMPLE_SKY_ZENITH, shift);
        // The added 0.5f makes the cast round to the nearest value instead of down. Red in row 3,
        // where t is 0.2, gives 140 - 100 * 0.2 = 120.
        texel |= uint32_t(low + (high - low) * t + 0.5f) << shift;
    }
    return texel;
}

} // namespace

std::vector<std::pair<std::string, std::vector<unsigned char> > > sampleSkyFiles() {
    SSampleModel sky;
    sky.id = "sky";
    sky.texture = "sky.tga"; // shipped as "sky.pvr", as the models' textures are
    for (float& side : sky.size)
        side = SAMPLE_SKY_SIDE;
    // Half a side below zero, -2000, to centre the box's height on the viewer.
    sky.base = -SAMPLE_SKY_SIDE / 2;
    sky.twoSided = true;
    return {{SAMPLE_SKY_FILE, buildSampleModel(sky)},
            {"sky.pvr", makeMippedPvr(SkyTextureSide, SkyTextureSide, &skyTexel, nullptr)}};
}

} // namespace kvwriters
