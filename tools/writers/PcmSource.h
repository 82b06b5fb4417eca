#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvwriters {

// Interleaved 16-bit PCM for the sample-data tools: a sine of `hz` on the
// first channel, the others a fifth above each other, peaking at
// `amplitude` (0 to 1) of full scale.
std::vector<int16_t> sineTone(int channels, int rate, double hz, double seconds, double amplitude);

// Whole frames of signed 16-bit little-endian PCM from a stream (a partial
// last frame is dropped); false on a read error.
bool readRawPcm(std::FILE* in, int channels, std::vector<int16_t>& samples);

} // namespace kvwriters
