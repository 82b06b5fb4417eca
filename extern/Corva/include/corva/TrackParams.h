#pragma once

namespace corva {

// The format of a decoded track. numChannels below 1 marks an unusable cursor.
struct TrackParams {
    int numChannels = 0;
    int samplingRate = 0;  // frames per second
    int bitsPerSample = 0; // of one decoded sample; the mixer plays 16-bit data
    int numSamples = 0;    // length in frames (one sample of every channel)
};

// The mixer's buffers hold at most two channels.
enum { CORVA_MAX_PLAYABLE_CHANNELS = 2 };

} // namespace corva
